#include "options.h"

#include "frames.h"
#include "line_up.h"

#include <charconv>
#include <functional>
#include <map>

namespace co2sim {

namespace {

constexpr std::uint8_t kIllegalDataAddress = 2; // what --exception-address answers by default

// A plain decimal number within [low, high]: no sign, no blanks, nothing after it.
std::optional<unsigned> number(std::string_view text, unsigned low, unsigned high)
{
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    if (value < low || value > high)
        return std::nullopt;
    return value;
}

struct Numeric
{
    unsigned low;
    unsigned high;
    std::function<void(Options &, unsigned)> set;
};

const std::map<std::string_view, Numeric> &numericOptions()
{
    static const std::map<std::string_view, Numeric> table{
        {"--port", {1, 255, [](Options &o, unsigned v) { o.port = int(v); }}},
        {"--ppm", {0, 65535, [](Options &o, unsigned v) { o.ppm = std::uint16_t(v); }}},
        {"--fixed-ppm",
         {0, 65535,
          [](Options &o, unsigned v) {
              o.ppm = std::uint16_t(v);
              o.fixedPpm = true;
          }}},
        {"--upload-ms", {0, 3600000, [](Options &o, unsigned v) { o.uploadMs = v; }}},
        {"--corrupt-every", {0, 1000000, [](Options &o, unsigned v) { o.corruptEvery = v; }}},
        {"--delay-ms", {0, 60000, [](Options &o, unsigned v) { o.delayMs = v; }}},
        {"--exception", {1, 255, [](Options &o, unsigned v) { o.exception = std::uint8_t(v); }}},
        {"--reply-address",
         {1, kHighestAddress, [](Options &o, unsigned v) { o.replyAddress = std::uint8_t(v); }}},
        {"--baud", {50, 4000000, [](Options &o, unsigned v) { o.baud = v; }}},
    };
    return table;
}

// The options that take a list of addresses, and the faults among them, which name sensors
// that --address puts on the line.
const std::map<std::string_view, AddressSet Options::*> &listOptions()
{
    static const std::map<std::string_view, AddressSet Options::*> table{
        {"--address", &Options::addresses},
        {"--mute-address", &Options::mutedAddresses},
        {"--exception-address", &Options::exceptionAddresses},
        {"--spoil-address", &Options::spoilAddresses},
        {"--twin-address", &Options::twinAddresses},
    };
    return table;
}

const std::map<std::string_view, bool Options::*> &flagOptions()
{
    static const std::map<std::string_view, bool Options::*> table{
        {"--mute", &Options::mute}, {"--paced", &Options::paced}, {"--quiet", &Options::quiet},
        {"--help", &Options::help}, {"-h", &Options::help},
    };
    return table;
}

ParsedOptions failure(std::string message)
{
    return {std::nullopt, std::move(message)};
}

std::optional<std::string> setValue(Options &options, std::string_view name, std::string_view value)
{
    if (name == "--dir") {
        if (value.empty())
            return "--dir needs a directory";
        options.dir = std::string(value);
    } else if (name == "--language") {
        options.language = languageNamed(QString::fromUtf8(value.data(), qsizetype(value.size())));
        if (!options.language)
            return "--language takes zh or en, not \"" + std::string(value) + "\"";
    } else if (listOptions().contains(name)) {
        const auto list = parseAddressList(value);
        if (!list)
            return std::string(name) + " takes addresses from 1 to " +
                   std::to_string(kHighestAddress) + " as in 1,2,5 or 1-10 or 1-3,7, not \"" +
                   std::string(value) + "\"";
        options.*listOptions().at(name) = *list;
    } else {
        const Numeric &numeric = numericOptions().at(name);
        const auto parsed = number(value, numeric.low, numeric.high);
        if (!parsed)
            return std::string(name) + " takes a whole number from " + std::to_string(numeric.low) +
                   " to " + std::to_string(numeric.high) + ", not \"" + std::string(value) + "\"";
        numeric.set(options, *parsed);
    }
    return std::nullopt;
}

// A fault must name a sensor on the line; the exception for a list alone is "illegal address".
std::optional<std::string> settleFaults(Options &options)
{
    for (const auto &[name, member] : listOptions()) {
        for (std::uint8_t address : options.*member)
            if (!options.addresses.contains(address))
                return std::string(name) + ": no sensor at address " + std::to_string(address) +
                       " (sensors are put on the line with --address)";
    }
    if (!options.exceptionAddresses.empty() && options.exception == 0)
        options.exception = kIllegalDataAddress;
    return std::nullopt;
}

} // namespace

std::optional<AddressSet> parseAddressList(std::string_view text)
{
    AddressSet addresses;
    for (;;) {
        const std::size_t comma = text.find(',');
        const std::string_view item = text.substr(0, comma);
        const std::size_t dash = item.find('-');
        const auto first = number(item.substr(0, dash), 1, kHighestAddress);
        const auto last = dash == std::string_view::npos
                              ? first
                              : number(item.substr(dash + 1), 1, kHighestAddress);
        if (!first || !last || *last < *first)
            return std::nullopt;
        for (unsigned address = *first; address <= *last; ++address)
            addresses.insert(std::uint8_t(address));
        if (comma == std::string_view::npos)
            return addresses;
        text.remove_prefix(comma + 1);
    }
}

ParsedOptions parseOptions(std::span<const std::string_view> args)
{
    Options options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view name = args[i];
        std::optional<std::string_view> value;
        if (const auto equals = name.find('='); equals != std::string_view::npos) {
            value = name.substr(equals + 1);
            name = name.substr(0, equals);
        }
        if (flagOptions().contains(name)) {
            if (value)
                return failure("option " + std::string(name) + " takes no value");
            options.*flagOptions().at(name) = true;
            continue;
        }
        if (name != "--dir" && name != "--language" && !numericOptions().contains(name) &&
            !listOptions().contains(name))
            return failure("unknown option \"" + std::string(name) + "\"");
        if (!value && i + 1 < args.size())
            value = args[++i];
        if (!value)
            return failure("option " + std::string(name) + " needs a value");
        if (auto error = setValue(options, name, *value))
            return failure(std::move(*error));
    }
    if (auto error = settleFaults(options))
        return failure(std::move(*error));
    return {options, {}};
}

std::string usage()
{
    return "usage: co2sim [options]\n"
           "A CO2 sensor as a Modbus RTU slave on a virtual serial line, or several sensors\n"
           "sharing it as on an RS-485 line. It publishes the line as the link DIR/COMn, which\n"
           "co2panel in DIR opens as port n.\n"
           "\n"
           "  --dir DIR            directory of the COMn link (default .)\n"
           "  --port N             n of COMn, 1-255 (default 1)\n"
           "  --address LIST       a sensor at each address of LIST (default 1); a LIST holds\n"
           "                       addresses 1-247 and ranges, e.g. 5, 1-3 or 1,2,7-9\n"
           "  --ppm V              concentration wanders slowly around V ppm (default 600),\n"
           "                       each sensor's on its own\n"
           "  --fixed-ppm V        concentration stays at V ppm\n"
           "  --upload-ms N        send a reading frame unasked every N ms (0: never); several\n"
           "                       sensors take turns, each sends one every N ms\n"
           "  --corrupt-every N    spoil the CRC of every Nth frame each sensor sends (0: never)\n"
           "  --delay-ms N         answer N ms late\n"
           "  --exception C        answer every request with exception code C (1-255)\n"
           "  --reply-address A    send replies from address A (1-247), not its own\n"
           "  --mute               answer nothing\n"
           "  --paced              send at the pace of the baud rate (10 bits a byte), each reply\n"
           "                       after a silence of 3.5 characters\n"
           "  --baud B             the baud rate of --paced (default 9600)\n"
           "  --quiet              do not print the traffic\n"
           "  --language zh|en     language of translated messages (default: the system's)\n"
           "  --help               this text\n"
           "\n"
           "Faults of single sensors (each LIST naming sensors of --address):\n"
           "  --mute-address LIST      these never answer (they still act on requests)\n"
           "  --exception-address LIST only these answer every request with an exception,\n"
           "                           the code of --exception (default 2)\n"
           "  --spoil-address LIST     these send every frame with a wrong CRC\n"
           "  --twin-address LIST      a second sensor at each of these, reading " +
           std::to_string(kTwinPpmApart) +
           " ppm apart;\n"
           "                           both answer at once and garble each other\n"
           "\n"
           "Every sensor answers the address read (0x25 to address 250), so with more than one\n"
           "sensor the answers collide; a broadcast write (address 0) is done by all, answered\n"
           "by none.\n"
           "\n"
           "Each request is printed as \"<- \" and its bytes in hex, each reply or upload as\n"
           "\"-> \" (ending in \"  (N sensors at once)\" when several collided), bytes that are\n"
           "no request as \"?? \". SIGINT or SIGTERM ends it and removes the link.\n";
}

} // namespace co2sim
