// Any bytes on a line shared by several simulated sensors with their faults: see
// sim_exchange_checks.h; besides, replies of sensors answering at once never pass their CRC,
// and the line ends up the same whatever the pieces.
//
// Input: the number of addresses (1 byte, 1-4), four addresses (4), which of them are muted
// (1, low four bits) and spoil their frames (high four bits), which have a twin (1, low four
// bits) and answer with an exception (high four bits), a seed for the pieces (1), then the
// bytes on the line.

#include "line_up.h"
#include "sim_exchange_checks.h"

using co2sim::AddressSet;
using co2sim::Exchange;
using co2sim::Options;
using co2sim::SensorBus;
using co2sim::WireEvent;
using simfuzz::checkExchange;
using simfuzz::crcRight;
using simfuzz::feedInPieces;
using simfuzz::requestsAndReplies;

namespace {

constexpr std::size_t kHeaderLength = 8;
constexpr int kMaxSensors = 4;

// The addresses whose bit is set, bit i for the ith address.
AddressSet chosen(const std::uint8_t *addresses, int count, unsigned bits)
{
    AddressSet set;
    for (int i = 0; i < count; ++i)
        if (bits & (1u << i))
            set.insert(addresses[i]);
    return set;
}

Options lineOptions(const std::uint8_t *data)
{
    const int count = 1 + data[0] % kMaxSensors;
    std::uint8_t addresses[kMaxSensors];
    Options options;
    options.addresses.clear();
    for (int i = 0; i < count; ++i) {
        addresses[i] = std::uint8_t(1 + data[1 + i] % 247);
        options.addresses.insert(addresses[i]);
    }
    options.fixedPpm = true;
    options.mutedAddresses = chosen(addresses, count, data[5] & 0x0F);
    options.spoilAddresses = chosen(addresses, count, data[5] >> 4);
    options.twinAddresses = chosen(addresses, count, data[6] & 0x0F);
    options.exceptionAddresses = chosen(addresses, count, data[6] >> 4);
    if (!options.exceptionAddresses.empty())
        options.exception = 2;
    return options;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < kHeaderLength)
        return 0;
    const Options options = lineOptions(data);
    const std::span<const std::uint8_t> line(data + kHeaderLength, size - kHeaderLength);
    const bool spoiling = !options.spoilAddresses.empty();

    SensorBus whole = co2sim::lineUp(options);
    const Exchange exchange = whole.receive(line);
    checkExchange(exchange, line, spoiling);

    SensorBus pieces = co2sim::lineUp(options);
    const std::vector<WireEvent> piecewise = feedInPieces(pieces, line, data[7]);
    require(requestsAndReplies(piecewise) == requestsAndReplies(exchange.events),
            "the same requests and replies whatever the pieces");
    for (std::size_t i = 0; i < whole.size(); ++i) {
        require(pieces.sensor(i).address() == whole.sensor(i).address() &&
                    pieces.sensor(i).correction() == whole.sensor(i).correction(),
                "the same sensors whatever the pieces");
        require(whole.sensor(i).address() >= 1 && whole.sensor(i).address() <= 247,
                "every sensor keeps an address a master can reach");
    }
    for (std::size_t i = 0; i < whole.size(); ++i)
        if (const auto upload = whole.uploadFrame())
            require(spoiling || (upload->size() == 11 && crcRight(*upload)),
                    "an upload is one 11-byte reading frame");
    return 0;
}
