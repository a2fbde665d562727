#include "sensor_model.h"

namespace co2sim {

namespace {

constexpr std::uint8_t kReadHolding = 3;
constexpr std::uint8_t kReadInput = 4;
constexpr std::uint8_t kWriteSingle = 6;
constexpr std::uint8_t kReadAddress = 0x25;
constexpr std::uint8_t kWriteCoils = 15;
constexpr std::uint8_t kWriteRegisters = 16;

constexpr std::uint8_t kIllegalFunction = 1;
constexpr std::uint8_t kIllegalAddress = 2;
constexpr std::uint8_t kIllegalValue = 3;

constexpr std::uint16_t kMaxReadCount = 125;
constexpr std::uint8_t kHighestAddress = 247;

std::uint16_t word(const Bytes &frame, std::size_t at)
{
    return std::uint16_t(frame[at] << 8 | frame[at + 1]);
}

bool crcMatches(std::span<const std::uint8_t> frame)
{
    const std::size_t n = frame.size();
    const std::uint16_t crc = crc16(frame.first(n - 2));
    return frame[n - 2] == (crc & 0xFF) && frame[n - 1] == (crc >> 8);
}

// The length of the request that starts the bytes. Every request this sensor knows is 8 bytes
// long; the two multiple writes of Modbus carry a byte count, so that a master that tries them
// gets its exception rather than silence. A count that does not match the quantity is noise.
std::size_t requestLength(std::span<const std::uint8_t> bytes)
{
    constexpr std::size_t kHeader = 7; // address, function, start, quantity, byte count
    if (bytes.size() < kHeader)
        return SensorModel::kRequestLength;
    const unsigned quantity = unsigned(bytes[4] << 8 | bytes[5]);
    const unsigned count = bytes[6];
    const bool consistent = (bytes[1] == kWriteRegisters && count == quantity * 2) ||
                            (bytes[1] == kWriteCoils && count == (quantity + 7) / 8);
    return consistent && count > 0 ? kHeader + count + 2 : SensorModel::kRequestLength;
}

void addDiscarded(std::vector<WireEvent> &events, std::uint8_t byte)
{
    if (events.empty() || events.back().kind != WireEvent::Kind::Discarded)
        events.push_back({WireEvent::Kind::Discarded, {}});
    events.back().bytes.push_back(byte);
}

} // namespace

std::uint16_t crc16(std::span<const std::uint8_t> bytes)
{
    std::uint16_t crc = 0xFFFF;
    for (std::uint8_t byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? std::uint16_t((crc >> 1) ^ 0xA001) : std::uint16_t(crc >> 1);
    }
    return crc;
}

Bytes withCrc(Bytes bytes)
{
    const std::uint16_t crc = crc16(bytes);
    bytes.push_back(std::uint8_t(crc & 0xFF));
    bytes.push_back(std::uint8_t(crc >> 8));
    return bytes;
}

std::vector<Bytes> Exchange::replies() const
{
    std::vector<Bytes> out;
    for (const WireEvent &event : events)
        if (event.kind == WireEvent::Kind::Reply)
            out.push_back(event.bytes);
    return out;
}

SensorModel::SensorModel(std::uint8_t address) : address_(address)
{
    registers_[0] = 600;
    registers_[1] = 235; // 23.5 degrees Celsius
    registers_[2] = 450; // 45.0 % relative humidity
    registers_[kCorrectionRegister] = 500;
}

Exchange SensorModel::receive(std::span<const std::uint8_t> received)
{
    Exchange exchange;
    std::size_t at = 0;
    while (received.size() - at >= kRequestLength) {
        const std::size_t length = requestLength(received.subspan(at));
        if (received.size() - at < length)
            break; // the rest is still on its way
        const auto window = received.subspan(at, length);
        if (!crcMatches(window)) {
            addDiscarded(exchange.events, received[at]);
            ++at;
            continue;
        }
        const Bytes request(window.begin(), window.end());
        exchange.events.push_back({WireEvent::Kind::Request, request});
        if (auto reply = answer(request))
            exchange.events.push_back({WireEvent::Kind::Reply, std::move(*reply)});
        at += length;
    }
    exchange.consumed = at;
    return exchange;
}

std::optional<Bytes> SensorModel::uploadFrame()
{
    Bytes frame{address_, kReadHolding, 6};
    for (int i = 0; i < 3; ++i) {
        frame.push_back(std::uint8_t(registers_[i] >> 8));
        frame.push_back(std::uint8_t(registers_[i] & 0xFF));
    }
    return send(withCrc(frame));
}

std::optional<Bytes> SensorModel::answer(const Bytes &request)
{
    const std::uint8_t to = request[0];
    const std::uint8_t function = request[1];
    if (to == kAnyDevice && function == kReadAddress)
        return send(addressReply());
    if (to == kBroadcast && function == kWriteSingle) {
        writeRegister(request, word(request, 2), word(request, 4)); // broadcasts get no reply
        return std::nullopt;
    }
    if (to != address_)
        return std::nullopt;
    if (auto reply = answerOwn(request))
        return send(std::move(*reply));
    return std::nullopt;
}

std::optional<Bytes> SensorModel::answerOwn(const Bytes &request)
{
    const std::uint8_t function = request[1];
    if (exceptionCode_ != 0)
        return exception(function, exceptionCode_);
    switch (function) {
    case kReadHolding:
    case kReadInput: return readRegisters(function, word(request, 2), word(request, 4));
    case kWriteSingle: return writeRegister(request, word(request, 2), word(request, 4));
    case kReadAddress: return addressReply();
    default: return exception(function, kIllegalFunction);
    }
}

Bytes SensorModel::readRegisters(std::uint8_t function, std::uint16_t start,
                                 std::uint16_t count) const
{
    if (count == 0 || count > kMaxReadCount)
        return exception(function, kIllegalValue);
    if (start >= kRegisterCount || count > kRegisterCount - start)
        return exception(function, kIllegalAddress);
    Bytes reply{address_, function, std::uint8_t(count * 2)};
    for (std::uint16_t r = start; r < start + count; ++r) {
        reply.push_back(std::uint8_t(registers_[r] >> 8));
        reply.push_back(std::uint8_t(registers_[r] & 0xFF));
    }
    return withCrc(reply);
}

std::optional<Bytes> SensorModel::writeRegister(const Bytes &request, std::uint16_t reg,
                                                std::uint16_t value)
{
    if (reg == kCorrectionWrite) {
        registers_[kCorrectionRegister] = value;
        return request; // a write is answered by its own echo
    }
    if (reg == kAddressWrite) {
        if (value == 0 || value > kHighestAddress)
            return exception(kWriteSingle, kIllegalValue);
        address_ = std::uint8_t(value);
        return addressReply(); // from and with the new address
    }
    return exception(kWriteSingle, kIllegalAddress);
}

Bytes SensorModel::addressReply() const
{
    return withCrc({address_, kReadAddress, 1, address_});
}

Bytes SensorModel::exception(std::uint8_t function, std::uint8_t code) const
{
    return withCrc({address_, std::uint8_t(function | 0x80), code});
}

std::optional<Bytes> SensorModel::send(Bytes frame)
{
    if (mute_)
        return std::nullopt;
    if (replyAddress_ != 0) {
        frame[0] = replyAddress_;
        frame.resize(frame.size() - 2);
        frame = withCrc(std::move(frame));
    }
    ++framesSent_;
    if (corruptEvery_ != 0 && framesSent_ % corruptEvery_ == 0)
        frame[frame.size() - 2] ^= 0xFF;
    return frame;
}

} // namespace co2sim
