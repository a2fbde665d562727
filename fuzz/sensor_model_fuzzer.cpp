// Any bytes on the simulator's line: its request parser must take every byte either into a
// request with a correct CRC or into the discarded noise, answer with well-formed frames, and
// do the same whether the bytes come all at once or in the pieces a serial line delivers.
//
// Input: the sensor's address (1 byte), a corrupt-every setting (1), a seed for the pieces (1),
// then the bytes on the line.

#include "fuzz_check.h"
#include "sensor_model.h"

#include <algorithm>

using co2sim::Bytes;
using co2sim::Exchange;
using co2sim::SensorModel;
using co2sim::WireEvent;

namespace {

constexpr std::size_t kHeaderLength = 3;
constexpr std::size_t kLongestRequest = 7 + 255 + 2; // a multiple write with 255 data bytes

bool crcRight(const Bytes &frame)
{
    if (frame.size() < 3)
        return false;
    const std::uint16_t crc = referenceCrc(frame.data(), frame.size() - 2);
    return frame[frame.size() - 2] == (crc & 0xFF) && frame[frame.size() - 1] == (crc >> 8);
}

void checkExchange(const Exchange &exchange, std::span<const std::uint8_t> received, bool spoiling)
{
    require(exchange.consumed <= received.size(), "no more consumed than received");
    require(received.size() - exchange.consumed < kLongestRequest,
            "what is left is shorter than a request");
    std::size_t accounted = 0;
    for (const WireEvent &event : exchange.events) {
        if (event.kind == WireEvent::Kind::Reply) {
            require(event.bytes.size() >= 5 && event.bytes.size() <= 5 + 250, "a reply's size");
            require(spoiling || crcRight(event.bytes), "a reply carries its CRC");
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
std::vector<WireEvent> feedInPieces(SensorModel &model, std::span<const std::uint8_t> bytes,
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
        const Exchange exchange = model.receive(pending);
        events.insert(events.end(), exchange.events.begin(), exchange.events.end());
        pending.erase(pending.begin(), pending.begin() + long(exchange.consumed));
    }
    return events;
}

// Requests and replies in order; noise may be cut differently by the pieces.
std::vector<Bytes> requestsAndReplies(const std::vector<WireEvent> &events)
{
    std::vector<Bytes> frames;
    for (const WireEvent &event : events)
        if (event.kind != WireEvent::Kind::Discarded)
            frames.push_back(event.bytes);
    return frames;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < kHeaderLength)
        return 0;
    const std::uint8_t address = std::uint8_t(1 + data[0] % 247);
    const unsigned corruptEvery = data[1] % 4;
    const std::span<const std::uint8_t> line(data + kHeaderLength, size - kHeaderLength);

    SensorModel whole(address);
    whole.setCorruptEvery(corruptEvery);
    const Exchange exchange = whole.receive(line);
    checkExchange(exchange, line, corruptEvery != 0);

    SensorModel pieces(address);
    pieces.setCorruptEvery(corruptEvery);
    const std::vector<WireEvent> piecewise = feedInPieces(pieces, line, data[2]);
    require(requestsAndReplies(piecewise) == requestsAndReplies(exchange.events),
            "the same requests and replies whatever the pieces");
    require(pieces.address() == whole.address() && pieces.correction() == whole.correction(),
            "the same sensor whatever the pieces");
    if (const auto upload = whole.uploadFrame())
        require(corruptEvery != 0 || (upload->size() == 11 && crcRight(*upload)),
                "an upload is one 11-byte reading frame");
    return 0;
}
