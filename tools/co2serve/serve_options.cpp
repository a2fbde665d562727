#include "serve_options.h"

#include "mqtt_payloads.h"
#include "protocol/numeric_text.h"

#include <QCoreApplication>
#include <QHash>
#include <QHostAddress>
#include <QRegularExpression>
#include <QSet>

namespace {

constexpr int kHighestUnicastAddress = 247;
constexpr int kLowestInterval = 10;
constexpr int kHighestInterval = 3600000;
constexpr int kHighestTcpPort = 65535;

// The options serve reads itself.
const QStringList kServeValues = {
    "address",    "interval",           "config",        "mqtt-host", "mqtt-port", "mqtt-client-id",
    "mqtt-user",  "mqtt-password-file", "mqtt-cafile",   "mqtt-cert", "mqtt-key",  "mqtt-qos",
    "mqtt-topic", "ha-prefix",          "metrics-listen"};
// The options every command takes: checked by the common parser, so that they mean the same.
const QStringList kLineValues = {"port",    "baud",    "settings-dir", "function",
                                 "timeout", "retries", "language"};
const QStringList kFlags = {"verbose", "no-ha"};
// What only means something with a broker.
const QStringList kBrokerOnly = {"mqtt-port",   "mqtt-client-id", "mqtt-user", "mqtt-password-file",
                                 "mqtt-cafile", "mqtt-cert",      "mqtt-key",  "mqtt-qos",
                                 "mqtt-topic",  "ha-prefix",      "no-ha"};

class ServeParser
{
    Q_DECLARE_TR_FUNCTIONS(ServeOptions)

  public:
    ServeParser(const QStringList &fromConfig, const QStringList &commandLine)
    {
        split(fromConfig);
        split(commandLine);
    }

    bool help() const { return help_; }
    bool version() const { return version_; }
    bool failed() const { return !error_.isEmpty(); }
    const QString &error() const { return error_; }

    ServeOptions options(const QString &hostName)
    {
        ServeOptions o;
        lineOptions(o);
        addresses(o);
        whole("interval", o.intervalMs, kLowestInterval, kHighestInterval);
        mqtt(o.mqtt, hostName);
        if (values_.contains("metrics-listen"))
            metrics(o);
        together(o);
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
        for (qsizetype i = 0; i < arguments.size(); ++i) {
            const QString &arg = arguments[i];
            if (arg == QLatin1String("-h") || arg == QLatin1String("--help")) {
                help_ = true;
                continue;
            }
            if (arg == QLatin1String("--version")) {
                version_ = true;
                continue;
            }
            if (!arg.startsWith(QLatin1String("--")) || arg == QLatin1String("--")) {
                fail(tr("多余的参数 \"%1\"").arg(arg));
                continue;
            }
            QString name = arg.mid(2);
            std::optional<QString> value;
            if (const qsizetype eq = name.indexOf('='); eq >= 0) {
                value = name.mid(eq + 1);
                name.truncate(eq);
            }
            if (name == QLatin1String("mqtt-password")) {
                fail(tr("密码不从命令行或配置文件读取：请用 --mqtt-password-file "
                        "指定密码文件"));
            } else if (kFlags.contains(name)) {
                if (value)
                    fail(tr("选项 --%1 不带值").arg(name));
                flags_.insert(name);
            } else if (kServeValues.contains(name) || kLineValues.contains(name)) {
                if (!value && i + 1 < arguments.size())
                    value = arguments[++i];
                if (!value)
                    fail(tr("选项 --%1 缺少值").arg(name));
                else
                    values_.insert(name, *value);
            } else {
                fail(tr("未知选项 %1（co2serve --help 列出所有选项）").arg(arg));
            }
        }
    }

    void lineOptions(ServeOptions &o)
    {
        QStringList arguments{QStringLiteral("read")};
        for (const QString &name : kLineValues)
            if (values_.contains(name))
                arguments << QStringLiteral("--%1=%2").arg(name, values_.value(name));
        if (flags_.contains("verbose"))
            arguments << QStringLiteral("--verbose");
        const ParsedArguments parsed = parseArguments(arguments);
        if (parsed.options)
            o.line = *parsed.options;
        else
            fail(parsed.error);
    }

    void addresses(ServeOptions &o)
    {
        if (!values_.contains("address"))
            return;
        const QString text = values_.value("address");
        if (const auto list = parseAddressList(text))
            o.addresses = *list;
        else
            fail(tr("选项 --address 的值 \"%1\" 无效，应为 1-247 的地址，如 1、1,2,5 "
                    "或 1-10")
                     .arg(text));
    }

    void whole(const QString &name, int &field, int low, int high)
    {
        if (!values_.contains(name))
            return;
        const QString text = values_.value(name);
        const auto number = parseNumber(text);
        const double value = number ? wholePart(*number) : low - 1.0;
        if (value < low || value > high)
            fail(tr("选项 --%1 的值 \"%2\" 无效，应为 %3-%4").arg(name, text).arg(low).arg(high));
        else
            field = int(value);
    }

    // A value that must not be empty.
    void text(const QString &name, QString &field)
    {
        if (!values_.contains(name))
            return;
        field = values_.value(name);
        if (field.trimmed().isEmpty())
            fail(tr("选项 --%1 的值不能为空").arg(name));
    }

    void topic(const QString &name, QString &field)
    {
        if (!values_.contains(name))
            return;
        QString value = values_.value(name);
        while (value.endsWith('/'))
            value.chop(1);
        if (const QString problem = topicBaseProblem(value); !problem.isEmpty())
            fail(tr("选项 --%1 的值 \"%2\" 无效：%3").arg(name, values_.value(name), problem));
        else
            field = value;
    }

    void mqtt(MqttSettings &m, const QString &hostName)
    {
        text("mqtt-host", m.host);
        whole("mqtt-port", m.port, 1, kHighestTcpPort);
        text("mqtt-user", m.user);
        text("mqtt-password-file", m.passwordFile);
        text("mqtt-cafile", m.caFile);
        text("mqtt-cert", m.certFile);
        text("mqtt-key", m.keyFile);
        whole("mqtt-qos", m.qos, 0, 1);
        m.topicBase = defaultTopicBase(hostName);
        topic("mqtt-topic", m.topicBase);
        topic("ha-prefix", m.haPrefix);
        m.homeAssistant = !flags_.contains("no-ha");
        m.clientId = QStringLiteral("co2ctl-") + nodeId(m.topicBase);
        text("mqtt-client-id", m.clientId);
    }

    void metrics(ServeOptions &o)
    {
        static const QRegularExpression form(
            QStringLiteral("^(\\[([^\\]]+)\\]|([^:]+)):(\\d{1,5})$"));
        const QString text = values_.value("metrics-listen");
        const auto match = form.match(text);
        const bool bracketed = match.hasMatch() && !match.captured(2).isEmpty();
        const QHostAddress address(bracketed ? match.captured(2) : match.captured(3));
        const int port = match.captured(4).toInt();
        const bool family = bracketed ? address.protocol() == QAbstractSocket::IPv6Protocol
                                      : address.protocol() == QAbstractSocket::IPv4Protocol;
        if (!match.hasMatch() || address.isNull() || !family || port < 1 ||
            port > kHighestTcpPort) {
            fail(tr("选项 --metrics-listen 的值 \"%1\" 无效，应为 地址:端口，如 "
                    "127.0.0.1:9101 或 [::1]:9101")
                     .arg(text));
            return;
        }
        const QString host = address.toString();
        o.metricsListen =
            (bracketed ? QStringLiteral("[%1]").arg(host) : host) + QStringLiteral(":%1").arg(port);
    }

    // The rules between options.
    void together(const ServeOptions &o)
    {
        const MqttSettings &m = o.mqtt;
        if (!m.enabled()) {
            for (const QString &name : kBrokerOnly)
                if (values_.contains(name) || flags_.contains(name))
                    fail(tr("选项 --%1 需要 --mqtt-host").arg(name));
            if (o.metricsListen.isEmpty())
                fail(tr("缺少 --mqtt-host 或 --metrics-listen：读数无处发布"));
        }
        if (!m.passwordFile.isEmpty() && m.user.isEmpty())
            fail(tr("选项 --mqtt-password-file 需要 --mqtt-user"));
        if (m.certFile.isEmpty() != m.keyFile.isEmpty())
            fail(tr("选项 --mqtt-cert 和 --mqtt-key 须同时给出"));
        if (!m.certFile.isEmpty() && m.caFile.isEmpty())
            fail(tr("选项 --mqtt-cert 需要 --mqtt-cafile（TLS）"));
    }

    QHash<QString, QString> values_;
    QSet<QString> flags_;
    bool help_ = false;
    bool version_ = false;
    QString error_;
};

} // namespace

ServeArguments parseServeArguments(const QStringList &fromConfig, const QStringList &commandLine,
                                   const QString &hostName)
{
    ServeParser parser(fromConfig, commandLine);
    ServeArguments parsed;
    if (parser.help()) {
        parsed.help = true;
        return parsed;
    }
    if (parser.version()) {
        parsed.version = true;
        return parsed;
    }
    const ServeOptions options = parser.options(hostName);
    if (parser.failed())
        parsed.error = parser.error();
    else
        parsed.options = options;
    return parsed;
}

QString configFileArgument(const QStringList &commandLine)
{
    QString path;
    for (qsizetype i = 0; i < commandLine.size(); ++i) {
        const QString &arg = commandLine[i];
        if (arg.startsWith(QLatin1String("--config=")))
            path = arg.mid(int(qstrlen("--config=")));
        else if (arg == QLatin1String("--config") && i + 1 < commandLine.size())
            path = commandLine[++i];
        else if (kServeValues.contains(arg.mid(2)) || kLineValues.contains(arg.mid(2)))
            ++i; // its value, whatever it looks like
    }
    return path;
}

bool isServeValueOption(const QString &key)
{
    // The language is chosen before anything is read, from the command line alone.
    return key != QLatin1String("config") && key != QLatin1String("language") &&
           (kServeValues.contains(key) || kLineValues.contains(key));
}

bool isServeFlag(const QString &key)
{
    return kFlags.contains(key);
}

std::optional<std::vector<std::uint8_t>> parseAddressList(const QString &text)
{
    static const QRegularExpression item(
        QStringLiteral("^\\s*(\\d{1,3})\\s*(-\\s*(\\d{1,3})\\s*)?$"));
    std::vector<bool> chosen(kHighestUnicastAddress + 1, false);
    for (const QString &part : text.split(',')) {
        const auto match = item.match(part);
        if (!match.hasMatch())
            return std::nullopt;
        const int low = match.captured(1).toInt();
        const int high = match.hasCaptured(3) ? match.captured(3).toInt() : low;
        if (low < 1 || high > kHighestUnicastAddress || low > high)
            return std::nullopt;
        for (int a = low; a <= high; ++a)
            chosen[std::size_t(a)] = true;
    }
    std::vector<std::uint8_t> addresses;
    for (int a = 1; a <= kHighestUnicastAddress; ++a)
        if (chosen[std::size_t(a)])
            addresses.push_back(std::uint8_t(a));
    return addresses;
}

QString serveHelpText()
{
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
        "\n"
        "Prometheus:\n"
        "  --metrics-listen A:P  在 地址:端口 上提供 /metrics（如 127.0.0.1:9101；缺省不提供）\n"
        "\n"
        "其他:\n"
        "  --config FILE         从 INI 文件读选项（键名即长选项名，如 mqtt-host = localhost）；\n"
        "                        命令行上的选项优先\n"
        "  --verbose             另外输出串口和 MQTT 的每条通信\n"
        "  --language zh|en      有译文的消息用 zh (中文) 或 en (英文)（只在命令行上）\n"
        "  --help, -h            本说明\n"
        "  --version             版本\n"
        "\n"
        "标准错误上每次状态变化输出一行（传感器在线/离线、代理连接/断开、串口断开/恢复）。\n"
        "SIGINT / SIGTERM: 发布 offline 后正常退出（状态 0）。\n"
        "\n"
        "退出状态:\n"
        "  0  正常停止\n"
        "  1  用法错误（选项、配置文件、密码或证书文件）\n"
        "  2  启动时无法打开串口\n"
        "  7  启动时无法连接 MQTT 代理（或代理拒绝登录），或无法在 --metrics-listen 上监听\n"
        "\n"
        "示例:\n"
        "  co2serve --port /dev/ttyUSB0 --address 1-3 --mqtt-host localhost\n"
        "  co2serve --config /etc/co2panel/serve.conf\n"
        "\n"
        "完整说明: man co2serve，或 /usr/share/doc/co2panel/service.md\n");
}
