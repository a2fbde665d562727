// Noise on the line at every kind of request: garbage, a reply split in pieces, and a flood of
// 100 KB of random bytes in one burst, written from the far end of a virtual serial pair into
// the real window and serial link. The program must not freeze (its event loop keeps running,
// never more than 100 ms of its own work between two 10 ms ticks) and must decode the next good
// reply.

#include "protocol/reply_decoding.h"
#include "support/frames.h"
#include "support/loop_watch.h"
#include "support/program_dir.h"

#include <QRandomGenerator>
#include <QTest>
#include <QThread>

#include <functional>
#include <memory>

namespace {

constexpr int kPort = 4;
// The sanitizers' build runs a few times slower; the bound itself is held by the normal build.
constexpr qint64 kLongestStallMs = sanitizedBuild() ? 300 : 100;

QByteArray randomBytes(qsizetype size, quint32 seed)
{
    QRandomGenerator random(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &b : bytes)
        b = char(random.bounded(256));
    return bytes;
}

// One kind of request: the button that sends it, and a good reply with what it must show.
struct RequestKind
{
    std::function<void(Controls &)> send; // nothing for "no request yet"
    QByteArray reply;
    std::function<bool(Controls &)> decoded;
};

RequestKind requestKind(int cmdType)
{
    switch (cmdType) {
    case 1:
        return {[](Controls &ui) { ui.comDoOnce->click(); }, hex("010302 01A4 B86F"),
                [](Controls &ui) { return ui.txtValue(0)->text() == "420"; }};
    case 2:
        return {[](Controls &ui) { ui.cmdREAD(4)->click(); }, withCrc(hex("010302 02EE")),
                [](Controls &ui) { return ui.txtsetValue(4)->text() == "750"; }};
    case 3: {
        // The write's reply is its 8-byte echo, but the event comes at 6 bytes: whatever
        // follows in the same read is shown too, the rest is discarded.
        const QByteArray echo = withCrc(hex("01060A0901F4"));
        return {[](Controls &ui) {
                    ui.txtsetValue(4)->setText("500");
                    ui.cmdSet(4)->click();
                },
                echo,
                [echo](Controls &ui) {
                    const QString shown = ui.txtState->toPlainText();
                    return shown.size() >= 6 * 3 && replyText(echo).startsWith(shown);
                }};
    }
    case 5:
        return {[](Controls &ui) { ui.cmdReadAdd->click(); }, withCrc(hex("07250107")),
                [](Controls &ui) {
                    return ui.txtSetID(0)->text() == "7" && ui.txtStationID->text() == "7";
                }};
    default: {
        // Nothing is decoded before the first request, and without a request nothing clears
        // noise still on its way: all that can be asked is that what comes is still received.
        const QByteArray reading = withCrc(hex("010306 01A4 0010 0020"));
        return {nullptr, reading,
                [](Controls &ui) { return !ui.txtState->toPlainText().isEmpty(); }};
    }
    }
}

} // namespace

class LineNoise : public QObject
{
    Q_OBJECT

  private slots:
    void init();
    void cleanup();
    void noiseAtEveryRequestKind_data();
    void noiseAtEveryRequestKind();

  private:
    void openWindow();
    void sendRequest(const RequestKind &kind);
    void writeInOtherThread(const QByteArray &bytes);

    std::unique_ptr<ProgramDir> dir_;
    VirtualSerialPair *pair_ = nullptr; // owned by dir_
    std::unique_ptr<RunningWindow> running_;
    MainWindow *window_ = nullptr;        // owned by running_
    MessageRecorder *messages_ = nullptr; // owned by the window
    qsizetype bytesShown_ = 0;            // bytes of noise that reached the reply box
};

void LineNoise::init()
{
    dir_ = std::make_unique<ProgramDir>();
    pair_ = &dir_->linkPort(kPort);
    QVERIFY(pair_->isValid());
    openWindow();
}

void LineNoise::cleanup()
{
    running_.reset();
    pair_ = nullptr;
    dir_.reset();
}

void LineNoise::openWindow()
{
    QVERIFY(dir_->writeCommSet(QByteArray::number(kPort) + ",9600\r\n"));
    running_ = std::make_unique<RunningWindow>(dir_->path());
    window_ = running_->window.get();
    messages_ = running_->messages;
    QVERIFY(running_->portOpen());
    bytesShown_ = 0;
    connect(window_->controls().txtState, &QPlainTextEdit::textChanged, this,
            [this] { bytesShown_ += window_->controls().txtState->toPlainText().size() / 3; });
}

// Sends the request and takes it off the line at the far end.
void LineNoise::sendRequest(const RequestKind &kind)
{
    if (!kind.send)
        return;
    kind.send(window_->controls());
    QCOMPARE(pair_->read(8, 10000).size(), 8);
}

// The far end writes while this thread's event loop reads: a pseudo-terminal holds only a few
// kilobytes, so one thread doing both would wait on itself.
void LineNoise::writeInOtherThread(const QByteArray &bytes)
{
    bool written = false;
    std::unique_ptr<QThread> writer(QThread::create([&] { written = pair_->write(bytes); }));
    writer->start();
    QTRY_VERIFY_WITH_TIMEOUT(writer->isFinished(), 60000);
    QVERIFY(written);
}

void LineNoise::noiseAtEveryRequestKind_data()
{
    QTest::addColumn<int>("cmdType");
    QTest::addColumn<QString>("noise");
    for (int cmdType : {0, 1, 2, 3, 5}) {
        for (const char *noise : {"garbage", "split", "flood"})
            QTest::addRow("CmdType %d, %s", cmdType, noise) << cmdType << QString(noise);
    }
}

void LineNoise::noiseAtEveryRequestKind()
{
    QFETCH(int, cmdType);
    QFETCH(QString, noise);
    const RequestKind kind = requestKind(cmdType);
    Controls &ui = window_->controls();
    LoopWatch watch;

    sendRequest(kind);
    if (noise == "split") {
        // The good reply itself, in three pieces with pauses between them.
        const QByteArray &reply = kind.reply;
        for (qsizetype at : {qsizetype(0), qsizetype(2), reply.size() - 1}) {
            const qsizetype end = at == 0 ? 2 : at == 2 ? reply.size() - 1 : reply.size();
            QVERIFY(pair_->write(reply.mid(at, end - at)));
            QTest::qWait(30);
        }
        QTRY_VERIFY_WITH_TIMEOUT(kind.decoded(ui), 10000);
        // One receive event for the whole reply (a write's 8-byte echo raises it at 6 bytes).
        if (cmdType != 3)
            QCOMPARE(ui.txtState->toPlainText(), replyText(kind.reply));
    } else {
        const QByteArray bytes = randomBytes(noise == "flood" ? 100 * 1024 : 40, quint32(cmdType));
        bytesShown_ = 0;
        writeInOtherThread(bytes);
        // Each receive event shows what it read and discards what still waits, so only part
        // of a flood is shown; the next request's receive reset clears the rest.
        QTRY_VERIFY_WITH_TIMEOUT(bytesShown_ > 0 || window_->comm().InBufferCount() > 0, 10000);

        sendRequest(kind);
        ui.txtState->clear(); // so that only a receive event after the reply can fill it
        QVERIFY(pair_->write(kind.reply));
        QTRY_VERIFY_WITH_TIMEOUT(kind.decoded(ui), 10000);
    }

    qInfo("longest stall: %lld ms of the program's own work, %lld ms on the wall clock",
          watch.longestCpuMs(), watch.longestWallMs());
    QVERIFY2(watch.longestCpuMs() <= kLongestStallMs,
             qPrintable(
                 QStringLiteral("the event loop stood still for %1 ms").arg(watch.longestCpuMs())));
    QVERIFY(messages_->boxes.isEmpty());
    QVERIFY(window_->comm().PortOpen());
}

QTEST_MAIN(LineNoise)
#include "line_noise_test.moc"
