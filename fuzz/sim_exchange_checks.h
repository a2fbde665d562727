#pragma once

// What holds for any bytes on the simulator's line, one sensor or several: every byte is taken
// either into a request with a correct CRC or into the discarded noise, and the bytes give the
// same requests and replies whether they come all at once or in the pieces a serial line
// delivers.

#include "frames.h"
#include "fuzz_check.h"

#include <algorithm>
#include <span>
#include <vector>

namespace simfuzz {

using co2sim::Bytes;
using co2sim::Exchange;
using co2sim::WireEvent;

constexpr std::size_t kLongestRequest = 7 + 255 + 2; // a multiple write with 255 data bytes

inline bool crcRight(const Bytes &frame)
{
    if (frame.size() < 3)
        return false;
    const std::uint16_t crc = referenceCrc(frame.data(), frame.size() - 2);
    return frame[frame.size() - 2] == (crc & 0xFF) && frame[frame.size() - 1] == (crc >> 8);
}

// `spoiling`: the line may send frames with a wrong CRC on purpose.
inline void checkExchange(const Exchange &exchange, std::span<const std::uint8_t> received,
                          bool spoiling)
{
    require(exchange.consumed <= received.size(), "no more consumed than received");
    require(received.size() - exchange.consumed < kLongestRequest,
            "what is left is shorter than a request");
    std::size_t accounted = 0;
    for (const WireEvent &event : exchange.events) {
        if (event.kind == WireEvent::Kind::Reply) {
            require(event.bytes.size() >= 5 && event.bytes.size() <= 5 + 250, "a reply's size");
            require(spoiling || event.senders > 1 || crcRight(event.bytes),
                    "a reply carries its CRC");
            require(event.senders == 1 || !crcRight(event.bytes),
                    "replies sent at once never pass for one");
            continue;
        }
        require(
            std::equal(event.bytes.begin(), event.bytes.end(), received.begin() + long(accounted)),
            "requests and noise are the received bytes in order");
        accounted += event.bytes.size();
        if (event.kind == WireEvent::Kind::Request)
            require(event.bytes.size() >= 8 && crcRight(event.bytes), "a request has its CRC");
    }
    require(accounted == exchange.consumed, "every consumed byte is a request or noise");
}

// Feeds the bytes in pieces, keeping what was not consumed as the simulator does.
template <typename Line>
std::vector<WireEvent> feedInPieces(Line &line, std::span<const std::uint8_t> bytes,
                                    std::uint8_t seed)
{
    std::vector<WireEvent> events;
    Bytes pending;
    std::size_t at = 0;
    unsigned state = seed | 1u;
    while (at < bytes.size()) {
        state = state * 1103515245u + 12345u;
        const std::size_t piece = std::min<std::size_t>(1 + (state >> 16) % 16, bytes.size() - at);
        pending.insert(pending.end(), bytes.begin() + long(at), bytes.begin() + long(at + piece));
        at += piece;
        const Exchange exchange = line.receive(pending);
        events.insert(events.end(), exchange.events.begin(), exchange.events.end());
        pending.erase(pending.begin(), pending.begin() + long(exchange.consumed));
    }
    return events;
}

// Requests and replies in order; noise may be cut differently by the pieces.
inline std::vector<Bytes> requestsAndReplies(const std::vector<WireEvent> &events)
{
    std::vector<Bytes> frames;
    for (const WireEvent &event : events)
        if (event.kind != WireEvent::Kind::Discarded)
            frames.push_back(event.bytes);
    return frames;
}

} // namespace simfuzz
