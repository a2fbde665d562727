// The exchange on a real pseudo-terminal, the test playing a sensor whose bytes come one at a time:
// how many pieces the line hands on for a reply, how soon an exception ends the wait, and what a
// time-out finds waiting.
#include "line/exchange.h"
#include "line/serial_line.h"
#include "line_speed.h"
#include "support/frames.h"
#include "support/virtual_serial_pair.h"

#include <QSignalSpy>
#include <QTest>

#include <fcntl.h>
#include <memory>
#include <unistd.h>

Q_DECLARE_METATYPE(Verdict)

namespace {

const RequestFrame kReadPpm = request("01 03 00 00 00 01");

} // namespace

class ExchangeTest : public QObject
{
    Q_OBJECT

  private slots:
    void init();
    void cleanup();

    void replyByteByByte_data();
    void replyByteByByte();
    void lateReplyIsStillHeard();

  private:
    std::unique_ptr<VirtualSerialPair> pair_;
    std::unique_ptr<SerialLine> line_;
    int watchFd_ = -1; // a second descriptor of the device end, to read the terminal's settings
};

void ExchangeTest::init()
{
    pair_ = std::make_unique<VirtualSerialPair>();
    QVERIFY(pair_->isValid());
    watchFd_ = ::open(pair_->devicePath().toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    QVERIFY(watchFd_ >= 0);
    line_ = std::make_unique<SerialLine>();
    QVERIFY(line_->open(pair_->devicePath(), 9600));
}

void ExchangeTest::cleanup()
{
    line_.reset();
    if (watchFd_ >= 0)
        ::close(watchFd_);
    watchFd_ = -1;
    pair_.reset();
}

void ExchangeTest::replyByteByByte_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<Verdict>("verdict");
    QTest::addColumn<bool>("atTimeout"); // the verdict of the time-out, with what it found
    QTest::addColumn<int>("mostPieces"); // the line hands on the reply in at most so many

    const QByteArray ppm = registerReply(1, 3, {612});
    // Time-outs far beyond what the bytes take, so that only the ones that must wait for them do.
    QTest::newRow("answer: an exception's length, then the rest")
        << ppm << 20000 << Verdict::Answer << false << 2;
    QTest::newRow("exception: at once, not at the time-out")
        << withCrc(hex("01 83 02")) << 20000 << Verdict::Exception << false << 1;
    QTest::newRow("three bytes of noise: judged at the time-out")
        << hex("55 AA 55") << 300 << Verdict::Spoiled << true << 1;
    QTest::newRow("the answer but its last byte: judged at the time-out")
        << ppm.left(6) << 300 << Verdict::Spoiled << true << 2;
    QTest::newRow("a spoiled answer: at once")
        << hex("01 03 02 02 64 B9 AE") << 20000 << Verdict::Spoiled << false << 2;
}

void ExchangeTest::replyByteByByte()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, timeoutMs);
    QFETCH(Verdict, verdict);
    QFETCH(bool, atTimeout);
    QFETCH(int, mostPieces);

    Exchange exchange(*line_, timeoutMs, 0);
    QSignalSpy pieces(line_.get(), &SerialLine::received);
    QList<Judgement> judged;
    connect(&exchange, &Exchange::judged, this, [&](const Judgement &j) { judged << j; });
    std::optional<ExchangeOutcome> outcome;
    connect(&exchange, &Exchange::finished, this, [&](const ExchangeOutcome &o) { outcome = o; });

    exchange.start(kReadPpm);
    QCOMPARE(pair_->read(8), bytesOf(kReadPpm));
    QCOMPARE(wakeSettings(watchFd_).count, 5); // an exception can be whole first
    QVERIFY(pair_->trickle(reply));
    QTRY_VERIFY_WITH_TIMEOUT(outcome, 10000);

    QCOMPARE(outcome->verdict, verdict);
    QCOMPARE(outcome->reply, reply);
    QCOMPARE(judged.last().atTimeout, atTimeout);
    QVERIFY2(pieces.count() <= mostPieces, qPrintable(QString::number(pieces.count())));
    QCOMPARE(wakeSettings(watchFd_).count, 1); // between requests, every byte as it comes
}

// A reply after the time-out is heard as it comes, for whoever listens to the line.
void ExchangeTest::lateReplyIsStillHeard()
{
    Exchange exchange(*line_, 100, 0);
    QSignalSpy finished(&exchange, &Exchange::finished);
    QByteArray heard;
    connect(line_.get(), &SerialLine::received, this,
            [&heard](const QByteArray &bytes) { heard += bytes; });
    exchange.start(kReadPpm);
    QCOMPARE(pair_->read(8), bytesOf(kReadPpm));
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
    QCOMPARE(finished.first().first().value<ExchangeOutcome>().verdict, Verdict::NoReply);

    const QByteArray late = registerReply(1, 3, {612});
    QVERIFY(pair_->trickle(late));
    QTRY_COMPARE_WITH_TIMEOUT(heard, late, 10000);
}

QTEST_GUILESS_MAIN(ExchangeTest)
#include "exchange_test.moc"
