// The serial line over a real pseudo-terminal, the test playing the device: bytes are handed on
// once as many as the line waits for are there, however slowly they come; fewer wait in the
// driver until taken; the terminal keeps the count through Qt's own settings.
#include "line/serial_line.h"
#include "line_speed.h"
#include "support/frames.h"
#include "support/virtual_serial_pair.h"

#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QSocketNotifier>
#include <QTest>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

class SerialLineTest : public QObject
{
    Q_OBJECT

  private slots:
    void init();
    void cleanup();

    void handsOnOnceEnoughHaveCome_data();
    void handsOnOnceEnoughHaveCome();
    void terminalKeepsTheCount();
    void wokenForBytesAlreadyTakenIsNoLoss();
    void deviceRefusingBytesIsLostInWords();

  private:
    std::unique_ptr<VirtualSerialPair> pair_;
    std::unique_ptr<SerialLine> line_;
    int watchFd_ = -1; // a second descriptor of the device end, to read the terminal's settings
};

void SerialLineTest::init()
{
    pair_ = std::make_unique<VirtualSerialPair>();
    QVERIFY(pair_->isValid());
    // Opened before the line, which then claims the device exclusively.
    watchFd_ = ::open(pair_->devicePath().toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    QVERIFY(watchFd_ >= 0);
    line_ = std::make_unique<SerialLine>();
}

void SerialLineTest::cleanup()
{
    line_.reset();
    if (watchFd_ >= 0)
        ::close(watchFd_);
    watchFd_ = -1;
    pair_.reset();
}

void SerialLineTest::handsOnOnceEnoughHaveCome_data()
{
    QTest::addColumn<int>("wakeCount");
    QTest::addColumn<QByteArray>("written");     // one byte at a time
    QTest::addColumn<int>("lowerTo");            // then the count is lowered to this; 0: kept
    QTest::addColumn<QList<int>>("piecesSeen");  // the sizes handed on before a look at the driver
    QTest::addColumn<QList<int>>("piecesTaken"); // and those taken then

    const QByteArray reply = registerReply(1, 3, {612});
    const QByteArray longReply = registerReply(2, 4, std::vector<std::uint16_t>(24, 7));
    QTest::newRow("a reply awaited whole") << 7 << reply << 0 << QList<int>{7} << QList<int>{};
    QTest::newRow("a long reply awaited whole")
        << 53 << longReply << 0 << QList<int>{53} << QList<int>{};
    QTest::newRow("fewer than awaited wait until taken")
        << 7 << reply.left(5) << 0 << QList<int>{} << QList<int>{5};
    QTest::newRow("fewer than awaited, then fewer awaited")
        << 7 << reply.left(5) << 3 << QList<int>{5} << QList<int>{};
}

void SerialLineTest::handsOnOnceEnoughHaveCome()
{
    QFETCH(int, wakeCount);
    QFETCH(QByteArray, written);
    QFETCH(int, lowerTo);
    QFETCH(QList<int>, piecesSeen);
    QFETCH(QList<int>, piecesTaken);

    QVERIFY(line_->open(pair_->devicePath(), 9600));
    QList<int> pieces;
    QByteArray heard;
    connect(line_.get(), &SerialLine::received, this, [&](const QByteArray &bytes) {
        pieces << int(bytes.size());
        heard += bytes;
    });
    line_->setWakeCount(wakeCount);
    QVERIFY(pair_->trickle(written));
    QTRY_COMPARE_WITH_TIMEOUT(line_->bytesWaiting() + heard.size(), written.size(), 10000);
    if (lowerTo > 0)
        line_->setWakeCount(lowerTo);
    QTRY_COMPARE_WITH_TIMEOUT(pieces.size(), piecesSeen.size(), 10000);
    QTest::qWait(50); // and nothing more
    QCOMPARE(pieces, piecesSeen);

    line_->takeWaiting();
    QCOMPARE(pieces, piecesSeen + piecesTaken);
    QCOMPARE(heard, written);
    QCOMPARE(line_->bytesWaiting(), 0);
}

// Qt writes the terminal's settings afresh when it opens the device and changes its speed; the
// count the line waits for holds all the same, and the inter-byte time stays off (with one,
// the terminal reports the first byte).
void SerialLineTest::terminalKeepsTheCount()
{
    line_->setWakeCount(9);
    QVERIFY(line_->open(pair_->devicePath(), 9600));
    QCOMPARE(wakeSettings(watchFd_).count, 9);
    QCOMPARE(wakeSettings(watchFd_).time, 0);

    QVERIFY(line_->setBaudRate(19200));
    QCOMPARE(lineSpeed(watchFd_), 19200);
    QCOMPARE(wakeSettings(watchFd_).count, 9);
    QCOMPARE(wakeSettings(watchFd_).time, 0);

    line_->close();
    QVERIFY(line_->open(pair_->devicePath(), 4800));
    QCOMPARE(wakeSettings(watchFd_).count, 9);

    line_->setWakeCount(300);
    QCOMPARE(line_->wakeCount(), SerialLine::MostAwaited);
    QCOMPARE(wakeSettings(watchFd_).count, SerialLine::MostAwaited);
    line_->setWakeCount(0);
    QCOMPARE(wakeSettings(watchFd_).count, 1);
}

// Something else woken in the same turn of the event loop (a click, a time-out) takes what waits;
// the line's own wake-up then finds nothing to read. That is no lost device: the line stays open
// and goes on hearing.
void SerialLineTest::wokenForBytesAlreadyTakenIsNoLoss()
{
    int pipeFds[2];
    QCOMPARE(::pipe(pipeFds), 0);
    QByteArray heard;
    {
        // Watched before the line's device, so heard first in a turn of the loop.
        QSocketNotifier other(pipeFds[0], QSocketNotifier::Read);
        connect(&other, &QSocketNotifier::activated, this, [&] {
            char byte = 0;
            QCOMPARE(::read(pipeFds[0], &byte, 1), 1);
            line_->takeWaiting();
        });
        QVERIFY(line_->open(pair_->devicePath(), 9600));
        QSignalSpy lost(line_.get(), &SerialLine::lost);
        connect(line_.get(), &SerialLine::received, this,
                [&heard](const QByteArray &bytes) { heard += bytes; });

        QVERIFY(pair_->write("abc"));
        QDeadlineTimer deadline(10000);
        while (line_->bytesWaiting() < 3 && !deadline.hasExpired())
            QThread::msleep(2);
        QCOMPARE(::write(pipeFds[1], "x", 1), 1);
        QTest::qWait(50);
        QCOMPARE(heard, QByteArray("abc"));
        QCOMPARE(lost.count(), 0);
        QVERIFY(line_->isOpen());

        QVERIFY(pair_->write("de"));
        QTRY_COMPARE_WITH_TIMEOUT(heard, QByteArray("abcde"), 10000);
        QCOMPARE(lost.count(), 0);
    }
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
}

// A device that fails every write (EIO: a pseudo-terminal whose other end is gone, as an adapter
// that failed) is a lost line, told with the system's reason, never a request sent into nothing.
void SerialLineTest::deviceRefusingBytesIsLostInWords()
{
    QVERIFY(line_->open(pair_->devicePath(), 9600));
    QSignalSpy lost(line_.get(), &SerialLine::lost);
    pair_->closeTestEnd();

    QVERIFY(!line_->send(QByteArray::fromHex("010400000001")));
    QCOMPARE(lost.count(), 1);
    QVERIFY(!line_->isOpen());
    const QString text = line_->failureText("COM3");
    QVERIFY2(text.startsWith("串口 COM3：") && text.contains(QString::fromLocal8Bit(strerror(EIO))),
             qPrintable(text));
    QTest::qWait(20);
    QCOMPARE(lost.count(), 1);
}

QTEST_GUILESS_MAIN(SerialLineTest)
#include "serial_line_test.moc"
