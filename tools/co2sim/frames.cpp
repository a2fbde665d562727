#include "frames.h"

#include <algorithm>

namespace co2sim {

namespace {

constexpr std::size_t kRequestLength = 8;
constexpr std::uint8_t kWriteCoils = 15;
constexpr std::uint8_t kWriteRegisters = 16;

// The length of the request that starts the bytes. Every request the sensor knows is 8 bytes
// long; the two multiple writes of Modbus carry a byte count, so that a master that tries them
// gets its exception rather than silence. A count that does not match the quantity is noise.
std::size_t requestLength(std::span<const std::uint8_t> bytes)
{
    constexpr std::size_t kHeader = 7; // address, function, start, quantity, byte count
    if (bytes.size() < kHeader)
        return kRequestLength;
    const unsigned quantity = unsigned(bytes[4] << 8 | bytes[5]);
    const unsigned count = bytes[6];
    const bool consistent = (bytes[1] == kWriteRegisters && count == quantity * 2) ||
                            (bytes[1] == kWriteCoils && count == (quantity + 7) / 8);
    return consistent && count > 0 ? kHeader + count + 2 : kRequestLength;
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

bool crcMatches(std::span<const std::uint8_t> frame)
{
    const std::size_t n = frame.size();
    if (n < 3)
        return false;
    const std::uint16_t crc = crc16(frame.first(n - 2));
    return frame[n - 2] == (crc & 0xFF) && frame[n - 1] == (crc >> 8);
}

std::vector<Bytes> Exchange::replies() const
{
    std::vector<Bytes> out;
    for (const WireEvent &event : events)
        if (event.kind == WireEvent::Kind::Reply)
            out.push_back(event.bytes);
    return out;
}

Exchange splitRequests(std::span<const std::uint8_t> received, const Answer &answer)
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
            exchange.events.push_back(std::move(*reply));
        at += length;
    }
    exchange.consumed = at;
    return exchange;
}

MbapHeader mbapHeader(std::span<const std::uint8_t> bytes)
{
    const auto word = [bytes](std::size_t at) {
        return std::uint16_t(bytes[at] << 8 | bytes[at + 1]);
    };
    return MbapHeader{word(0), word(2), word(4), bytes[6]};
}

Bytes mbapReply(std::uint16_t transaction, const Bytes &rtuReply)
{
    if (!crcMatches(rtuReply))
        transaction = std::uint16_t(~transaction);
    const auto length = std::uint16_t(rtuReply.size() - 2); // unit id and PDU
    Bytes frame(6 + std::size_t(length));
    frame[0] = std::uint8_t(transaction >> 8);
    frame[1] = std::uint8_t(transaction & 0xFF);
    frame[4] = std::uint8_t(length >> 8);
    frame[5] = std::uint8_t(length & 0xFF);
    std::copy(rtuReply.begin(), rtuReply.end() - 2, frame.begin() + 6);
    return frame;
}

MbapExchange splitMbapRequests(std::span<const std::uint8_t> received, const Answer &answer)
{
    constexpr std::size_t kLengthCounted = 6; // the bytes before those the length counts
    MbapExchange exchange;
    std::size_t at = 0;
    while (received.size() - at >= kMbapHeaderLength) {
        const MbapHeader header = mbapHeader(received.subspan(at));
        if (header.protocol != 0 || header.length == 0 || header.length > kMbapMaxLength) {
            exchange.refused = header;
            break;
        }
        if (received.size() - at < kLengthCounted + header.length)
            break; // the rest is still on its way
        const auto frame = received.subspan(at, kLengthCounted + header.length);
        // The request as it would go on the wire: the unit id as its address, then the CRC.
        const Bytes request = withCrc(Bytes(frame.begin() + kLengthCounted, frame.end()));
        const bool known = request.size() == requestLength(request);
        exchange.events.push_back({known ? WireEvent::Kind::Request : WireEvent::Kind::Discarded,
                                   Bytes(frame.begin(), frame.end())});
        if (known)
            if (auto reply = answer(request))
                exchange.events.push_back({WireEvent::Kind::Reply,
                                           mbapReply(header.transaction, reply->bytes),
                                           reply->senders});
        at += frame.size();
    }
    exchange.consumed = at;
    return exchange;
}

} // namespace co2sim
