/*
 * Turns the command line into an Options value, or into one error message. parseArguments() splits
 * the arguments into words and options, takes the command from the words, then the options through
 * the table, and last checks the rules between them. That order matters, because the command
 * decides the time-out default and the range of --start. The helpers return a problem as text,
 * empty when there is none, and the first problem stops the later steps.
 */
#include "options.h"

#include "protocol/modbus.h"
#include "protocol/numeric_text.h"
#include "protocol/parameter_value.h"

#include <QCoreApplication>

#include <limits>

namespace {

// These limits also stand as plain numbers in helpText(), which has to change with them.
constexpr int kMaxRegisters = 24;
constexpr int kLongestIntervalMs = 60000;
constexpr int kShortestIntervalMs = 10;

// The messages' context for translators.
struct Texts
{
    // The same context that usageText() and helpText() name by hand.
    Q_DECLARE_TR_FUNCTIONS(Co2ctlOptions)
};

// --start: the calibration register (start + 9) must stay within 255.
QString takeStart(Options &o, const GivenOption &g)
{
    // The command must be known by now. For cal get the highest start is 255 - 9 = 246; the other
    // commands take up to 255.
    const int highest = o.command == Command::CalibrationGet
                            ? 255 - modbus::CalibrationRow - modbus::ParameterRowOffset
                            : 255;
    QString problem;
    if (const auto start = wholeValue(g, 0, highest, &problem))
        o.start = std::uint8_t(*start);
    return problem;
}

// co2ctl's options: those of the line, then its own. A new option is one entry here.
const OptionTable<Options> &optionTable()
{
    // Built on the first call and shared by later ones, as main() parses twice. The two lambdas
    // return references, so that an entry written for a part of Options fills the object being
    // parsed and not a copy.
    static const OptionTable<Options> table{
        optionsOfPart<Options, LineOptions>(lineOptions(),
                                            [](Options &o) -> LineOptions & { return o; }),
        optionsOfPart<Options, std::uint8_t>(
            {addressOption()}, [](Options &o) -> std::uint8_t & { return o.address; }),
        {
            {QStringLiteral("start"), OptionKind::Value, takeStart},
            wholeNumberOption<Options>(QStringLiteral("registers"), 1, kMaxRegisters,
                                       &Options::registers),
            wholeNumberOption<Options>(QStringLiteral("count"), 0, std::numeric_limits<int>::max(),
                                       &Options::count),
            wholeNumberOption<Options>(QStringLiteral("interval"), kShortestIntervalMs,
                                       kLongestIntervalMs, &Options::intervalMs),
            flagOption<Options>(QStringLiteral("csv"), &Options::csv),
            wholeNumberOption<Options>(QStringLiteral("from"), 1, modbus::HighestDeviceAddress,
                                       &Options::scanFrom),
            wholeNumberOption<Options>(QStringLiteral("to"), 1, modbus::HighestDeviceAddress,
                                       &Options::scanTo),
            flagOption<Options>(QStringLiteral("all"), &Options::all),
            commandLineFlag<Options>(QStringLiteral("help")),
            commandLineFlag<Options>(QStringLiteral("version")),
        }};
    return table;
}

// Options that only a scan takes.
const QStringList kScanOptions = {QStringLiteral("from"), QStringLiteral("to"),
                                  QStringLiteral("all")};

QString calibrationValue(const QString &text, Options &o)
{
    const auto typed = parseSingle(text);
    if (!typed || !inParameterRange(*typed))
        return Texts::tr("cal set 的值 \"%1\" 无效，应为 -65535 到 65535 的数").arg(text);
    // What is kept is the register content, not the number typed: by the rule in the help text 750
    // stays 750 and -100 becomes 65536 - 100 = 65436.
    const auto wire = parameterWireValue(modbus::CalibrationRow, *typed, std::nullopt);
    if (!wire)
        return Texts::tr("cal set 的值 \"%1\" 取整后不在 0-65535 之内").arg(text);
    o.calibrationValue = *wire;
    return {};
}

QString newAddress(const QString &text, Options &o)
{
    const auto number = parseNumber(text);
    // Text that is no number becomes 0, which the range check below refuses.
    const double whole = number ? wholePart(*number) : 0;
    // Checked while still a double, because converting one that does not fit std::uint8_t is
    // undefined.
    if (whole < 1 || whole > modbus::HighestNewAddress)
        return Texts::tr("addr set 的新地址 \"%1\" 无效，应为 1-35").arg(text);
    o.newAddress = std::uint8_t(whole);
    return {};
}

// The command the words name, with its value for cal set and addr set.
QString takeCommand(const QStringList &w, Options &o)
{
    if (w.isEmpty())
        return Texts::tr("缺少命令：read、listen、cal get、cal set、addr get、addr set 或 scan");
    // Counts the words the command uses up; what follows them is surplus. "cal set 750" uses 3, so
    // in "cal set 750 5" the word w[3], "5", is reported.
    qsizetype used = 1;
    QString problem;
    const QString &first = w[0];
    if (first == QLatin1String("read")) {
        o.command = Command::Read;
    } else if (first == QLatin1String("listen")) {
        o.command = Command::Listen;
    } else if (first == QLatin1String("scan")) {
        o.command = Command::Scan;
    } else if (first == QLatin1String("cal") || first == QLatin1String("addr")) {
        const bool cal = first == QLatin1String("cal");
        // value(1) gives an empty string when cal or addr stands alone, where w[1] would be out of
        // bounds; the last branch then asks for get or set.
        const QString sub = w.value(1);
        used = 2;
        if (sub == QLatin1String("get")) {
            o.command = cal ? Command::CalibrationGet : Command::AddressGet;
        } else if (sub == QLatin1String("set")) {
            o.command = cal ? Command::CalibrationSet : Command::AddressSet;
            used = 3;
            if (w.size() < 3)
                return cal ? Texts::tr("cal set 缺少值") : Texts::tr("addr set 缺少新地址");
            problem = cal ? calibrationValue(w[2], o) : newAddress(w[2], o);
        } else {
            return Texts::tr("%1 后面应为 get 或 set").arg(first);
        }
    } else if (first == QLatin1String("serve")) {
        // main() runs serve only as the very first argument, so this is reached when something
        // precedes it, as in "co2ctl --csv serve".
        return Texts::tr("serve 须写在最前面: co2ctl serve [选项]");
    } else {
        return Texts::tr("未知命令 \"%1\"").arg(first);
    }
    if (problem.isEmpty() && w.size() > used)
        return Texts::tr("多余的参数 \"%1\"").arg(w[used]);
    return problem;
}

// The rules between options, once all are taken.
QString together(const Options &o, const QSet<QString> &given)
{
    // Goes by which options were given, not by their values: a typed --from 1 could not be told
    // from the default.
    if (o.command != Command::Scan) {
        for (const QString &name : kScanOptions)
            if (given.contains(name))
                return Texts::tr("选项 --%1 只用于 scan").arg(name);
    } else if (o.scanFrom > o.scanTo) {
        // Equal bounds pass and mean a single address.
        return Texts::tr("选项 --from 的值 %1 大于 --to 的值 %2").arg(o.scanFrom).arg(o.scanTo);
    }
    return {};
}

} // namespace

ParsedArguments parseArguments(const QStringList &arguments)
{
    const OptionTable<Options> &table = optionTable();
    const SplitCommandLine line = splitCommandLine(arguments, table.onCommandLine());
    ParsedArguments parsed;
    // Filled in even when the line has errors: main() parses once just for the language, then
    // again so that the messages come out in it.
    parsed.language = languageGiven(line.options);
    parsed.help = isGiven(line.options, QStringLiteral("help"));
    parsed.version = !parsed.help && isGiven(line.options, QStringLiteral("version"));
    // Returns with neither options nor an error, before the command is looked at, so help is shown
    // even when the command is wrong or missing. With both flags, --help wins.
    if (parsed.help || parsed.version)
        return parsed;
    Options options;
    parsed.error = line.error;
    if (parsed.error.isEmpty())
        parsed.error = takeCommand(line.words, options);
    if (parsed.error.isEmpty()) {
        // Set before the table runs, so that a given --timeout overwrites it: "scan --timeout 500"
        // waits 500 ms, a plain scan 100.
        if (options.command == Command::Scan)
            options.timeoutMs = linetiming::DefaultScanTimeoutMs; // unless --timeout says otherwise
        parsed.error = table.take(options, line.options);
    }
    // Compared only now, since --from and --to may come in either order.
    if (parsed.error.isEmpty())
        parsed.error = together(options, givenNames(line.options));
    // Options are handed over only when no step found a problem; main() takes their absence as the
    // sign to print the error.
    if (parsed.error.isEmpty())
        parsed.options = options;
    return parsed;
}

QString usageText()
{
    // Brings its own line ends, as printText() adds none.
    return QCoreApplication::translate(
        "Co2ctlOptions",
        "用法: co2ctl read|listen|cal get|cal set 值|addr get|addr set 新地址|scan|serve [选项]\n"
        "完整说明: co2ctl --help\n");
}

QString helpText()
{
    // The literal is also the key of its translation: after an edit here the translated text is
    // not found until the catalogue has the same source. Ranges and defaults are typed in by hand,
    // so a changed limit needs an edit here too.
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
