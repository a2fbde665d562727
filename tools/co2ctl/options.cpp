#include "options.h"

#include "line/baud_rates.h"
#include "protocol/modbus.h"
#include "protocol/numeric_text.h"
#include "protocol/parameter_value.h"
#include "protocol/reply_frames.h"

#include <QCoreApplication>
#include <QHash>
#include <QRegularExpression>

#include <limits>

namespace {

constexpr int kHighestUnicastAddress = 247;
constexpr int kHighestComPort = 255;
constexpr int kMaxRegisters = 24;
constexpr int kDefaultBaud = 9600;
constexpr int kScanTimeoutMs = 100; // a scan asks many addresses that do not answer

const QStringList kValueOptions = {"port",         "baud",     "address",  "function", "start",
                                   "registers",    "count",    "interval", "timeout",  "retries",
                                   "settings-dir", "language", "from",     "to"};
const QStringList kFlagOptions = {"csv", "verbose", "help", "version", "all"};
// Options that only a scan takes.
const QStringList kScanOptions = {"from", "to", "all"};

// The words and options of a command line, before their values are looked at.
struct Words
{
    QStringList positional;
    QHash<QString, QString> values;
    QStringList flags;
};

class Parser
{
    Q_DECLARE_TR_FUNCTIONS(Co2ctlOptions)

  public:
    explicit Parser(const QStringList &arguments) { split(arguments); }

    bool failed() const { return !error_.isEmpty(); }
    const QString &error() const { return error_; }
    const Words &words() const { return words_; }

    Options options()
    {
        Options o;
        command(o);
        if (!failed())
            values(o);
        return o;
    }

  private:
    void fail(const QString &message)
    {
        if (error_.isEmpty())
            error_ = message;
    }

    void split(const QStringList &arguments)
    {
        bool onlyWords = false;
        for (qsizetype i = 0; i < arguments.size(); ++i) {
            const QString &arg = arguments[i];
            if (onlyWords || !arg.startsWith(QLatin1String("--"))) {
                if (!onlyWords && arg == QLatin1String("-h"))
                    words_.flags << QStringLiteral("help");
                else
                    words_.positional << arg;
                continue;
            }
            if (arg == QLatin1String("--")) {
                onlyWords = true;
                continue;
            }
            QString name = arg.mid(2);
            std::optional<QString> value;
            if (const qsizetype eq = name.indexOf('='); eq >= 0) {
                value = name.mid(eq + 1);
                name.truncate(eq);
            }
            if (kFlagOptions.contains(name)) {
                if (value)
                    fail(tr("选项 --%1 不带值").arg(name));
                words_.flags << name;
            } else if (kValueOptions.contains(name)) {
                // An option where the value is due is not the value: "--port --csv" lacks one.
                if (!value && i + 1 < arguments.size() &&
                    !arguments[i + 1].startsWith(QLatin1String("--")))
                    value = arguments[++i];
                if (!value)
                    fail(tr("选项 --%1 缺少值").arg(name));
                else
                    words_.values.insert(name, *value);
            } else {
                fail(tr("未知选项 %1").arg(arg));
            }
        }
    }

    void command(Options &o)
    {
        const QStringList &w = words_.positional;
        if (w.isEmpty()) {
            fail(tr("缺少命令：read、listen、cal get、cal set、addr get、addr set 或 scan"));
            return;
        }
        qsizetype used = 1;
        const QString &first = w[0];
        if (first == QLatin1String("read")) {
            o.command = Command::Read;
        } else if (first == QLatin1String("listen")) {
            o.command = Command::Listen;
        } else if (first == QLatin1String("scan")) {
            o.command = Command::Scan;
        } else if (first == QLatin1String("cal") || first == QLatin1String("addr")) {
            const bool cal = first == QLatin1String("cal");
            const QString sub = w.value(1);
            used = 2;
            if (sub == QLatin1String("get")) {
                o.command = cal ? Command::CalibrationGet : Command::AddressGet;
            } else if (sub == QLatin1String("set")) {
                o.command = cal ? Command::CalibrationSet : Command::AddressSet;
                used = 3;
                if (w.size() < 3)
                    fail(cal ? tr("cal set 缺少值") : tr("addr set 缺少新地址"));
                else if (cal)
                    calibrationValue(w[2], o);
                else
                    newAddress(w[2], o);
            } else {
                fail(tr("%1 后面应为 get 或 set").arg(first));
            }
        } else if (first == QLatin1String("serve")) {
            fail(tr("serve 须写在最前面: co2ctl serve [选项]"));
        } else {
            fail(tr("未知命令 \"%1\"").arg(first));
        }
        if (w.size() > used)
            fail(tr("多余的参数 \"%1\"").arg(w[used]));
    }

    void calibrationValue(const QString &text, Options &o)
    {
        const auto typed = parseSingle(text);
        if (!typed || !inParameterRange(*typed)) {
            fail(tr("cal set 的值 \"%1\" 无效，应为 -65535 到 65535 的数").arg(text));
            return;
        }
        const auto wire = parameterWireValue(modbus::CalibrationRow, *typed, std::nullopt);
        if (!wire) {
            fail(tr("cal set 的值 \"%1\" 取整后不在 0-65535 之内").arg(text));
            return;
        }
        o.calibrationValue = *wire;
    }

    void newAddress(const QString &text, Options &o)
    {
        const auto number = parseNumber(text);
        const double whole = number ? wholePart(*number) : 0;
        if (whole < 1 || whole > modbus::HighestNewAddress) {
            fail(tr("addr set 的新地址 \"%1\" 无效，应为 1-35").arg(text));
            return;
        }
        o.newAddress = std::uint8_t(whole);
    }

    // The whole part of the option's number, when it lies in low..high.
    std::optional<int> wholeIn(const QString &name, double low, double high, const QString &rule)
    {
        const QString text = words_.values.value(name);
        const auto number = parseNumber(text);
        const double whole = number ? wholePart(*number) : low - 1;
        if (whole < low || whole > high) {
            fail(tr("选项 --%1 的值 \"%2\" 无效，%3").arg(name, text, rule));
            return std::nullopt;
        }
        return int(whole);
    }

    void setWhole(const QString &name, int &field, double low, double high)
    {
        if (!words_.values.contains(name))
            return;
        const QString rule = tr("应为 %1-%2").arg(low).arg(QString::number(high, 'f', 0));
        if (const auto v = wholeIn(name, low, high, rule))
            field = *v;
    }

    void values(Options &o)
    {
        const auto &v = words_.values;
        o.csv = words_.flags.contains(QLatin1String("csv"));
        o.verbose = words_.flags.contains(QLatin1String("verbose"));
        if (v.contains("port"))
            port(v.value("port"), o);
        if (v.contains("settings-dir")) {
            o.settingsDir = v.value("settings-dir");
            if (o.settingsDir.trimmed().isEmpty())
                fail(tr("选项 --settings-dir 需要一个文件夹"));
        }
        if (v.contains("baud")) {
            const auto rate = wholeIn("baud", 1, std::numeric_limits<qint32>::max(),
                                      tr("应为 4800、9600、14400、19200 等串口支持的速率"));
            if (rate && !isSupportedRate(*rate))
                fail(tr("选项 --baud 的值 \"%1\" 不是串口支持的速率（如 4800、9600、"
                        "14400、19200）")
                         .arg(v.value("baud")));
            else if (rate)
                o.baud = *rate;
        }
        if (v.contains("language") && !languageNamed(v.value("language")))
            fail(tr("选项 --language 的值 \"%1\" 无效，应为 zh 或 en").arg(v.value("language")));
        int address = o.address;
        setWhole("address", address, 1, kHighestUnicastAddress);
        o.address = std::uint8_t(address);
        if (v.contains("function"))
            function(v.value("function"), o);
        int start = o.start;
        const int highestStart = o.command == Command::CalibrationGet
                                     ? 255 - modbus::CalibrationRow - modbus::ParameterRowOffset
                                     : 255;
        setWhole("start", start, 0, highestStart);
        o.start = std::uint8_t(start);
        setWhole("registers", o.registers, 1, kMaxRegisters);
        setWhole("count", o.count, 0, std::numeric_limits<int>::max());
        setWhole("interval", o.intervalMs, 10, 60000);
        if (o.command == Command::Scan)
            o.timeoutMs = kScanTimeoutMs;
        setWhole("timeout", o.timeoutMs, 10, 60000);
        setWhole("retries", o.retries, 0, 100);
        scanRange(o);
    }

    void scanRange(Options &o)
    {
        if (o.command != Command::Scan) {
            for (const QString &name : kScanOptions)
                if (words_.values.contains(name) || words_.flags.contains(name))
                    fail(tr("选项 --%1 只用于 scan").arg(name));
            return;
        }
        o.all = words_.flags.contains(QLatin1String("all"));
        setWhole("from", o.scanFrom, 1, kHighestUnicastAddress);
        setWhole("to", o.scanTo, 1, kHighestUnicastAddress);
        if (o.scanFrom > o.scanTo)
            fail(tr("选项 --from 的值 %1 大于 --to 的值 %2").arg(o.scanFrom).arg(o.scanTo));
    }

    void port(const QString &text, Options &o)
    {
        static const QRegularExpression comName(QStringLiteral("^COM\\d+$"),
                                                QRegularExpression::CaseInsensitiveOption);
        if (text.trimmed().isEmpty() || (comName.match(text).hasMatch() && !comPortNumber(text)))
            fail(tr("选项 --port 的值 \"%1\" 无效，应为 COM1-COM255 或设备路径（如 "
                    "/dev/ttyUSB0）")
                     .arg(text));
        else
            o.port = text;
    }

    void function(const QString &text, Options &o)
    {
        const auto number = parseNumber(text);
        const auto code = number ? toByte(roundHalfEven(*number)) : std::nullopt;
        if (code && isWriteFunction(*code)) {
            fail(tr("选项 --function 的值 \"%1\" 是写功能码，读取只用 3 或 4").arg(text));
        } else if (code != modbus::ReadHoldingRegisters && code != modbus::ReadInputRegisters) {
            fail(tr("选项 --function 的值 \"%1\" 无效，应为 3 或 4").arg(text));
        } else {
            o.function = *code;
        }
    }

    Words words_;
    QString error_;
};

} // namespace

ParsedArguments parseArguments(const QStringList &arguments)
{
    Parser parser(arguments);
    ParsedArguments parsed;
    parsed.language = languageNamed(parser.words().values.value("language"));
    if (parser.words().flags.contains(QLatin1String("help"))) {
        parsed.help = true;
        return parsed;
    }
    if (parser.words().flags.contains(QLatin1String("version"))) {
        parsed.version = true;
        return parsed;
    }
    Options options = parser.options();
    if (parser.failed())
        parsed.error = parser.error();
    else
        parsed.options = options;
    return parsed;
}

Options withStoredSettings(Options options, const std::optional<StoredPortSettings> &stored)
{
    if (options.port.isEmpty() && stored && stored->port >= 1 && stored->port <= kHighestComPort)
        options.port = QStringLiteral("COM%1").arg(stored->port);
    if (options.baud == 0)
        options.baud = stored && isSupportedRate(stored->rate) ? stored->rate : kDefaultBaud;
    return options;
}

std::optional<int> comPortNumber(const QString &port)
{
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

QString usageText()
{
    return QCoreApplication::translate(
        "Co2ctlOptions",
        "用法: co2ctl read|listen|cal get|cal set 值|addr get|addr set 新地址|scan|serve [选项]\n"
        "完整说明: co2ctl --help\n");
}

QString helpText()
{
    return QCoreApplication::translate(
        "Co2ctlOptions",
        "用法: co2ctl <命令> [选项]\n"
        "在命令行上读取和设置 CO2 传感器（Modbus RTU，co2ctl 为主站）。\n"
        "\n"
        "命令:\n"
        "  read              读一次测量值，输出浓度（ppm），一行一个数；\n"
        "                    用 --registers N 时输出读到的 N 个寄存器，以空格分隔\n"
        "  listen            不发送，输出传感器主动上传的每个读数，直到 --count 个\n"
        "  cal get           读 CO2误差校正值（起始地址 + 9 的寄存器）\n"
        "  cal set 值        写 CO2误差校正值（功能码 6，寄存器 0x0A09），-65535 到 65535，\n"
        "                    四舍六入五取偶，负数按 65536 + 值写入\n"
        "  addr get          读设备地址（发往地址 250，线路上只能有一个传感器）\n"
        "  addr set 新地址   把 --address 的设备改为新地址（1-35），输出传感器应答的地址\n"
        "  scan              总线扫描: 依次向 --from 到 --to 的每个地址读寄存器 0（一个），\n"
        "                    列出有应答的地址: reading（读数）、exception（异常应答）、\n"
        "                    spoiled（收到字节但没有 CRC 正确的完整应答: 线路干扰或两台设备\n"
        "                    同用一个地址）；silent（无应答）只在 --all 时列出\n"
        "  serve             运行 co2serve，参数照传: 长期运行，轮询线上的传感器并发布到\n"
        "                    MQTT 和 Prometheus（选项见 co2serve --help）\n"
        "\n"
        "选项:\n"
        "  --port P          串口: COMn（与 co2panel 相同: 设置文件夹中的 COMn 链接，否则\n"
        "                    /dev/ttyS{n-1}）或设备路径（如 /dev/ttyUSB0）；\n"
        "                    缺省为设置文件夹中 comm.set 的串口\n"
        "  --settings-dir DIR  在 DIR 中找 comm.set 和 COMn 链接（与 co2panel 的同名选项相同；\n"
        "                    DIR 必须是已有的文件夹；缺省按程序位置选择: 程序目录或\n"
        "                    ~/.config/co2panel）\n"
        "  --baud B          波特率: 4800、9600、14400、19200 或串口支持的其他速率\n"
        "                    （110-256000）；缺省为 comm.set 的波特率，否则 9600\n"
        "  --address A       设备地址 1-247（缺省 1）\n"
        "  --function F      读功能码 3 或 4（缺省 3）；写功能码一律拒绝\n"
        "  --start S         起始地址 0-255（缺省 0）\n"
        "  --registers N     read 读的寄存器个数 1-24（缺省 1）\n"
        "  --count N         read / listen 的次数（缺省 1；0 表示直到中断）\n"
        "  --interval MS     read 的周期 10-60000 毫秒（缺省 1000）\n"
        "  --timeout MS      等待应答的时间 10-60000 毫秒（缺省 1000；scan 缺省 100）\n"
        "  --retries N       无应答或应答有误时重发的次数 0-100（缺省 0）\n"
        "  --csv             CSV 输出: 表头 time,port,address,co2_ppm，每个读数一行，\n"
        "                    时间为 ISO 8601 本地时间（毫秒及时区偏移）；scan 的表头为\n"
        "                    address,result,co2_ppm,detail，每个有应答的地址一行\n"
        "  --from A          scan 的起始地址 1-247（缺省 1）\n"
        "  --to A            scan 的结束地址 1-247（缺省 247）\n"
        "  --all             scan 也列出无应答（silent）的地址\n"
        "  --verbose         在标准错误上输出每个请求和应答的十六进制字节（带毫秒时间）\n"
        "  --language zh|en  有译文的消息用 zh (中文) 或 en (英文)；缺省按系统的语言设置\n"
        "  --help, -h        本说明\n"
        "  --version         版本\n"
        "\n"
        "数字的写法与 co2panel 相同: 地址、起始地址、个数、时间取整数部分，功能码四舍六入五取偶。\n"
        "\n"
        "退出状态:\n"
        "  0  成功（read --count 0 或 listen 被 SIGINT / SIGTERM 中断时也为 0）；\n"
        "     scan: 至少一个地址有应答（中断时按已扫描的地址）\n"
        "  1  用法错误\n"
        "  2  无法打开串口，或运行中设备断开\n"
        "  3  超时无应答（含重试）；scan: 没有任何地址应答\n"
        "  4  应答损坏或与请求不符\n"
        "  5  Modbus 异常应答\n"
        "  6  无法写出到标准输出（磁盘已满、读取方已关闭、停止时输出被阻塞等）\n"
        "  127  serve: 找不到 co2serve（应在 co2ctl 旁边或安装目录中）或无法运行它；\n"
        "     其他状态为 co2serve 的退出状态\n"
        "\n"
        "示例:\n"
        "  co2ctl read --port COM1\n"
        "  co2ctl read --port /dev/ttyUSB0 --count 0 --interval 60000 --csv >> co2.csv\n"
        "  co2ctl cal set 750 --port COM1\n"
        "  co2ctl addr set 2 --port COM1 && co2ctl read --port COM1 --address 2\n"
        "  co2ctl scan --port /dev/ttyUSB0 --from 1 --to 32 --csv\n");
}
