// co2serve polling a whole site: two lines in one process, each from its [line NAME] section,
// against a real mosquitto broker and co2sim on each line; what is published names the line, and
// one line lost delays the other in nothing.
#include "protocol/mbap.h"
#include "protocol/request_frames.h"
#include "support/required_part.h"
#include "support/serve_support.h"
#include "support/sim_process.h"
#include "support/sim_server.h"
#include "support/tcp_client.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <utility>

namespace {

// Given to the service as its --mqtt-topic and subscribed to as a whole; the discovery topics
// below spell it co2panel_site, with an underscore for the slash.
const QString kBase = QStringLiteral("co2panel/site");

QString topic(const QString &leaf)
{
    return kBase + '/' + leaf;
}

QString missingBroker()
{
    // An empty result means both programs were found; any other text is the reason init() hands to
    // REQUIRE_PART.
    if (programPath("mosquitto").isEmpty() || programPath("mosquitto_sub").isEmpty())
        return QStringLiteral("mosquitto is not installed (scripts/install-deps.sh installs it)");
    return {};
}

// The metrics' lines of the series, sorted.
QStringList series(const QByteArray &metrics, const QString &name)
{
    QStringList lines;
    // The brace straight after the name keeps out a longer metric name with the same beginning,
    // and also the exposition's own # lines.
    for (const QByteArray &line : metrics.split('\n'))
        if (line.startsWith(name.toUtf8() + '{'))
            lines << QString::fromUtf8(line);
    // Sorting frees the comparisons from the order the service writes in. Labels stand
    // alphabetically, so address decides before line: address 1 of north, address 1 of south, then
    // address 2 of north.
    lines.sort();
    return lines;
}

} // namespace

// Qt Test runs init() and cleanup() around each slot, so every test has a new broker, subscriber
// and service. The tests share only the directory, and each starts its simulators before it calls
// startService().
class TestServeSite : public QObject
{
    Q_OBJECT

  private slots:
    void init();
    void cleanup();
    void twoLinesPublishUnderTheirNames();
    void oneLineLostTheOtherKeepsItsPace();
    void oneNamedLineIsTodaysService();
    void calibrationIsWrittenOnItsLine();
    void aLineThatCannotOpenEndsTheStart();
    void eachLineItsOwnGateway();

  private:
    QString writeConfig(const QString &text);
    bool startService(const QString &config, const QStringList &extra = {});
    bool publish(const QString &topic, const QByteArray &payload);

    // Made once with the test object, so the same directory serves all the tests: it holds
    // site.conf and is the settings directory of both the service and co2ctl.
    QTemporaryDir dir_;
    // Picked anew by init() for each test; startService() passes it to the service and httpGet()
    // reads from it.
    int metricsPort_ = 0;
    std::unique_ptr<Broker> broker_;
    std::unique_ptr<Subscriber> subscriber_;
    std::unique_ptr<ServeProcess> serve_;
};

void TestServeSite::init()
{
    REQUIRE_PART(missingBroker());
    broker_ = std::make_unique<Broker>();
    subscriber_ = std::make_unique<Subscriber>();
    // Created but not started: each test first needs its simulators running and its own
    // configuration written.
    serve_ = std::make_unique<ServeProcess>();
    QVERIFY(broker_->start());
    // Subscribed before the service exists, so its first messages are seen too; the checks that a
    // topic stayed empty or a name never appeared rest on this.
    QVERIFY(subscriber_->start(broker_->port(), {kBase + "/#", "homeassistant/#"}));
    metricsPort_ = freePort();
}

void TestServeSite::cleanup()
{
    // The service goes first and the broker last, so neither client loses its broker while still
    // running. Qt Test calls this after a failed check as well.
    serve_.reset();
    subscriber_.reset();
    broker_.reset();
}

// A configuration file as the service accepts one: its user's, written by no one else.
QString TestServeSite::writeConfig(const QString &text)
{
    const QString path = dir_.filePath("site.conf");
    QFile file(path);
    // Truncate matters because the path is the same for each test: a shorter text would otherwise
    // keep the tail of a longer one. Any failure returns a null string, which startService() turns
    // into false.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text.toUtf8()) < 0 ||
        !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner))
        return {};
    return path;
}

bool TestServeSite::startService(const QString &config, const QStringList &extra)
{
    const QString path = writeConfig(config);
    // An unwritten configuration stops here, before the service is launched. What concerns the
    // whole process goes on the command line, what concerns a line comes from the file, and extra
    // is appended last.
    return !path.isEmpty() &&
           serve_->start(QStringList{"--config", path, "--settings-dir", dir_.path(), "--mqtt-host",
                                     "127.0.0.1", "--mqtt-port", QString::number(broker_->port()),
                                     "--mqtt-topic", kBase, "--metrics-listen",
                                     QStringLiteral("127.0.0.1:%1").arg(metricsPort_)} +
                         extra);
}

bool TestServeSite::publish(const QString &topic, const QByteArray &payload)
{
    QProcess pub;
    pub.start(programPath("mosquitto_pub"),
              {"-h", "127.0.0.1", "-p", QString::number(broker_->port()), "-t", topic, "-m",
               QString::fromUtf8(payload)});
    // The exit code means something only once the process has finished, hence the order. True says
    // that mosquitto_pub succeeded, not that the service has acted, so callers then wait on a
    // state topic.
    return pub.waitForFinished(kServeWaitMs) && pub.exitCode() == 0;
}

// Each line's sensors under BASE/<line>/<address>, its connectivity at BASE/<line>/line, its
// discovery under the one bridge, its metrics labelled with the line.
void TestServeSite::twoLinesPublishUnderTheirNames()
{
    SimProcess north;
    SimProcess south;
    // Address 1 exists on both lines on purpose: without the line's name the two would share
    // topics and series. The different ppm values show which line a reading came from.
    QVERIFY(north.start(dir_.path(), 1, {"--address", "1-2", "--fixed-ppm", "612", "--quiet"}));
    QVERIFY(south.start(dir_.path(), 2, {"--address", "1", "--fixed-ppm", "700", "--quiet"}));
    // The timeout stands above both sections, while port, address and interval are set for each
    // line.
    QVERIFY(startService("timeout = 100\n"
                         "[line north]\nport = COM1\naddress = 1-2\ninterval = 200\n"
                         "[line south]\nport = COM2\naddress = 1\ninterval = 300\n"));
    // 在线 is the log's word for online; the name in brackets is the line's.
    QVERIFY2(serve_->waitForLine("[north] 地址 2 在线") &&
                 serve_->waitForLine("[south] 地址 1 在线"),
             qPrintable(serve_->lines().join('\n')));

    QTRY_COMPARE_WITH_TIMEOUT(subscriber_->last(topic("north/1/co2_ppm")), "612", kServeWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(subscriber_->last(topic("north/2/co2_ppm")), "612", kServeWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(subscriber_->last(topic("south/1/co2_ppm")), "700", kServeWaitMs);
    for (const QString line : {"north", "south"}) {
        // Compared at once, without a retry: by the time a line's readings have arrived, its
        // online messages must already be there.
        QCOMPARE(subscriber_->last(topic(line + "/line")), "online");
        QCOMPARE(subscriber_->last(topic(line + "/1/status")), "online");
        QTRY_VERIFY_WITH_TIMEOUT(!subscriber_->last(topic(line + "/diagnostics")).isEmpty(),
                                 kServeWaitMs);
    }
    // The status of the service as a whole, so it carries no line name even with two lines.
    QCOMPARE(subscriber_->last(topic("status")), "online");
    for (const QString leaf : {"1/co2_ppm", "line", "diagnostics"})
        QVERIFY2(subscriber_->payloads(topic(leaf)).isEmpty(), qPrintable(leaf)); // no line's

    const QString node = "co2panel_site";
    // A missing or malformed payload gives an empty object here, so the comparisons that follow
    // fail on an empty string instead of crashing.
    const QJsonObject sensor =
        QJsonDocument::fromJson(
            subscriber_->last("homeassistant/sensor/" + node + "/south_co2_1/config"))
            .object();
    QCOMPARE(sensor.value("unique_id").toString(), node + "_south_co2_1");
    QCOMPARE(sensor.value("state_topic").toString(), topic("south/1/co2_ppm"));
    for (const QString line : {"north", "south"}) {
        const QJsonObject connectivity =
            QJsonDocument::fromJson(subscriber_->last("homeassistant/binary_sensor/" + node +
                                                      "/bridge_" + line + "_line/config"))
                .object();
        QCOMPARE(connectivity.value("state_topic").toString(), topic(line + "/line"));
        // Both lines' entries must name the same device, co2panel_site_bridge, which groups them
        // under one bridge in Home Assistant.
        QCOMPARE(connectivity.value("device")
                     .toObject()
                     .value("identifiers")
                     .toArray()
                     .first()
                     .toString(),
                 node + "_bridge");
    }

    const QByteArray metrics = httpGet(metricsPort_, "/metrics");
    QCOMPARE(series(metrics, "co2_ppm"),
             QStringList({"co2_ppm{address=\"1\",line=\"north\",port=\"COM1\"} 612",
                          "co2_ppm{address=\"1\",line=\"south\",port=\"COM2\"} 700",
                          "co2_ppm{address=\"2\",line=\"north\",port=\"COM1\"} 612"}));
    const QStringList sweeps = series(metrics, "co2_sweep_duration_seconds");
    // Checked before the indexing below, since a failed QCOMPARE leaves the function. The
    // durations themselves vary, so only the names and labels are compared.
    QCOMPARE(sweeps.size(), 2);
    QVERIFY2(sweeps[0].startsWith("co2_sweep_duration_seconds{line=\"north\",port=\"COM1\"}") &&
                 sweeps[1].startsWith("co2_sweep_duration_seconds{line=\"south\",port=\"COM2\"}"),
             qPrintable(sweeps.join('\n')));
    // Counts the series of both lines together; their values depend on how long the service has
    // been polling and are not compared.
    QCOMPARE(series(metrics, "co2_requests_total").filter("line=").size(), 18);
    QCOMPARE(serve_->stop(SIGTERM), 0);
}

// The south line's server killed: south is told offline and reconnected with its back-off, while
// the north line's readings keep coming at their interval; south comes back by itself.
void TestServeSite::oneLineLostTheOtherKeepsItsPace()
{
    SimProcess north;
    SimServer south;
    QVERIFY(north.start(dir_.path(), 1, {"--fixed-ppm", "612", "--quiet"}));
    QVERIFY2(south.start({"--fixed-ppm", "700", "--quiet"}), qPrintable(south.errorOutput()));
    // Remembered before the kill, because the service goes on trying the address in its
    // configuration and the second server must come up on that same port.
    const int southPort = south.port();
    QVERIFY(startService("interval = 200\ntimeout = 100\n"
                         "[line north]\nport = COM1\n"
                         "[line south]\nport = " +
                         south.url() + "\n"));
    QVERIFY2(serve_->waitForLine("[north] 地址 1 在线") &&
                 serve_->waitForLine("[south] 地址 1 在线"),
             qPrintable(serve_->lines().join('\n')));

    QVERIFY(south.stop(SIGKILL) || !south.isRunning());
    QVERIFY2(serve_->waitForLine("[south] 线路 " + south.url() + " 断开"),
             qPrintable(serve_->lines().join('\n')));
    QTRY_COMPARE_WITH_TIMEOUT(subscriber_->last(topic("south/line")), "offline", kServeWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(subscriber_->last(topic("south/1/status")), "offline", kServeWaitMs);
    // Counted only after south has been reported offline, so the whole measured span lies within
    // the outage.
    const qsizetype before = subscriber_->payloads(topic("north/1/co2_ppm")).size();
    QTest::qWait(2000); // ten intervals of north, while south's reconnects fail
    const qsizetype during = subscriber_->payloads(topic("north/1/co2_ppm")).size() - before;
    // At 200 ms, two seconds hold ten intervals; asking for five leaves room for a slow machine.
    // The value stays at 612, so the count relies on unchanged readings being published too.
    QVERIFY2(during >= 5, qPrintable(QString::number(during)));
    QCOMPARE(subscriber_->last(topic("north/1/status")), "online");
    QCOMPARE(subscriber_->last(topic("north/line")), "online");
    // 断开 is the log's word for disconnected; no such line may bear north's name.
    QVERIFY(serve_->lines().filter("[north]").filter("断开").isEmpty());

    SimServer again;
    // 701 and not 700: the subscriber still holds the 700 from before the loss, which would
    // satisfy the wait below at once.
    QVERIFY2(again.start({"--fixed-ppm", "701", "--quiet"}, southPort),
             qPrintable(again.errorOutput()));
    QTRY_COMPARE_WITH_TIMEOUT(subscriber_->last(topic("south/1/co2_ppm")), "701", kServeWaitMs);
    QCOMPARE(subscriber_->last(topic("south/line")), "online");
    QCOMPARE(subscriber_->last(topic("south/1/status")), "online");
    QCOMPARE(serve_->stop(SIGTERM), 0);
}

// A single [line NAME] is today's service: the same topics, discovery and metrics, no name.
void TestServeSite::oneNamedLineIsTodaysService()
{
    SimProcess hall;
    QVERIFY(hall.start(dir_.path(), 1, {"--fixed-ppm", "612", "--quiet"}));
    QVERIFY(startService("[line hall]\nport = COM1\ninterval = 200\ntimeout = 100\n"));
    QVERIFY2(serve_->waitForLine("地址 1 在线"), qPrintable(serve_->lines().join('\n')));
    QTRY_COMPARE_WITH_TIMEOUT(subscriber_->last(topic("1/co2_ppm")), "612", kServeWaitMs);
    QCOMPARE(subscriber_->last(topic("line")), "online");
    // The id is plain co2_1 here, where two lines give south_co2_1.
    QVERIFY(!subscriber_->last("homeassistant/sensor/co2panel_site/co2_1/config").isEmpty());
    QVERIFY(!subscriber_->last("homeassistant/binary_sensor/co2panel_site/bridge_line/config")
                 .isEmpty());
    // Goes through everything received since before the service started, discovery topics
    // included.
    for (const Message &m : subscriber_->messages())
        QVERIFY2(!m.topic.contains("hall"), qPrintable(m.topic));
    QVERIFY(serve_->lines().filter("[hall]").isEmpty());
    const QByteArray metrics = httpGet(metricsPort_, "/metrics");
    QCOMPARE(series(metrics, "co2_ppm"), QStringList{"co2_ppm{address=\"1\",port=\"COM1\"} 612"});
    QCOMPARE(series(metrics, "co2_sweep_duration_seconds").filter("line=").size(), 0);
    QCOMPARE(serve_->stop(SIGTERM), 0);
}

// Sensor 1 on both lines: the command on the south line's topics is written there, and only there.
void TestServeSite::calibrationIsWrittenOnItsLine()
{
    SimProcess north;
    SimProcess south;
    QVERIFY(north.start(dir_.path(), 1, {"--fixed-ppm", "612", "--quiet"}));
    QVERIFY(south.start(dir_.path(), 2, {"--fixed-ppm", "700", "--quiet"}));
    // Among these tests only this one passes --mqtt-allow-write, as only this one sends commands.
    QVERIFY(startService("interval = 200\ntimeout = 100\n"
                         "[line north]\nport = COM1\n[line south]\nport = COM2\n",
                         {"--mqtt-allow-write"}));
    QVERIFY2(serve_->waitForLine("[south] 地址 1 在线"), qPrintable(serve_->lines().join('\n')));
    QTRY_VERIFY_WITH_TIMEOUT(!subscriber_->payloads(topic("south/1/co2_ppm")).isEmpty(),
                             kServeWaitMs);
    // Writing takes two steps: set arms the value, and confirm with the same value writes it. The
    // wait for the armed state in between keeps the two commands, sent by separate processes, in
    // order.
    QVERIFY(publish(topic("south/1/calibration/set"), "450"));
    QTRY_COMPARE_WITH_TIMEOUT(subscriber_->last(topic("south/1/calibration/state")), "armed 450",
                              kServeWaitMs);
    QVERIFY(publish(topic("south/1/calibration/confirm"), "450"));
    QTRY_COMPARE_WITH_TIMEOUT(subscriber_->last(topic("south/1/calibration/state")), "written 450",
                              kServeWaitMs);
    QVERIFY(subscriber_->payloads(topic("north/1/calibration/state")).isEmpty());
    QCOMPARE(serve_->stop(SIGTERM), 0);

    // Read back once the service has let go of the lines; north keeps co2sim's own 500.
    for (const auto &[port, value] : {std::pair{"COM1", "500\n"}, std::pair{"COM2", "450\n"}}) {
        QProcess cal;
        // The simulators are locals of this function and still run, so co2ctl asks the sensors
        // themselves for the value, not the service.
        cal.start(qEnvironmentVariable("CO2CTL"),
                  {"cal", "get", "--settings-dir", dir_.path(), "--port", port, "--address", "1"});
        QVERIFY(cal.waitForFinished(kServeWaitMs));
        QCOMPARE(cal.readAllStandardOutput(), QByteArray(value));
    }
}

// As for one line: a port that cannot be opened at the start is status 2, and the log names
// the line; nothing was published.
void TestServeSite::aLineThatCannotOpenEndsTheStart()
{
    SimProcess north;
    QVERIFY(north.start(dir_.path(), 1, {"--fixed-ppm", "612", "--quiet"}));
    // True here means only that the process was launched; the failure to open the port shows in
    // its exit status.
    QVERIFY(startService("[line north]\nport = COM1\n[line south]\nport = " +
                         dir_.filePath("no-such-adapter") + "\n"));
    QCOMPARE(serve_->waitForExit(), 2);
    // The two filters are chained, so a single log line must hold both the line's name and the
    // port that failed.
    QVERIFY2(!serve_->lines().filter("[south] ").filter("no-such-adapter").isEmpty(),
             qPrintable(serve_->lines().join('\n')));
    // Asks the broker afresh for a retained message, which would have outlived the service.
    QVERIFY(Subscriber::retained(broker_->port(), topic("status")).isEmpty());
}

// Each [line NAME] with a gateway of its own: a read through it reaches that line's sensor, and
// the gateway's metrics carry the line.
void TestServeSite::eachLineItsOwnGateway()
{
    SimProcess north;
    SimProcess south;
    QVERIFY(north.start(dir_.path(), 1, {"--fixed-ppm", "612", "--quiet"}));
    QVERIFY(south.start(dir_.path(), 2, {"--fixed-ppm", "700", "--quiet"}));
    const int northPort = freePort();
    const int southPort = freePort();
    QVERIFY(
        startService(QStringLiteral("interval = 200\n"
                                    "[line north]\nport = COM1\ngateway-listen = 127.0.0.1:%1\n"
                                    "[line south]\nport = COM2\ngateway-listen = 127.0.0.1:%2\n")
                         .arg(northPort)
                         .arg(southPort)));
    QVERIFY2(serve_->waitForLine("[north] 地址 1 在线") &&
                 serve_->waitForLine("[south] 地址 1 在线"),
             qPrintable(serve_->lines().join('\n')));
    // Both gateways get the identical request for address 1, so the ppm in the answer is what
    // tells which line was reached.
    for (const auto &[port, ppm] : {std::pair{northPort, 612}, std::pair{southPort, 700}}) {
        TcpClient client;
        QVERIFY(client.connectTo("127.0.0.1", port));
        QVERIFY(client.write(mbap::requestFrame(readRequest(1, 3, 0, 1), 5)));
        const auto reply = mbap::takeReply(client.read(11, 5000));
        // The frame's seven bytes are address, function, byte count, two data bytes and two of
        // CRC; the 11 bytes read are the same answer in its TCP form, with a 7-byte header and no
        // CRC.
        QVERIFY(reply && reply->transaction == 5 && reply->frame.size() == 7);
        // High byte first: 612 is 2 * 256 + 100 and 700 is 2 * 256 + 188. Without the cast, 188 in
        // a signed char would be -68 and give 444.
        QCOMPARE(std::uint8_t(reply->frame[3]) * 256 + std::uint8_t(reply->frame[4]), ppm);
    }
    const QByteArray metrics = httpGet(metricsPort_, "/metrics");
    // One request went through each gateway, so each counter stands at 1; the service's own
    // polling is not counted here.
    QCOMPARE(series(metrics, "co2_gateway_requests_total").filter("result=\"answer\"").join('\n'),
             QStringLiteral(
                 "co2_gateway_requests_total{line=\"north\",port=\"COM1\",result=\"answer\"} 1\n"
                 "co2_gateway_requests_total{line=\"south\",port=\"COM2\",result=\"answer\"} 1"));
    QCOMPARE(series(metrics, "co2_gateway_clients").size(), 2);
    QCOMPARE(serve_->stop(SIGTERM), 0);
}

// Runs on a QCoreApplication, so no display is needed. The .moc include that follows is required
// because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestServeSite)
#include "serve_site_test.moc"
