// co2ctl serve's Prometheus metrics: the exposition checked by promtool, and a real Prometheus
// server on loopback scraping the service.
#include "support/serve_support.h"
#include "support/sim_process.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QtTest>

#include <csignal>

namespace {

// The brace ends the name, so a longer metric name does not match, nor do comment lines, which
// start with #. Sorting lets callers compare whole lists whatever order the service writes them
// in.
QStringList lineOf(const QByteArray &metrics, const QString &name)
{
    QStringList lines;
    for (const QByteArray &line : metrics.split('\n'))
        if (line.startsWith(name.toUtf8() + '{'))
            lines << QString::fromUtf8(line);
    lines.sort();
    return lines;
}

} // namespace

// One simulator and one service, started in initTestCase, serve all the tests here. The tests only
// read from them, so their order does not matter.
class TestServeMetrics : public QObject
{
    Q_OBJECT

  private slots:
    void initTestCase();
    void metricsOfEverySensor();
    void promtoolFindsNoFault();
    void prometheusScrapesTheService();
    void slowClientsHoldNoScrapeBack();

  private:
    // First among the members, so destroyed last, after the two processes that use it.
    QTemporaryDir dir_;
    SimProcess sim_;
    ServeProcess serve_;
    int port_ = 0;
};

// Three sensors on one line at 612 ppm; sensor 2 does not answer.
void TestServeMetrics::initTestCase()
{
    QVERIFY(
        sim_.start(dir_.path(), 1,
                   {"--address", "1-3", "--mute-address", "2", "--fixed-ppm", "612", "--quiet"}));
    port_ = freePort();
    QVERIFY(serve_.start({"--settings-dir", dir_.path(), "--port", "COM1", "--address", "1-3",
                          "--interval", "200", "--timeout", "100", "--metrics-listen",
                          QStringLiteral("127.0.0.1:%1").arg(port_)}));
    // Waits for the silent sensor to be given up, so that its missed replies are already counted
    // when the first test scrapes.
    QVERIFY2(serve_.waitForLine("地址 2 离线"), qPrintable(serve_.lines().join('\n')));
}

void TestServeMetrics::metricsOfEverySensor()
{
    // One scrape serves all the checks below, so they describe the same moment.
    const QByteArray metrics = httpGet(port_, "/metrics");
    // Sensor 2 has no line at all, not a 0 that would look like a reading; its absence shows as 0
    // in co2_sensor_up.
    QCOMPARE(lineOf(metrics, "co2_ppm"), QStringList({"co2_ppm{address=\"1\",port=\"COM1\"} 612",
                                                      "co2_ppm{address=\"3\",port=\"COM1\"} 612"}));
    QCOMPARE(lineOf(metrics, "co2_sensor_up"),
             QStringList({"co2_sensor_up{address=\"1\",port=\"COM1\"} 1",
                          "co2_sensor_up{address=\"2\",port=\"COM1\"} 0",
                          "co2_sensor_up{address=\"3\",port=\"COM1\"} 1"}));
    QCOMPARE(lineOf(metrics, "co2_build_info").size(), 1);
    QVERIFY(lineOf(metrics, "co2_build_info").first().contains("{version=\""));
    const QStringList requests = lineOf(metrics, "co2_requests_total");
    QCOMPARE(requests.size(), 18); // six results of each sensor, counted from 0
    // Each result must appear once per sensor, so 3 × 6 = 18 also rules out a result name not
    // listed here.
    for (const char *result :
         {"good", "no_reply", "crc_error", "exception", "mismatch", "implausible"})
        QCOMPARE(requests.filter(QStringLiteral("result=\"%1\"").arg(result)).size(), 3);
    const QString silent = requests.filter("address=\"2\"").filter("no_reply").first();
    // The labels contain no space, so the field after the first space is the count.
    QVERIFY2(silent.section(' ', 1).toInt() >= 3, qPrintable(silent));
    const QStringList stamps = lineOf(metrics, "co2_last_reading_timestamp_seconds");
    // Sensors 1 and 3; sensor 2 never gave a reading to be stamped.
    QCOMPARE(stamps.size(), 2);
    const double stamp = stamps.first().section(' ', 1).toDouble();
    // The tolerance also checks the unit: a stamp in milliseconds would be about a thousand times
    // too large.
    QVERIFY(qAbs(stamp - double(QDateTime::currentSecsSinceEpoch())) < 60);
}

void TestServeMetrics::promtoolFindsNoFault()
{
    const QString promtool = programPath("promtool");
    if (promtool.isEmpty())
        QSKIP("promtool is not installed (scripts/install-deps.sh installs prometheus)");
    const QByteArray metrics = httpGet(port_, "/metrics");
    QVERIFY(!metrics.isEmpty());
    QProcess check;
    check.start(promtool, {"check", "metrics"});
    QVERIFY(check.waitForStarted(kServeWaitMs));
    check.write(metrics);
    // promtool reads the metrics from standard input until it ends, so without this it would go on
    // waiting.
    check.closeWriteChannel();
    QVERIFY(check.waitForFinished(kServeWaitMs));
    const QByteArray said = check.readAllStandardOutput() + check.readAllStandardError();
    // Advice that leaves the exit status at 0 fails the test as well, because nothing may be
    // printed; the text is shown on failure.
    QVERIFY2(check.exitCode() == 0 && said.trimmed().isEmpty(), said.constData());
}

void TestServeMetrics::prometheusScrapesTheService()
{
    const QString prometheus = programPath("prometheus");
    if (prometheus.isEmpty())
        QSKIP("prometheus is not installed (scripts/install-deps.sh installs it)");
    QTemporaryDir data;
    const QString config = data.filePath("prometheus.yml");
    QFile file(config);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Scraping every second brings the first sample well before Prometheus's default interval of a
    // minute would.
    file.write(QStringLiteral("global:\n  scrape_interval: 1s\n"
                              "scrape_configs:\n  - job_name: co2\n    static_configs:\n"
                              "      - targets: ['127.0.0.1:%1']\n")
                   .arg(port_)
                   .toUtf8());
    // Closing flushes the buffered text, which must be on disk before Prometheus reads it.
    file.close();
    const int webPort = freePort();
    QProcess server;
    // Both streams go to a file, so the server's log needs no reading while the test waits.
    server.setProcessChannelMode(QProcess::MergedChannels);
    server.setStandardOutputFile(data.filePath("prometheus.log"));
    server.start(prometheus,
                 {"--config.file=" + config, "--storage.tsdb.path=" + data.filePath("tsdb"),
                  QStringLiteral("--web.listen-address=127.0.0.1:%1").arg(webPort)});
    QVERIFY(server.waitForStarted(kServeWaitMs));

    QUrlQuery query;
    query.addQueryItem("query", "co2_ppm{job=\"co2\",address=\"1\"}");
    const QString path = "/api/v1/query?" + query.toString(QUrl::FullyEncoded);
    QJsonArray result;
    // The condition is evaluated again on each try, and the assignment inside it keeps the last
    // answer for the checks below. An empty or unparsable reply, as while the server is still
    // starting, ends as an empty array and is tried again.
    QTRY_VERIFY_WITH_TIMEOUT(!(result = QJsonDocument::fromJson(httpGet(webPort, path))
                                            .object()
                                            .value("data")
                                            .toObject()
                                            .value("result")
                                            .toArray())
                                  .isEmpty(),
                             kServeWaitMs);
    const QJsonObject series = result.first().toObject();
    QCOMPARE(series.value("metric").toObject().value("port").toString(), "COM1");
    // Prometheus gives a sample as a pair of time and value, the value as a string: [time, "612"].
    QCOMPARE(series.value("value").toArray().at(1).toString(), "612");

    ::kill(pid_t(server.processId()), SIGTERM);
    // Asked to stop first and killed only if it does not. The last wait lets it end before its
    // data directory is removed.
    if (!server.waitForFinished(kServeWaitMs))
        server.kill();
    server.waitForFinished();
}

// Fifty clients, each with a request it never ends, leave the metrics to a scrape.
void TestServeMetrics::slowClientsHoldNoScrapeBack()
{
    // Keeps the sockets open until the test ends; one destroyed inside the loop would free its
    // place in the server.
    std::vector<std::unique_ptr<QTcpSocket>> slow;
    for (int i = 0; i < 50; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QHostAddress::LocalHost, quint16(port_));
        QVERIFY(socket->waitForConnected(kServeWaitMs));
        // The blank line that ends the headers is missing, so the server is left waiting for the
        // rest.
        socket->write("GET /metrics HTTP/1.1\r\n");
        // No event loop runs in this loop, so the bytes have to be pushed out here.
        QVERIFY(socket->waitForBytesWritten(kServeWaitMs));
        slow.push_back(std::move(socket));
    }
    QThread::msleep(300); // each taken by a thread of the server
    QVERIFY(!lineOf(httpGet(port_, "/metrics"), "co2_sensor_up").isEmpty());
}

QTEST_GUILESS_MAIN(TestServeMetrics)
#include "serve_metrics_test.moc"
