// Replies that do not answer the request, played on the far end of a virtual serial pair against
// the real window and serial link: frames from other devices or functions, exceptions, noise in
// place of an address, a sensor that answers late while polling runs, uploads in pieces, a read
// button asked to write, and the adapter pulled in active-upload mode.

#include "panel/status_light.h"
#include "support/frames.h"
#include "support/message_recorder.h"
#include "support/virtual_serial_pair.h"
#include "window/main_window.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>

namespace {

constexpr int kPort = 5;
constexpr int kWait = 10000;
const QString kFunctionMessage = QStringLiteral("你输入的功能码格式有误!");

// A reading as device 1 uploads it unasked: the concentration and two registers more.
QByteArray upload(std::uint16_t ppm)
{
    return registerReply(1, 3, {ppm, 0x0010, 0x0020});
}

} // namespace

class ReplyMatching : public QObject
{
    Q_OBJECT

  private slots:
    void init();
    void cleanup();
    void replyThatAnswersAnotherRequestIsIgnored_data();
    void replyThatAnswersAnotherRequestIsIgnored();
    void addressNoiseLeavesStationAlone_data();
    void addressNoiseLeavesStationAlone();
    void lateSensorWhilePollingNeverSwapsValues();
    void uploadsInPiecesAreEachShown_data();
    void uploadsInPiecesAreEachShown();
    void lostDeviceInUploadModeShowsRed();
    void readButtonsNeverWrite_data();
    void readButtonsNeverWrite();

  private:
    QByteArray sentByWindow(int count, int timeoutMs = kWait);
    Controls &ui() { return window_->controls(); }

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<VirtualSerialPair> line_;
    MessageRecorder *messages_ = nullptr;
    std::unique_ptr<MainWindow> window_;
};

void ReplyMatching::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    line_ = std::make_unique<VirtualSerialPair>();
    QVERIFY(line_->isValid());
    QVERIFY(line_->linkAs(dir_->path(), kPort));
    QFile commSet(dir_->filePath("comm.set"));
    QVERIFY(commSet.open(QIODevice::WriteOnly));
    commSet.write(QByteArray::number(kPort) + ",9600\r\n");
    commSet.close();
    auto recorder = std::make_unique<MessageRecorder>();
    messages_ = recorder.get();
    window_ = std::make_unique<MainWindow>(dir_->path(), nullptr, std::move(recorder));
    QVERIFY(window_->comm().PortOpen());
}

void ReplyMatching::cleanup()
{
    window_.reset();
    line_.reset();
    dir_.reset();
}

QByteArray ReplyMatching::sentByWindow(int count, int timeoutMs)
{
    QByteArray got;
    QDeadlineTimer deadline(timeoutMs);
    while (got.size() < count && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        got += line_->read(count - int(got.size()), 10);
    }
    return got;
}

void ReplyMatching::replyThatAnswersAnotherRequestIsIgnored_data()
{
    QTest::addColumn<QByteArray>("reply");

    QTest::newRow("from address 2") << hex("02 03 02 01 A4 FC 6F");
    QTest::newRow("from address 0") << hex("00 03 02 01 A4 85 AF");
    QTest::newRow("function 4") << hex("01 04 02 01 A4 B9 1B");
    QTest::newRow("function 0x25") << hex("01 25 02 01 A4 B3 27");
    QTest::newRow("exception, then two bytes") << hex("01 83 02 C0 F1 00 00");
    QTest::newRow("three registers for one") << upload(420);
}

// "单次" asks device 1 with function 3 for one register; nothing else shows as its reading.
void ReplyMatching::replyThatAnswersAnotherRequestIsIgnored()
{
    QFETCH(QByteArray, reply);
    ui().txtValue(0)->setText("111");

    ui().comDoOnce->click();
    QCOMPARE(sentByWindow(8), hex("01 03 00 00 00 01 84 0A"));
    QVERIFY(line_->write(reply));
    QTRY_VERIFY_WITH_TIMEOUT(!ui().txtState->toPlainText().isEmpty(), kWait);
    QTest::qWait(50);
    QCOMPARE(ui().txtValue(0)->text(), QString("111"));

    // The sensor's own reply to the next query is shown.
    ui().comDoOnce->click();
    QCOMPARE(sentByWindow(8), hex("01 03 00 00 00 01 84 0A"));
    QVERIFY(line_->write(registerReply(1, 3, {420})));
    QTRY_COMPARE_WITH_TIMEOUT(ui().txtValue(0)->text(), QString("420"), kWait);
    QCOMPARE(messages_->texts(), QStringList());
}

void ReplyMatching::addressNoiseLeavesStationAlone_data()
{
    QTest::addColumn<QByteArray>("reply");

    QTest::newRow("six bytes of noise") << hex("5A 77 31 77 0C 9E");
    QTest::newRow("bad CRC") << hex("01 25 01 09 91 84");
    QTest::newRow("exception") << hex("01 A5 02 DA 91 00");
    QTest::newRow("address 0 carried") << hex("01 25 01 00 11 83");
}

// Noise in place of an address reply must not put 0 (the broadcast) or anything else into the
// station box: the next "设置" would write to every sensor on the line.
void ReplyMatching::addressNoiseLeavesStationAlone()
{
    QFETCH(QByteArray, reply);

    ui().cmdReadAdd->click();
    QCOMPARE(sentByWindow(8), hex("FA 25 02 00 00 01 99 FE"));
    QVERIFY(line_->write(reply));
    QTRY_VERIFY_WITH_TIMEOUT(!ui().txtState->toPlainText().isEmpty(), kWait);
    QCOMPARE(ui().txtStationID->text(), QString("1"));
    QCOMPARE(ui().txtSetID(0)->text(), QString("1"));

    ui().txtsetValue(4)->setText("500");
    ui().cmdSet(4)->click();
    QCOMPARE(sentByWindow(8), hex("01 06 0A 09 01 F4 5A 07"));

    // An address change answered by the plain function-6 echo leaves the boxes too.
    ui().txtSetID(1)->setText("2");
    ui().cmdChangeID->click();
    const QByteArray change = sentByWindow(8);
    QCOMPARE(change, hex("01 06 0B 00 00 02 0A 2F"));
    QVERIFY(line_->write(change));
    QTRY_COMPARE_WITH_TIMEOUT(ui().txtState->toPlainText().size(), 8 * 3, kWait);
    QCOMPARE(ui().txtStationID->text(), QString("1"));
    QCOMPARE(ui().txtSetID(0)->text(), QString("1"));
}

// A sensor that answers every request 40 ms late, polled every 50 ms, while "读出" is pressed
// again and again: the reading and the calibration value are both one register read from
// device 1 with function 3, so only the order on the line tells them apart.
void ReplyMatching::lateSensorWhilePollingNeverSwapsValues()
{
    std::atomic<bool> stop = false;
    std::unique_ptr<QThread> sensor(QThread::create([&] {
        while (!stop) {
            const QByteArray request = line_->read(8, 50);
            if (request.size() < 8)
                continue;
            QThread::msleep(40);
            const bool calibration = request[3] == 9;
            line_->write(registerReply(1, 3, {std::uint16_t(calibration ? 750 : 420)}));
        }
    }));
    sensor->start();

    QStringList readings;
    QStringList calibrations;
    connect(ui().txtValue(0), &QLineEdit::textChanged, this,
            [&](const QString &text) { readings << text; });
    connect(ui().txtsetValue(4), &QLineEdit::textChanged, this,
            [&](const QString &text) { calibrations << text; });

    ui().txtTimerSet->setText("50");
    ui().cmdOneM->click();
    for (int i = 0; i < 8; ++i) {
        QTest::qWait(197 + 13 * (i % 5)); // at every phase against the ticks
        ui().cmdREAD(4)->click();
    }
    QTest::qWait(300);
    ui().cmdStopOnce->click();
    // On a slow machine every read may have been overtaken; once the requests still waiting have
    // timed out, one more read must land.
    QTest::qWait(1200);
    ui().cmdREAD(4)->click();
    QTRY_VERIFY_WITH_TIMEOUT(!calibrations.isEmpty(), 3000);
    stop = true;
    sensor->wait();

    QVERIFY(!readings.isEmpty());
    for (const QString &text : readings)
        QCOMPARE(text, QString("420"));
    for (const QString &text : calibrations)
        QCOMPARE(text, QString("750"));
    QCOMPARE(messages_->texts(), QStringList());
}

void ReplyMatching::uploadsInPiecesAreEachShown_data()
{
    QTest::addColumn<QByteArray>("noise"); // what comes before the first upload
    QTest::addColumn<int>("piece");        // bytes per write

    QTest::newRow("in step, whole") << QByteArray() << 11;
    QTest::newRow("in step, 4 at a time") << QByteArray() << 4;
    QTest::newRow("3 bytes ahead, 7 at a time") << hex("00 55 AA") << 7;
    QTest::newRow("5 bytes ahead, 11 at a time") << hex("12 34 56 78 9A") << 11;
    QTest::newRow("one byte at a time") << hex("FF") << 1;
    QTest::newRow("10 bytes ahead, 16 at a time") << hex("01 03 06 01 03 06 00 00 00 00") << 16;
}

// The sensor sends readings unasked; a USB adapter hands them over in chunks of any phase.
void ReplyMatching::uploadsInPiecesAreEachShown()
{
    QFETCH(QByteArray, noise);
    QFETCH(int, piece);

    ui().Command1->click();
    QStringList shown;
    connect(ui().txtValue(0), &QLineEdit::textChanged, this,
            [&](const QString &text) { shown << text; });

    QByteArray stream = noise;
    for (std::uint16_t ppm : {401, 402, 403, 404, 405})
        stream += upload(ppm);
    for (qsizetype at = 0; at < stream.size(); at += piece) {
        QVERIFY(line_->write(stream.mid(at, piece)));
        QTest::qWait(15);
    }

    QTRY_COMPARE_WITH_TIMEOUT(ui().txtValue(0)->text(), QString("405"), kWait);
    QVERIFY2(shown.size() >= 4, qPrintable(shown.join(' '))); // not only the last
    QCOMPARE(frontLight(ui()), Light::Green);
}

void ReplyMatching::lostDeviceInUploadModeShowsRed()
{
    ui().Command1->click();
    QVERIFY(line_->write(upload(420)));
    QTRY_COMPARE_WITH_TIMEOUT(ui().txtValue(0)->text(), QString("420"), kWait);
    QCOMPARE(frontLight(ui()), Light::Green);

    line_->closeTestEnd();

    QTRY_COMPARE_WITH_TIMEOUT(frontLight(ui()), Light::Red, kWait);
    QVERIFY(!window_->comm().PortOpen());
    QCOMPARE(messages_->texts(), QStringList());
}

void ReplyMatching::readButtonsNeverWrite_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<QString>("button");

    for (const char *function : {"5", "6", "15", "16", "22", "23"}) {
        QTest::addRow("function %s, 单次", function) << function << "comDoOnce";
        QTest::addRow("function %s, 读出", function) << function << "cmdREAD";
    }
}

// A read button with a write function code in the box refuses it: nothing reaches the line.
void ReplyMatching::readButtonsNeverWrite()
{
    QFETCH(QString, function);
    QFETCH(QString, button);
    ui().txtStationID->setText("2");
    ui().txtFunID->setText(function);

    (button == "comDoOnce" ? ui().comDoOnce : ui().cmdREAD(4))->click();

    QCOMPARE(messages_->texts(), QStringList{kFunctionMessage});
    QCOMPARE(sentByWindow(8, 200), QByteArray());
}

QTEST_MAIN(ReplyMatching)
#include "reply_matching_test.moc"
