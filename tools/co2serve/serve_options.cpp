/*
 * Turns the config file's options and the command line into checked ServeOptions. Each option is a
 * table entry, most with a function that checks the value, writes a field and returns an empty
 * string or the message to show. parseServeArguments() runs the stages in order: the service's
 * options, then the [line NAME] sections, which start as copies of them, then the rules between
 * options. The first error stops the later stages, and options are handed out only when there was
 * none. servedLines() then gives the lines to poll, with or without sections.
 */
#include "serve_options.h"

#include "config_file.h"
#include "mqtt_payloads.h"

#include <QCoreApplication>
#include <QDir>
#include <QHostAddress>
#include <QRegularExpression>

#include <algorithm>

namespace {

// The intervals are in milliseconds, the warm-up and the gateway's idle time in seconds.
// serveHelpText() repeats ranges built on these limits as plain text, so a change here needs one
// there.
constexpr int kLowestInterval = 10;
constexpr int kHighestInterval = 3600000;
constexpr int kHighestTcpPort = 65535;
constexpr int kHighestReading = 65535;
constexpr int kLongestWarmupS = 86400;
constexpr int kMostStuckReadings = 1000000;
constexpr int kMostGatewayClients = 1000;
constexpr int kLongestGatewayIdle = 3600; // s

// What only means something with a broker.
const QStringList kBrokerOnly = {
    "mqtt-port", "mqtt-client-id", "mqtt-user",       "mqtt-password-file", "mqtt-cafile",
    "mqtt-cert", "mqtt-key",       "mqtt-qos",        "mqtt-topic",         "ha-prefix",
    "no-ha",     "mqtt-payload",   "mqtt-allow-write"};

// The messages' context for translators.
struct Texts
{
    // Gives tr() to functions that belong to no class, in the same context that serveHelpText()
    // names.
    Q_DECLARE_TR_FUNCTIONS(ServeOptions)
};

// A value as a message may show it: no control character reaches the terminal.
QString shown(QString value)
{
    // An escape character in a value thus shows as ?, and the rest of its sequence as ordinary
    // text.
    for (QChar &c : value)
        if (c.category() == QChar::Other_Control)
            c = '?';
    return value;
}

// A client id or user name: sent to the broker as an MQTT string.
std::function<QString(MqttSettings &, const GivenOption &)>
mqttTextTaker(QString MqttSettings::*field)
{
    return [field](MqttSettings &m, const GivenOption &g) {
        if (QString empty = nonEmpty(g); !empty.isEmpty())
            return empty;
        // The arg() with several strings fills all places in one pass, so a %3 inside the user's
        // value stays as typed.
        if (const QString problem = mqttTextProblem(g.value); !problem.isEmpty())
            return Texts::tr("选项 --%1 的值 \"%2\" 无效：%3").arg(g.name, shown(g.value), problem);
        m.*field = g.value;
        return QString();
    };
}

// A topic base or prefix: a trailing slash dropped, no wildcard, not the broker's own.
std::function<QString(MqttSettings &, const GivenOption &)> topicTaker(QString MqttSettings::*field)
{
    return [field](MqttSettings &m, const GivenOption &g) {
        // The copy is trimmed while messages show what was typed. home/co2// becomes home/co2, as
        // the topic functions add their own slash; a lone / becomes empty and is refused by
        // topicBaseProblem().
        QString value = g.value;
        while (value.endsWith('/'))
            value.chop(1);
        if (const QString problem = topicBaseProblem(value); !problem.isEmpty())
            return Texts::tr("选项 --%1 的值 \"%2\" 无效：%3").arg(g.name, shown(g.value), problem);
        m.*field = value;
        return QString();
    };
}

// A password is never taken where others may read it (the process list, a shared file).
QString refusePassword(MqttSettings &, const GivenOption &g)
{
    // An option from the command line has no file name in its origin. Both branches return a
    // message and the settings are not touched, whatever the value.
    if (g.origin.file.isEmpty())
        return Texts::tr("密码不从命令行或配置文件读取：请用 --mqtt-password-file 指定密码文件");
    return Texts::tr("密码不写在配置文件中，请用 mqtt-password-file");
}

OptionList<MqttSettings> mqttOptions()
{
    using M = MqttSettings;
    // Apart from mqtt-host and mqtt-password, each name here also stands in kBrokerOnly. A new
    // broker option missing there would pass together() without --mqtt-host.
    return {
        textOption<M>(QStringLiteral("mqtt-host"), &M::host),
        wholeNumberOption<M>(QStringLiteral("mqtt-port"), 1, kHighestTcpPort, &M::port),
        {QStringLiteral("mqtt-client-id"), OptionKind::Value, mqttTextTaker(&M::clientId)},
        {QStringLiteral("mqtt-user"), OptionKind::Value, mqttTextTaker(&M::user)},
        textOption<M>(QStringLiteral("mqtt-password-file"), &M::passwordFile),
        {QStringLiteral("mqtt-password"), OptionKind::Refused, refusePassword},
        textOption<M>(QStringLiteral("mqtt-cafile"), &M::caFile),
        textOption<M>(QStringLiteral("mqtt-cert"), &M::certFile),
        textOption<M>(QStringLiteral("mqtt-key"), &M::keyFile),
        wholeNumberOption<M>(QStringLiteral("mqtt-qos"), 0, 1, &M::qos),
        {QStringLiteral("mqtt-topic"), OptionKind::Value, topicTaker(&M::topicBase)},
        {QStringLiteral("ha-prefix"), OptionKind::Value, topicTaker(&M::haPrefix)},
        {QStringLiteral("no-ha"), OptionKind::Flag,
         [](M &m, const GivenOption &) {
             m.homeAssistant = false;
             return QString();
         }},
        {QStringLiteral("mqtt-allow-write"), OptionKind::Flag,
         [](M &m, const GivenOption &) {
             m.allowWrite = true;
             return QString();
         }},
        {QStringLiteral("mqtt-payload"), OptionKind::Value,
         [](M &m, const GivenOption &g) {
             if (g.value != QLatin1String("plain") && g.value != QLatin1String("json"))
                 return invalidValue(g, Texts::tr("应为 plain 或 json"));
             // Written for both words, so a later plain takes back an earlier json.
             m.jsonPayload = g.value == QLatin1String("json");
             return QString();
         }},
    };
}

// "MIN-MAX": the readings to publish, both ends included, within 0-65535.
QString takeValidRange(ValueRules &v, const GivenOption &g)
{
    // At most five digits keep toInt() from overflowing, and the pattern has no room for a sign,
    // so the lower end needs no check against 0.
    static const QRegularExpression form(QStringLiteral("^\\s*(\\d{1,5})\\s*-\\s*(\\d{1,5})\\s*$"));
    const auto match = form.match(g.value);
    const int lowest = match.captured(1).toInt();
    const int highest = match.captured(2).toInt();
    // 400-70000 and 500-400 are refused; 500-500 is a valid range of one value.
    if (!match.hasMatch() || highest > kHighestReading || lowest > highest)
        return invalidValue(
            g, Texts::tr("应为 最小值-最大值，0 到 %1 之间，如 1-65534").arg(kHighestReading));
    v.lowest = lowest;
    v.highest = highest;
    return {};
}

OptionList<ValueRules> valueOptions()
{
    using V = ValueRules;
    // stuck-after begins at 2 because a single reading already makes a run of 1 in SensorState and
    // would be flagged. Leaving the option out keeps 0, which turns the check off.
    return {
        {QStringLiteral("valid-range"), OptionKind::Value, takeValidRange},
        wholeNumberOption<V>(QStringLiteral("warmup"), 0, kLongestWarmupS, &V::warmupS),
        wholeNumberOption<V>(QStringLiteral("stuck-after"), 2, kMostStuckReadings, &V::stuckAfter),
    };
}

// An address where the service listens (--metrics-listen, --gateway-listen), written back
// as the service shows it.
QString takeListenAddress(QString &field, const GivenOption &g)
{
    const auto listen = listenAddress(g.value);
    if (!listen)
        return Texts::tr("选项 --%1 的值 \"%2\" 无效，应为 地址:端口，如 "
                         "127.0.0.1:9101 或 [::1]:9101")
            .arg(g.name, shown(g.value));
    if (listen->address == QHostAddress(QHostAddress::Broadcast) || listen->address.isMulticast())
        return Texts::tr("选项 --%1 的值 \"%2\" 无效：广播或组播地址上无法监听")
            .arg(g.name, g.value);
    // The text is rebuilt from the parsed address so that one address has one spelling:
    // [0:0:0:0:0:0:0:1]:01502 is stored as [::1]:1502. sameGatewayTwice() compares these strings
    // and relies on it.
    const QString host = listen->address.toString();
    const bool v6 = listen->address.protocol() == QAbstractSocket::IPv6Protocol;
    // The brackets keep the port's colon apart from those of an IPv6 address, as listenAddress()
    // expects them.
    field =
        (v6 ? QStringLiteral("[%1]").arg(host) : host) + QStringLiteral(":%1").arg(listen->port);
    return {};
}

QString takeConfigFile(ServeOptions &o, const GivenOption &g)
{
    o.configFile = g.value;
    return nonEmpty(g);
}

// Whether and how the line is shared as a Modbus TCP gateway.
OptionList<ServeLine> gatewayOptions()
{
    using L = ServeLine;
    return {
        {QStringLiteral("gateway-listen"), OptionKind::Value,
         [](L &l, const GivenOption &g) { return takeListenAddress(l.gatewayListen, g); }},
        wholeNumberOption<L>(QStringLiteral("gateway-clients"), 1, kMostGatewayClients,
                             &L::gatewayClients),
        wholeNumberOption<L>(QStringLiteral("gateway-idle-timeout"), 1, kLongestGatewayIdle,
                             &L::gatewayIdleSeconds),
        {QStringLiteral("gateway-allow-write"), OptionKind::Flag,
         [](L &l, const GivenOption &) {
             // Whether there is a gateway-listen to go with it is checked in together(), because
             // the options may come in any order.
             l.gatewayAllowWrite = true;
             return QString();
         }},
    };
}

// What a line is polled with: the serial line's options, the addresses, the interval and the
// rules for its readings.
OptionList<ServeLine> servedLineOptions()
{
    using L = ServeLine;
    // optionsOfPart() lifts entries written for a part into entries for the whole. The accessors
    // must spell out their reference return type: a lambda left to deduce it would return a copy,
    // and the value would not reach the line.
    OptionList<L> options =
        optionsOfPart<L, LineOptions>(lineOptions(), [](L &l) -> LineOptions & { return l.line; });
    for (auto &group :
         {optionsOfPart<L, std::vector<std::uint8_t>>(
              {addressListOption()},
              [](L &l) -> std::vector<std::uint8_t> & { return l.addresses; }),
          optionsOfPart<L, ValueRules>(valueOptions(),
                                       [](L &l) -> ValueRules & { return l.values; }),
          OptionList<L>{wholeNumberOption<L>(QStringLiteral("interval"), kLowestInterval,
                                             kHighestInterval, &L::intervalMs)},
          gatewayOptions()})
        options.insert(options.end(), group.begin(), group.end());
    return options;
}

// co2serve's options: those of a line, then its own. A new option is one entry here.
const OptionTable<ServeOptions> &optionTable()
{
    using S = ServeOptions;
    // Built at the first call and kept for the program's life. The line options write into the
    // ServeLine that ServeOptions inherits, where they are the settings of the one line, or the
    // defaults of the sections.
    static const OptionTable<S> table{
        optionsOfPart<S, ServeLine>(servedLineOptions(), [](S &o) -> ServeLine & { return o; }),
        optionsOfPart<S, MqttSettings>(mqttOptions(),
                                       [](S &o) -> MqttSettings & { return o.mqtt; }),
        {
            {QStringLiteral("metrics-listen"), OptionKind::Value,
             [](S &o, const GivenOption &g) { return takeListenAddress(o.metricsListen, g); }},
            {QStringLiteral("config"), OptionKind::Value, takeConfigFile, false},
            commandLineFlag<S>(QStringLiteral("help")),
            commandLineFlag<S>(QStringLiteral("version")),
        }};
    return table;
}

// The options a [line NAME] section may hold: those of a line but the service's trace and its
// settings folder (one for the program).
const OptionTable<ServeLine> &lineTable()
{
    // The table itself is not filtered: isLineKey() keeps verbose and settings-dir out, so it has
    // to be asked before take().
    static const OptionTable<ServeLine> table{servedLineOptions()};
    return table;
}

bool isLineKey(const QString &name)
{
    return name != QLatin1String("verbose") && name != QLatin1String("settings-dir") &&
           lineTable().inFiles().contains(name);
}

// A port as the line it leads to: COMn in any case alike, a path without "." or "//".
QString portKey(const QString &port)
{
    // com3 and COM3 both become COM3, and /dev//ttyUSB0 becomes /dev/ttyUSB0. This works on the
    // text alone: a symbolic link and its target have different keys.
    if (const auto com = comPortNumber(port))
        return QStringLiteral("COM%1").arg(*com);
    return port.isEmpty() ? port : QDir::cleanPath(port);
}

// One connection per line: two sections on one port would fight over it.
QString samePortTwice(const std::vector<ServeLine> &lines)
{
    QHash<QString, QString> taken; // port -> the line that has it
    for (const ServeLine &l : lines) {
        const QString key = portKey(l.line.port);
        if (const auto first = taken.constFind(key); first != taken.constEnd())
            return Texts::tr("线路 %1 和 %2 用同一个串口 %3：每条线路须有自己的 port")
                .arg(*first, l.name,
                     l.line.port.isEmpty() ? Texts::tr("（comm.set 的串口）") : shown(l.line.port));
        taken.insert(key, l.name);
    }
    return {};
}

// Each line's gateway listens on an address of its own.
QString sameGatewayTwice(const std::vector<ServeLine> &lines)
{
    QHash<QString, QString> taken; // address -> the line that has it
    for (const ServeLine &l : lines) {
        // Without this, two lines that have no gateway would collide on the empty key.
        if (l.gatewayListen.isEmpty())
            continue;
        if (const auto first = taken.constFind(l.gatewayListen); first != taken.constEnd())
            return Texts::tr("线路 %1 和 %2 的网关用同一个地址 %3：每条线路须有自己的 "
                             "gateway-listen")
                .arg(*first, l.name, l.gatewayListen);
        taken.insert(l.gatewayListen, l.name);
    }
    return {};
}

// The [line NAME] sections' options, each line starting from the service's (the defaults).
// With sections, a line's option on the command line would be meant for which line? It is
// refused, by name.
QString takeSections(ServeOptions &o, const QList<GivenOption> &ofLines,
                     const QList<GivenOption> &commandLine)
{
    // The sections stay empty then, and servedLines() falls back on the service's own line.
    if (ofLines.isEmpty())
        return {};
    for (const GivenOption &g : commandLine)
        if (isLineKey(g.name))
            return Texts::tr("选项 --%1 不能用在命令行上：配置文件分了线路（[line …] 段），"
                             "请在每条线路的段中写 %1")
                .arg(g.name);
    for (const GivenOption &g : ofLines) {
        if (!isLineKey(g.name))
            return atOrigin(g.origin,
                            Texts::tr("键 \"%1\" 属于整个服务，应写在第一个段之前").arg(g.name));
        const QString name = lineSectionName(g.origin.section).value_or(QString());
        // Only the last entry is compared, so the options of one section must follow one another
        // in ofLines; the same name met again after another section would start a new entry.
        if (o.sections.empty() || o.sections.back().name != name) {
            // Copies the ServeLine part of o, so the defaults must have been taken before. With
            // interval 5000 above the sections and 1000 in [line b], line a is polled every 5000
            // ms and line b every 1000 ms.
            o.sections.push_back(o);
            o.sections.back().name = name;
        }
        if (QString problem = lineTable().take(o.sections.back(), {g}); !problem.isEmpty())
            return problem;
    }
    // Both checks wait until all sections are filled, since a port or gateway copied from the
    // defaults may still be replaced by a later key. A gateway-listen given above two sections and
    // replaced in neither makes them collide.
    if (QString problem = samePortTwice(o.sections); !problem.isEmpty())
        return problem;
    return sameGatewayTwice(o.sections);
}

// The rules between options, once both the file and the command line are taken.
QString together(const ServeOptions &o, const QSet<QString> &given)
{
    const MqttSettings &m = o.mqtt;
    if (!m.enabled()) {
        for (const QString &name : kBrokerOnly)
            if (given.contains(name))
                return Texts::tr("选项 --%1 需要 --mqtt-host").arg(name);
        const std::vector<ServeLine> lines = servedLines(o);
        const bool shared = std::any_of(lines.begin(), lines.end(), [](const ServeLine &l) {
            return !l.gatewayListen.isEmpty();
        });
        // Broker, metrics and gateway are the three outlets; a gateway on one of several lines is
        // enough.
        if (o.metricsListen.isEmpty() && !shared)
            return Texts::tr(
                "缺少 --mqtt-host、--metrics-listen 或 --gateway-listen：服务无事可做");
    }
    // A gateway-allow-write above the sections is copied into every one of them, so each of those
    // lines then needs a gateway-listen.
    for (const ServeLine &l : servedLines(o))
        if (l.gatewayListen.isEmpty() && l.gatewayAllowWrite)
            return Texts::tr("选项 --gateway-allow-write 需要 --gateway-listen");
    if (!m.passwordFile.isEmpty() && m.user.isEmpty())
        return Texts::tr("选项 --mqtt-password-file 需要 --mqtt-user");
    // Comparing the two isEmpty() results finds the case where just one of the pair is missing.
    // After this the certificate alone stands for both in the next check.
    if (m.certFile.isEmpty() != m.keyFile.isEmpty())
        return Texts::tr("选项 --mqtt-cert 和 --mqtt-key 须同时给出");
    if (!m.certFile.isEmpty() && m.caFile.isEmpty())
        return Texts::tr("选项 --mqtt-cert 需要 --mqtt-cafile（TLS）");
    return {};
}

} // namespace

ServeArguments parseServeArguments(const QList<GivenOption> &fromFile,
                                   const QStringList &commandLine, const QString &hostName)
{
    const OptionTable<ServeOptions> &table = optionTable();
    const SplitCommandLine line = splitCommandLine(commandLine, table.onCommandLine());
    ServeArguments parsed;
    // Taken before the early return, so that a request for help or the version also carries the
    // language.
    parsed.language = languageGiven(line.options);
    parsed.help = isGiven(line.options, QStringLiteral("help"));
    parsed.version = !parsed.help && isGiven(line.options, QStringLiteral("version"));
    if (parsed.help || parsed.version)
        return parsed;
    // Set after the return above: --help together with a mistyped option still gives the help.
    // From here on each stage runs only while the error is empty, so the first message is the one
    // kept.
    parsed.error = line.error;
    if (parsed.error.isEmpty() && !line.words.isEmpty())
        parsed.error = Texts::tr("多余的参数 \"%1\"").arg(line.words.first());
    QList<GivenOption> ofLines; // those of the [line NAME] sections
    QList<GivenOption> given;   // the service's and the defaults of the lines
    for (const GivenOption &g : fromFile)
        (lineSectionName(g.origin.section) ? ofLines : given) << g;
    // The command line's options go behind the file's; this order gives them the priority that the
    // help text promises.
    given += line.options;
    ServeOptions options;
    options.mqtt.topicBase = defaultTopicBase(hostName);
    if (parsed.error.isEmpty())
        parsed.error = table.take(options, given);
    if (parsed.error.isEmpty())
        parsed.error = takeSections(options, ofLines, line.options);
    // Derived once the topic is final: co2panel/pi gives the client id co2ctl-co2panel_pi. An MQTT
    // broker drops the older of two connections with the same client id, so services that share a
    // broker need ids that differ.
    if (options.mqtt.clientId.isEmpty())
        options.mqtt.clientId = QStringLiteral("co2ctl-") + nodeId(options.mqtt.topicBase);
    if (parsed.error.isEmpty())
        parsed.error = together(options, givenNames(given));
    if (parsed.error.isEmpty())
        parsed.options = options;
    return parsed;
}

std::optional<ListenAddress> listenAddress(const QString &text)
{
    // Group 2 is an address in brackets, group 3 one without a colon, group 4 the port. ::1:9101
    // does not match, as nothing would tell where the address ends.
    static const QRegularExpression form(QStringLiteral("^(\\[([^\\]]+)\\]|([^:]+)):(\\d{1,5})$"));
    const auto match = form.match(text);
    const bool bracketed = match.hasMatch() && !match.captured(2).isEmpty();
    // QHostAddress reads numeric addresses and looks up no names, so localhost:9101 ends as a null
    // address and is refused.
    const QHostAddress address(bracketed ? match.captured(2) : match.captured(3));
    const int port = match.captured(4).toInt();
    const bool family = bracketed ? address.protocol() == QAbstractSocket::IPv6Protocol
                                  : address.protocol() == QAbstractSocket::IPv4Protocol;
    // Five digits reach 99999 and port 0 names no fixed port, so both ends are checked before the
    // cast to quint16.
    if (!match.hasMatch() || address.isNull() || !family || port < 1 || port > kHighestTcpPort)
        return std::nullopt;
    return ListenAddress{address, quint16(port)};
}

std::vector<ServeLine> servedLines(const ServeOptions &options)
{
    if (!options.sections.empty())
        return options.sections;
    // The braces build a list of one from the ServeLine part of the options, so the result has at
    // least one line in either case. With sections, the service's own line is not among them.
    return {options};
}

OptionKinds serveFileKinds()
{
    return optionTable().inFiles();
}

QString configFileArgument(const QStringList &commandLine)
{
    // An error in the split is not reported here; parseServeArguments() splits its command line in
    // the same way and reports it. With several --config options the last one counts.
    const SplitCommandLine line = splitCommandLine(commandLine, optionTable().onCommandLine());
    return lastValue(line.options, QStringLiteral("config")).value_or(QString());
}

QString serveHelpText()
{
    // The literals join into one source string, which is also the key of its translation, so a
    // changed word needs the translation updated. The text also repeats values kept in other
    // classes: the 3 rounds are SensorState::OfflineAfter, the 60 seconds to confirm are
    // RemoteCalibration::ConfirmWithinMs.
    return QCoreApplication::translate(
        "ServeOptions",
        "用法: co2serve [选项]（co2ctl serve [选项] 与之相同）\n"
        "长期运行：轮询一条串口线上的每个传感器，把读数发布到 MQTT（含 Home Assistant 自动发现）\n"
        "和 Prometheus。线上同一时间只有一个请求；不应答的传感器只耽误它自己的超时。\n"
        "\n"
        "串口与轮询:\n"
        "  --port P              串口: COMn 或设备路径（如 /dev/serial/by-id/...）；缺省为 "
        "comm.set 的串口\n"
        "  --baud B              波特率（缺省为 comm.set 的波特率，否则 9600）\n"
        "  --settings-dir DIR    在 DIR 中找 comm.set 和 COMn 链接\n"
        "  --address LIST        设备地址: 1,2,5、1-10 或混合（1-247，缺省 1）\n"
        "  --function F          读功能码 3 或 4（缺省 3）\n"
        "  --interval MS         每轮（所有地址各读一次）的周期 10-3600000 毫秒（缺省 10000）；\n"
        "                        一轮超过周期时下一轮立即开始\n"
        "  --timeout MS          等待应答的时间 10-60000 毫秒（缺省 1000）\n"
        "  --retries N           无应答或应答有误时重发的次数 0-100（缺省 0）\n"
        "                        连续 3 轮没有正常应答的传感器离线，此后每 2、4、8… 轮才问一次，\n"
        "                        至少每 5 分钟一次；一有正常应答或串口恢复，下一轮就问\n"
        "\n"
        "读数:\n"
        "  --valid-range MIN-MAX 有效读数的范围 0-65535（缺省 1-65534）；范围外的读数不发布，\n"
        "                        计为 implausible\n"
        "  --warmup S            传感器上线（或服务启动）后 S 秒内的读数不发布（0-86400，缺省 0）\n"
        "  --stuck-after N       连续 N 次读数相同时在诊断中标为 "
        "\"stuck\"（2-1000000；缺省不检查）\n"
        "\n"
        "MQTT（给出 --mqtt-host 时启用）:\n"
        "  --mqtt-host HOST      代理的主机名或地址\n"
        "  --mqtt-port N         端口（缺省 1883，TLS 时 8883）\n"
        "  --mqtt-client-id ID   客户端标识（缺省 co2ctl-<节点名>）\n"
        "  --mqtt-user USER      用户名\n"
        "  --mqtt-password-file F  密码文件（第一行为密码；文件不得让其他用户读写）；\n"
        "                        密码不从命令行或配置文件读取\n"
        "  --mqtt-cafile F       CA 证书：给出时用 TLS 连接并校验代理的证书和主机名\n"
        "  --mqtt-cert F         客户端证书（与 --mqtt-key 一起）\n"
        "  --mqtt-key F          客户端私钥（文件不得让其他用户读写）\n"
        "  --mqtt-qos 0|1        发布的 QoS（缺省 1）\n"
        "  --mqtt-topic BASE     主题前缀（缺省 co2panel/<主机名>）\n"
        "  --ha-prefix P         Home Assistant 自动发现前缀（缺省 homeassistant）\n"
        "  --no-ha               不发布 Home Assistant 自动发现配置\n"
        "  --mqtt-allow-write    接受 MQTT 上的校准命令（BASE/地址/calibration/set 加\n"
        "                        confirm，60 秒内确认；缺省不接受）\n"
        "  --mqtt-payload plain|json  读数的格式：plain 为 612，json 为\n"
        "                        {\"co2_ppm\":612,\"time\":\"<UTC 读取时间>\"}（缺省 plain）\n"
        "\n"
        "Prometheus:\n"
        "  --metrics-listen A:P  在 地址:端口 上提供 /metrics（如 127.0.0.1:9101；缺省不提供）\n"
        "\n"
        "Modbus TCP 网关（给出 --gateway-listen 时启用；无登录，只放在本机或可信网络上）:\n"
        "  --gateway-listen A:P  在 地址:端口 上把线路作为 Modbus TCP 服务提供给其他程序\n"
        "                        （如 127.0.0.1:1502；窗口和 co2ctl 用 tcp://127.0.0.1:1502）\n"
        "  --gateway-clients N   最多同时 N 个连接（1-1000，缺省 8）\n"
        "  --gateway-idle-timeout S  关闭 S 秒（1-3600，缺省 60）无请求的连接\n"
        "  --gateway-allow-write 经网关写寄存器、改地址、读地址和广播（缺省只许读）\n"
        "\n"
        "其他:\n"
        "  --config FILE         从 INI 文件读选项（键名即长选项名，如 mqtt-host = localhost）；\n"
        "                        命令行上的选项优先；每个 [line 名称] 段是一条线路，\n"
        "                        一个服务轮询多条线路（见 man co2serve）\n"
        "  --verbose             另外输出串口和 MQTT 的每条通信\n"
        "  --language zh|en      有译文的消息用 zh (中文) 或 en (英文)（只在命令行上）\n"
        "  --help, -h            本说明\n"
        "  --version             版本\n"
        "\n"
        "标准错误上每次状态变化输出一行（传感器在线/离线、代理连接/断开、串口断开/恢复）；\n"
        "一轮可能超过 --interval 时，启动时说明一次。\n"
        "SIGINT / SIGTERM / SIGHUP / SIGQUIT: 发布 offline 后正常退出（状态 "
        "0）；SIGUSR1、SIGUSR2、\n"
        "SIGALRM 被忽略。\n"
        "\n"
        "退出状态:\n"
        "  0  正常停止\n"
        "  1  用法错误（选项、配置文件、密码或证书文件）\n"
        "  2  启动时无法打开串口\n"
        "  7  启动时无法连接 MQTT 代理（或代理拒绝登录），或无法在 --metrics-listen\n"
        "     或 --gateway-listen 上监听\n"
        "\n"
        "示例:\n"
        "  co2serve --port /dev/ttyUSB0 --address 1-3 --mqtt-host localhost\n"
        "  co2serve --config /etc/co2panel/serve.conf\n"
        "\n"
        "完整说明: man co2serve，或 /usr/share/doc/co2panel/service.md\n");
}
