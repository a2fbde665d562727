#pragma once

#include "language/language.h"
#include "line_options.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

enum class Command { Read, Listen, CalibrationGet, CalibrationSet, AddressGet, AddressSet, Scan };

// co2ctl's command line, every number already checked and converted by the window's rules. The
// line's options (port, baud, settings folder, function, time-out, retries, verbose, language)
// are those of every program on the line.
struct Options : LineOptions
{
    Command command = Command::Read;
    std::uint8_t address = 1;
    std::uint8_t start = 0;
    int registers = 1;
    int count = 1; // 0: until interrupted
    int intervalMs = 1000;
    bool csv = false;
    std::uint16_t calibrationValue = 0; // cal set: the register value sent
    std::uint8_t newAddress = 0;        // addr set
    int scanFrom = 1;                   // scan: the addresses asked
    int scanTo = modbus::HighestDeviceAddress;
    bool all = false; // scan: silent addresses listed too
};

struct ParsedArguments
{
    std::optional<Options> options; // nothing with --help, --version or an error
    bool help = false;
    bool version = false;
    QString error; // one line that names the option or word at fault
    // --language; nothing when not given or not zh|en. Known also with --help or an error, so
    // that they can be said in it.
    std::optional<Language> language;
};

// Parses the arguments after the program name. Options take "--name value" or "--name=value".
ParsedArguments parseArguments(const QStringList &arguments);

// The two lines shown after a usage error.
QString usageText();
// Every command and option, for --help.
QString helpText();
