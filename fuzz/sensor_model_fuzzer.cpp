// Any bytes on the line of one simulated sensor: see sim_exchange_checks.h; the sensor also
// ends up the same whatever the pieces, and answers with well-formed frames.
//
// Input: the sensor's address (1 byte), a corrupt-every setting (1), a seed for the pieces (1),
// then the bytes on the line.

#include "sensor_model.h"
#include "sim_exchange_checks.h"

using co2sim::Exchange;
using co2sim::SensorModel;
using co2sim::WireEvent;
using simfuzz::checkExchange;
using simfuzz::crcRight;
using simfuzz::feedInPieces;
using simfuzz::requestsAndReplies;

namespace {

constexpr std::size_t kHeaderLength = 3;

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
