// The silence between frames on a real line: a bus scan, with its retries, on a pseudo-terminal
// whose far end answers some addresses and times every frame. Each request begins at least the
// silence of the line's baud rate after the end of the frame before it, the request's own or a
// reply.
#include "line/bus_scan.h"
#include "line/serial_line.h"
#include "protocol/line_timing.h"
#include "support/frames.h"
#include "support/timed_far_end.h"

#include <QSignalSpy>
#include <QTest>

#include <chrono>
#include <map>

using namespace std::chrono_literals;

namespace {

// The far end's replies: a reading of 600 + address for each address in `answering`; for the
// ones in `spoilFirst` the first reply has a bad CRC.
TimedFarEnd::Replies sensorsAt(const QList<int> &answering, const QList<int> &spoilFirst)
{
    return [answering, spoilFirst](const QByteArray &request, int repeat) {
        const int address = std::uint8_t(request[0]);
        if (!answering.contains(address))
            return QByteArray();
        QByteArray reply = registerReply(std::uint8_t(address), 3, {std::uint16_t(600 + address)});
        if (repeat == 0 && spoilFirst.contains(address))
            reply[reply.size() - 1] = char(reply.back() ^ 0x5A);
        return reply;
    };
}

} // namespace

class FrameSilenceTest : public QObject
{
    Q_OBJECT

  private slots:
    void scanKeepsTheSilence_data();
    void scanKeepsTheSilence();
};

void FrameSilenceTest::scanKeepsTheSilence_data()
{
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<int>("retries");
    QTest::addColumn<QList<int>>("answering");
    QTest::addColumn<QList<int>>("spoilFirst");
    QTest::addColumn<QStringList>("verdicts");
    QTest::addColumn<int>("requests");

    // Each reading is followed by the next address's request; 2 is asked again after a spoiled
    // reply, 3 after its time-out.
    QTest::newRow("replies and retries at 9600")
        << 9600 << 100 << 1 << QList<int>{1, 2, 4} << QList<int>{2}
        << QStringList{"reading", "reading", "silent", "reading"} << 6;
    // A time-out shorter than the request takes on the wire: the next request still waits for
    // the request before to leave the line, and the silence after it.
    QTest::newRow("silent addresses at 1200, time-out shorter than a frame")
        << 1200 << 10 << 0 << QList<int>{} << QList<int>{}
        << QStringList{"silent", "silent", "silent", "silent"} << 4;
}

void FrameSilenceTest::scanKeepsTheSilence()
{
    QFETCH(int, baud);
    QFETCH(int, timeoutMs);
    QFETCH(int, retries);
    QFETCH(QList<int>, answering);
    QFETCH(QList<int>, spoilFirst);
    QFETCH(QStringList, verdicts);
    QFETCH(int, requests);

    TimedFarEnd far(baud, 1ms, sensorsAt(answering, spoilFirst));
    QVERIFY(far.isValid());
    SerialLine line;
    QVERIFY(line.open(far.devicePath(), baud));

    BusScan scan(line);
    QStringList seen;
    connect(&scan, &BusScan::scanned, this,
            [&](const ScanResult &r) { seen << scanVerdictWord(r.verdict); });
    QSignalSpy finished(&scan, &BusScan::finished);
    ScanSettings settings;
    settings.from = 1;
    settings.to = int(verdicts.size());
    settings.timeoutMs = timeoutMs;
    settings.retries = retries;
    scan.start(settings);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
    QCOMPARE(seen, verdicts);

    far.stop();
    QCOMPARE(far.requestCount(), requests);
    const QStringList tooSoon = framesTooSoon(far.frames(), linetiming::frameSilence(baud));
    QVERIFY2(tooSoon.isEmpty(), qPrintable(tooSoon.join('\n')));
}

QTEST_GUILESS_MAIN(FrameSilenceTest)
#include "frame_silence_test.moc"
