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

// Modbus TCP: each frame is the MBAP header (transaction id, protocol id 0, the length of what
// follows, unit id), then the PDU; no CRC.
constexpr std::size_t kMbapHeaderLength = 7;
constexpr std::uint16_t kMbapMaxLength = 254; // unit id and a PDU of at most 253 bytes

struct MbapHeader
{
    std::uint16_t transaction = 0;
    std::uint16_t protocol = 0;
    std::uint16_t length = 0;
    std::uint8_t unit = 0;
};

// The header the bytes start with; at least kMbapHeaderLength of them.
MbapHeader mbapHeader(std::span<const std::uint8_t> bytes);

// The RTU reply (address, PDU, CRC: at least 3 bytes) as an MBAP frame answering `transaction`, the
// address as its unit id. There is no CRC to spoil here: a reply whose CRC does not hold (a spoiled
// frame, or two replies garbling each other) goes with a transaction id that is not the request's.
Bytes mbapReply(std::uint16_t transaction, const Bytes &rtuReply);

struct MbapExchange : Exchange
{
    // A header no server takes: a protocol id other than 0, or a length of 0 or over
    // kMbapMaxLength. The connection is to be closed; nothing from it on is looked at.
    std::optional<MbapHeader> refused;
};

// Splits the received bytes into MBAP frames and answers each as the same request would be
// answered on the wire, the unit id as its address. Events carry the MBAP frames; a frame whose
// PDU is no request the sensors know is Discarded, unanswered.
MbapExchange splitMbapRequests(std::span<const std::uint8_t> received, const Answer &answer);

} // namespace co2sim
