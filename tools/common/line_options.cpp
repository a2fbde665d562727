/*
 * Turns the text given for each serial-line option into a field of LineOptions, then fills what
 * was left out from the settings folder. The table from lineOptions() ties names to the take
 * functions, which return an empty string on success and a one-line message otherwise.
 * completeLineOptions() runs after them, because an empty port or a zero baud rate is how it knows
 * that nothing was given. portDevice() comes last, once the folder is chosen.
 */
#include "line_options.h"

#include "files/comm_set_file.h"
#include "line/baud_rates.h"
#include "ports/line_address.h"
#include "ports/port_names.h"
#include "ports/settings_folder.h"
#include "protocol/modbus.h"
#include "protocol/numeric_text.h"
#include "protocol/reply_frames.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <limits>

namespace {

// Bounds both a typed COM name and the port number read from comm.set, so neither source admits
// what the other refuses.
constexpr int kHighestComPort = 255;
constexpr int kDefaultBaud = 9600;
constexpr int kShortestTimeoutMs = 10;
constexpr int kLongestTimeoutMs = 60000;
constexpr int kMostRetries = 100;

// The messages' context for translators.
struct Texts
{
    Q_DECLARE_TR_FUNCTIONS(LineOptions)
};

QString takePort(LineOptions &o, const GivenOption &g)
{
    // Any number of digits matches here, unlike in comPortNumber(), so that COM0, COM256 or
    // COM1234 is refused as a bad COM name instead of passing as a device path.
    static const QRegularExpression comName(QStringLiteral("^COM\\d+$"),
                                            QRegularExpression::CaseInsensitiveOption);
    if (g.value.trimmed().isEmpty() ||
        (comName.match(g.value).hasMatch() && !comPortNumber(g.value)))
        return invalidValue(g, Texts::tr("应为 COM1-COM255 或设备路径（如 /dev/ttyUSB0）"));
    // Text that is neither a COM name nor a network name is kept as a device path; whether the
    // device exists is not checked here.
    if (isNetworkName(g.value) && !lineAddress(g.value))
        return invalidValue(g, networkAddressForm());
    o.port = g.value;
    return {};
}

QString takeBaud(LineOptions &o, const GivenOption &g)
{
    // Only fills wholeValue()'s parameter: its message would give the bare range 1-2147483647, so
    // the one returned below names usual rates instead.
    QString problem;
    const auto rate = wholeValue(g, 1, std::numeric_limits<qint32>::max(), &problem);
    if (!rate)
        return invalidValue(g, Texts::tr("应为 4800、9600、14400、19200 等串口支持的速率"));
    if (!isSupportedRate(*rate))
        return Texts::tr(
                   "选项 --baud 的值 \"%1\" 不是串口支持的速率（如 4800、9600、14400、19200）")
            .arg(g.value);
    o.baud = *rate;
    return {};
}

QString takeSettingsDir(LineOptions &o, const GivenOption &g)
{
    if (g.value.trimmed().isEmpty())
        return Texts::tr("选项 --settings-dir 需要一个文件夹");
    // Blank text is refused above because an empty settingsDir means that the folder is still to
    // be chosen. Whether the folder is usable is checked later, in completeLineOptions().
    o.settingsDir = g.value;
    return {};
}

// A read function code, rounded half to even as the window rounds it; a write one never.
QString takeFunction(LineOptions &o, const GivenOption &g)
{
    const auto number = parseNumber(g.value);
    const auto code = number ? toByte(roundHalfEven(*number)) : std::nullopt;
    if (code && isWriteFunction(*code))
        return Texts::tr("选项 --function 的值 \"%1\" 是写功能码，读取只用 3 或 4").arg(g.value);
    // An empty code compares unequal to both constants, so text that is no number or does not fit
    // a byte ends here too, and the dereference below always has a value.
    if (code != modbus::ReadHoldingRegisters && code != modbus::ReadInputRegisters)
        return invalidValue(g, Texts::tr("应为 3 或 4"));
    o.function = *code;
    return {};
}

QString takeLanguage(LineOptions &o, const GivenOption &g)
{
    // Assigned before the check, so the field changes even when a problem is returned.
    o.language = languageNamed(g.value);
    return languageProblem(g.value);
}

} // namespace

const OptionList<LineOptions> &lineOptions()
{
    static const OptionList<LineOptions> options{
        {QStringLiteral("port"), OptionKind::Value, takePort},
        {QStringLiteral("baud"), OptionKind::Value, takeBaud},
        {QStringLiteral("settings-dir"), OptionKind::Value, takeSettingsDir},
        {QStringLiteral("function"), OptionKind::Value, takeFunction},
        wholeNumberOption<LineOptions>(QStringLiteral("timeout"), kShortestTimeoutMs,
                                       kLongestTimeoutMs, &LineOptions::timeoutMs),
        wholeNumberOption<LineOptions>(QStringLiteral("retries"), 0, kMostRetries,
                                       &LineOptions::retries),
        flagOption<LineOptions>(QStringLiteral("verbose"), &LineOptions::verbose),
        {QStringLiteral("language"), OptionKind::Value, takeLanguage, false},
    };
    return options;
}

Option<std::uint8_t> addressOption()
{
    return {QStringLiteral("address"), OptionKind::Value,
            [](std::uint8_t &address, const GivenOption &g) {
                // Stays empty when the value is accepted, so returning it means success; on
                // failure the address keeps its earlier value.
                QString problem;
                if (const auto value = wholeValue(g, 1, modbus::HighestDeviceAddress, &problem))
                    address = std::uint8_t(*value);
                return problem;
            }};
}

Option<std::vector<std::uint8_t>> addressListOption()
{
    return {QStringLiteral("address"), OptionKind::Value,
            [](std::vector<std::uint8_t> &addresses, const GivenOption &g) {
                const auto list = parseAddressList(g.value);
                if (!list)
                    return invalidValue(g, Texts::tr("应为 1-247 的地址，如 1、1,2,5 或 1-10"));
                addresses = *list;
                return QString();
            }};
}

std::optional<std::vector<std::uint8_t>> parseAddressList(const QString &text)
{
    // Three digits at most keep toInt() from overflowing. An empty item does not match, so "1,,2"
    // and a trailing comma make the whole list invalid.
    static const QRegularExpression item(
        QStringLiteral("^\\s*(\\d{1,3})\\s*(-\\s*(\\d{1,3})\\s*)?$"));
    // Indexed by the address itself, with slot 0 unused. Marking slots is what sorts the list and
    // drops duplicates: "5,1-3,2" gives 1, 2, 3, 5.
    std::vector<bool> chosen(modbus::HighestDeviceAddress + 1, false);
    for (const QString &part : text.split(',')) {
        const auto match = item.match(part);
        if (!match.hasMatch())
            return std::nullopt;
        const int low = match.captured(1).toInt();
        // A single address is a range of one: "7" gives low = high = 7. Reversed ranges such as
        // "5-1" are refused below, not swapped.
        const int high = match.hasCaptured(3) ? match.captured(3).toInt() : low;
        if (low < 1 || high > modbus::HighestDeviceAddress || low > high)
            return std::nullopt;
        for (int a = low; a <= high; ++a)
            chosen[std::size_t(a)] = true;
    }
    std::vector<std::uint8_t> addresses;
    for (int a = 1; a <= modbus::HighestDeviceAddress; ++a)
        if (chosen[std::size_t(a)])
            addresses.push_back(std::uint8_t(a));
    return addresses;
}

std::optional<Language> languageGiven(const QList<GivenOption> &given)
{
    const auto value = lastValue(given, QStringLiteral("language"));
    return value ? languageNamed(*value) : std::nullopt;
}

void takeStoredSettings(LineOptions &options, const std::optional<StoredPortSettings> &stored)
{
    // A stored port outside 1-255 is passed over, leaving the port empty for completeLineOptions()
    // to report.
    if (options.port.isEmpty() && stored && stored->port >= 1 && stored->port <= kHighestComPort)
        options.port = QStringLiteral("COM%1").arg(stored->port);
    // Zero can stand for "not given" because takeBaud() accepts nothing below 1. An unsupported
    // stored rate falls back to 9600 without a message.
    if (options.baud == 0)
        options.baud = stored && isSupportedRate(stored->rate) ? stored->rate : kDefaultBaud;
}

std::optional<int> comPortNumber(const QString &port)
{
    // Anchored at both ends, so a path that merely contains COM is no match. Leading zeros are
    // accepted: "COM007" gives 7.
    static const QRegularExpression comName(QStringLiteral("^COM(\\d{1,3})$"),
                                            QRegularExpression::CaseInsensitiveOption);
    const auto match = comName.match(port);
    if (!match.hasMatch())
        return std::nullopt;
    const int n = match.captured(1).toInt();
    if (n < 1 || n > kHighestComPort)
        return std::nullopt;
    return n;
}

QString completeLineOptions(LineOptions &options, const QString &programDir,
                            const QString &installDir)
{
    // Must come before the assignment below, which overwrites the name the user gave with the
    // chosen path; after that the two can no longer be told apart.
    if (!options.settingsDir.isEmpty()) {
        QString problem = namedSettingsFolderProblem(options.settingsDir);
        if (!problem.isEmpty())
            return problem;
    }
    options.settingsDir = settingsFolderFor(options.settingsDir, programDir, installDir).path;
    takeStoredSettings(options, readCommSet(options.settingsDir));
    if (options.port.isEmpty())
        return Texts::tr("缺少 --port（设置文件夹中也没有可用的 comm.set）");
    return {};
}

QString portDevice(const QString &port, const QString &settingsDir)
{
    const auto com = comPortNumber(port);
    return com ? portDeviceName(*com, settingsDir) : port;
}
