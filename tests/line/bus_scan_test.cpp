// The bus scan: the verdict on an address from how its exchange ended, as a table, and the scan
// itself on a line in memory that plays a few devices, with their retries, a stop and a loss.
#include "line/bus_scan.h"
#include "line/scan_result.h"
#include "support/fake_line.h"
#include "support/frames.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <map>

// The first two are column types in the outcome table, and ScanEnd is taken out of a signal spy's
// QVariant with value<ScanEnd>(); both uses need the type known to Qt's meta-type system.
Q_DECLARE_METATYPE(Verdict)
Q_DECLARE_METATYPE(ScanVerdict)
Q_DECLARE_METATYPE(ScanEnd)

namespace {

// The stop and loss tests wait three of these, 450 ms, so that a request sent after the end would
// show in the frame count.
constexpr int kTimeoutMs = 150; // the answers come after 1 ms, also on a busy machine

// One line per address asked: "2 reading 612", "5 exception 2", "9 spoiled", "7 silent".
QString summary(const ScanResult &r)
{
    QString line = QString::number(r.address) + ' ' + scanVerdictWord(r.verdict);
    // Tests whether a reading is present, not its value, so a reading of 0 is still printed.
    if (r.ppm)
        line += ' ' + QString::number(*r.ppm);
    // The code is a plain number without an "absent" state, so the verdict decides whether it is
    // shown.
    if (r.verdict == ScanVerdict::Exception)
        line += ' ' + QString::number(r.exceptionCode);
    if (r.mismatch)
        line += QStringLiteral(" mismatch");
    return line;
}

// Devices on a line in memory: what each address sends back to each attempt, in turn (the last
// again for later attempts; nothing for an address not in the map).
class ScriptedBus : public QObject
{
  public:
    explicit ScriptedBus(FakeLine &line) : line_(line)
    {
        // The first byte of a request is the address. The cast keeps addresses above 127 positive:
        // 0xF7 gives 247, not -9.
        connect(&line, &SerialLine::sent, this, [this](const QByteArray &frame) {
            const int address = std::uint8_t(frame[0]);
            // Looked up with find, because operator[] would add an empty script for an unknown
            // address. Such an address returns early, so its requests are not counted in attempts_
            // either.
            const auto found = replies_.find(address);
            if (found == replies_.end())
                return;
            const int turn = attempts_[address]++;
            // With two replies scripted, turns 0, 1 and 2 take entries 0, 1 and 1. For an empty
            // list the index is -1 and value() returns an empty array, which means silence.
            const QByteArray reply = found->second.value(qMin(turn, found->second.size() - 1));
            // The reply is captured by value because the handler has returned by the time the
            // timer fires; with this as context, the timer does nothing once the bus is destroyed.
            if (!reply.isEmpty()) // after the request is on its way, as on a wire
                QTimer::singleShot(delayMs_, this, [this, reply] { line_.deliver(reply); });
        });
    }
    // Replaces the script but leaves the attempt counter alone, so a script changed during a scan
    // goes on from the turn reached.
    void answer(int address, const QList<QByteArray> &replies) { replies_[address] = replies; }
    void setDelay(int ms) { delayMs_ = ms; }
    int attempts(int address) { return attempts_[address]; }

  private:
    // Only a reference: the line must outlive the bus, so tests declare it first.
    FakeLine &line_;
    std::map<int, QList<QByteArray>> replies_;
    std::map<int, int> attempts_;
    int delayMs_ = 1;
};

// XOR with a nonzero value always changes the last byte, which belongs to the CRC, so the check
// fails while length and data stay as they were. The frame must not be empty.
QByteArray garbled(const QByteArray &frame)
{
    QByteArray spoiled = frame;
    spoiled[spoiled.size() - 1] = char(spoiled.back() ^ 0x5A);
    return spoiled;
}

} // namespace

class BusScanTest : public QObject
{
    Q_OBJECT

  private slots:
    // QTest pairs each slot with the one of the same name ending in _data and runs it once per row
    // of that table, so the two names must change together.
    void verdictOfAnOutcome_data();
    void verdictOfAnOutcome();
    void scanOfAScriptedLine_data();
    void scanOfAScriptedLine();
    void stopEndsAtOnceAndSendsNoMore();
    void lostLineEndsTheScan();
};

// Each row streams its values in the order of the columns below, with exactly their types; an int
// for a bool column, for example, stops the test.
void BusScanTest::verdictOfAnOutcome_data()
{
    QTest::addColumn<Verdict>("verdict");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("exceptionCode");
    QTest::addColumn<QByteArray>("heardBefore");
    QTest::addColumn<ScanVerdict>("expected");
    QTest::addColumn<int>("ppm"); // -1: none
    QTest::addColumn<bool>("mismatch");
    QTest::addColumn<QByteArray>("bytes"); // what the result shows as having come

    // 612 is 0x0264, so the frame is 02 03 02 02 64 and two CRC bytes. The cut version keeps 02 03
    // 02 02 and loses half the value as well as the CRC.
    const QByteArray reading = registerReply(2, 3, {612});
    const QByteArray refusal = withCrc(hex("05 83 02"));
    const QByteArray cut = reading.left(4);
    const QByteArray other = registerReply(3, 3, {700});
    QTest::newRow("answer") << Verdict::Answer << reading << 0 << QByteArray()
                            << ScanVerdict::Reading << 612 << false << reading;
    // The top of the 16-bit range must come out as 65535; read as signed it would be -1, which
    // this table uses for no reading.
    QTest::newRow("answer of function 4")
        << Verdict::Answer << registerReply(2, 4, {65535}) << 0 << QByteArray()
        << ScanVerdict::Reading << 65535 << false << registerReply(2, 4, {65535});
    // A good answer outweighs the garbage heard before it, and only the answer's bytes are shown.
    QTest::newRow("answer after a garbled attempt")
        << Verdict::Answer << reading << 0 << garbled(reading) << ScanVerdict::Reading << 612
        << false << reading;
    QTest::newRow("exception") << Verdict::Exception << refusal << 2 << QByteArray()
                               << ScanVerdict::Exception << -1 << false << refusal;
    QTest::newRow("CRC error") << Verdict::Spoiled << garbled(reading) << 0 << QByteArray()
                               << ScanVerdict::Spoiled << -1 << false << garbled(reading);
    QTest::newRow("cut short") << Verdict::Spoiled << cut << 0 << QByteArray()
                               << ScanVerdict::Spoiled << -1 << false << cut;
    // The frame is whole and holds 700, but it comes from address 3, so no ppm may be taken from
    // it.
    QTest::newRow("only frames that answer something else")
        << Verdict::Mismatch << other << 0 << QByteArray() << ScanVerdict::Spoiled << -1 << true
        << other;
    QTest::newRow("nothing") << Verdict::NoReply << QByteArray() << 0 << QByteArray()
                             << ScanVerdict::Silent << -1 << false << QByteArray();
    // Differs from the row above only in what was heard earlier: that turns silence into a spoiled
    // verdict and supplies the bytes to show.
    QTest::newRow("nothing now, garbled before")
        << Verdict::NoReply << QByteArray() << 0 << garbled(reading) << ScanVerdict::Spoiled << -1
        << false << garbled(reading);
}

void BusScanTest::verdictOfAnOutcome()
{
    QFETCH(Verdict, verdict);
    QFETCH(QByteArray, reply);
    QFETCH(int, exceptionCode);
    QFETCH(QByteArray, heardBefore);
    QFETCH(ScanVerdict, expected);
    QFETCH(int, ppm);
    QFETCH(bool, mismatch);
    QFETCH(QByteArray, bytes);

    ExchangeOutcome outcome;
    outcome.verdict = verdict;
    outcome.reply = reply;
    outcome.exceptionCode = std::uint8_t(exceptionCode);
    // Address 7 occurs in none of the frames, so the result's address must come from this argument
    // and not from the reply.
    const ScanResult r = scanResult(7, outcome, heardBefore);
    QCOMPARE(r.address, std::uint8_t(7));
    QCOMPARE(r.verdict, expected);
    QCOMPARE(r.ppm.value_or(-1), ppm);
    QCOMPARE(int(r.exceptionCode), expected == ScanVerdict::Exception ? exceptionCode : 0);
    QCOMPARE(r.mismatch, mismatch);
    QCOMPARE(hexText(r.bytes), hexText(bytes));
    // A spoiled reply counts as answered too: something at that address is talking.
    QCOMPARE(answered(r), expected != ScanVerdict::Silent);
}

void BusScanTest::scanOfAScriptedLine_data()
{
    QTest::addColumn<int>("retries");
    QTest::addColumn<QStringList>("results");
    // Retries are included. With one retry, 1, 3, 4, 6, 7 and 8 are asked twice while 2 and 5
    // settle at once, an exception being an answer: 8 + 6 = 14.
    QTest::addColumn<int>("requests");

    QTest::newRow("one attempt each")
        << 0 << QStringList{"1 silent",      "2 reading 612", "3 spoiled",          "4 silent",
                            "5 exception 2", "6 spoiled",     "7 spoiled mismatch", "8 silent"}
        << 8;
    // 3 answers its second request; 6 and 7 stay as they were; 1, 4 and 8 are asked twice.
    QTest::newRow("one retry") << 1 << QStringList{"1 silent",           "2 reading 612",
                                                   "3 reading 640",      "4 silent",
                                                   "5 exception 2",      "6 spoiled",
                                                   "7 spoiled mismatch", "8 silent"}
                               << 14;
}

void BusScanTest::scanOfAScriptedLine()
{
    QFETCH(int, retries);
    QFETCH(QStringList, results);
    QFETCH(int, requests);

    FakeLine line;
    ScriptedBus bus(line);
    bus.answer(2, {registerReply(2, 3, {612})});
    // Without a retry only the garbled reply is heard and 3 is reported spoiled; with one, the
    // second reply gives 640.
    bus.answer(3, {garbled(registerReply(3, 3, {640})), registerReply(3, 3, {640})});
    bus.answer(5, {withCrc(hex("05 83 02"))});
    bus.answer(6, {registerReply(6, 3, {500}).left(4)}); // always cut short
    bus.answer(7, {registerReply(17, 3, {500})});        // answers from another address

    BusScan scan(line);
    QStringList seen;
    connect(&scan, &BusScan::scanned, this, [&](const ScanResult &r) { seen << summary(r); });
    QSignalSpy finished(&scan, &BusScan::finished);
    ScanSettings settings;
    settings.from = 1;
    settings.to = 8;
    settings.timeoutMs = kTimeoutMs;
    settings.retries = retries;
    scan.start(settings);
    // The scan is still under way when start returns, since the replies need the event loop, which
    // first runs in the wait below.
    QVERIFY(scan.isRunning());
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
    QCOMPARE(finished.first().first().value<ScanEnd>(), ScanEnd::Completed);
    QVERIFY(!scan.isRunning());
    QCOMPARE(seen, results);
    QCOMPARE(line.sentFrames.size(), requests);
    // Skips the address, which differs from frame to frame, and the CRC, which depends on it.
    for (const QByteArray &frame : line.sentFrames) // register 0, one register, function 3
        QCOMPARE(hexText(frame.mid(1, 5)), QString("03 00 00 00 01"));
}

// Nothing answers here, so each report follows a time-out. The range and the retries stay at their
// defaults: the range must go past the third address, and three frames for three reports means no
// retries.
void BusScanTest::stopEndsAtOnceAndSendsNoMore()
{
    FakeLine line;
    BusScan scan(line);
    QSignalSpy finished(&scan, &BusScan::finished);
    int scanned = 0;
    connect(&scan, &BusScan::scanned, this, [&](const ScanResult &) {
        if (++scanned == 3)
            scan.stop(); // from inside the report of the third address
    });
    ScanSettings settings;
    settings.timeoutMs = kTimeoutMs;
    scan.start(settings);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
    QCOMPARE(finished.first().first().value<ScanEnd>(), ScanEnd::Stopped);
    QTest::qWait(3 * kTimeoutMs);
    QCOMPARE(line.sentFrames.size(), 3);
    QCOMPARE(scanned, 3);

    // Stopped while a request waits: nothing more is reported for it.
    scanned = 0;
    // The same scan object starts again after a stop. This start sends the fourth frame, and stop
    // reports the end before it returns, so the count is checked without waiting.
    scan.start(settings);
    scan.stop();
    QCOMPARE(finished.count(), 2);
    QTest::qWait(3 * kTimeoutMs);
    QCOMPARE(scanned, 0);
    QCOMPARE(line.sentFrames.size(), 4);
}

void BusScanTest::lostLineEndsTheScan()
{
    FakeLine line;
    BusScan scan(line);
    QSignalSpy finished(&scan, &BusScan::finished);
    ScanSettings settings;
    settings.timeoutMs = kTimeoutMs;
    scan.start(settings);
    // Raised by hand while the first request waits; the end must be reported within this call,
    // with no turn of the event loop.
    emit line.lost();
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.first().first().value<ScanEnd>(), ScanEnd::LineLost);
    QTest::qWait(3 * kTimeoutMs);
    QCOMPARE(line.sentFrames.size(), 1);
}

QTEST_GUILESS_MAIN(BusScanTest)
#include "bus_scan_test.moc"
