#include "line/serial_comm.h"
#include "line/serial_line.h"
#include "line_speed.h"
#include "support/frames.h"
#include "support/port_holder.h"
#include "support/program_dir.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>

// The serial link over a real pseudo-terminal: the link opens the device end through a COMn
// link in the program's directory; the test plays the sensor on the other end.
class SerialCommTest : public QObject
{
    Q_OBJECT

  private slots:
    void init();
    void cleanup();

    void commPortReadsBack();
    void settings_data();
    void settings();
    void receiveEvents_data();
    void receiveEvents();
    void inputTakesEveryWaitingByte();
    void replyByteByByte_data();
    void replyByteByByte();
    void outputGoesOutInOrder();
    void discardWaitingBytes_data();
    void discardWaitingBytes();
    void listenersHearEveryByteOnce_data();
    void listenersHearEveryByteOnce();
    void openFailsWhenMissing_data();
    void openFailsWhenMissing();
    void openFailsWhenHeldElsewhere_data();
    void openFailsWhenHeldElsewhere();
    void flockExcludesBothWays();
    void deviceGoneClosesPortOnce_data();
    void deviceGoneClosesPortOnce();
    void lentLineKeepsTheWindowOut();
    void lostDeviceIsAwaitedAtItsPath();

  private:
    bool openComm(const QString &settings = QStringLiteral("9600,N,8,1"));
    int kernelWaiting() const;

    std::unique_ptr<ProgramDir> dir_;
    VirtualSerialPair *pair_ = nullptr; // owned by dir_
    std::unique_ptr<SerialComm> comm_;
    int watchFd_ = -1; // a second descriptor of the device end, to look at the driver's state
};

namespace {

constexpr int Port = 3; // the pair is linked as COM3

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

QByteArray bytesFrom(int first, int count)
{
    QByteArray bytes;
    for (int i = 0; i < count; ++i)
        bytes.append(char(first + i));
    return bytes;
}

} // namespace

void SerialCommTest::init()
{
    dir_ = std::make_unique<ProgramDir>();
    QVERIFY(dir_->isValid());
    pair_ = &dir_->linkPort(Port);
    QVERIFY(pair_->isValid());
    // Opened before the link opens the device, which may then claim it exclusively.
    watchFd_ =
        ::open(QFile::encodeName(pair_->devicePath()).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    QVERIFY(watchFd_ >= 0);
    comm_ = std::make_unique<SerialComm>(dir_->path());
}

void SerialCommTest::cleanup()
{
    comm_.reset();
    if (watchFd_ >= 0)
        ::close(watchFd_);
    watchFd_ = -1;
    pair_ = nullptr;
    dir_.reset();
}

bool SerialCommTest::openComm(const QString &settings)
{
    return comm_->setCommPort(Port) && comm_->setSettings(settings) && comm_->setPortOpen(true) &&
           comm_->PortOpen();
}

int SerialCommTest::kernelWaiting() const
{
    int count = 0;
    return ::ioctl(watchFd_, FIONREAD, &count) == 0 ? count : -1;
}

void SerialCommTest::commPortReadsBack()
{
    QVERIFY(!comm_->setCommPort(0));
    QVERIFY(!comm_->setCommPort(-1));
    QVERIFY(!comm_->setCommPort(256));
    QCOMPARE(comm_->CommPort(), 0);
    QVERIFY(comm_->setCommPort(16));
    QCOMPARE(comm_->CommPort(), 16);

    QVERIFY(openComm());
    QVERIFY(!comm_->setCommPort(4)); // only while closed
    QCOMPARE(comm_->CommPort(), Port);
    QVERIFY(comm_->setPortOpen(false));
    QVERIFY(!comm_->PortOpen());
    QVERIFY(comm_->setCommPort(4));
    QCOMPARE(comm_->CommPort(), 4);
}

void SerialCommTest::settings_data()
{
    QTest::addColumn<bool>("whileOpen");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expectedRate"); // 0: refused, the previous 2400 stays

    const struct
    {
        const char *name;
        const char *text;
        int rate;
    } cases[] = {
        {"4800", "4800,N,8,1", 4800},
        {"9600", "9600,N,8,1", 9600},
        {"14400 (not a standard termios rate)", "14400,N,8,1", 14400},
        {"19200", "19200,N,8,1", 19200},
        {"115200", "115200,N,8,1", 115200},
        {"empty", "", 0},
        {"rate only", "9600", 0},
        {"even parity", "9600,E,8,1", 0},
        {"7 data bits", "9600,N,7,1", 0},
        {"2 stop bits", "9600,N,8,2", 0},
        {"rate 0", "0,N,8,1", 0},
        {"negative rate", "-9600,N,8,1", 0},
        {"rate no port takes", "12345,N,8,1", 0},
        {"huge rate", "99999999999,N,8,1", 0},
        {"not a number", "abc,N,8,1", 0},
        {"blank inside", "9600, N,8,1", 0},
        {"trailing field", "9600,N,8,1,", 0},
        {"semicolons", "9600;N;8;1", 0},
    };
    for (const bool whileOpen : {false, true}) {
        for (const auto &c : cases) {
            QTest::addRow("%s, %s", whileOpen ? "open" : "closed", c.name)
                << whileOpen << QString::fromLatin1(c.text) << c.rate;
        }
    }
}

void SerialCommTest::settings()
{
    QFETCH(bool, whileOpen);
    QFETCH(QString, text);
    QFETCH(int, expectedRate);

    QVERIFY(comm_->setCommPort(Port));
    QVERIFY(comm_->setSettings("2400,N,8,1"));
    if (whileOpen)
        QVERIFY(comm_->setPortOpen(true));

    QCOMPARE(comm_->setSettings(text), expectedRate != 0);
    QCOMPARE(comm_->Settings(), expectedRate != 0 ? text : QStringLiteral("2400,N,8,1"));

    if (!whileOpen)
        QVERIFY(comm_->setPortOpen(true));
    QCOMPARE(lineSpeed(watchFd_), expectedRate != 0 ? expectedRate : 2400);
}

void SerialCommTest::receiveEvents_data()
{
    QTest::addColumn<int>("threshold"); // set before the first bytes arrive
    QTest::addColumn<int>("first");     // bytes that arrive first
    QTest::addColumn<int>("eventsAfterFirst");
    QTest::addColumn<int>("newThreshold"); // then set to this
    QTest::addColumn<int>("eventsAfterSet");
    QTest::addColumn<int>("more"); // then more bytes arrive
    QTest::addColumn<int>("eventsAfterMore");

    QTest::newRow("threshold 0 never raises") << 0 << 11 << 0 << 0 << 0 << 5 << 0;
    QTest::newRow("a reply of exactly the threshold") << 11 << 11 << 1 << 11 << 2 << 0 << 2;
    QTest::newRow("a short reply waits for the rest") << 11 << 10 << 0 << 11 << 0 << 1 << 1;
    QTest::newRow("raised above what waits") << 0 << 3 << 0 << 5 << 0 << 2 << 1;
    QTest::newRow("raised above, still short") << 0 << 3 << 0 << 6 << 0 << 2 << 0;
    QTest::newRow("set to what already waits") << 0 << 5 << 0 << 5 << 1 << 0 << 1;
    QTest::newRow("set below what already waits") << 0 << 8 << 0 << 1 << 1 << 0 << 1;
    QTest::newRow("switched off with bytes short") << 11 << 5 << 0 << 0 << 0 << 10 << 0;
}

void SerialCommTest::receiveEvents()
{
    QFETCH(int, threshold);
    QFETCH(int, first);
    QFETCH(int, eventsAfterFirst);
    QFETCH(int, newThreshold);
    QFETCH(int, eventsAfterSet);
    QFETCH(int, more);
    QFETCH(int, eventsAfterMore);

    QVERIFY(openComm());
    QSignalSpy events(comm_.get(), &CommControl::OnComm);
    QList<int> codes;
    connect(comm_.get(), &CommControl::OnComm, this, [&] { codes << comm_->CommEvent(); });

    QVERIFY(comm_->setRThreshold(threshold));
    QVERIFY(pair_->write(bytesFrom(1, first)));
    QTRY_COMPARE_WITH_TIMEOUT(comm_->InBufferCount(), first, 10000);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(events.count(), eventsAfterFirst);

    const int before = events.count();
    QVERIFY(comm_->setRThreshold(newThreshold));
    QCOMPARE(comm_->RThreshold(), newThreshold);
    QCOMPARE(events.count(), before); // never from inside the setter
    QCoreApplication::sendPostedEvents();
    QCOMPARE(events.count(), eventsAfterSet);

    if (more > 0) {
        QVERIFY(pair_->write(bytesFrom(100, more)));
        QTRY_COMPARE_WITH_TIMEOUT(comm_->InBufferCount(), first + more, 10000);
    }
    QCoreApplication::sendPostedEvents();
    QCOMPARE(events.count(), eventsAfterMore);
    QCOMPARE(codes, QList<int>(eventsAfterMore, CommControl::EvReceive));
}

void SerialCommTest::inputTakesEveryWaitingByte()
{
    QVERIFY(openComm());
    QVERIFY(comm_->setInputMode(1));
    QVERIFY(comm_->setInputLen(0));
    QVERIFY(comm_->setRThreshold(11));
    QList<QByteArray> replies;
    connect(comm_.get(), &CommControl::OnComm, this, [&] {
        replies << comm_->Input();
        QCOMPARE(comm_->InBufferCount(), 0);
    });

    const QByteArray reply = hex("01030600000190000079a5");
    QVERIFY(pair_->write(reply.left(4)));
    QVERIFY(pair_->write(reply.mid(4)));
    QTRY_COMPARE_WITH_TIMEOUT(replies.size(), 1, 10000);
    QCOMPARE(replies.first(), reply);

    QVERIFY(pair_->write(reply));
    QTRY_COMPARE_WITH_TIMEOUT(replies.size(), 2, 10000);
    QCOMPARE(replies.last(), reply);
    QCOMPARE(comm_->Input(), QByteArray());
}

// A reply that comes a byte at a time, as at the baud rate's pace: the receive event comes once,
// at the threshold, as when it comes at once; the listeners hear it all, in few pieces, and an
// exception, which reaches no threshold, as soon as it is whole.
void SerialCommTest::replyByteByByte_data()
{
    QTest::addColumn<int>("threshold");
    QTest::addColumn<QByteArray>("request"); // empty: none, readings come unasked
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("events");
    QTest::addColumn<int>("mostPieces"); // the listeners hear the reply in at most so many

    const QByteArray read = hex("010300000001840a");
    QTest::newRow("measurement") << 7 << read << registerReply(1, 3, {612}) << 1 << 2;
    QTest::newRow("three registers")
        << 11 << hex("01030000000305cb") << registerReply(1, 3, {612, 16, 0xFFFF}) << 1 << 2;
    QTest::newRow("exception to a measurement") << 7 << read << withCrc(hex("01 83 02")) << 0 << 1;
    QTest::newRow("address read") << 6 << bytesOf(request("FA 25 02 00 00 01"))
                                  << withCrc(hex("07 25 01 07")) << 1 << 2;
    // The write's threshold is shorter than its echo: the event at 6, the rest heard after it.
    QTest::newRow("parameter write") << 6 << bytesOf(request("01 06 0A 09 01 F4"))
                                     << bytesOf(request("01 06 0A 09 01 F4")) << 1 << 3;
    QTest::newRow("reading sent unasked")
        << 11 << QByteArray() << registerReply(1, 3, {612, 16, 0xFFFF}) << 1 << 1;
}

void SerialCommTest::replyByteByByte()
{
    QFETCH(int, threshold);
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, reply);
    QFETCH(int, events);
    QFETCH(int, mostPieces);

    QVERIFY(openComm());
    QByteArray taken; // by the one receive event
    QSignalSpy raised(comm_.get(), &CommControl::OnComm);
    connect(comm_.get(), &CommControl::OnComm, this, [&] {
        taken += comm_->Input();
        comm_->setInBufferCount(0);
    });
    QByteArray heard;
    int pieces = 0;
    connect(comm_.get(), &CommControl::bytesReceived, this, [&](const QByteArray &bytes) {
        heard += bytes;
        ++pieces;
    });
    QVERIFY(comm_->setRThreshold(threshold));
    if (!request.isEmpty()) {
        QVERIFY(comm_->setOutput(request));
        QCOMPARE(pair_->read(int(request.size())), request);
    }
    for (const char byte : reply) {
        QVERIFY(pair_->write(QByteArray(1, byte)));
        QTest::qWait(3);
    }
    QTRY_COMPARE_WITH_TIMEOUT(heard, reply, 10000);
    QTest::qWait(50);
    QCOMPARE(raised.count(), events);
    if (events > 0) // at the threshold at the earliest, and the reply's start
        QVERIFY(taken.size() >= threshold && reply.startsWith(taken));
    QVERIFY2(pieces <= mostPieces, qPrintable(QString::number(pieces)));
}

void SerialCommTest::outputGoesOutInOrder()
{
    const QByteArray frame = hex("010300000001840a");
    QVERIFY(!comm_->setOutput(frame)); // refused while closed
    QVERIFY(openComm());
    QVERIFY(comm_->setOutput(frame));
    QCOMPARE(pair_->read(frame.size(), 10000), frame);
    QCOMPARE(comm_->OutBufferCount(), 0);

    // Closing straight after sending loses nothing.
    const QByteArray next = hex("010600100005c9cc");
    QVERIFY(comm_->setOutput(next));
    QVERIFY(comm_->setPortOpen(false));
    QCOMPARE(pair_->read(next.size(), 10000), next);
}

void SerialCommTest::discardWaitingBytes_data()
{
    QTest::addColumn<bool>("readByLink");
    QTest::newRow("already read into the link's buffer") << true;
    QTest::newRow("still in the driver") << false;
}

void SerialCommTest::discardWaitingBytes()
{
    QFETCH(bool, readByLink);

    QVERIFY(openComm());
    QSignalSpy events(comm_.get(), &CommControl::OnComm);
    QByteArray heard;
    connect(comm_.get(), &CommControl::bytesReceived, this,
            [&heard](const QByteArray &bytes) { heard += bytes; });
    QVERIFY(comm_->setRThreshold(0));

    QVERIFY(pair_->write(bytesFrom(1, 7)));
    if (readByLink) {
        QTRY_COMPARE_WITH_TIMEOUT(comm_->InBufferCount(), 7, 10000);
    } else {
        // Without running the event loop the link cannot have read them yet.
        QDeadlineTimer deadline(10000);
        while (kernelWaiting() < 7 && !deadline.hasExpired())
            QThread::msleep(5);
        QCOMPARE(kernelWaiting(), 7);
    }
    QVERIFY(comm_->setInBufferCount(0));
    QCOMPARE(comm_->InBufferCount(), 0);

    // Only what comes afterwards arrives.
    QVERIFY(comm_->setRThreshold(2));
    const QByteArray after = hex("a55a");
    QVERIFY(pair_->write(after));
    QTRY_COMPARE_WITH_TIMEOUT(events.count(), 1, 10000);
    QCOMPARE(comm_->Input(), after);
    // The listeners heard the discarded bytes too, once.
    QCOMPARE(heard, bytesFrom(1, 7) + after);
}

// Whatever the threshold, and whether the receive handler takes bytes or discards them, the
// listeners hear every byte once and in order, and every byte sent.
void SerialCommTest::listenersHearEveryByteOnce_data()
{
    QTest::addColumn<int>("threshold");
    QTest::addColumn<bool>("discardAfterInput");
    QTest::newRow("no receive events") << 0 << false;
    QTest::newRow("threshold 1") << 1 << false;
    QTest::newRow("threshold 7, buffer emptied after input") << 7 << true;
    QTest::newRow("threshold 11, buffer emptied after input") << 11 << true;
}

void SerialCommTest::listenersHearEveryByteOnce()
{
    QFETCH(int, threshold);
    QFETCH(bool, discardAfterInput);
    QVERIFY(openComm());
    QByteArray heard;
    QByteArray sent;
    connect(comm_.get(), &CommControl::bytesReceived, this,
            [&heard](const QByteArray &bytes) { heard += bytes; });
    connect(comm_.get(), &CommControl::bytesSent, this,
            [&sent](const QByteArray &bytes) { sent += bytes; });
    connect(comm_.get(), &CommControl::OnComm, this, [this, discardAfterInput] {
        comm_->Input();
        if (discardAfterInput)
            comm_->setInBufferCount(0);
    });
    QVERIFY(comm_->setRThreshold(threshold));

    const QByteArray request = hex("010300000001840a");
    QVERIFY(comm_->setOutput(request));
    QCOMPARE(sent, request);
    QCOMPARE(pair_->read(8), request);

    QByteArray line;
    for (int piece = 0; piece < 5; ++piece) {
        const QByteArray bytes = bytesFrom(0x10 * (piece + 1), 3 + piece);
        line += bytes;
        QVERIFY(pair_->write(bytes));
        QTest::qWait(20);
    }
    QTRY_COMPARE_WITH_TIMEOUT(heard.size(), line.size(), 10000);
    QCOMPARE(heard, line);
    QVERIFY(comm_->setInBufferCount(0));
    QCOMPARE(heard, line);
}

void SerialCommTest::openFailsWhenMissing_data()
{
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("entry"); // what COMn in the program's directory is
    QTest::newRow("no port number set") << 0 << "";
    QTest::newRow("no link, no such device") << 200 << "";
    QTest::newRow("dangling link") << 7 << "link:/nonexistent/ttyUSB9";
    QTest::newRow("link to a file that is no device") << 7 << "file";
}

void SerialCommTest::openFailsWhenMissing()
{
    QFETCH(int, port);
    QFETCH(QString, entry);

    const QString name = dir_->filePath(QStringLiteral("COM%1").arg(port));
    if (entry.startsWith("link:")) {
        QVERIFY(QFile::link(entry.mid(5), name));
    } else if (entry == "file") {
        QFile file(name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("4,9600\r\n");
    }

    if (port != 0)
        QVERIFY(comm_->setCommPort(port));
    QVERIFY(!comm_->setPortOpen(true));
    QVERIFY(!comm_->PortOpen());
    QVERIFY(!comm_->setOutput("x"));
    QCOMPARE(comm_->Input(), QByteArray());
    QCOMPARE(comm_->InBufferCount(), 0);

    // The link still works afterwards.
    QVERIFY(comm_->setPortOpen(false));
    QVERIFY(comm_->setCommPort(Port));
    QVERIFY(comm_->setPortOpen(true));
}

void SerialCommTest::openFailsWhenHeldElsewhere_data()
{
    QTest::addColumn<QStringList>("holderArgs"); // "<dir>", "<device>" replaced
    QTest::addColumn<int>("ourPort");
    QTest::newRow("another program holds the device") << QStringList{"<device>"} << Port;
    QTest::newRow("another co2panel holds the same COMn") << QStringList{"<dir>", "3"} << Port;
    QTest::newRow("another co2panel holds it as another COMn") << QStringList{"<dir>", "4"} << Port;
    QTest::newRow("another co2panel holds it, we use another COMn")
        << QStringList{"<dir>", "3"} << 4;
}

void SerialCommTest::openFailsWhenHeldElsewhere()
{
    QFETCH(QStringList, holderArgs);
    QFETCH(int, ourPort);
    QVERIFY(pair_->linkAs(dir_->path(), 4)); // a second name for the same device
    holderArgs.replaceInStrings("<dir>", dir_->path());
    holderArgs.replaceInStrings("<device>", pair_->devicePath());

    {
        PortHolder holder(holderArgs);
        QCOMPARE(holder.result(), "opened");
        QVERIFY(comm_->setCommPort(ourPort));
        QVERIFY(!comm_->setPortOpen(true));
        QVERIFY(!comm_->PortOpen());
    }

    // Once the other program lets go, the port opens, and then holds off the others.
    QVERIFY(comm_->setPortOpen(true));
    QVERIFY(comm_->PortOpen());
    PortHolder late(holderArgs);
    QCOMPARE(late.result(), "failed");
}

// A program that takes flock on the device, as other serial tools do, and this link exclude each
// other both ways.
void SerialCommTest::flockExcludesBothWays()
{
    const QByteArray device = QFile::encodeName(pair_->devicePath());
    const int other = ::open(device.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    QVERIFY(other >= 0);
    QCOMPARE(::flock(other, LOCK_EX | LOCK_NB), 0);
    QVERIFY(comm_->setCommPort(Port));
    QVERIFY(!comm_->setPortOpen(true));
    QVERIFY(!comm_->PortOpen());
    ::close(other);

    QVERIFY(comm_->setPortOpen(true));
    // The terminal's exclusive mode refuses the open itself unless we are root; flock then.
    const int late = ::open(device.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (late >= 0) {
        QCOMPARE(::flock(late, LOCK_EX | LOCK_NB), -1);
        QCOMPARE(errno, EWOULDBLOCK);
        ::close(late);
    }
}

void SerialCommTest::deviceGoneClosesPortOnce_data()
{
    QTest::addColumn<int>("threshold");
    QTest::addColumn<int>("waiting");  // bytes short of the threshold when the device goes
    QTest::addColumn<bool>("sending"); // a request goes out before the loop sees the loss
    QTest::newRow("idle, receive events off") << 0 << 0 << false;
    QTest::newRow("waiting for a reply") << 11 << 0 << false;
    QTest::newRow("part of a reply waiting") << 11 << 4 << false;
    QTest::newRow("sending as it goes") << 11 << 0 << true;
}

void SerialCommTest::deviceGoneClosesPortOnce()
{
    QFETCH(int, threshold);
    QFETCH(int, waiting);
    QFETCH(bool, sending);

    QVERIFY(openComm());
    QVERIFY(comm_->setRThreshold(threshold));
    if (waiting > 0) {
        QVERIFY(pair_->write(bytesFrom(1, waiting)));
        QTRY_COMPARE_WITH_TIMEOUT(comm_->InBufferCount(), waiting, 10000);
    }
    QSignalSpy events(comm_.get(), &CommControl::OnComm);
    QList<int> codes;
    connect(comm_.get(), &CommControl::OnComm, this, [&] { codes << comm_->CommEvent(); });

    pair_->closeTestEnd();
    if (sending) {
        QVERIFY(!comm_->setOutput(hex("010300000001840a")));
        QCOMPARE(events.count(), 0); // reported from the event loop, not from inside Output
    }
    QTRY_COMPARE_WITH_TIMEOUT(events.count(), 1, 10000);
    QCOMPARE(codes, QList<int>{CommControl::EvDeviceLost});
    QVERIFY(!comm_->PortOpen());

    const double cpuBefore = cpuSeconds();
    QTest::qWait(1000);
    const double cpuUsed = cpuSeconds() - cpuBefore;
    QCOMPARE(events.count(), 1);
    QVERIFY2(cpuUsed < 0.3, qPrintable(QStringLiteral("%1 s of CPU in 1 s").arg(cpuUsed)));

    QVERIFY(!comm_->setOutput("x"));
    QVERIFY(!comm_->setPortOpen(true)); // the device is gone for good
    QVERIFY(!comm_->PortOpen());
}

// While the line is lent to a bus scan, the component sends nothing and neither buffers nor
// announces what comes; the line itself still carries both ways.
void SerialCommTest::lentLineKeepsTheWindowOut()
{
    QVERIFY(openComm());
    QVERIFY(comm_->setRThreshold(1));
    QVERIFY(pair_->write("ab"));
    QTRY_COMPARE_WITH_TIMEOUT(comm_->InBufferCount(), 2, 10000);

    QSignalSpy events(comm_.get(), &CommControl::OnComm);
    QSignalSpy heard(comm_.get(), &CommControl::bytesReceived);
    QSignalSpy told(comm_.get(), &CommControl::bytesSent);
    QSignalSpy onLine(&comm_->line(), &SerialLine::received);
    comm_->setLineLent(true);
    QCOMPARE(comm_->InBufferCount(), 0); // the window's bytes are not the borrower's
    QVERIFY(pair_->write("cde"));
    QTRY_COMPARE_WITH_TIMEOUT(onLine.count(), 1, 10000);
    QVERIFY(!comm_->setOutput("window"));
    QVERIFY(comm_->line().send("scan"));
    QCOMPARE(pair_->read(4), QByteArray("scan"));
    QTest::qWait(100);
    QCOMPARE(events.count(), 0);
    QCOMPARE(heard.count(), 0);
    QCOMPARE(told.count(), 0);
    QCOMPARE(comm_->InBufferCount(), 0);

    comm_->setLineLent(false);
    QVERIFY(comm_->setOutput("back"));
    QCOMPARE(pair_->read(4), QByteArray("back"));
    QVERIFY(pair_->write("f"));
    QTRY_COMPARE_WITH_TIMEOUT(events.count(), 1, 10000);
    QCOMPARE(comm_->Input(), QByteArray("f"));
    QCOMPARE(told.count(), 1);
}

// A device that went away is looked for at the COMn entry it was opened through, resolved afresh
// each time: nothing is told while the entry is gone (COMn does not fall back to /dev/ttyS*) or
// leads nowhere, its return is told within a second, and the port that opens on it says it
// reopened. Another port chosen meanwhile ends the watch.
void SerialCommTest::lostDeviceIsAwaitedAtItsPath()
{
    QVERIFY(openComm());
    QSignalSpy returned(comm_.get(), &CommControl::deviceReturned);
    QSignalSpy reopened(comm_.get(), &CommControl::reopened);
    ::close(watchFd_);
    watchFd_ = -1;
    QFile::remove(dir_->filePath("COM3"));
    pair_->closeTestEnd();
    QTRY_VERIFY_WITH_TIMEOUT(!comm_->PortOpen(), 10000);
    QVERIFY(comm_->awaitingDevice());
    QVERIFY(comm_->openFailureReason().contains("等待重新接入"));
    QTest::qWait(3 * SerialComm::ReturnWatchMs);
    QVERIFY(dir_->linkDevice(dir_->filePath("by-id/usb-adapter"), Port)); // a by-id name, gone
    QTest::qWait(3 * SerialComm::ReturnWatchMs);
    QCOMPARE(returned.count(), 0);

    // The adapter is back, under another device name behind the same COMn.
    VirtualSerialPair &again = dir_->linkPort(Port);
    QVERIFY(again.isValid());
    QElapsedTimer clock;
    clock.start();
    QTRY_VERIFY_WITH_TIMEOUT(returned.count() >= 1, 10000);
    qInfo("device seen again after %lld ms", clock.elapsed());
    QCOMPARE(reopened.count(), 0); // seen, not opened: that is the window's to do
    QVERIFY2(comm_->setPortOpen(true), qPrintable(comm_->openFailureReason()));
    QCOMPARE(comm_->deviceName(), again.devicePath());
    QCOMPARE(reopened.count(), 1);
    QVERIFY(!comm_->awaitingDevice());
    const int told = int(returned.count());
    QTest::qWait(3 * SerialComm::ReturnWatchMs);
    QCOMPARE(returned.count(), told);

    // Lost again, and another port chosen: the first is no longer awaited.
    again.closeTestEnd();
    QTRY_VERIFY_WITH_TIMEOUT(comm_->awaitingDevice(), 10000);
    QVERIFY(comm_->setCommPort(Port + 1));
    QVERIFY(!comm_->awaitingDevice());
}

QTEST_GUILESS_MAIN(SerialCommTest)
#include "serial_comm_test.moc"
