// co2serve's judgement of its sensors and of its line, against co2sim, a real mosquitto broker
// and the metrics: silent sensors backed off and back at once, readings outside the valid range
// or of a sensor warming up held back, the json payload, a sweep that cannot fit its interval.
#include "support/required_part.h"
#include "support/serve_support.h"
#include "support/sim_process.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

namespace {

const QString kBase = QStringLiteral("co2panel/health");

QString topic(const QString &leaf)
{
    return kBase + '/' + leaf;
}

// The value of a sample in the metrics text, as written there; empty when it is not there.
QString sample(const QByteArray &metrics, const QString &series)
{
    for (const QByteArray &line : metrics.split('\n'))
        if (line.startsWith(series.toUtf8() + ' '))
            return QString::fromUtf8(line.mid(series.size() + 1));
    return {};
}

// The requests to the address among co2sim's trace lines.
qsizetype requestsTo(const QStringList &trace, int address)
{
    return trace
        .filter(QRegularExpression(QStringLiteral("^<- %1 03 ").arg(address, 2, 10, QChar('0'))))
        .size();
}

QString missingBroker()
{
    if (programPath("mosquitto").isEmpty() || programPath("mosquitto_sub").isEmpty())
        return QStringLiteral("mosquitto is not installed (scripts/install-deps.sh installs it)");
    return {};
}

QJsonObject json(const QByteArray &payload)
{
    return QJsonDocument::fromJson(payload).object();
}

} // namespace

class TestServeHealth : public QObject
{
    Q_OBJECT

  private slots:
    void init();
    void cleanup();
    void silentSensorsAreAskedLessOften();
    void readingsOutsideTheRangeAreNotPublished_data();
    void readingsOutsideTheRangeAreNotPublished();
    void warmUpHoldsReadingsBack();
    void jsonReadings();
    void sweepsThatCannotFitAreSaidOnce_data();
    void sweepsThatCannotFitAreSaidOnce();

  private:
    bool startBroker();
    QStringList serveArgs(const QStringList &extra) const;

    QTemporaryDir dir_;
    int metricsPort_ = 0;
    bool withBroker_ = false;
    std::unique_ptr<Broker> broker_;
    std::unique_ptr<Subscriber> subscriber_;
    std::unique_ptr<SimProcess> sim_;
    std::unique_ptr<ServeProcess> serve_;
};

void TestServeHealth::init()
{
    broker_ = std::make_unique<Broker>();
    subscriber_ = std::make_unique<Subscriber>();
    sim_ = std::make_unique<SimProcess>();
    serve_ = std::make_unique<ServeProcess>();
    metricsPort_ = freePort();
    withBroker_ = false;
}

void TestServeHealth::cleanup()
{
    serve_.reset();
    subscriber_.reset();
    sim_.reset();
    broker_.reset();
}

bool TestServeHealth::startBroker()
{
    withBroker_ = true;
    return broker_->start() && subscriber_->start(broker_->port(), {kBase + "/#"});
}

// COM1 polled every 100 ms, metrics on, and MQTT when the broker runs.
QStringList TestServeHealth::serveArgs(const QStringList &extra) const
{
    QStringList args{"--settings-dir",   dir_.path(),
                     "--port",           "COM1",
                     "--interval",       "100",
                     "--timeout",        "50",
                     "--mqtt-topic",     kBase,
                     "--metrics-listen", QStringLiteral("127.0.0.1:%1").arg(metricsPort_)};
    if (withBroker_)
        args << "--mqtt-host"
             << "127.0.0.1"
             << "--mqtt-port" << QString::number(broker_->port());
    else
        args.remove(args.indexOf("--mqtt-topic"), 2);
    return args + extra;
}

// Two of four sensors silent: they go offline and are then asked every 2nd, 4th, 8th ...
// sweep while the others are asked at every one; back on the line, they are online at once.
void TestServeHealth::silentSensorsAreAskedLessOften()
{
    REQUIRE_PART(missingBroker());
    QVERIFY(startBroker());
    const QStringList line{"--address", "1-4", "--fixed-ppm", "612"};
    QVERIFY(sim_->start(dir_.path(), 1, line + QStringList{"--mute-address", "3,4"}));
    QVERIFY(serve_->start(serveArgs({"--address", "1-4"})));
    QVERIFY2(serve_->waitForLine("地址 3 离线") && serve_->waitForLine("地址 4 离线"),
             qPrintable(serve_->lines().join('\n')));
    QTRY_COMPARE_WITH_TIMEOUT(
        json(subscriber_->last(topic("3/diagnostics"))).value("state").toString(), "offline",
        kServeWaitMs);

    const QStringList before = sim_->lines();
    QTRY_VERIFY_WITH_TIMEOUT(requestsTo(sim_->lines(), 1) >= requestsTo(before, 1) + 30,
                             kServeWaitMs);
    const QStringList after = sim_->lines();
    const qsizetype sweeps = requestsTo(after, 1) - requestsTo(before, 1);
    const qsizetype asked = requestsTo(after, 3) - requestsTo(before, 3);
    QVERIFY(qAbs(requestsTo(after, 2) - requestsTo(after, 1)) <= 1); // both every sweep
    // In 30 sweeps or more after going offline: at the 2nd, 4th, 8th, 16th ... of them.
    QVERIFY2(asked >= 2 && asked <= 6,
             qPrintable(QStringLiteral("%1 of %2").arg(asked).arg(sweeps)));
    QCOMPARE(
        sample(httpGet(metricsPort_, "/metrics"), "co2_sensor_up{address=\"3\",port=\"COM1\"}"),
        "0");

    // The sensors answer again: the line comes back and the next sweep asks everyone.
    QVERIFY(sim_->stop(SIGTERM));
    QVERIFY2(serve_->waitForLine("串口 COM1 断开"), qPrintable(serve_->lines().join('\n')));
    SimProcess back;
    QVERIFY(back.start(dir_.path(), 1, line));
    QVERIFY2(serve_->waitForLine("地址 3 在线") && serve_->waitForLine("地址 4 在线"),
             qPrintable(serve_->lines().join('\n')));
    QTRY_VERIFY_WITH_TIMEOUT(back.lines().filter("<- ").size() >= 4, kServeWaitMs);
    const QStringList firstSweep = back.lines().filter("<- ").mid(0, 4);
    for (int address = 1; address <= 4; ++address)
        QCOMPARE(firstSweep.filter(QStringLiteral("<- 0%1 03 ").arg(address)).size(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(subscriber_->last(topic("3/status")), "online", kServeWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(subscriber_->last(topic("3/co2_ppm")), "612", kServeWaitMs);
    QCOMPARE(serve_->stop(SIGTERM), 0);
}

void TestServeHealth::readingsOutsideTheRangeAreNotPublished_data()
{
    QTest::addColumn<QStringList>("sim");
    QTest::addColumn<QString>("published"); // every reading published, or none
    QTest::addColumn<int>("implausible");   // how many, at least
    QTest::addColumn<int>("value");         // the last one out of range

    QTest::newRow("0 is no reading") << QStringList{"--fixed-ppm", "0"} << "" << 3 << 0;
    QTest::newRow("65535 at first, while it warms up")
        << QStringList{"--fixed-ppm", "700", "--start-ppm", "65535", "--start-readings", "2"}
        << "700" << 2 << 65535;
}

void TestServeHealth::readingsOutsideTheRangeAreNotPublished()
{
    QFETCH(QStringList, sim);
    QFETCH(QString, published);
    QFETCH(int, implausible);
    QFETCH(int, value);
    REQUIRE_PART(missingBroker());
    QVERIFY(startBroker());
    QVERIFY(sim_->start(dir_.path(), 1, sim + QStringList{"--quiet"}));
    QVERIFY(serve_->start(serveArgs({})));
    const QString counted =
        "co2_requests_total{address=\"1\",port=\"COM1\",result=\"implausible\"}";
    QTRY_VERIFY_WITH_TIMEOUT(
        sample(httpGet(metricsPort_, "/metrics"), counted).toInt() >= implausible, kServeWaitMs);
    const QString good = "co2_requests_total{address=\"1\",port=\"COM1\",result=\"good\"}";
    QTRY_VERIFY_WITH_TIMEOUT(published.isEmpty() ||
                                 sample(httpGet(metricsPort_, "/metrics"), good).toInt() >= 3,
                             kServeWaitMs);
    if (!published.isEmpty())
        QCOMPARE(sample(httpGet(metricsPort_, "/metrics"), counted).toInt(), implausible);
    // Its diagnostics went out as its availability changed (offline, or online at last).
    const QString diagnostics = topic("1/diagnostics");
    QTRY_VERIFY_WITH_TIMEOUT(json(subscriber_->last(diagnostics)).value("implausible").toInt() >=
                                 implausible,
                             kServeWaitMs);
    QCOMPARE(json(subscriber_->last(diagnostics)).value("implausible_value").toInt(-1), value);
    QTRY_VERIFY_WITH_TIMEOUT(
        published.isEmpty() || !subscriber_->payloads(topic("1/co2_ppm")).isEmpty(), kServeWaitMs);
    QCOMPARE(serve_->stop(SIGTERM), 0);

    const QList<QByteArray> readings = subscriber_->payloads(topic("1/co2_ppm"));
    QCOMPARE(readings.isEmpty(), published.isEmpty());
    for (const QByteArray &reading : readings)
        QCOMPARE(reading, published.toUtf8());
}

// Readings of the first second after the sensor comes online are held back.
void TestServeHealth::warmUpHoldsReadingsBack()
{
    REQUIRE_PART(missingBroker());
    QVERIFY(startBroker());
    QVERIFY(sim_->start(dir_.path(), 1, {"--fixed-ppm", "650", "--quiet"}));
    QVERIFY(serve_->start(serveArgs({"--warmup", "1"})));
    QVERIFY2(serve_->waitForLine("地址 1 在线"), qPrintable(serve_->lines().join('\n')));
    QElapsedTimer sinceOnline;
    sinceOnline.start();
    QTRY_VERIFY_WITH_TIMEOUT(!subscriber_->payloads(topic("1/co2_ppm")).isEmpty(), kServeWaitMs);
    // The line was said before it was read here: the second is only shortened by that.
    QVERIFY2(sinceOnline.elapsed() >= 500, qPrintable(QString::number(sinceOnline.elapsed())));
    QCOMPARE(subscriber_->payloads(topic("1/co2_ppm")).first(), "650");
    // The diagnostics that went out as it came online say why nothing was published.
    bool warmingUp = false;
    for (const QByteArray &payload : subscriber_->payloads(topic("1/diagnostics")))
        warmingUp = warmingUp || (json(payload).value("warming_up").toBool() &&
                                  json(payload).value("state").toString() == "online");
    QVERIFY(warmingUp);
    QCOMPARE(serve_->stop(SIGTERM), 0);
}

void TestServeHealth::jsonReadings()
{
    REQUIRE_PART(missingBroker());
    QVERIFY(startBroker());
    QVERIFY(sim_->start(dir_.path(), 1, {"--fixed-ppm", "612", "--quiet"}));
    QVERIFY(serve_->start(serveArgs({"--mqtt-payload", "json"})));
    QTRY_VERIFY_WITH_TIMEOUT(!subscriber_->payloads(topic("1/co2_ppm")).isEmpty(), kServeWaitMs);
    const QByteArray payload = subscriber_->payloads(topic("1/co2_ppm")).first();
    const QJsonObject o = json(payload);
    QCOMPARE(o.keys(), QStringList({"co2_ppm", "time"}));
    QCOMPARE(o.value("co2_ppm").toInt(), 612);
    const QString time = o.value("time").toString();
    QVERIFY2(
        QRegularExpression("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$").match(time).hasMatch(),
        qPrintable(time));
    const QDateTime read = QDateTime::fromString(time, Qt::ISODate);
    QCOMPARE(read.offsetFromUtc(), 0);
    QVERIFY(qAbs(read.secsTo(QDateTime::currentDateTimeUtc())) < 60);
    QVERIFY(json(Subscriber::retained(broker_->port(), topic("1/co2_ppm"))).contains("time"));
    QCOMPARE(serve_->stop(SIGTERM), 0);
}

void TestServeHealth::sweepsThatCannotFitAreSaidOnce_data()
{
    QTest::addColumn<QString>("interval");
    QTest::addColumn<QString>("said"); // empty: nothing said

    // Three addresses, 100 ms each, and 69 ms on the wire at 9600 baud.
    QTest::newRow("too short") << "150"
                               << "一轮最长可能需要 369 毫秒（3 个地址 × 超时 100 毫秒 × 1 次 + "
                                  "线上传输 69 毫秒），超过轮询周期 150 毫秒";
    QTest::newRow("long enough") << "400"
                                 << "";
}

// Two of three sensors silent: a sweep takes two time-outs, and overruns a short interval.
void TestServeHealth::sweepsThatCannotFitAreSaidOnce()
{
    QFETCH(QString, interval);
    QFETCH(QString, said);
    QVERIFY(sim_->start(
        dir_.path(), 1,
        {"--address", "1-3", "--mute-address", "2,3", "--fixed-ppm", "612", "--quiet"}));
    QVERIFY(serve_->start(serveArgs(
        {"--address", "1-3", "--interval", interval, "--timeout", "100", "--baud", "9600"})));
    QVERIFY2(serve_->waitForLine("地址 3 离线"), qPrintable(serve_->lines().join('\n')));
    const QByteArray metrics = httpGet(metricsPort_, "/metrics");
    const QString duration = sample(metrics, "co2_sweep_duration_seconds{port=\"COM1\"}");
    QVERIFY2(!duration.isEmpty() && duration.toDouble() < 5.0, metrics.constData());
    const int overruns = sample(metrics, "co2_sweep_overrun_total{port=\"COM1\"}").toInt();
    QCOMPARE(overruns > 0, !said.isEmpty());
    QCOMPARE(serve_->stop(SIGTERM), 0);
    const QStringList lines = serve_->lines();
    QCOMPARE(lines.filter("一轮最长").size(), said.isEmpty() ? 0 : 1);
    if (!said.isEmpty())
        QVERIFY2(!lines.filter(said).isEmpty(), qPrintable(lines.join('\n')));
}

QTEST_GUILESS_MAIN(TestServeHealth)
#include "serve_health_test.moc"
