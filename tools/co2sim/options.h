#pragma once

#include "language/language.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace co2sim {

// The simulator's command line.
struct Options
{
    std::string dir = "."; // where the COMn link goes
    int port = 1;          // n of COMn
    std::uint8_t address = 1;
    std::uint16_t ppm = 600;       // centre of the concentration's random walk
    bool fixedPpm = false;         // the concentration stays at `ppm`
    unsigned uploadMs = 0;         // period of unasked reading frames; 0 none
    unsigned corruptEvery = 0;     // spoil the CRC of every nth frame sent; 0 never
    unsigned delayMs = 0;          // hold every reply back this long
    std::uint8_t exception = 0;    // answer every request to its address with this exception code
    std::uint8_t replyAddress = 0; // send replies from this address instead of its own; 0 own
    bool mute = false;
    bool quiet = false; // no hex lines of the traffic
    bool help = false;
    std::optional<Language> language; // --language; nothing: the system's
};

struct ParsedOptions
{
    std::optional<Options> options; // nothing when the command line is wrong
    std::string error;
};

// Parses the arguments after the program name; "--name value" and "--name=value" both work.
ParsedOptions parseOptions(std::span<const std::string_view> args);

std::string usage();

} // namespace co2sim
