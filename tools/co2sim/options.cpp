#include "options.h"

#include <charconv>
#include <functional>
#include <map>

namespace co2sim {

namespace {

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
        {"--address", {1, 247, [](Options &o, unsigned v) { o.address = std::uint8_t(v); }}},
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
         {1, 247, [](Options &o, unsigned v) { o.replyAddress = std::uint8_t(v); }}},
    };
    return table;
}

ParsedOptions failure(std::string message)
{
    return {std::nullopt, std::move(message)};
}

} // namespace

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
        const bool flag = name == "--mute" || name == "--quiet" || name == "--help" || name == "-h";
        if (flag && value)
            return failure("option " + std::string(name) + " takes no value");
        if (name == "--mute") {
            options.mute = true;
        } else if (name == "--quiet") {
            options.quiet = true;
        } else if (name == "--help" || name == "-h") {
            options.help = true;
        } else if (name == "--dir" || name == "--language" || numericOptions().contains(name)) {
            if (!value && i + 1 < args.size())
                value = args[++i];
            if (!value)
                return failure("option " + std::string(name) + " needs a value");
            if (name == "--dir") {
                if (value->empty())
                    return failure("--dir needs a directory");
                options.dir = std::string(*value);
                continue;
            }
            if (name == "--language") {
                options.language = languageNamed(QString::fromUtf8(*value));
                if (!options.language)
                    return failure("--language takes zh or en, not \"" + std::string(*value) +
                                   "\"");
                continue;
            }
            const Numeric &numeric = numericOptions().at(name);
            const auto parsed = number(*value, numeric.low, numeric.high);
            if (!parsed)
                return failure(std::string(name) + " takes a whole number from " +
                               std::to_string(numeric.low) + " to " + std::to_string(numeric.high) +
                               ", not \"" + std::string(*value) + "\"");
            numeric.set(options, *parsed);
        } else {
            return failure("unknown option \"" + std::string(name) + "\"");
        }
    }
    return {options, {}};
}

std::string usage()
{
    return "usage: co2sim [options]\n"
           "A CO2 sensor as a Modbus RTU slave on a virtual serial line. It publishes the line\n"
           "as the link DIR/COMn, which co2panel in DIR opens as port n.\n"
           "\n"
           "  --dir DIR            directory of the COMn link (default .)\n"
           "  --port N             n of COMn, 1-255 (default 1)\n"
           "  --address A          slave address, 1-247 (default 1)\n"
           "  --ppm V              concentration wanders slowly around V ppm (default 600)\n"
           "  --fixed-ppm V        concentration stays at V ppm\n"
           "  --upload-ms N        send a reading frame unasked every N ms (0: never)\n"
           "  --corrupt-every N    spoil the CRC of every Nth frame sent (0: never)\n"
           "  --delay-ms N         answer N ms late\n"
           "  --exception C        answer every request with exception code C (1-255)\n"
           "  --reply-address A    send replies from address A (1-247), not its own\n"
           "  --mute               answer nothing\n"
           "  --quiet              do not print the traffic\n"
           "  --language zh|en     language of translated messages (default: the system's)\n"
           "  --help               this text\n"
           "\n"
           "Each request is printed as \"<- \" and its bytes in hex, each reply or upload as \"-> "
           "\",\n"
           "bytes that are no request as \"?? \". SIGINT or SIGTERM ends it and removes the "
           "link.\n";
}

} // namespace co2sim
