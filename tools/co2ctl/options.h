#pragma once

#include "language/language.h"
#include "protocol/comm_settings_file.h"
#include "protocol/line_timing.h"
#include "protocol/modbus.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

enum class Command { Read, Listen, CalibrationGet, CalibrationSet, AddressGet, AddressSet, Scan };

// co2ctl's command line, every number already checked and converted by the window's rules.
struct Options
{
    Command command = Command::Read;
    QString port;    // as given: COMn or a device path; empty until given or taken from comm.set
    qint32 baud = 0; // 0 until given or taken from comm.set
    QString settingsDir; // --settings-dir; empty: chosen as co2panel chooses it
    std::uint8_t address = 1;
    std::uint8_t function = 3;
    std::uint8_t start = 0;
    int registers = 1;
    int count = 1; // 0: until interrupted
    int intervalMs = 1000;
    int timeoutMs = linetiming::DefaultReplyTimeoutMs;
    int retries = 0;
    bool csv = false;
    bool verbose = false;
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

// Port and baud rate from comm.set beside the program where the command line gives none, as the
// window would open them; 9600 baud when neither says.
Options withStoredSettings(Options options, const std::optional<StoredPortSettings> &stored);

// The port number of a "COMn" name (1-255, any case), or nothing for any other text.
std::optional<int> comPortNumber(const QString &port);

// The two lines shown after a usage error.
QString usageText();
// Every command and option, for --help.
QString helpText();
