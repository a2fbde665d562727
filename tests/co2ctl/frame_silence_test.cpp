// co2ctl's repeated reads and the service's sweeps on a real line: a pseudo-terminal whose far end
// answers late, paced at 9600 baud, and times every frame. The read interval and the sweep are
// shorter than a request and its reply take: each request still begins at least the silence
// after the end of the frame before it.
#include "protocol/line_timing.h"
#include "support/frames.h"
#include "support/serve_support.h"
#include "support/timed_far_end.h"

#include <QProcess>
#include <QTest>

#include <chrono>

using namespace std::chrono_literals;

namespace {

constexpr int kBaud = 9600;
constexpr int kWait = 20000;

} // namespace

class FrameSilenceTest : public QObject
{
    Q_OBJECT

  private slots:
    void requestsKeepTheSilence_data();
    void requestsKeepTheSilence();
};

void FrameSilenceTest::requestsKeepTheSilence_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("requests");    // seen by the far end before the run ends
    QTest::addColumn<bool>("endsItself"); // otherwise it is stopped

    QTest::newRow("read --count 4 --interval 10")
        << QStringList{"read", "--count", "4", "--interval", "10"} << 4 << true;
    QTest::newRow("serve --address 1-3 --interval 10")
        << QStringList{"serve",
                       "--address",
                       "1-3",
                       "--interval",
                       "10",
                       "--metrics-listen",
                       QStringLiteral("127.0.0.1:%1").arg(freePort())}
        << 7 << false;
}

void FrameSilenceTest::requestsKeepTheSilence()
{
    QFETCH(QStringList, args);
    QFETCH(int, requests);
    QFETCH(bool, endsItself);

    TimedFarEnd far(kBaud, 15ms, [](const QByteArray &request, int) {
        return registerReply(std::uint8_t(request[0]), 3, {612});
    });
    QVERIFY(far.isValid());
    QProcess co2ctl;
    co2ctl.start(qEnvironmentVariable("CO2CTL"),
                 args + QStringList{"--port", far.devicePath(), "--baud", QString::number(kBaud)});
    QVERIFY(co2ctl.waitForStarted(kWait));
    QTRY_VERIFY_WITH_TIMEOUT(far.requestCount() >= requests, kWait);
    if (!endsItself)
        co2ctl.terminate();
    QTRY_COMPARE_WITH_TIMEOUT(co2ctl.state(), QProcess::NotRunning, kWait);
    QCOMPARE(co2ctl.exitStatus(), QProcess::NormalExit);
    QVERIFY2(co2ctl.exitCode() == 0, co2ctl.readAllStandardError().constData());
    far.stop();

    const QStringList tooSoon = framesTooSoon(far.frames(), linetiming::frameSilence(kBaud));
    QVERIFY2(tooSoon.isEmpty(), qPrintable(tooSoon.join('\n')));
}

QTEST_GUILESS_MAIN(FrameSilenceTest)
#include "frame_silence_test.moc"
