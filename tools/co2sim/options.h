#pragma once

#include "language/language.h"

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>

namespace co2sim {

using AddressSet = std::set<std::uint8_t>;

// Where --tcp-listen serves the line: a host (an IPv4 address, an IPv6 address without its
// brackets, or a name) and a port, 0 for any free one.
struct ListenAddress
{
    std::string host = "127.0.0.1"; // loopback unless another address is asked for
    std::uint16_t port = 0;
};

// The simulator's command line.
struct Options
{
    std::string dir = ".";         // where the COMn link goes
    int port = 1;                  // n of COMn
    AddressSet addresses{1};       // one sensor at each
    std::uint16_t ppm = 600;       // centre of the concentration's random walk
    bool fixedPpm = false;         // the concentration stays at `ppm`
    std::uint16_t startPpm = 0;    // what the first `startReadings` reads give instead
    unsigned startReadings = 0;    // of each sensor; 0 none
    unsigned uploadMs = 0;         // period of unasked reading frames; 0 none
    unsigned corruptEvery = 0;     // spoil the CRC of every nth frame sent; 0 never
    unsigned delayMs = 0;          // hold every reply back this long
    std::uint8_t exception = 0;    // answer every request to its address with this exception code
    std::uint8_t replyAddress = 0; // send replies from this address instead of its own; 0 own
    bool mute = false;             // every sensor
    AddressSet mutedAddresses;     // these sensors only
    AddressSet exceptionAddresses; // only these answer with `exception`; empty: all, if set
    AddressSet spoilAddresses;     // these sensors spoil the CRC of every frame they send
    AddressSet twinAddresses;      // a second sensor at each
    bool paced = false;            // bytes leave at the pace of `baud`
    unsigned baud = 9600;
    bool quiet = false;                  // no hex lines of the traffic
    std::optional<ListenAddress> listen; // served on TCP instead of a COMn link
    bool modbusTcp = false;              // with `listen`: MBAP frames instead of RTU frames
    bool help = false;
};

struct ParsedOptions
{
    std::optional<Options> options; // nothing when the command line is wrong
    std::string error;
    // --language; nothing when not given or not zh|en. Known also when the line is wrong, so that
    // what is wrong can be said in it.
    std::optional<Language> language;
};

// Parses the arguments after the program name; "--name value" and "--name=value" both work.
ParsedOptions parseOptions(std::span<const std::string_view> args);

// Addresses as in "1,2,5", "1-10" or both, "1-3,7"; nothing when the text is not such a list.
std::optional<AddressSet> parseAddressList(std::string_view text);

// "[ADDR:]PORT": "502", "127.0.0.1:502", "[::1]:502", "localhost:0"; nothing when the text is
// not such an address (an IPv6 address must be in brackets).
std::optional<ListenAddress> parseListenAddress(std::string_view text);

std::string usage();

} // namespace co2sim
