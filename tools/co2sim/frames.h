#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace co2sim {

using Bytes = std::vector<std::uint8_t>;

// Slave addresses run from 1 to this; 0 is the broadcast, 248 and above are reserved.
constexpr std::uint8_t kHighestAddress = 247;

// CRC-16/MODBUS (reflected polynomial 0xA001, start 0xFFFF, no final XOR).
std::uint16_t crc16(std::span<const std::uint8_t> bytes);

// The bytes followed by their CRC, low-order byte first.
Bytes withCrc(Bytes bytes);

// True when the frame's last two bytes are the CRC of the rest.
bool crcMatches(std::span<const std::uint8_t> frame);

// One thing seen on or put on the wire, in the order it happened.
struct WireEvent
{
    enum class Kind { Request, Discarded, Reply };
    Kind kind;
    Bytes bytes;
    unsigned senders = 1; // a reply: how many sensors sent it at once, garbling each other
};

// What one look at the received bytes gives: what happened, and how many bytes were used up.
// Bytes beyond `consumed` are the start of a request still arriving.
struct Exchange
{
    std::vector<WireEvent> events;
    std::size_t consumed = 0;

    std::vector<Bytes> replies() const;
};

// What the line sends back for one request with a correct CRC, if anything.
using Answer = std::function<std::optional<WireEvent>(const Bytes &request)>;

// Splits the received bytes into requests (8 bytes; multiple writes by their byte count) and
// answers each as it comes. A window whose CRC does not match is not a request: its first byte
// is dropped and the next window tried, so the line falls back into step after noise.
Exchange splitRequests(std::span<const std::uint8_t> received, const Answer &answer);

} // namespace co2sim
