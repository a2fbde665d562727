#include "requests.h"

#include "protocol/modbus.h"

namespace {

constexpr int kCalibrationRow = 4;

Ask ask(RequestFrame frame)
{
    Ask a;
    a.frame = withCrc(frame);
    if (const auto expected = expectedReplyFor(a.frame))
        a.answers.push_back(*expected);
    return a;
}

std::uint8_t high(std::uint16_t value)
{
    return std::uint8_t(value >> 8);
}

std::uint8_t low(std::uint16_t value)
{
    return std::uint8_t(value & 0xFF);
}

} // namespace

Ask measurementAsk(const Options &o)
{
    return ask({o.address, o.function, 0, o.start, 0, std::uint8_t(o.registers)});
}

Ask calibrationReadAsk(const Options &o)
{
    const auto reg = std::uint8_t(o.start + kCalibrationRow + modbus::ParameterRowOffset);
    return ask({o.address, o.function, 0, reg, 0, 1});
}

Ask calibrationWriteAsk(const Options &o)
{
    return ask({o.address, modbus::WriteSingleRegister, high(modbus::CalibrationRegister),
                low(modbus::CalibrationRegister), high(o.calibrationValue),
                low(o.calibrationValue)});
}

Ask addressReadAsk()
{
    return ask({modbus::AnyDevice, modbus::ReadAddress, 0x02, 0, 0, 1});
}

Ask addressChangeAsk(const Options &o)
{
    Ask a = ask({o.address, modbus::WriteSingleRegister, high(modbus::AddressRegister),
                 low(modbus::AddressRegister), 0, o.newAddress});
    a.answers.push_back(ExpectedReply{0, modbus::ReadAddress, 1, true});
    return a;
}

Ask askFor(const Options &o)
{
    switch (o.command) {
    case Command::CalibrationGet: return calibrationReadAsk(o);
    case Command::CalibrationSet: return calibrationWriteAsk(o);
    case Command::AddressGet: return addressReadAsk();
    case Command::AddressSet: return addressChangeAsk(o);
    case Command::Read:
    case Command::Listen: break;
    }
    return measurementAsk(o);
}
