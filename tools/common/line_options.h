#pragma once

#include "language/language.h"
#include "option_table.h"
#include "protocol/comm_settings_file.h"
#include "protocol/line_timing.h"
#include "protocol/modbus.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// What co2ctl's commands and the service ask of the serial line alike, and the options that say
// it, each declared here once with its check and its message.
struct LineOptions
{
    QString port;    // as given: COMn or a device path; empty until given or taken from comm.set
    qint32 baud = 0; // 0 until given or taken from comm.set
    QString settingsDir; // --settings-dir; empty: chosen as co2panel chooses it
    std::uint8_t function = 3;
    int timeoutMs = linetiming::DefaultReplyTimeoutMs;
    int retries = 0;
    bool verbose = false;
    std::optional<Language> language; // --language; nothing: the system's
};

// --port, --baud, --settings-dir, --function, --timeout, --retries, --verbose and --language
// (the language on the command line only: it is chosen before anything is read).
const OptionList<LineOptions> &lineOptions();

// --address A: one sensor, 1-247, its whole part taken as the window takes it.
Option<std::uint8_t> addressOption();
// --address LIST: sensors as in "1,2,5", "1-10" or both mixed.
Option<std::vector<std::uint8_t>> addressListOption();

// "1,2,5", "1-10" or both mixed: the addresses 1-247 in rising order, each once.
std::optional<std::vector<std::uint8_t>> parseAddressList(const QString &text);

// --language as given, known whatever else is wrong on the line, so that what is wrong can be
// said in it; nothing when it is not given or names no language the programs speak.
std::optional<Language> languageGiven(const QList<GivenOption> &given);

// Port and baud rate from comm.set where the options give none, as the window would open them;
// 9600 baud when neither says.
void takeStoredSettings(LineOptions &options, const std::optional<StoredPortSettings> &stored);

// The line's options made whole as co2panel beside the program would take them: a named
// settings folder checked (a mistyped one must not quietly mean no settings and the ports of
// /dev/ttyS*), the folder chosen (`programDir`, the install's `installDir`), and the port and
// baud rate of its comm.set where none are given. What is wrong, in one line; empty when the
// line is known.
QString completeLineOptions(LineOptions &options, const QString &programDir,
                            const QString &installDir);

// The device a port leads to: COMn through the settings folder's link (else /dev/ttyS{n-1}), a
// device path as it is.
QString portDevice(const QString &port, const QString &settingsDir);

// The port number of a "COMn" name (1-255, any case), or nothing for any other text.
std::optional<int> comPortNumber(const QString &port);
