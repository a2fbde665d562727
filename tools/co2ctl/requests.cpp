#include "requests.h"

#include "protocol/modbus.h"

namespace {

std::uint8_t high(std::uint16_t value)
{
    return std::uint8_t(value >> 8);
}

std::uint8_t low(std::uint16_t value)
{
    return std::uint8_t(value & 0xFF);
}

} // namespace

RequestFrame measurementRequest(const Options &o)
{
    return withCrc({o.address, o.function, 0, o.start, 0, std::uint8_t(o.registers)});
}

RequestFrame calibrationReadRequest(const Options &o)
{
    const auto reg = std::uint8_t(o.start + modbus::CalibrationRow + modbus::ParameterRowOffset);
    return withCrc({o.address, o.function, 0, reg, 0, 1});
}

RequestFrame calibrationWriteRequest(const Options &o)
{
    return withCrc({o.address, modbus::WriteSingleRegister, high(modbus::CalibrationRegister),
                    low(modbus::CalibrationRegister), high(o.calibrationValue),
                    low(o.calibrationValue)});
}

RequestFrame addressReadRequest()
{
    return withCrc({modbus::AnyDevice, modbus::ReadAddress, 0x02, 0, 0, 1});
}

RequestFrame addressChangeRequest(const Options &o)
{
    return withCrc({o.address, modbus::WriteSingleRegister, high(modbus::AddressRegister),
                    low(modbus::AddressRegister), 0, o.newAddress});
}

RequestFrame requestFor(const Options &o)
{
    switch (o.command) {
    case Command::CalibrationGet: return calibrationReadRequest(o);
    case Command::CalibrationSet: return calibrationWriteRequest(o);
    case Command::AddressGet: return addressReadRequest();
    case Command::AddressSet: return addressChangeRequest(o);
    case Command::Read:
    case Command::Listen:
    case Command::Scan: break;
    }
    return measurementRequest(o);
}
