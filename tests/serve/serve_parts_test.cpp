// co2serve's pure parts: its options (command line and configuration file), the files it reads,
// a sensor's availability and counts, and the MQTT payloads, as tables.
#include "config_file.h"
#include "file_checks.h"
#include "gateway_request.h"
#include "ha_discovery.h"
#include "mqtt_payloads.h"
#include "sensor_state.h"
#include "serve_options.h"
#include "support/frames.h"
#include "sweep.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The host name is handed to the parser instead of being asked of the machine, so the default
// topic base "co2panel/box" and client id "co2ctl-co2panel_box" are the same wherever the test
// runs.
const QString kHost = QStringLiteral("box");

// The options that say where things go, in one line: "key=value|key=value...".
QString described(const ServeOptions &o)
{
    // The whole outcome goes into one string, so a row is checked with one comparison and a value
    // that moved unasked shows up too. The keys and their order must match the line in defaults();
    // a new setting is added in both places.
    QStringList addresses;
    for (std::uint8_t a : o.addresses)
        addresses << QString::number(a);
    // brokerPort() gives the port in effect, not the one typed: with no port given it is 1883, or
    // 8883 once TLS is on. Without a broker the host is empty and the part reads "broker=:1883".
    const MqttSettings &m = o.mqtt;
    return QStringList{"addresses=" + addresses.join(','),
                       "interval=" + QString::number(o.intervalMs),
                       "timeout=" + QString::number(o.line.timeoutMs),
                       "baud=" + QString::number(o.line.baud),
                       "broker=" + m.host + ':' + QString::number(m.brokerPort()),
                       "qos=" + QString::number(m.qos),
                       "topic=" + m.topicBase,
                       "ha=" + (m.homeAssistant ? m.haPrefix : QStringLiteral("off")),
                       "client=" + m.clientId,
                       "tls=" + QString::number(m.tls() ? 1 : 0),
                       "metrics=" + (o.metricsListen.isEmpty() ? "off" : o.metricsListen),
                       QStringLiteral("values=%1-%2/%3/%4")
                           .arg(o.values.lowest)
                           .arg(o.values.highest)
                           .arg(o.values.warmupS)
                           .arg(o.values.stuckAfter),
                       "payload=" + QString(m.jsonPayload ? "json" : "plain"),
                       "gateway=" + (o.gatewayListen.isEmpty()
                                         ? QStringLiteral("off")
                                         : QStringLiteral("%1/%2/%3%4")
                                               .arg(o.gatewayListen)
                                               .arg(o.gatewayClients)
                                               .arg(o.gatewayIdleSeconds)
                                               .arg(o.gatewayAllowWrite ? "/write" : ""))}
        .join('|');
}

// The defaults with some values changed: "qos=0|tls=1".
QString defaults(const QString &changes)
{
    // The same keys in the same order as described() writes them. A changed default of the service
    // is changed here once, and the rows go on naming just what they are about.
    QString line = QStringLiteral("addresses=1|interval=10000|timeout=1000|baud=0|"
                                  "broker=localhost:1883|qos=1|topic=co2panel/box|"
                                  "ha=homeassistant|client=co2ctl-co2panel_box|tls=0|metrics=off|"
                                  "values=1-65534/0/0|payload=plain|gateway=off");
    // The key must stand at the start or right behind a '|', and its value runs to the next '|'.
    // With "qos=0|tls=1" the first round turns "|qos=1" into "|qos=0", the second "|tls=0" into
    // "|tls=1". A key that is not in the line changes nothing, and a value cannot hold a '|'
    // itself.
    for (const QString &change : changes.split('|', Qt::SkipEmptyParts))
        line.replace(QRegularExpression("(^|\\|)" + change.section('=', 0, 0) + "=[^|]*"),
                     "\\1" + change);
    return line;
}

// The time is fixed, with a fixed offset of eight hours, so that payloads with a time in them can
// be compared as text on a machine in any time zone. Tests that need time to pass add seconds to
// it.
Poll poll(PollResult result, std::uint16_t ppm = 0)
{
    Poll p;
    p.address = 3;
    p.result = result;
    p.ppm = ppm;
    p.time = QDateTime(QDate(2026, 12, 15), QTime(10, 0, 0, 123), QTimeZone(8 * 3600));
    return p;
}

// Text that is no JSON gives an empty object, so a value looked up in it comes back undefined and
// the comparison in the calling test fails there. A test for a missing key would pass on it, which
// is why those stand beside tests for keys that must be present.
QJsonObject json(const QByteArray &payload)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(payload, &error);
    return error.error == QJsonParseError::NoError ? document.object() : QJsonObject();
}

} // namespace

// Qt Test runs the private slots in the order declared here and pairs them by name: a slot ending
// in _data fills the table, and the slot without the ending runs once for each row. QFETCH finds a
// column by its name, and its type must be the one given to addColumn. The slots share no members,
// so a row does not depend on what ran before it.
class TestServeParts : public QObject
{
    Q_OBJECT

  private slots:
    void options_data();
    void options();
    void badUsageNamesWhatIsWrong_data();
    void badUsageNamesWhatIsWrong();
    void addressLists_data();
    void addressLists();
    void configFileLines_data();
    void configFileLines();
    void configFileThenCommandLine_data();
    void configFileThenCommandLine();
    void configFileArgumentIsTheCommandLines();
    void linesOfASite_data();
    void linesOfASite();
    void gatewayRequests_data();
    void gatewayRequests();
    void filesOthersMayReadOrWrite_data();
    void filesOthersMayReadOrWrite();
    void filesOfAnotherKindOrOwner_data();
    void filesOfAnotherKindOrOwner();
    void passwordIsTheFirstLine_data();
    void passwordIsTheFirstLine();
    void availabilityFollowsThePolls_data();
    void availabilityFollowsThePolls();
    void healthFollowsThePolls_data();
    void healthFollowsThePolls();
    void offlineSensorsAreAskedLessOften_data();
    void offlineSensorsAreAskedLessOften();
    void whatAReadingIsWorth_data();
    void whatAReadingIsWorth();
    void readingPayloads_data();
    void readingPayloads();
    void longestSweep_data();
    void longestSweep();
    void diagnosticsCountEveryResult();
    void discoveryConfigOfASensor();
    void discoveryOfTheBridge();
    void discoveryOfALineInASite();
    void diagnosticEntities_data();
    void diagnosticEntities();
    void expireAfterFollowsTheInterval_data();
    void expireAfterFollowsTheInterval();
    void topicsAndNodeId_data();
    void topicsAndNodeId();
};

// Accepted command lines. A row gives its arguments and, through defaults(), what they change;
// everything else has to keep its default, so an option with a side effect on another one is
// caught.
void TestServeParts::options_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("expected");
    const QStringList broker{"--mqtt-host", "localhost"};

    QTest::newRow("defaults") << broker << defaults("");
    // "5" gives 5, "1-3" gives 1, 2 and 3, " 2 " is trimmed and already there, "10-11" gives 10
    // and 11. The result is sorted and holds an address once, so a sensor named twice is not
    // polled twice in a sweep.
    QTest::newRow("addresses mixed, unsorted, repeated")
        << broker + QStringList{"--address", "5,1-3, 2 ,10-11"}
        << defaults("addresses=1,2,3,5,10,11");
    // A value may follow behind '=' or as the next argument, and both forms may be mixed on one
    // command line.
    QTest::newRow("interval, time-out, baud")
        << broker + QStringList{"--interval=2500", "--timeout", "100", "--baud", "19200"}
        << defaults("interval=2500|timeout=100|baud=19200");
    // Naming a CA file is what turns TLS on; there is no separate switch in these rows. The
    // default port moves with it from 1883 to 8883, but a port given by the user stays, as the
    // next row shows.
    QTest::newRow("TLS moves the default port")
        << broker + QStringList{"--mqtt-cafile", "/etc/ca.pem"}
        << defaults("broker=localhost:8883|tls=1");
    QTest::newRow("TLS on a given port")
        << broker + QStringList{"--mqtt-cafile", "/etc/ca.pem", "--mqtt-port", "9883"}
        << defaults("broker=localhost:9883|tls=1");
    // The slash at the end goes first, otherwise topics would get an empty level such as
    // "house/floor 2//status". The client id is then made from the base: '/' and the blank each
    // become '_', and eight hex digits follow that tell apart bases which would otherwise come out
    // alike (see topicsAndNodeId).
    QTest::newRow("topic base: trailing slash dropped, client id and node follow")
        << broker + QStringList{"--mqtt-topic", "house/floor 2/"}
        << defaults("topic=house/floor 2|client=co2ctl-house_floor_2_2162fb62");
    QTest::newRow("client id, QoS 0, no Home Assistant")
        << broker + QStringList{"--mqtt-client-id", "hall", "--mqtt-qos", "0", "--no-ha"}
        << defaults("qos=0|ha=off|client=hall");
    QTest::newRow("discovery prefix")
        << broker + QStringList{"--ha-prefix", "ha/"} << defaults("ha=ha");
    // Metrics alone are enough to start the service. The broker's host stays empty while the other
    // MQTT settings keep their defaults, unused.
    QTest::newRow("metrics only") << QStringList{"--metrics-listen", "127.0.0.1:9101"}
                                  << defaults("broker=:1883|metrics=127.0.0.1:9101");
    // The address is parsed and written anew, so 0:0::1 comes out as ::1. The brackets stay, since
    // they part the address from the port.
    QTest::newRow("metrics on IPv6 loopback, written loosely")
        << QStringList{"--metrics-listen", "[0:0::1]:9101"}
        << defaults("broker=:1883|metrics=[::1]:9101");
    // Listening on every interface is accepted, but it has to be written out: a port without an
    // address is refused in badUsageNamesWhatIsWrong.
    QTest::newRow("metrics on every address, when asked")
        << QStringList{"--metrics-listen=0.0.0.0:80"}
        << defaults("broker=:1883|metrics=0.0.0.0:80");
    QTest::newRow("what a value is worth")
        << broker + QStringList{"--valid-range", "400-5000", "--warmup", "30", "--stuck-after", "6"}
        << defaults("values=400-5000/30/6");
    // Equal ends are a range of one value, and 0 may be an end although the default range starts
    // at 1.
    QTest::newRow("a range of one value, both ends")
        << broker + QStringList{"--valid-range=0-0"} << defaults("values=0-0/0/0");
    QTest::newRow("json payload") << broker + QStringList{"--mqtt-payload", "json"}
                                  << defaults("payload=json");
    // The gateway too is a reason to start without a broker. Its defaults show here: 8 clients, 60
    // seconds idle, and no "/write", so writes are off until asked for.
    QTest::newRow("a gateway alone") << QStringList{"--gateway-listen", "127.0.0.1:1502"}
                                     << defaults("broker=:1883|gateway=127.0.0.1:1502/8/60");
    QTest::newRow("gateway clients, idle time-out, writes")
        << QStringList{"--gateway-listen",       "[::1]:1502", "--gateway-clients",    "2",
                       "--gateway-idle-timeout", "5",          "--gateway-allow-write"}
        << defaults("broker=:1883|gateway=[::1]:1502/2/5/write");
}

// Runs one accepted command line. The empty first argument stands for a configuration file with
// nothing in it.
void TestServeParts::options()
{
    QFETCH(QStringList, args);
    QFETCH(QString, expected);
    const ServeArguments parsed = parseServeArguments({}, args, kHost);
    // A failed check returns from the slot at once, so the options are not dereferenced below when
    // the parser gave none; its message is printed instead.
    QVERIFY2(parsed.options, qPrintable(parsed.error));
    QCOMPARE(described(*parsed.options), expected);
}

// Refused command lines. A row adds one mistake to an otherwise usable line, so that the message
// can only come from that mistake. What is expected is the part of the message that names the
// option, the value or the rule; the words around it may change.
void TestServeParts::badUsageNamesWhatIsWrong_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("error"); // a part of the one line
    const QStringList broker{"--mqtt-host", "localhost"};

    QTest::newRow("nothing to do")
        << QStringList{} << "缺少 --mqtt-host、--metrics-listen 或 --gateway-listen";
    // Other users can read a running program's command line in the process list, so a password is
    // refused there in both ways of writing it, and the message points to --mqtt-password-file.
    QTest::newRow("password on the command line")
        << broker + QStringList{"--mqtt-password", "secret"} << "密码不从命令行或配置文件读取";
    QTest::newRow("password after =")
        << broker + QStringList{"--mqtt-password=secret"} << "--mqtt-password-file";
    QTest::newRow("unknown option") << broker + QStringList{"--count", "2"} << "未知选项 --count";
    QTest::newRow("a word") << broker + QStringList{"now"} << "多余的参数 \"now\"";
    QTest::newRow("value missing") << QStringList{"--mqtt-host"} << "选项 --mqtt-host 缺少值";
    QTest::newRow("flag with a value") << broker + QStringList{"--no-ha=1"} << "不带值";
    // Modbus gives single devices the addresses 1 to 247. 0 is the broadcast, which no device
    // answers, so polling it could never give a reading.
    QTest::newRow("address 0") << broker + QStringList{"--address", "0"} << "--address 的值 \"0\"";
    QTest::newRow("address 248") << broker + QStringList{"--address", "1,248"} << "1-247";
    QTest::newRow("address range backwards")
        << broker + QStringList{"--address", "5-2"} << "--address";
    // The limits are in milliseconds: 10 ms at the least, an hour at the most. The message carries
    // both, so the user need not look them up.
    QTest::newRow("interval too short")
        << broker + QStringList{"--interval", "5"} << "--interval 的值 \"5\" 无效，应为 10-3600000";
    QTest::newRow("bad baud, the common rule")
        << broker + QStringList{"--baud", "12345"} << "--baud 的值 \"12345\" 不是串口支持的速率";
    QTest::newRow("bad time-out, the common rule")
        << broker + QStringList{"--timeout", "0"} << "--timeout 的值 \"0\" 无效";
    // Function 6 writes a register. Used for polling, it would change the sensor at every sweep
    // instead of reading it.
    QTest::newRow("write function") << broker + QStringList{"--function", "6"} << "写功能码";
    // MQTT knows QoS 2 as well, but the service takes 0 and 1.
    QTest::newRow("QoS 2") << broker + QStringList{"--mqtt-qos", "2"} << "--mqtt-qos";
    QTest::newRow("port 0") << broker + QStringList{"--mqtt-port", "0"} << "--mqtt-port";
    // '+' and '#' are for subscribing; a broker does not accept them in a topic that is published
    // to.
    QTest::newRow("wildcard topic") << broker + QStringList{"--mqtt-topic", "a/+/b"} << "通配符";
    // Topics that start with '$' belong to the broker itself.
    QTest::newRow("broker's own topic") << broker + QStringList{"--mqtt-topic", "$SYS/x"} << "$";
    // Nothing is left of "/" once the slash at its end is dropped, so the check for an empty base
    // has to come after the trimming.
    QTest::newRow("empty topic") << broker + QStringList{"--mqtt-topic", "/"} << "主题不能为空";
    // A value of blanks counts as empty.
    QTest::newRow("empty host") << QStringList{"--mqtt-host", " "} << "--mqtt-host 的值不能为空";
    // An MQTT option without a broker is an error and is not passed over in silence. The metrics
    // address is in the row so that the complaint about having nothing to do cannot come first.
    QTest::newRow("broker option without a broker")
        << QStringList{"--metrics-listen", "127.0.0.1:1", "--mqtt-user", "u"}
        << "--mqtt-user 需要 --mqtt-host";
    QTest::newRow("password file without a user")
        << broker + QStringList{"--mqtt-password-file", "/p"} << "需要 --mqtt-user";
    // A client certificate proves nothing without its private key, so one without the other is
    // refused at the start and not left to a failed handshake.
    QTest::newRow("certificate without its key")
        << broker + QStringList{"--mqtt-cafile", "ca", "--mqtt-cert", "c"} << "须同时给出";
    QTest::newRow("client certificate without a CA")
        << broker + QStringList{"--mqtt-cert", "c", "--mqtt-key", "k"} << "需要 --mqtt-cafile";
    QTest::newRow("metrics without an address")
        << QStringList{"--metrics-listen", "9101"} << "--metrics-listen 的值 \"9101\"";
    // A literal address is wanted and a host name is not looked up, so where the service listens
    // does not depend on name resolution.
    QTest::newRow("metrics on a host name")
        << QStringList{"--metrics-listen", "localhost:9101"} << "地址:端口";
    // Without brackets it cannot be told where an IPv6 address ends and the port begins: ::1:9101
    // is a valid address as it stands.
    QTest::newRow("metrics on IPv6 without brackets")
        << QStringList{"--metrics-listen", "::1:9101"} << "--metrics-listen";
    QTest::newRow("metrics port 70000")
        << QStringList{"--metrics-listen", "127.0.0.1:70000"} << "--metrics-listen";
    QTest::newRow("gateway on a host name")
        << broker + QStringList{"--gateway-listen", "localhost:1502"} << "--gateway-listen 的值";
    QTest::newRow("gateway on a multicast address")
        << broker + QStringList{"--gateway-listen", "224.0.0.1:1502"} << "广播或组播";
    QTest::newRow("gateway writes without a gateway")
        << broker + QStringList{"--gateway-allow-write"} << "需要 --gateway-listen";
    QTest::newRow("no gateway clients")
        << broker + QStringList{"--gateway-listen", "127.0.0.1:1502", "--gateway-clients", "0"}
        << "--gateway-clients";
    QTest::newRow("gateway idle for no time")
        << broker + QStringList{"--gateway-listen", "127.0.0.1:1502", "--gateway-idle-timeout", "0"}
        << "--gateway-idle-timeout";
    // 3601 is one second past the longest idle time, an hour; the row above holds the other end,
    // where 0 is refused as well.
    QTest::newRow("gateway idle for over an hour")
        << broker +
               QStringList{"--gateway-listen", "127.0.0.1:1502", "--gateway-idle-timeout", "3601"}
        << "--gateway-idle-timeout";
    QTest::newRow("range backwards")
        << broker + QStringList{"--valid-range", "2000-400"} << "--valid-range 的值 \"2000-400\"";
    // A register has 16 bits, so 65535 is the largest value a sensor can send and a higher end
    // could never be reached.
    QTest::newRow("range beyond a register")
        << broker + QStringList{"--valid-range", "1-65536"} << "--valid-range";
    QTest::newRow("range of one number")
        << broker + QStringList{"--valid-range", "400"} << "最小值-最大值";
    QTest::newRow("negative warm-up") << broker + QStringList{"--warmup", "-1"} << "--warmup";
    // One reading is always equal to itself, so a count of 1 would call a sensor stuck at its
    // first reading. The default 0 turns the rule off.
    QTest::newRow("stuck after one reading")
        << broker + QStringList{"--stuck-after", "1"} << "--stuck-after 的值 \"1\" 无效";
    QTest::newRow("payload neither plain nor json")
        << broker + QStringList{"--mqtt-payload", "xml"} << "plain 或 json";
    QTest::newRow("payload without a broker")
        << QStringList{"--metrics-listen", "127.0.0.1:1", "--mqtt-payload", "json"}
        << "--mqtt-payload 需要 --mqtt-host";
    QTest::newRow("metrics on the broadcast address")
        << QStringList{"--metrics-listen", "255.255.255.255:9101"} << "--metrics-listen";
    QTest::newRow("metrics on a multicast address")
        << QStringList{"--metrics-listen", "239.1.2.3:9101"} << "广播或组播";
    QTest::newRow("config file named empty") << QStringList{"--config", ""} << "--config";
    // The message repeats the value with '?' for the control character. A tab, an escape sequence
    // or a line end from the user's text therefore reaches neither the terminal nor the log as it
    // is, and the message stays on one line.
    QTest::newRow("control character in the topic")
        << broker + QStringList{"--mqtt-topic", "a\tb"} << "--mqtt-topic 的值 \"a?b\" 无效";
    QTest::newRow("control character in the prefix")
        << broker + QStringList{"--ha-prefix", "ha\x1b[2J"} << "--ha-prefix 的值 \"ha?[2J\" 无效";
    QTest::newRow("noncharacter in the topic")
        << broker + QStringList{"--mqtt-topic", QString(QChar(0xFFFF))} << "--mqtt-topic";
    QTest::newRow("control character in the client id")
        << broker + QStringList{"--mqtt-client-id", "a\x7f"} << "--mqtt-client-id";
    QTest::newRow("empty client id")
        << broker + QStringList{"--mqtt-client-id", ""} << "--mqtt-client-id 的值不能为空";
    // MQTT sends a string with a length of two bytes, so it can hold 65535 bytes at most; 70000
    // characters do not fit.
    QTest::newRow("client id too long")
        << broker + QStringList{"--mqtt-client-id", QString(70000, 'x')} << "--mqtt-client-id";
    QTest::newRow("control character in the user")
        << broker + QStringList{"--mqtt-user", "u\n"} << "--mqtt-user";
}

// Runs one refused command line: there must be no options at all, not a half-filled set, and one
// line that says what is wrong.
void TestServeParts::badUsageNamesWhatIsWrong()
{
    QFETCH(QStringList, args);
    QFETCH(QString, error);
    const ServeArguments parsed = parseServeArguments({}, args, kHost);
    QVERIFY(!parsed.options);
    QVERIFY2(parsed.error.contains(error), qPrintable(parsed.error));
    // Messages go out as one log line. The row with a line end in the user name would break this
    // if the value were repeated unchanged.
    QVERIFY(!parsed.error.contains('\n'));
}

// The list by itself, apart from the option that carries it. An empty expected text means that the
// input is refused; an accepted list is never empty, so the two cannot be confused.
void TestServeParts::addressLists_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("addresses"); // empty: refused

    QTest::newRow("one") << "7"
                         << "7";
    QTest::newRow("list") << "1,2,5"
                          << "1,2,5";
    QTest::newRow("range") << "1-4"
                           << "1,2,3,4";
    // Blanks are allowed around the commas and around the dash of a range; the result is still
    // sorted.
    QTest::newRow("mixed with blanks") << " 9 , 1 - 2 "
                                       << "1,2,9";
    QTest::newRow("whole range") << "247-247"
                                 << "247";
    QTest::newRow("empty") << ""
                           << "";
    // An empty item makes the whole list wrong. Dropping it would hide a number that was
    // forgotten.
    QTest::newRow("empty item") << "1,,2"
                                << "";
    // The dash is the sign of a range here, so "-1" is a range without its start and not a
    // negative number.
    QTest::newRow("sign") << "-1"
                          << "";
    QTest::newRow("open range") << "3-"
                                << "";
    QTest::newRow("fraction") << "1.5"
                              << "";
    QTest::newRow("hex") << "0x10"
                         << "";
    QTest::newRow("broadcast 0") << "0-3"
                                 << "";
    // The range is refused as a whole and not cut down to 240-247, so the user learns that the
    // sensors beyond are not polled.
    QTest::newRow("beyond 247") << "240-250"
                                << "";
}

void TestServeParts::addressLists()
{
    QFETCH(QString, text);
    QFETCH(QString, addresses);
    const auto list = parseAddressList(text);
    QStringList got;
    if (list)
        for (std::uint8_t a : *list)
            got << QString::number(a);
    QCOMPARE(got.join(','), addresses);
    // The comparison above cannot tell a refused list from one that was accepted but is empty, as
    // both give an empty text; this line does.
    QCOMPARE(bool(list), !addresses.isEmpty());
}

// The file's keys are the service's long options; its values are checked after, with the
// command line's (configFileThenCommandLine).
void TestServeParts::configFileLines_data()
{
    // The parser alone, with no command line beside it. It gives a list of options in the file's
    // order, or a message and no options.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("options"); // name=value, in the file's order
    QTest::addColumn<QString>("error");

    // '#' and ';' start a comment line, the section's name makes no difference to its keys, blanks
    // around '=' are dropped and quotes around a value are taken off. The CR of a file written on
    // Windows must not end up in a value.
    QTest::newRow("keys, comments, a section, quotes, CR LF")
        << "# serve\r\n[serve]\r\nport = /dev/ttyUSB0\r\n; note\r\naddress=1-3\r\n"
           "mqtt-topic = \"a b\"\r\n"
        << QStringList{"port=/dev/ttyUSB0", "address=1-3", "mqtt-topic=a b"} << "";
    // A flag that is on becomes an option with an empty value, just as it comes from the command
    // line. One that is off leaves no option at all, so "no-ha = false" gives nothing.
    QTest::newRow("flags") << "verbose = yes\nno-ha = false\n" << QStringList{"verbose="} << "";
    // The first '=' parts the key from the value; later ones belong to the value.
    QTest::newRow("a value with = in it") << "mqtt-client-id = a=b\n"
                                          << QStringList{"mqtt-client-id=a=b"} << "";
    QTest::newRow("unknown key") << "\nmqtt-hots = x\n"
                                 << QStringList{} << "配置文件 f 第 2 行: 未知的键 \"mqtt-hots\"";
    // A file cannot name another one, so what is in force stands in one place.
    QTest::newRow("a config in the config") << "config = other\n"
                                            << QStringList{} << "未知的键 \"config\"";
    QTest::newRow("the language: the command line's") << "language = en\n"
                                                      << QStringList{} << "未知的键 \"language\"";
    QTest::newRow("no =") << "verbose\n" << QStringList{} << "第 1 行: 应为 键 = 值";
    QTest::newRow("flag value") << "no-ha = maybe\n"
                                << QStringList{} << "no-ha 的值应为 true 或 false";
    QTest::newRow("a key twice") << "port = COM1\n[b]\n\nport = COM2\n"
                                 << QStringList{} << "第 4 行: 键 \"port\" 已在第 1 行给出";
    // The first entry leaves no option behind, since it says false, yet it counts as given.
    // Looking for doubles in the list of options alone would miss it.
    QTest::newRow("a flag twice") << "no-ha = false\nno-ha = true\n"
                                  << QStringList{} << "第 2 行: 键 \"no-ha\" 已在第 1 行给出";
    QTest::newRow("NUL in a value")
        << QStringLiteral("port = COM1\nmqtt-user = a%1b\n").arg(QChar(0)) << QStringList{}
        << "第 2 行: 含 NUL 字符";
}

void TestServeParts::configFileLines()
{
    QFETCH(QString, text);
    QFETCH(QStringList, options);
    QFETCH(QString, error);
    // "f" is the file's name as it appears in messages. serveFileKinds() tells the parser which
    // keys exist and which of them are flags; the values themselves are not checked here.
    const ConfigFileOptions config = configFileOptions(text, "f", serveFileKinds());
    QStringList got;
    for (const GivenOption &o : config.options)
        got << o.name + '=' + o.value;
    QCOMPARE(got, options);
    // The two cases need different checks: every text contains the empty one, so contains() alone
    // would let an unexpected error pass in the rows that expect none.
    QVERIFY2(error.isEmpty() ? config.error.isEmpty() : config.error.contains(error),
             qPrintable(config.error));
}

// The file first, then the command line, which wins; every value by the option's one check, a
// wrong one named with the file and its line; the rules between options once both are read.
void TestServeParts::configFileThenCommandLine_data()
{
    // The expected column holds either options or a message, because rows of both kinds go through
    // the same two steps: reading the file, then parsing it together with the command line.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("expected"); // the options described, or a part of the message

    const QString broker = "mqtt-host = broker\n";
    // The interval is in both and 700 from the command line wins. The addresses and the broker's
    // host come from the file and stay, and the port from the command line joins that host.
    QTest::newRow("the command line wins")
        << broker + "interval = 5000\naddress = 1-2\nverbose = true\n"
        << QStringList{"--interval", "700", "--mqtt-port=2883"}
        << defaults("addresses=1,2|interval=700|broker=broker:2883");
    // Checked by itself, the file would be wrong: an MQTT option without a broker. Such rules may
    // therefore be applied only when both sources have been read.
    QTest::newRow("a broker option in the file, the broker on the command line")
        << "mqtt-qos = 0\n"
        << QStringList{"--mqtt-host", "broker"} << defaults("broker=broker:1883|qos=0");
    QTest::newRow("a bad value in the file")
        << broker + "\ninterval = 5\n"
        << QStringList{} << "配置文件 f 第 3 行: 选项 --interval 的值 \"5\" 无效";
    QTest::newRow("a bad line option in the file")
        << broker + "baud = 12345\n"
        << QStringList{} << "配置文件 f 第 2 行: 选项 --baud 的值 \"12345\" 不是串口支持的速率";
    // The file is read without an error and the password is refused when the options are checked.
    // The message gives its line but not its value.
    QTest::newRow("a password in the file") << broker + "mqtt-password = s3cret\n"
                                            << QStringList{} << "第 2 行: 密码不写在配置文件中";
    QTest::newRow("a broker option without a broker, from the file")
        << "metrics-listen = 127.0.0.1:1\nmqtt-user = u\n"
        << QStringList{} << "选项 --mqtt-user 需要 --mqtt-host";
    QTest::newRow("the rules between options after both")
        << "mqtt-user = u\n"
        << QStringList{"--mqtt-host", "broker", "--mqtt-password-file", "/p"}
        << defaults("broker=broker:1883");
}

void TestServeParts::configFileThenCommandLine()
{
    QFETCH(QString, file);
    QFETCH(QStringList, args);
    QFETCH(QString, expected);
    const ConfigFileOptions config = configFileOptions(file, "f", serveFileKinds());
    // Every file in this table is well formed; what is wrong in it has to be found by
    // parseServeArguments.
    QVERIFY2(config.error.isEmpty(), qPrintable(config.error));
    const ServeArguments parsed = parseServeArguments(config.options, args, kHost);
    // The branch follows what happened, not what the row wanted. A row that expects a message but
    // gets options still fails, since the options described do not equal the message, and the
    // other way round.
    if (parsed.options) {
        QCOMPARE(described(*parsed.options), expected);
        // described() leaves the trace out, so it is checked here against the row's own text.
        QCOMPARE(parsed.options->line.verbose, file.contains("verbose = true"));
    } else {
        QVERIFY2(parsed.error.contains(expected), qPrintable(parsed.error));
    }
    // Holds for every row, whether it ends with options or a message: the password written into
    // the file is not repeated.
    QVERIFY(!parsed.error.contains("s3cret"));
}

void TestServeParts::configFileArgumentIsTheCommandLines()
{
    // --port takes the next argument as its value whatever it looks like, so the first "--config"
    // is a port's name and the file is the one given behind it. A plain search for "--config"
    // would pick the wrong argument.
    QCOMPARE(configFileArgument({"--port", "--config", "--config=/etc/a.conf"}), "/etc/a.conf");
    QCOMPARE(configFileArgument({"--config", "b.conf", "--port", "COM1"}), "b.conf");
    QCOMPARE(configFileArgument({"--port", "COM1"}), "");
    // An empty text is also what configFileArgument gives when there is no --config at all. An
    // empty name therefore has to be refused by the parser, or it would pass as no file.
    const ServeArguments empty = parseServeArguments({}, {"--config="}, kHost);
    QVERIFY2(empty.error.contains("--config 的值不能为空"), qPrintable(empty.error));
}

namespace {

// The lines the service polls, one "name:port:addresses:interval:timeout" each, '|' between.
QString describedLines(const ServeOptions &o)
{
    // servedLines() gives the lines with the defaults already worked into them, so the text shows
    // what is really polled. A line without a name starts with ':'.
    QStringList lines;
    for (const ServeLine &l : servedLines(o)) {
        QStringList addresses;
        for (std::uint8_t a : l.addresses)
            addresses << QString::number(a);
        lines << QStringLiteral("%1:%2:%3:%4:%5")
                     .arg(l.name, l.line.port, addresses.join(','))
                     .arg(l.intervalMs)
                     .arg(l.line.timeoutMs);
    }
    return lines.join('|');
}

} // namespace

// [line NAME] sections: each a line of its own, the keys before them the defaults of all; a name
// that cannot go into topics and labels, a name or a port twice, the service's key in a line's
// section and a line's option on the command line (for which line?) are refused.
void TestServeParts::linesOfASite_data()
{
    // The file's side of a site with several lines. An error may come from reading the file or
    // from parsing the options; the rows do not say which, and linesOfASite accepts both.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("expected"); // the lines described, or a part of the message

    const QStringList none;
    // Without a [line] section there is one line and its name is empty, which keeps the topics of
    // a service with one line free of a name.
    QTest::newRow("no sections: the one line of today") << "port = COM1\naddress = 1-2\n"
                                                        << none << ":COM1:1,2:10000:1000";
    // [general] opens no line, so its port counts as if it stood before any section. With no line
    // named, the command line may still set the interval.
    QTest::newRow("another section is passed over as before")
        << "[general]\nport = COM1\n"
        << QStringList{"--interval", "300"} << ":COM1:1:300:1000";
    // north takes the time-out of 200 from above and sets its own interval of 300. south_2 sets
    // 100 over that 200, and falls back to the built-in interval of 10000 and address 1, which
    // neither place gives.
    QTest::newRow("two lines, the defaults before them")
        << "timeout = 200\n[line north]\nport = COM1\naddress = 1-3\ninterval = 300\n"
           "[line south_2]\nport = /dev/ttyUSB1\ntimeout = 100\n"
        << none << "north:COM1:1,2,3:300:200|south_2:/dev/ttyUSB1:1:10000:100";
    // One section is enough to give the line a name. Its port comes from the keys above the
    // section.
    QTest::newRow("one named line") << "port = COM2\n[line Hall-1]\naddress = 4\n"
                                    << none << "Hall-1:COM2:4:10000:1000";
    // The broker's port, the trace and the settings directory are the service's, so it is clear
    // what they apply to and they stay allowed beside [line] sections.
    QTest::newRow("the service's options on the command line")
        << "[line a]\nport = COM1\n"
        << QStringList{"--mqtt-port", "2883", "--verbose", "--settings-dir", "/s"}
        << "a:COM1:1:10000:1000";
    // The name becomes a level of the topics and a part of entity ids. The accepted rows show
    // letters, digits, '_' and '-'; a slash would add a level of its own.
    QTest::newRow("a name with a space") << "[line north side]\nport = COM1\n"
                                         << none << "第 1 行: 线路名 \"north side\" 无效";
    QTest::newRow("a name with a slash") << "\n[line a/b]\nport = COM1\n"
                                         << none << "第 2 行: 线路名 \"a/b\" 无效";
    QTest::newRow("a name beyond ASCII") << "[line nörd]\nport = COM1\n"
                                         << none << "线路名 \"nörd\" 无效";
    QTest::newRow("no name") << "[line]\nport = COM1\n" << none << "线路名 \"\" 无效";
    QTest::newRow("a name twice") << "[line a]\nport = COM1\n[line a]\nport = COM2\n"
                                  << none << "第 3 行: 线路 a 已在第 1 行定义";
    QTest::newRow("a key twice in a section") << "[line a]\nport = COM1\nport = COM2\n"
                                              << none << "第 3 行: 键 \"port\" 已在第 2 行给出";
    // A section without keys is taken for a mistake. It is reported at its heading, since it has
    // no other line.
    QTest::newRow("an empty section") << "[line a]\n\n[line b]\nport = COM1\n"
                                      << none << "第 1 行: [line a] 段中没有键";
    // Port names of the form COMn are compared without regard to case. Two pollers on one port
    // would mix their requests on the wire and take each other's replies.
    QTest::newRow("a port twice, COMn in another case")
        << "[line a]\nport = COM1\n[line b]\nport = com1\n"
        << none << "线路 a 和 b 用同一个串口 com1";
    // The paths are brought into one form before they are compared: the double slash and the one
    // at the end do not make another port.
    QTest::newRow("a port twice, written otherwise")
        << "[line a]\nport = /dev/ttyUSB0\n[line b]\nport = /dev//ttyUSB0/\n"
        << none << "线路 a 和 b 用同一个串口";
    // Neither section names a port, so both would fall back to the same one from comm.set. The
    // name in the message is empty, and the words in brackets tell where the port would come from.
    QTest::newRow("two lines on comm.set's port")
        << "[line a]\naddress = 1\n[line b]\naddress = 2\n"
        << none << "线路 a 和 b 用同一个串口 （comm.set 的串口）";
    QTest::newRow("two gateways on one address")
        << "[line a]\nport = COM1\ngateway-listen = 127.0.0.1:1502\n"
           "[line b]\nport = COM2\ngateway-listen = 127.0.0.1:1502\n"
        << none << "线路 a 和 b 的网关用同一个地址 127.0.0.1:1502";
    // A key above the sections goes to every line, so one listening address there becomes two
    // gateways on the same address.
    QTest::newRow("the gateway's address for every line")
        << "gateway-listen = 127.0.0.1:1502\n[line a]\nport = COM1\n[line b]\nport = COM2\n"
        << none << "的网关用同一个地址";
    // There is one connection to a broker for the whole service, so a line cannot have its own.
    // The key is refused, as it would otherwise seem to apply to line a alone.
    QTest::newRow("the service's key in a line's section")
        << "[line a]\nport = COM1\nmqtt-host = b\n"
        << none << "配置文件 f 第 3 行: 键 \"mqtt-host\" 属于整个服务";
    QTest::newRow("the trace is the service's") << "[line a]\nport = COM1\nverbose = true\n"
                                                << none << "键 \"verbose\" 属于整个服务";
    QTest::newRow("a bad value in a section")
        << "[line a]\nport = COM1\ninterval = 5\n"
        << none << "配置文件 f 第 3 行: 选项 --interval 的值 \"5\" 无效";
    QTest::newRow("a line's option on the command line")
        << "[line a]\nport = COM1\n"
        << QStringList{"--interval", "500"} << "选项 --interval 不能用在命令行上";
    // It is refused even though the file has one section and that section names no port: the rule
    // does not depend on the number of lines.
    QTest::newRow("the port on the command line")
        << "[line a]\naddress = 2\n"
        << QStringList{"--port=COM3"} << "选项 --port 不能用在命令行上";
}

void TestServeParts::linesOfASite()
{
    QFETCH(QString, file);
    QFETCH(QStringList, args);
    QFETCH(QString, expected);
    const ConfigFileOptions config = configFileOptions(file, "f", serveFileKinds());
    // Some rows fail as soon as the file is read; for those the message is checked here.
    if (!config.error.isEmpty())
        QVERIFY2(config.error.contains(expected), qPrintable(config.error));
    // QVERIFY2 returns only when it fails, so a row whose message was right has to be ended here.
    // Otherwise the options of a file that was refused would be parsed next.
    if (!config.error.isEmpty())
        return;
    // The broker is added so that no row fails for having nothing to do.
    const ServeArguments parsed =
        parseServeArguments(config.options, args + QStringList{"--mqtt-host", "b"}, kHost);
    if (parsed.options)
        QCOMPARE(describedLines(*parsed.options), expected);
    else
        QVERIFY2(parsed.error.contains(expected), qPrintable(parsed.error));
}

// Requests as a gateway's client sends them in Modbus TCP: transaction id, protocol id and length
// with two bytes each, then the unit, the function and its data. The length counts from the unit
// on. What is expected in the last column depends on the kind: a frame for the line, the reply to
// the client, or nothing.
void TestServeParts::gatewayRequests_data()
{
    QTest::addColumn<QByteArray>("bytes"); // what a client sent
    QTest::addColumn<bool>("allowWrite");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("then"); // the RTU frame on the line, or the exception reply

    using K = GatewayRequest::Kind;
    // On the serial line there is no header but a CRC at the end, so the expected frame is the
    // request from the unit on with the CRC added.
    const auto rtu = [](const char *six) { return withCrc(QByteArray::fromHex(six)); };
    const QByteArray none;
    QTest::newRow("a read passes") << hex("0007 0000 0006 01 03 0000 0001") << false
                                   << int(K::Forward) << rtu("01 03 0000 0001");
    // The two bytes at the end begin the next request. They must stay out of the frame and out of
    // the length, which is 6 + 6 = 12 of the 14 bytes.
    QTest::newRow("input registers, the next request behind")
        << hex("0008 0000 0006 05 04 0002 0003 0009") << false << int(K::Forward)
        << rtu("05 04 0002 0003");
    // The length announces six bytes and three are there. This is no mistake, since TCP may
    // deliver a request in pieces; the caller has to wait for more.
    QTest::newRow("not whole yet")
        << hex("0007 0000 0006 01 03 00") << false << int(K::Incomplete) << none;
    // Refusing means an answer: the transaction id comes back, the length is 3, the function has
    // its top bit set (06 becomes 86) and the code is 01, illegal function. A client told so does
    // not have to wait for its time-out.
    QTest::newRow("a write refused") << hex("0001 0000 0006 02 06 0A09 01C2") << false
                                     << int(K::Refuse) << hex("0001 0000 0003 02 86 01");
    QTest::newRow("a write allowed") << hex("0001 0000 0006 02 06 0A09 01C2") << true
                                     << int(K::Forward) << rtu("02 06 0A09 01C2");
    QTest::newRow("the address change refused") << hex("0001 0000 0006 02 06 0B00 0005") << false
                                                << int(K::Refuse) << hex("0001 0000 0003 02 86 01");
    // Unit FA, which is 250, is accepted together with function 25 and, as the next row shows,
    // only while writes are allowed. An ordinary read to the same unit is malformed further down.
    QTest::newRow("the address read to 250, allowed")
        << hex("0002 0000 0006 FA 25 0200 0001") << true << int(K::Forward)
        << rtu("FA 25 0200 0001");
    QTest::newRow("the address read refused") << hex("0002 0000 0006 FA 25 0200 0001") << false
                                              << int(K::Refuse) << hex("0002 0000 0003 FA A5 01");
    // A broadcast has a kind of its own because no device replies to it: whoever sends the frame
    // must not wait for an answer.
    QTest::newRow("a broadcast write, allowed") << hex("0003 0000 0006 00 06 0A09 01C2") << true
                                                << int(K::Broadcast) << rtu("00 06 0A09 01C2");
    // A read sent to unit 0 would never be answered, so it is refused even where writes are
    // allowed.
    QTest::newRow("a broadcast read") << hex("0003 0000 0006 00 03 0000 0001") << true
                                      << int(K::Refuse) << hex("0003 0000 0003 00 83 01");
    // The request is whole and well formed: unit, function, address, count, byte count and two
    // data bytes make 9. It is refused for its function, 10 becoming 90 in the reply, although
    // writes are allowed.
    QTest::newRow("several registers written: the sensors know no such write")
        << hex("0004 0000 0009 01 10 0A09 0001 02 01C2") << true << int(K::Refuse)
        << hex("0004 0000 0003 01 90 01");
    QTest::newRow("another function") << hex("0005 0000 0004 01 2B 0E 01") << true << int(K::Refuse)
                                      << hex("0005 0000 0003 01 AB 01");
    // The function is known but the count is not usable, so the code is 03, illegal data value,
    // and not 01.
    QTest::newRow("no registers") << hex("0006 0000 0006 01 03 0000 0000") << false
                                  << int(K::Refuse) << hex("0006 0000 0003 01 83 03");
    // 007E is 126 registers. Modbus allows 125 in one read, which are 250 data bytes in the reply.
    QTest::newRow("more registers than a reply holds")
        << hex("0006 0000 0006 01 03 0000 007E") << false << int(K::Refuse)
        << hex("0006 0000 0003 01 83 03");
    // F8 is 248, past the last device address. Malformed requests get no reply, and so the last
    // column is empty.
    QTest::newRow("unit 248") << hex("0007 0000 0006 F8 03 0000 0001") << true << int(K::Malformed)
                              << none;
    QTest::newRow("unit 250 for a read")
        << hex("0007 0000 0006 FA 03 0000 0001") << true << int(K::Malformed) << none;
    // A read has exactly six bytes from the unit on. With a length of 7 it is not known where the
    // next request starts, so the stream cannot be followed any further.
    QTest::newRow("a read one byte longer than it is")
        << hex("0007 0000 0007 01 03 0000 0001 00") << false << int(K::Malformed) << none;
    // Four bytes are not even a whole header, but the protocol id must be 0 and is 1. The verdict
    // comes at once, so that the caller does not wait for the rest of something that is not
    // Modbus.
    QTest::newRow("protocol id 1, seen before the rest")
        << hex("0007 0001") << false << int(K::Malformed) << none;
    // No Modbus request is that long. Judging the length by itself keeps a client from making the
    // gateway collect 65535 bytes first.
    QTest::newRow("length 65535") << hex("0007 0000 FFFF") << false << int(K::Malformed) << none;
    QTest::newRow("length 1: no function")
        << hex("0007 0000 0001 01") << false << int(K::Malformed) << none;
}

void TestServeParts::gatewayRequests()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, allowWrite);
    QFETCH(int, kind);
    QFETCH(QByteArray, then);
    const GatewayRequest request = takeGatewayRequest(bytes, allowWrite);
    QCOMPARE(int(request.kind), kind);
    // The frame is copied into a QByteArray so that both sides can be printed as hex pairs when
    // they differ.
    const auto frame = QByteArray(reinterpret_cast<const char *>(request.frame.data()),
                                  qsizetype(request.frame.size()));
    // The last column is a frame for these two kinds only; for Refuse it is the reply, compared
    // below.
    if (request.kind == GatewayRequest::Kind::Forward ||
        request.kind == GatewayRequest::Kind::Broadcast)
        QCOMPARE(frame.toHex(' '), then.toHex(' '));
    if (request.kind == GatewayRequest::Kind::Refuse)
        QCOMPARE(gatewayException(request, request.exception).toHex(' '), then.toHex(' '));
    // The length tells the caller how many bytes to take from its buffer: six for the header plus
    // the number in bytes 4 and 5, so 12 for a read and 15 for the write of several registers. It
    // is needed after a refusal as well, or the same request would be met again.
    if (request.kind != GatewayRequest::Kind::Incomplete &&
        request.kind != GatewayRequest::Kind::Malformed)
        QCOMPARE(request.length, 6 + bytes.mid(4, 2).toHex().toInt(nullptr, 16));
}

// Three strengths of the same check. Readable does not look at the write bits, Owned forbids
// writing by the group and by others, and Private also forbids reading by others. Enumerators are
// passed as int, so the columns need no registered type.
void TestServeParts::filesOthersMayReadOrWrite_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("rule");
    QTest::addColumn<QString>("problem"); // empty: fine

    const int readable = int(FileRule::Readable);
    const int config = int(FileRule::Owned);
    const int secret = int(FileRule::Private);
    QTest::newRow("certificate readable by all") << 0644 << readable << "";
    QTest::newRow("certificate writable by all") << 0666 << readable << "";
    QTest::newRow("config 0644") << 0644 << config << "";
    QTest::newRow("config writable by the group") << 0664 << config << "同组可写";
    QTest::newRow("config writable by others") << 0646 << config << "其他用户可写";
    QTest::newRow("secret 0600") << 0600 << secret << "";
    QTest::newRow("secret 0400") << 0400 << secret << "";
    // The group may read a secret. This lets a file belong to another account and still be
    // readable by the service through its group, while the rule on writing stays as strict as for
    // a configuration.
    QTest::newRow("secret 0640: the group reads") << 0640 << secret << "";
    QTest::newRow("secret readable by others") << 0604 << secret << "其他用户可读";
    QTest::newRow("secret writable by the group") << 0660 << secret << "同组可写";
    QTest::newRow("secret writable by others") << 0602 << secret << "其他用户可写";
}

void TestServeParts::filesOthersMayReadOrWrite()
{
    QFETCH(int, mode);
    QFETCH(int, rule);
    QFETCH(QString, problem);
    QTemporaryDir dir;
    const QString path = dir.filePath("file");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // The mode is set after the file was made, because the umask takes bits away from a mode given
    // at creation and 0666 would not come out as such.
    QVERIFY(::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0);
    const QString got = fileProblem(path, "文件", FileRule(rule));
    QVERIFY2(problem.isEmpty() ? got.isEmpty() : got.contains(problem), qPrintable(got));

    // A missing file and a directory are refused under all three rules, so both are tried again in
    // every row. The second argument is the word the message uses for the file.
    QVERIFY(fileProblem(dir.filePath("none"), "文件", FileRule(rule)).contains("不存在"));
    QVERIFY(fileProblem(dir.path(), "文件", FileRule(rule)).contains("不是普通文件"));
}

void TestServeParts::filesOfAnotherKindOrOwner_data()
{
    // The kind is "fifo", a path of its own, or the user who is to own the file. "@path" in the
    // expected text stands for the temporary path, which is not known until the row runs.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("rule");
    QTest::addColumn<QString>("problem"); // empty: fine

    const int readable = int(FileRule::Readable);
    const int config = int(FileRule::Owned);
    const int secret = int(FileRule::Private);
    // Opening a FIFO to read waits until somebody writes to it. The kind of the file has to be
    // checked before it is opened, or the start would hang here.
    QTest::newRow("FIFO as a password") << "fifo" << secret << "@path 不是普通文件";
    QTest::newRow("FIFO as a certificate") << "fifo" << readable << "@path 不是普通文件";
    QTest::newRow("/dev/null as a password") << "/dev/null" << secret << "/dev/null 不是普通文件";
    QTest::newRow("config of another user") << "nobody" << config << "@path 属于另一个用户";
    QTest::newRow("password of another user") << "nobody" << secret << "@path 属于另一个用户";
    // A certificate is no secret, so its owner does not matter; under the two stricter rules the
    // same file is refused.
    QTest::newRow("certificate of another user") << "nobody" << readable << "";
    // Files of root are accepted as a configuration, since root could change anything on the
    // machine anyway.
    QTest::newRow("config of root") << "root" << config << "";
}

// Run as root (as the tests are), a file can be given to another user.
void TestServeParts::filesOfAnotherKindOrOwner()
{
    QFETCH(QString, kind);
    QFETCH(int, rule);
    QFETCH(QString, problem);
    QTemporaryDir dir;
    QString path = dir.filePath("file");
    const QByteArray name = QFile::encodeName(path);
    if (kind == "fifo") {
        QVERIFY(::mkfifo(name.constData(), 0600) == 0);
    } else if (kind.startsWith('/')) {
        path = kind;
    } else {
        // Giving a file away needs root. The rows with a FIFO and with /dev/null do not come here
        // and run for any user.
        if (::geteuid() != 0)
            QSKIP("needs root to give a file to another user");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("secret\n") == 7);
        file.close();
        // With 0600 the mode is fine under every rule, which leaves the owner as the one thing
        // that can be refused.
        QVERIFY(::chmod(name.constData(), 0600) == 0);
        QVERIFY(::chown(name.constData(), kind == "root" ? 0 : 65534, 0) == 0);
    }
    const QString got = fileProblem(path, "文件", FileRule(rule));
    QVERIFY2(problem.isEmpty() ? got.isEmpty()
                               : got.contains(QString(problem).replace("@path", path)),
             qPrintable(got));
    // readPasswordFile applies the Private rule itself. Its message is the one from above with one
    // word in front, which shows that both use the same check. The comparison holds because every
    // row with this rule has a problem; a file without one would give no error at all.
    if (FileRule(rule) == FileRule::Private)
        QCOMPARE(readPasswordFile(path).error, "密码" + got);
}

// The password is the first line without its line end. An error always comes with an empty
// password, so nothing half read can be used for a login.
void TestServeParts::passwordIsTheFirstLine_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<QString>("error");

    QTest::newRow("one line") << QByteArray("s3cret\n") << QByteArray("s3cret") << "";
    QTest::newRow("no line end") << QByteArray("s3cret") << QByteArray("s3cret") << "";
    // The CR goes together with the LF, and what follows the first line is not looked at.
    QTest::newRow("CR LF, more lines")
        << QByteArray("pa ss\r\nnext\n") << QByteArray("pa ss") << "";
    // Blanks at either end may belong to a password, so they are not trimmed.
    QTest::newRow("blanks kept") << QByteArray(" x \n") << QByteArray(" x ") << "";
    // An empty password is refused here with a clear reason, before a broker turns the login down
    // for one that is harder to see.
    QTest::newRow("empty file") << QByteArray() << QByteArray() << "第一行是空的";
    QTest::newRow("empty first line") << QByteArray("\nsecret\n") << QByteArray() << "第一行是空的";
    QTest::newRow("too large") << QByteArray(5000, 'x') << QByteArray() << "太大";
    // The size is given because a literal without it would end at the NUL. A NUL inside the
    // password is refused, as C interfaces would cut the password there without a word.
    QTest::newRow("NUL in the password")
        << QByteArray("se\0cret\n", 8) << QByteArray() << "含 NUL 字节";
    // The check for NUL covers the first line only; a NUL behind it does no harm to the password.
    QTest::newRow("NUL after the first line")
        << QByteArray("secret\n\0", 8) << QByteArray("secret") << "";
}

void TestServeParts::passwordIsTheFirstLine()
{
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, password);
    QFETCH(QString, error);
    QTemporaryDir dir;
    const QString path = dir.filePath("password");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The number of bytes written is compared too, so a short write cannot pass for a file with
    // other content.
    QCOMPARE(file.write(content), content.size());
    file.close();
    // Without this the umask could leave the file readable by others, and every row would end with
    // that complaint instead of its own.
    QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
    const Secret secret = readPasswordFile(path);
    QCOMPARE(secret.value, password);
    QVERIFY2(error.isEmpty() ? secret.error.isEmpty() : secret.error.contains(error),
             qPrintable(secret.error));
}

// Each letter is one poll and each sign is what the state reported about it; '.' means that
// nothing is to be announced.
void TestServeParts::availabilityFollowsThePolls_data()
{
    QTest::addColumn<QString>("polls");   // G good, N no reply, C CRC error, L line lost
    QTest::addColumn<QString>("changes"); // the availability after each, when it changed: + - .

    QTest::newRow("online at the first good reply") << "G"
                                                    << "+";
    // A sensor that never answered is unknown during the first two failures and not offline, so a
    // slow start is not announced as a fault.
    QTest::newRow("unknown until three failures") << "NNN"
                                                  << "..-";
    // The change is reported at the third failure and the fourth gives '.': the caller can
    // announce every change it is told of without keeping track itself.
    QTest::newRow("offline after three in a row") << "GNNNN"
                                                  << "+..-.";
    // Four failures in all, but never three in a row, so the sensor stays online.
    QTest::newRow("a good reply in between starts the count again") << "GNNGNN"
                                                                    << "+.....";
    // A damaged reply counts like a missing one: N, C and N make the three.
    QTest::newRow("every failure counts") << "GNCN"
                                          << "+..-";
    QTest::newRow("online again at the next good one") << "GNNNG"
                                                       << "+..-+";
    // When the port itself is gone, no sensor can answer, so there is no waiting for three
    // failures.
    QTest::newRow("line lost: offline at once") << "GL"
                                                << "+-";
    QTest::newRow("line lost twice: said once") << "GLL"
                                                << "+-.";
    QTest::newRow("line back, sensor answers") << "GLG"
                                               << "+-+";
    // The sensor is already offline when the line is back, so another miss changes nothing and it
    // takes a good reply to bring it back.
    QTest::newRow("line back, sensor still silent") << "GLN"
                                                    << "+-.";
}

void TestServeParts::availabilityFollowsThePolls()
{
    QFETCH(QString, polls);
    QFETCH(QString, changes);
    SensorState state;
    QString got;
    for (QChar c : polls) {
        bool changed = false;
        // A lost line is no poll of a sensor, so it goes in by another call. Both calls return
        // whether the availability changed.
        if (c == 'L')
            changed = state.lineLost();
        else
            changed = state.take(poll(c == 'G'   ? PollResult::Good
                                      : c == 'C' ? PollResult::CrcError
                                                 : PollResult::NoReply,
                                      600));
        got += !changed ? '.' : state.availability() == Availability::Online ? '+' : '-';
    }
    QCOMPARE(got, changes);
}

// Health is finer than availability: between online and offline it has "suspect", for a sensor
// that answered before and is missing polls now.
void TestServeParts::healthFollowsThePolls_data()
{
    QTest::addColumn<QString>("polls");  // G good, N no reply, I out of range, L line lost
    QTest::addColumn<QString>("health"); // after each: ? unknown, o online, s suspect, x offline

    QTest::newRow("online, then suspect at a miss") << "GN"
                                                    << "os";
    QTest::newRow("suspect, online again") << "GNNG"
                                           << "osso";
    QTest::newRow("suspect, then offline at the third miss") << "GNNN"
                                                             << "ossx";
    // Suspect needs a good reply to start from; without one the sensor stays unknown until the
    // third miss.
    QTest::newRow("never answered: unknown, not suspect") << "NNN"
                                                          << "??x";
    // The sensor replies in time, but with 0, which the default range leaves out. Such a reply
    // counts as a miss, so three of them take the sensor offline although the line works.
    QTest::newRow("a value out of range is a miss") << "GIII"
                                                    << "ossx";
    QTest::newRow("line lost: offline at once") << "GNL"
                                                << "osx";
}

void TestServeParts::healthFollowsThePolls()
{
    QFETCH(QString, polls);
    QFETCH(QString, health);
    SensorState state;
    QString got;
    for (QChar c : polls) {
        if (c == 'L')
            state.lineLost();
        else
            state.take(poll(c == 'N' ? PollResult::NoReply : PollResult::Good, c == 'I' ? 0 : 600));
        // The enumerator's number picks the letter: unknown, online, suspect, offline. Changing
        // their order in Health changes the meaning of this table.
        got += QStringLiteral("?osx").at(int(state.health()));
        // The rule that ties both views together at every step: a suspect sensor still counts as
        // available, and no other combination may occur.
        QCOMPARE(state.availability() == Availability::Online,
                 state.health() == Health::Online || state.health() == Health::Suspect);
    }
    QCOMPARE(got, health);
}

// A silent sensor costs a whole time-out at every poll and so slows the sweep for the others. Once
// offline, it is asked at growing distances up to the longest gap.
void TestServeParts::offlineSensorsAreAskedLessOften_data()
{
    QTest::addColumn<int>("longestGap");
    QTest::addColumn<QString>("replies"); // of each poll asked, G or N; the last one repeats
    QTest::addColumn<QString>("asked");   // each sweep: 1 asked, . passed over

    // Sweeps count from 0. The three misses in sweeps 0 to 2 take the sensor offline; it is asked
    // again at 4, 8 and 16, the gap doubling from 2 to 4 to 8, then at 24, as 8 is the longest.
    QTest::newRow("silent: every 2nd, 4th, 8th sweep") << 8 << "N"
                                                       << "111.1...1.......1.......1";
    // The gap would go from 2 to 4 but is cut to 3: asked at 4, 7, 10 and 13.
    QTest::newRow("the longest gap holds") << 3 << "N"
                                           << "111.1..1..1..1";
    QTest::newRow("interval of 5 minutes or more: every sweep") << 1 << "N"
                                                                << "111111";
    // The sixth poll, in sweep 16, is answered. The next sweeps 17 and 18 both ask, so the gap
    // goes straight back to one and does not shrink step by step.
    QTest::newRow("answers again: every sweep at once") << 8 << "NNNNNG"
                                                        << "111.1...1.......111";
    // Two misses do not make it offline, so the gaps never begin.
    QTest::newRow("suspect is asked every sweep") << 8 << "GNNGNNG"
                                                  << "1111111";
}

void TestServeParts::offlineSensorsAreAskedLessOften()
{
    QFETCH(int, longestGap);
    QFETCH(QString, replies);
    QFETCH(QString, asked);
    SensorState state({}, longestGap);
    QString got;
    qsizetype polled = 0;
    for (qsizetype sweep = 0; sweep < asked.size(); ++sweep) {
        // The state is given no clock and hears nothing of a sweep that is passed over, so it
        // counts sweeps by these calls: exactly one in each sweep, whether or not the sensor is
        // asked.
        const bool due = state.dueThisSweep();
        got += due ? '1' : '.';
        if (!due)
            continue;
        // Replies are used up by polls and not by sweeps, so the text holds one letter for each
        // '1' expected. Once it is used up, its last letter serves for the rest.
        const QChar reply = replies.at(std::min(polled++, replies.size() - 1));
        state.take(poll(reply == 'G' ? PollResult::Good : PollResult::NoReply, 600));
    }
    QCOMPARE(got, asked);
}

// What becomes of a good reply: published, held back while the sensor warms up, or counted as
// implausible. Being stuck is a mark beside the readings and holds none of them back.
void TestServeParts::whatAReadingIsWorth_data()
{
    QTest::addColumn<QString>("rules"); // lowest-highest/warm-up s/stuck after
    QTest::addColumn<QString>("polls"); // ppm@second, or -@second for no reply
    QTest::addColumn<QString>("published");
    QTest::addColumn<int>("implausible");
    QTest::addColumn<bool>("stuck");

    // With the range 1-65534 the smallest and the largest register value are dropped. The 612
    // between them goes out and does not take either of the two off the count.
    QTest::newRow("0 and 65535 are no readings") << "1-65534/0/0"
                                                 << "0@0 612@1 65535@2"
                                                 << "612" << 2 << false;
    QTest::newRow("both ends of the range are in it") << "400-2000/0/0"
                                                      << "399@0 400@1 2000@2 2001@3"
                                                      << "400 2000" << 2 << false;
    // Warming up lasts 2 s from the first good reply at second 0, so 600 and 601 are held back and
    // 602, exactly 2 s later, is the first to go out.
    QTest::newRow("held back while warming up") << "1-65534/2/0"
                                                << "600@0 601@1 602@2 603@3"
                                                << "602 603" << 0 << false;
    // The misses at seconds 2 to 4 take the sensor offline, which may mean it lost its power. Its
    // next reply at 5 starts a new warm-up, so 605 is held back and 606 goes out.
    QTest::newRow("warming up again after being offline") << "1-65534/1/0"
                                                          << "600@0 601@1 -@2 -@3 -@4 605@5 606@6"
                                                          << "601 606" << 0 << false;
    // One miss leaves the sensor online, so there is no reason to think it was switched off and
    // 603 goes out at once.
    QTest::newRow("a miss does not warm up again") << "1-65534/1/0"
                                                   << "600@0 601@1 -@2 603@3"
                                                   << "601 603" << 0 << false;
    // The third equal reading completes the run. All three are still published, as a steady value
    // may be a true one.
    QTest::newRow("the same value 3 times: stuck") << "1-65534/0/3"
                                                   << "600@0 600@1 600@2"
                                                   << "600 600 600" << 0 << true;
    QTest::newRow("a change ends it") << "1-65534/0/3"
                                      << "600@0 600@1 600@2 601@3"
                                      << "600 600 600 601" << 0 << false;
    // 612 differs, so the run begins with the first 600 and has reached 2 of 3.
    QTest::newRow("twice is not stuck yet") << "1-65534/0/3"
                                            << "612@0 600@1 600@2"
                                            << "612 600 600" << 0 << false;
}

void TestServeParts::whatAReadingIsWorth()
{
    QFETCH(QString, rules);
    QFETCH(QString, polls);
    QFETCH(QString, published);
    QFETCH(int, implausible);
    QFETCH(bool, stuck);
    static const QRegularExpression form("^(\\d+)-(\\d+)/(\\d+)/(\\d+)$");
    const auto r = form.match(rules);
    QVERIFY(r.hasMatch());
    // The four numbers go in by position, in the order in which they stand in the rule: lowest,
    // highest, warm-up in seconds, stuck after.
    ValueRules values{r.captured(1).toInt(), r.captured(2).toInt(), r.captured(3).toInt(),
                      r.captured(4).toInt()};
    SensorState state(values);
    QStringList got;
    for (const QString &p : polls.split(' ')) {
        // For "-@2" the part before '@' is no number and gives 0; it is not used, since the poll
        // has no reply.
        Poll polled = poll(p.startsWith('-') ? PollResult::NoReply : PollResult::Good,
                           std::uint16_t(p.section('@', 0, 0).toUInt()));
        polled.time = polled.time.addSecs(p.section('@', 1).toInt());
        state.take(polled);
        // newReading() speaks of the poll taken last, so it has to be asked after each one and not
        // once at the end.
        if (state.newReading()) {
            got << QString::number(*state.ppm());
            QCOMPARE(state.readingTime(), polled.time);
            QCOMPARE(state.currentPpm(), state.ppm());
        }
        // A good reply that gave no reading was either held back or out of range. The last result
        // tells them apart, because an out-of-range reply is kept there as Implausible and no
        // longer as Good.
        QCOMPARE(state.warmingUp(), polled.result == PollResult::Good && !state.newReading() &&
                                        state.lastResult() == PollResult::Good);
    }
    QCOMPARE(got.join(' '), published);
    QCOMPARE(int(state.count(PollResult::Implausible)), implausible);
    QCOMPARE(state.stuck(), stuck);
    // The same count and mark must come out in the payload, so that a subscriber sees what the
    // state knows.
    const QJsonObject d = json(diagnosticsPayload(state));
    QCOMPARE(d.value("implausible").toInt(), implausible);
    QCOMPARE(d.value("stuck").toBool(), stuck);
}

void TestServeParts::readingPayloads_data()
{
    QTest::addColumn<bool>("asJson");
    QTest::addColumn<QByteArray>("payload");

    QTest::newRow("plain") << false << QByteArray("612");
    // Compared byte for byte: compact, the keys in this order, the reading a number and not a
    // string, the milliseconds of the poll dropped.
    QTest::newRow("json, the time in UTC")
        << true << QByteArray(R"({"co2_ppm":612,"time":"2026-12-15T02:00:00Z"})");
}

void TestServeParts::readingPayloads()
{
    QFETCH(bool, asJson);
    QFETCH(QByteArray, payload);
    // Read at 10:00:00.123 eight hours ahead of UTC: the json's time is whole seconds in UTC.
    QCOMPARE(readingPayload(612, poll(PollResult::Good).time, asJson), payload);
}

// How long a sweep takes: "wire" is the time the characters themselves need, "longest" adds a full
// time-out for each attempt at each address.
void TestServeParts::longestSweep_data()
{
    QTest::addColumn<int>("addresses");
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<int>("retries");
    QTest::addColumn<qint64>("wire");
    QTest::addColumn<qint64>("longest");

    // A request and its reply, 15 characters of 10 bits, and two silences of 3.5: 22 characters.
    QTest::newRow("one address at 9600 baud")
        << 1 << 9600 << 1000 << 0 << qint64(23) << qint64(1023);
    // 22 characters of 10 bits at 9600 baud take 22.9 ms, ten times that is 229.2 ms, rounded up
    // to 230. Three attempts at 100 ms for ten addresses add 3000.
    QTest::newRow("ten addresses, two retries")
        << 10 << 9600 << 100 << 2 << qint64(230) << qint64(3230);
    // 15 characters at 115200 baud take 1.3 ms, and two silences of 1.75 ms make it 4.8 ms for an
    // address. Four of them come to 19.2 ms, rounded up to 20; four time-outs of 50 ms bring it to
    // 220.
    QTest::newRow("fast line: the silence at least 1.75 ms")
        << 4 << 115200 << 50 << 0 << qint64(20) << qint64(220);
}

void TestServeParts::longestSweep()
{
    QFETCH(int, addresses);
    QFETCH(int, baud);
    QFETCH(int, timeoutMs);
    QFETCH(int, retries);
    QFETCH(qint64, wire);
    QFETCH(qint64, longest);
    SweepSettings settings;
    // The list is filled from nothing, so the number of addresses is the row's own, whatever the
    // settings start out with.
    settings.addresses.clear();
    for (int a = 1; a <= addresses; ++a)
        settings.addresses.push_back(std::uint8_t(a));
    settings.baud = baud;
    settings.timeoutMs = timeoutMs;
    settings.retries = retries;
    QCOMPARE(wireMs(settings), wire);
    QCOMPARE(longestSweepMs(settings), longest);
}

void TestServeParts::diagnosticsCountEveryResult()
{
    SensorState state;
    // Before the first good reply the field is there and null. A missing field would be Undefined,
    // and a template that reads it would have nothing to go by.
    QCOMPARE(json(diagnosticsPayload(state)).value("last_good").type(), QJsonValue::Null);
    // A mix of results, so that a count booked under the wrong name shows: two without a reply and
    // one each of the other four, six requests together.
    for (PollResult r : {PollResult::NoReply, PollResult::Good, PollResult::CrcError,
                         PollResult::Exception, PollResult::Mismatch, PollResult::NoReply})
        state.take(poll(r, 612));
    const QJsonObject d = json(diagnosticsPayload(state));
    // The whole list of fields, in the alphabetical order that keys() gives. A field added to the
    // payload has to be added here, and one that is renamed breaks whoever reads it.
    QCOMPARE(d.keys(), QStringList({"crc_error", "exception", "good", "implausible",
                                    "implausible_value", "last_good", "last_result", "mismatch",
                                    "no_reply", "requests", "state", "stuck", "warming_up"}));
    QCOMPARE(d.value("requests").toInt(), 6);
    QCOMPARE(d.value("good").toInt(), 1);
    QCOMPARE(d.value("no_reply").toInt(), 2);
    QCOMPARE(d.value("crc_error").toInt(), 1);
    QCOMPARE(d.value("exception").toInt(), 1);
    QCOMPARE(d.value("mismatch").toInt(), 1);
    // Here the time keeps its milliseconds and its offset, other than in the reading's own json
    // payload. It is still the time of the good poll, although four polls followed it.
    QCOMPARE(d.value("last_good").toString(), "2026-12-15T10:00:00.123+08:00");
    QCOMPARE(d.value("state").toString(), "offline"); // three misses after the good one
    QCOMPARE(d.value("last_result").toString(), "no_reply");
    QCOMPARE(d.value("implausible").toInt(), 0);
    QCOMPARE(d.value("implausible_value").type(), QJsonValue::Null);
    QCOMPARE(d.value("warming_up").toBool(), false);
    QCOMPARE(d.value("stuck").toBool(), false);
    // The last good reading is kept when the sensor goes offline; whether it still holds is told
    // by the state and the time, not by its absence.
    QCOMPARE(state.ppm(), std::optional<std::uint16_t>(612));
    QCOMPARE(ppmPayload(612), "612");
    QCOMPARE(ppmPayload(0), "0");
}

namespace {

// A made-up service with the host "box". Its version is fixed, so the check of sw_version does not
// change with a release, and with no line name it stands for a service with one line.
DiscoverySite site(int intervalMs = 10000, bool jsonPayload = false)
{
    DiscoverySite s;
    s.prefix = "homeassistant";
    s.base = "co2panel/box";
    s.version = "1.1.0";
    s.intervalMs = intervalMs;
    s.jsonPayload = jsonPayload;
    return s;
}

// The configuration published on `topic`, or an empty object.
QJsonObject configOn(const std::vector<DiscoveryMessage> &messages, const QString &topic)
{
    // A topic that is not among the messages gives an empty object, so the checks on the
    // configuration's values fail in the test that asked for it.
    for (const DiscoveryMessage &m : messages)
        if (m.topic == topic)
            return json(m.payload);
    return {};
}

// What Home Assistant releases of 2024 refuse or later ones no longer read is never sent.
void verifyNoEntityIdKeys(const QJsonObject &c)
{
    // A failure in here is recorded but returns from this helper only, so the test that called it
    // goes on with its next check.
    QVERIFY(!c.contains("object_id"));
    QVERIFY(!c.contains("default_entity_id"));
}

} // namespace

void TestServeParts::discoveryConfigOfASensor()
{
    // The configuration of the reading itself comes first, and the sensor's diagnostic entities
    // follow it; front() relies on that order.
    const std::vector<DiscoveryMessage> messages = sensorDiscovery(site(), 7);
    QCOMPARE(messages.front().topic, "homeassistant/sensor/co2panel_box/co2_7/config");
    const QJsonObject c = json(messages.front().payload);
    QCOMPARE(c.value("unique_id").toString(), "co2panel_box_co2_7");
    QCOMPARE(c.value("state_topic").toString(), "co2panel/box/7/co2_ppm");
    // The plain payload is the bare number, so Home Assistant can take it as it is. With the json
    // payload, at the end of this test, a template has to pick the number out.
    QVERIFY(!c.contains("value_template"));
    QCOMPARE(c.value("device_class").toString(), "carbon_dioxide");
    QCOMPARE(c.value("unit_of_measurement").toString(), "ppm");
    QCOMPARE(c.value("state_class").toString(), "measurement");
    // The default of -1 tells a missing key from the 0 that is wanted; without it both would read
    // as 0.
    QCOMPARE(c.value("suggested_display_precision").toInt(-1), 0);
    // Three intervals of 10 s would be 30, below the floor of 60 seconds (see
    // expireAfterFollowsTheInterval).
    QCOMPARE(c.value("expire_after").toInt(), 60);
    // With "all", both topics must say online. When the service is gone, its own status alone
    // makes every sensor unavailable, though each sensor's retained status may still say online.
    QCOMPARE(c.value("availability_mode").toString(), "all");
    const QJsonArray availability = c.value("availability").toArray();
    QCOMPARE(availability.size(), 2);
    QCOMPARE(availability[0].toObject().value("topic").toString(), "co2panel/box/status");
    QCOMPARE(availability[1].toObject().value("topic").toString(), "co2panel/box/7/status");
    QCOMPARE(c.value("payload_available").toString(), "online");
    QCOMPARE(c.value("payload_not_available").toString(), "offline");
    const QJsonObject device = c.value("device").toObject();
    // The identifier is what joins entities to one device, so the diagnostic entities of this
    // sensor have to carry the same one; diagnosticEntities checks that.
    QCOMPARE(device.value("identifiers").toArray().first().toString(), "co2panel_box_co2_7");
    // This must equal the bridge's own identifier, checked in discoveryOfTheBridge. If one of them
    // changes alone, the sensors lose their link to the bridge.
    QCOMPARE(device.value("via_device").toString(), "co2panel_box_bridge");
    QVERIFY(!device.value("name").toString().isEmpty());
    QVERIFY(!device.value("model").toString().isEmpty());
    QCOMPARE(device.value("sw_version").toString(), "1.1.0");
    QCOMPARE(c.value("origin").toObject().value("name").toString(), "co2ctl");
    QVERIFY(!c.value("name").toString().isEmpty());
    verifyNoEntityIdKeys(c);

    const QJsonObject withJson = json(sensorDiscovery(site(10000, true), 7).front().payload);
    QCOMPARE(withJson.value("value_template").toString(), "{{ value_json.co2_ppm }}");
}

void TestServeParts::discoveryOfTheBridge()
{
    // The bridge is the device that stands for the service; the sensors hang below it.
    const std::vector<DiscoveryMessage> messages = bridgeDiscovery(site());
    const QJsonObject line =
        configOn(messages, "homeassistant/binary_sensor/co2panel_box/bridge_line/config");
    QCOMPARE(line.value("device_class").toString(), "connectivity");
    QCOMPARE(line.value("entity_category").toString(), "diagnostic");
    QCOMPARE(line.value("state_topic").toString(), "co2panel/box/line");
    QCOMPARE(line.value("payload_on").toString(), "online");
    QCOMPARE(line.value("payload_off").toString(), "offline");
    QCOMPARE(line.value("unique_id").toString(), "co2panel_box_bridge_line");
    const QJsonObject device = line.value("device").toObject();
    QCOMPARE(device.value("identifiers").toArray().first().toString(), "co2panel_box_bridge");
    // The bridge is at the top, and a link to itself would make no sense.
    QVERIFY(!device.contains("via_device"));
    verifyNoEntityIdKeys(line);

    const QJsonObject requests =
        configOn(messages, "homeassistant/sensor/co2panel_box/bridge_requests/config");
    // The counts share one topic as a JSON object, and each entity takes its own field out of it
    // with a template.
    QCOMPARE(requests.value("state_topic").toString(), "co2panel/box/diagnostics");
    QCOMPARE(requests.value("value_template").toString(), "{{ value_json.requests }}");
    // Home Assistant takes a drop of such a value for a counter that began anew. That fits counts
    // which start from zero with each run of the service.
    QCOMPARE(requests.value("state_class").toString(), "total_increasing");
    QCOMPARE(requests.value("entity_category").toString(), "diagnostic");
    QCOMPARE(requests.value("device").toObject().value("identifiers").toArray().first().toString(),
             "co2panel_box_bridge");

    // Home Assistant ignores an entity whose unique_id is already taken. In a set a double counts
    // once, so the size falls short if two are equal.
    QSet<QString> ids;
    for (const DiscoveryMessage &m : messages)
        ids.insert(json(m.payload).value("unique_id").toString());
    for (const DiscoveryMessage &m : sensorDiscovery(site(), 7))
        ids.insert(json(m.payload).value("unique_id").toString());
    // The 3 are the sensor's entities: its reading, its count of missing replies and its last good
    // reading. Another entity for a sensor changes this number.
    QCOMPARE(ids.size(), int(messages.size()) + 3); // every unique_id its own
}

// In a site of several lines the line is in every topic, id and name of its entities, under the
// one bridge of the service.
void TestServeParts::discoveryOfALineInASite()
{
    // The same site with a named line. The name goes in front of the address, so address 7 on two
    // lines gives two sensors and not one.
    DiscoverySite north = site();
    north.line = "north";
    const std::vector<DiscoveryMessage> sensor = sensorDiscovery(north, 7);
    QCOMPARE(sensor.front().topic, "homeassistant/sensor/co2panel_box/north_co2_7/config");
    const QJsonObject c = json(sensor.front().payload);
    QCOMPARE(c.value("unique_id").toString(), "co2panel_box_north_co2_7");
    QCOMPARE(c.value("state_topic").toString(), "co2panel/box/north/7/co2_ppm");
    const QJsonArray availability = c.value("availability").toArray();
    // The service has one status for all its lines, so there is no line name in this topic, while
    // the sensor's own status below has it.
    QCOMPARE(availability[0].toObject().value("topic").toString(), "co2panel/box/status");
    QCOMPARE(availability[1].toObject().value("topic").toString(), "co2panel/box/north/7/status");
    const QJsonObject device = c.value("device").toObject();
    QCOMPARE(device.value("identifiers").toArray().first().toString(), "co2panel_box_north_co2_7");
    QCOMPARE(device.value("name").toString(), "CO2 sensor north/7 (co2panel_box)");
    QCOMPARE(device.value("via_device").toString(), "co2panel_box_bridge");
    const QJsonObject noReply =
        configOn(sensor, "homeassistant/sensor/co2panel_box/north_co2_7_no_reply/config");
    QCOMPARE(noReply.value("state_topic").toString(), "co2panel/box/north/7/diagnostics");

    // A named line gets its own entities on the bridge, with the name in the id and in the topic.
    const std::vector<DiscoveryMessage> bridge = bridgeDiscovery(north);
    const QJsonObject line =
        configOn(bridge, "homeassistant/binary_sensor/co2panel_box/bridge_north_line/config");
    QCOMPARE(line.value("unique_id").toString(), "co2panel_box_bridge_north_line");
    QCOMPARE(line.value("state_topic").toString(), "co2panel/box/north/line");
    QCOMPARE(line.value("name").toString(), "Line north");
    // The device is the one of a service without named lines. Several lines therefore show up as
    // several entities of one bridge and not as several bridges.
    QCOMPARE(line.value("device").toObject().value("identifiers").toArray().first().toString(),
             "co2panel_box_bridge");
    const QJsonObject requests =
        configOn(bridge, "homeassistant/sensor/co2panel_box/bridge_north_requests/config");
    QCOMPARE(requests.value("state_topic").toString(), "co2panel/box/north/diagnostics");
}

void TestServeParts::diagnosticEntities_data()
{
    // An empty class means that the key must not be in the configuration: a missing key reads as
    // an empty text in the comparison.
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("stateClass");
    QTest::addColumn<QString>("deviceClass");
    QTest::newRow("no-reply count") << "co2_7_no_reply"
                                    << "no_reply"
                                    << "total_increasing"
                                    << "";
    // A point in time is neither a measurement nor a count, so it has no state class. The device
    // class "timestamp" needs a time with its offset, which is how last_good is written.
    QTest::newRow("last good reading") << "co2_7_last_good"
                                       << "last_good"
                                       << ""
                                       << "timestamp";
}

// The sensor's diagnostics payload feeds entities of its own device, marked diagnostic.
void TestServeParts::diagnosticEntities()
{
    QFETCH(QString, object);
    QFETCH(QString, field);
    QFETCH(QString, stateClass);
    QFETCH(QString, deviceClass);
    const QJsonObject c =
        configOn(sensorDiscovery(site(), 7),
                 QStringLiteral("homeassistant/sensor/co2panel_box/%1/config").arg(object));
    QCOMPARE(c.value("unique_id").toString(), "co2panel_box_" + object);
    QCOMPARE(c.value("state_topic").toString(), "co2panel/box/7/diagnostics");
    QCOMPARE(c.value("value_template").toString(),
             QStringLiteral("{{ value_json.%1 }}").arg(field));
    QCOMPARE(c.value("entity_category").toString(), "diagnostic");
    QCOMPARE(c.value("state_class").toString(), stateClass);
    QCOMPARE(c.value("device_class").toString(), deviceClass);
    QCOMPARE(c.value("device").toObject().value("identifiers").toArray().first().toString(),
             "co2panel_box_co2_7");
    verifyNoEntityIdKeys(c);

    // The value the template takes is in the payload, by that name.
    SensorState state;
    // A state without any poll is used, so the field has to be there from the first payload on, if
    // only as null, and the template always finds it.
    QVERIFY(json(diagnosticsPayload(state)).contains(field));
}

// A reading expires after three intervals in whole seconds, but not before a minute has passed.
// One or two lost messages therefore do not make a sensor unavailable.
void TestServeParts::expireAfterFollowsTheInterval_data()
{
    QTest::addColumn<int>("intervalMs");
    QTest::addColumn<int>("seconds");
    QTest::newRow("short interval: the floor") << 1000 << 60;
    QTest::newRow("default 10 s") << 10000 << 60;
    // Three times 20 s is 60 s: the point where the floor and the rule meet.
    QTest::newRow("exactly 20 s") << 20000 << 60;
    QTest::newRow("30 s: three of them") << 30000 << 90;
    // Three times 20.5 s is 61.5 s. Rounding down would let the reading expire before the third
    // interval is over.
    QTest::newRow("rounded up") << 20500 << 62;
    QTest::newRow("an hour") << 3600000 << 10800;
}

void TestServeParts::expireAfterFollowsTheInterval()
{
    QFETCH(int, intervalMs);
    QFETCH(int, seconds);
    QCOMPARE(expireAfterSeconds(intervalMs), seconds);
}

// A node id goes into discovery topics and unique ids, which take fewer characters than a topic
// base may have, so the rest have to be replaced.
void TestServeParts::topicsAndNodeId_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("node");

    QTest::newRow("default") << defaultTopicBase("box.lan") << "co2panel_box_lan";
    // Without a host name "localhost" takes its place, so the base does not end in an empty level.
    QTest::newRow("no host name") << defaultTopicBase("") << "co2panel_localhost";
    // A name made of allowed characters stays as it is, and no hex digits are added.
    QTest::newRow("kept: letters, digits, _ and -") << "A_b-9"
                                                    << "A_b-9";
    // The non-ASCII letter, the blank and the slash become '_' one by one, which gives "__2_west",
    // followed by the hex digits.
    QTest::newRow("blanks, slashes, non-ASCII") << "楼 2/west"
                                                << "__2_west_672d433f";
    // This base and the next both turn into "__west". The digits behind them differ, so two
    // services with such bases do not overwrite each other's configurations. The values are
    // written out because ids that changed would show up as new entities in Home Assistant.
    QTest::newRow("only the non-ASCII letters differ") << "楼/west"
                                                       << "__west_6c858190";
    QTest::newRow("only the non-ASCII letters differ, 2") << "栋/west"
                                                          << "__west_acf7542c";
}

void TestServeParts::topicsAndNodeId()
{
    QFETCH(QString, base);
    QFETCH(QString, node);
    QCOMPARE(nodeId(base), node);
    // The service's status sits directly under the base; a sensor's topics have the address as a
    // level in between.
    QCOMPARE(serviceStatusTopic(base), base + "/status");
    QCOMPARE(sensorTopic(base, 12, DiagnosticsLeaf), base + "/12/diagnostics");
    // While nothing is known of a sensor there is no word to say about it, neither online nor
    // offline, so the payload is empty.
    QCOMPARE(availabilityPayload(Availability::Unknown), QByteArray());
}

// Runs with an event loop but without a display. The moc file is included below because the class
// with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestServeParts)
#include "serve_parts_test.moc"
