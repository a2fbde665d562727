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

// The simulator's command line.
struct Options
{
    std::string dir = ".";         // where the COMn link goes
    int port = 1;                  // n of COMn
    AddressSet addresses{1};       // one sensor at each
    std::uint16_t ppm = 600;       // centre of the concentration's random walk
    bool fixedPpm = false;         // the concentration stays at `ppm`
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
    bool quiet = false; // no hex lines of the traffic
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

std::string usage();

} // namespace co2sim
