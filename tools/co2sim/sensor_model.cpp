/*
 * Turns one request into at most one reply, working on a small register table and the device
 * address. answer() sorts requests by destination, answerOwn() by function code, and the helpers
 * below them build complete frames with their CRC. Replies and uploads leave through send(), where
 * muting, a substituted address and deliberate CRC damage are applied, so the builders know
 * nothing of these. Writes take effect before the reply is built, even if that reply is then
 * dropped.
 */
#include "sensor_model.h"

namespace co2sim {

namespace {

constexpr std::uint8_t kReadHolding = 3;
constexpr std::uint8_t kReadInput = 4;
constexpr std::uint8_t kWriteSingle = 6;
constexpr std::uint8_t kReadAddress = 0x25;

constexpr std::uint8_t kIllegalFunction = 1;
constexpr std::uint8_t kIllegalAddress = 2;
constexpr std::uint8_t kIllegalValue = 3;

// Also keeps the byte count of a reply within one byte: 125 registers make 250 bytes.
constexpr std::uint16_t kMaxReadCount = 125;

// High byte first: 0A 09 gives 0x0A09. The frame must reach at least to index at + 1.
std::uint16_t word(const Bytes &frame, std::size_t at)
{
    return std::uint16_t(frame[at] << 8 | frame[at + 1]);
}

} // namespace

SensorModel::SensorModel(std::uint8_t address) : address_(address)
{
    registers_[0] = 600;
    registers_[1] = 235; // 23.5 degrees Celsius
    registers_[2] = 450; // 45.0 % relative humidity
    registers_[kCorrectionRegister] = 500;
}

Exchange SensorModel::receive(std::span<const std::uint8_t> received)
{
    return splitRequests(received, [this](const Bytes &request) -> std::optional<WireEvent> {
        if (auto reply = answer(request))
            return WireEvent{WireEvent::Kind::Reply, std::move(*reply)};
        return std::nullopt;
    });
}

std::optional<Bytes> SensorModel::uploadFrame()
{
    // Three registers of two bytes each make the 6; a concentration of 600 goes out as 02 58. The
    // start readings do not apply here.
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
    // Handled ahead of answerOwn(), so a forced exception code does not stop a broadcast write. A
    // broadcast to the address register gives every sensor that takes it the same address.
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
    case kReadInput: {
        const std::uint16_t start = word(request, 2);
        Bytes reply = readRegisters(function, start, word(request, 4));
        // Only a successful read that begins at register 0 uses up a start reading; an exception
        // carries function | 0x80 and so does not match.
        if (start == 0 && startReadings_ > 0 && reply[1] == function)
            --startReadings_;
        return reply;
    }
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
    // The start is checked first, so the subtraction cannot go below zero. From register 8, a
    // count of 2 fits and a count of 3 is refused.
    if (start >= kRegisterCount || count > kRegisterCount - start)
        return exception(function, kIllegalAddress);
    Bytes reply{address_, function, std::uint8_t(count * 2)};
    for (std::uint16_t r = start; r < start + count; ++r) {
        const std::uint16_t value = r == 0 && startReadings_ > 0 ? startPpm_ : registers_[r];
        reply.push_back(std::uint8_t(value >> 8));
        reply.push_back(std::uint8_t(value & 0xFF));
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
    // The address stands in the data as well, so a substituted reply address changes the first
    // byte but not the one reported.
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
    // The CRC covers the address, so the old two bytes are cut off and computed afresh.
    if (replyAddress_ != 0) {
        frame[0] = replyAddress_;
        frame.resize(frame.size() - 2);
        frame = withCrc(std::move(frame));
    }
    // Muted frames are not counted. With corruptEvery_ at 3, frames 3, 6 and 9 are spoiled; this
    // comes last, as a later withCrc() would repair the damage.
    ++framesSent_;
    if (corruptEvery_ != 0 && framesSent_ % corruptEvery_ == 0)
        frame[frame.size() - 2] ^= 0xFF;
    return frame;
}

} // namespace co2sim
