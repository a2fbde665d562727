// The simulator's side of the wire in time: when each frame's bytes may leave, paced at a
// baud rate or not.
#include "hex_bytes.h"
#include "transmitter.h"

#include <QtTest>

using co2sim::Bytes;
using co2sim::Transmitter;
using co2sim::WireEvent;
using Clock = Transmitter::Clock;

namespace {

WireEvent frameOf(int size, std::uint8_t fill)
{
    return WireEvent{WireEvent::Kind::Reply, Bytes(std::size_t(size), fill)};
}

// Takes everything out at the moments the transmitter names, checking that nothing comes out
// a moment sooner. Each frame as "first-last": the times its first and last byte leave, in
// characters from t0.
QString schedule(Transmitter &transmitter, Clock::time_point t0)
{
    QStringList frames;
    double first = -1;
    int guard = 0;
    while (const auto next = transmitter.nextTime()) {
        if (++guard > 1000)
            return "runs on";
        if (!transmitter.take(*next - std::chrono::nanoseconds(1)).empty())
            return "a byte left early";
        const double at =
            double((*next - t0).count()) / double(transmitter.characterTime().count());
        for (const Transmitter::Piece &piece : transmitter.take(*next)) {
            if (first < 0)
                first = at;
            if (piece.finished) {
                frames << QStringLiteral("%1-%2").arg(first, 0, 'f', 1).arg(at, 0, 'f', 1);
                first = -1;
            }
        }
    }
    return frames.join(" | ");
}

} // namespace

class TestTransmitter : public QObject
{
    Q_OBJECT

  private slots:
    void characterTimes_data();
    void characterTimes();
    void paced_data();
    void paced();
    void unpacedSendsWholeFramesWhenDue();
    void framesWaitInTheOrderTheyAreDue();
    void boundedQueue();
};

void TestTransmitter::characterTimes_data()
{
    QTest::addColumn<unsigned>("baud");
    QTest::addColumn<qint64>("characterNs");
    QTest::addColumn<qint64>("silenceNs");
    QTest::newRow("unpaced") << 0u << qint64(0) << qint64(0);
    QTest::newRow("1200") << 1200u << qint64(8333334) << qint64(29166669);
    QTest::newRow("9600") << 9600u << qint64(1041667) << qint64(3645834);
    QTest::newRow("115200") << 115200u << qint64(86806) << qint64(303821);
}

// Ten bits a character, rounded up so that the pace is never faster than the wire's.
void TestTransmitter::characterTimes()
{
    QFETCH(unsigned, baud);
    QFETCH(qint64, characterNs);
    QFETCH(qint64, silenceNs);
    const Transmitter transmitter(baud);
    QCOMPARE(qint64(std::chrono::nanoseconds(transmitter.characterTime()).count()), characterNs);
    QCOMPARE(qint64(std::chrono::nanoseconds(transmitter.silence()).count()), silenceNs);
}

// A byte leaves once its ten bits have crossed the wire; a frame starts when due, but never
// within 3.5 characters of the end of the frame before it.
void TestTransmitter::paced_data()
{
    QTest::addColumn<unsigned>("baud");
    QTest::addColumn<QString>("frames"); // "due:size", due in characters from t0
    QTest::addColumn<QString>("schedule");
    QTest::newRow("one reading") << 1200u << "0:7"
                                 << "1.0-7.0";
    QTest::newRow("due later") << 9600u << "3.5:7"
                               << "4.5-10.5";
    QTest::newRow("two due together") << 1200u << "0:7 0:11"
                                      << "1.0-7.0 | 11.5-21.5";
    QTest::newRow("the second due within the silence") << 1200u << "0:7 9:5"
                                                       << "1.0-7.0 | 11.5-15.5";
    QTest::newRow("the second due after the silence") << 1200u << "0:7 20:5"
                                                      << "1.0-7.0 | 21.0-25.0";
    QTest::newRow("one byte") << 115200u << "0:1"
                              << "1.0-1.0";
}

void TestTransmitter::paced()
{
    QFETCH(unsigned, baud);
    QFETCH(QString, frames);
    QFETCH(QString, schedule);
    Transmitter transmitter(baud);
    const auto t0 = Clock::now();
    std::uint8_t fill = 1;
    for (const QString &frame : frames.split(' ')) {
        const double due = frame.section(':', 0, 0).toDouble();
        const int size = frame.section(':', 1, 1).toInt();
        const auto offset =
            std::chrono::duration_cast<Clock::duration>(transmitter.characterTime() * due);
        QVERIFY(transmitter.queue(t0 + offset, frameOf(size, fill++)));
    }
    QCOMPARE(::schedule(transmitter, t0), schedule);
}

// Without a baud rate the frames go out as today: whole, the moment they are due.
void TestTransmitter::unpacedSendsWholeFramesWhenDue()
{
    Transmitter transmitter(0);
    const auto t0 = Clock::now();
    const auto later = t0 + std::chrono::milliseconds(400);
    QVERIFY(transmitter.queue(t0, frameOf(7, 1)));
    QVERIFY(transmitter.queue(t0, frameOf(5, 2)));
    QVERIFY(transmitter.queue(later, frameOf(9, 3)));
    QCOMPARE(*transmitter.nextTime(), t0);

    const auto now = transmitter.take(t0);
    QCOMPARE(now.size(), std::size_t(2));
    QCOMPARE(hexText(now[0].bytes), QString("01 01 01 01 01 01 01"));
    QCOMPARE(hexText(now[0].finished->bytes), hexText(now[0].bytes));
    QCOMPARE(now[1].bytes.size(), std::size_t(5));
    QVERIFY(now[1].finished);

    QCOMPARE(*transmitter.nextTime(), later);
    QVERIFY(transmitter.take(later - std::chrono::nanoseconds(1)).empty());
    QCOMPARE(transmitter.take(later).size(), std::size_t(1));
    QVERIFY(!transmitter.nextTime());
}

// A frame due sooner (an upload) goes before one held back (a delayed reply); frames due at
// once keep the order they came in; a frame going out is never cut into.
void TestTransmitter::framesWaitInTheOrderTheyAreDue()
{
    Transmitter transmitter(9600);
    const auto t0 = Clock::now();
    const auto c = transmitter.characterTime();
    QVERIFY(transmitter.queue(t0 + std::chrono::milliseconds(400), frameOf(7, 1)));
    QVERIFY(transmitter.queue(t0, frameOf(5, 2)));
    QVERIFY(transmitter.queue(t0, frameOf(5, 3)));

    QString order;
    auto collect = [&](Clock::time_point at) {
        for (const auto &piece : transmitter.take(at))
            if (piece.finished)
                order += QString::number(piece.finished->bytes.front());
    };
    collect(t0 + 2 * c); // frame 2 is going out now
    QVERIFY(transmitter.queue(t0 + 2 * c, frameOf(3, 4)));
    collect(t0 + std::chrono::seconds(1));
    QCOMPARE(order, QString("2341"));
}

// A reader that never keeps up cannot make the simulator hold frames without end.
void TestTransmitter::boundedQueue()
{
    Transmitter transmitter(1200);
    const auto t0 = Clock::now();
    for (std::size_t i = 0; i < Transmitter::kMaxWaiting; ++i)
        QVERIFY(transmitter.queue(t0, frameOf(7, 1)));
    QVERIFY(!transmitter.queue(t0, frameOf(7, 2)));
    transmitter.take(t0 + transmitter.characterTime() * 7); // the first frame is out
    QVERIFY(transmitter.queue(t0, frameOf(7, 3)));
}

QTEST_APPLESS_MAIN(TestTransmitter)
#include "transmitter_test.moc"
