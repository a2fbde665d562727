// Calibration and address requests over the real serial link: the window opens COM3, a link to
// one end of a pseudo-terminal pair, and the test plays the sensor on the other end.

#include "line/comm_control.h"
#include "panel/status_light.h"
#include "support/frames.h"
#include "support/program_dir.h"

#include <QDeadlineTimer>
#include <QtTest>

#include <memory>

namespace {

constexpr int kPort = 3;

} // namespace

class SerialLineTest : public QObject
{
    Q_OBJECT

  private slots:
    void init();
    void cleanup();

    void addressReadFillsBoxes();
    void addressChangeThenRequestsGoToNewAddress();
    void parameterWriteThenReadBack();

  private:
    // What the window has put on the line, once `count` bytes are there (the event loop runs
    // meanwhile, since the port writes from it).
    QByteArray sentByWindow(int count);
    Controls &ui() { return window_->controls(); }

    std::unique_ptr<ProgramDir> dir_;
    VirtualSerialPair *line_ = nullptr; // owned by dir_
    std::unique_ptr<RunningWindow> running_;
    MainWindow *window_ = nullptr;        // owned by running_
    MessageRecorder *messages_ = nullptr; // owned by the window
};

void SerialLineTest::init()
{
    dir_ = std::make_unique<ProgramDir>();
    line_ = &dir_->linkPort(kPort);
    QVERIFY(line_->isValid());
    running_ = std::make_unique<RunningWindow>(dir_->path());
    window_ = running_->window.get();
    messages_ = running_->messages;
    window_->selectPort(kPort - 1);
    QVERIFY(window_->comm().PortOpen());
    messages_->boxes.clear();
}

void SerialLineTest::cleanup()
{
    running_.reset();
    line_ = nullptr;
    dir_.reset();
}

QByteArray SerialLineTest::sentByWindow(int count)
{
    QByteArray got;
    QDeadlineTimer deadline(10000);
    while (got.size() < count && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        got += line_->read(count - int(got.size()), 10);
    }
    return got;
}

void SerialLineTest::addressReadFillsBoxes()
{
    ui().cmdReadAdd->click();
    QCOMPARE(sentByWindow(8), hex("FA 25 02 00 00 01 99 FE"));

    QVERIFY(line_->write(hex("07 25 01 07 50 C9")));

    QTRY_COMPARE_WITH_TIMEOUT(ui().txtSetID(0)->text(), QString("7"), 10000);
    QCOMPARE(ui().txtStationID->text(), QString("7"));
    QCOMPARE(ui().txtState->toPlainText(), QString(" 07 25 01 07 50 C9"));
    QCOMPARE(frontLight(ui()), Light::Green);
    QCOMPARE(messages_->texts(), QStringList());
}

void SerialLineTest::addressChangeThenRequestsGoToNewAddress()
{
    ui().txtSetID(0)->setText("7");
    ui().txtSetID(1)->setText("2");

    ui().cmdChangeID->click();
    QCOMPARE(sentByWindow(8), hex("07 06 0B 00 00 02 0A 49"));

    // The sensor answers from its new address with an address reply.
    QVERIFY(line_->write(hex("02 25 01 02 90 06")));
    QTRY_COMPARE_WITH_TIMEOUT(ui().txtStationID->text(), QString("2"), 10000);
    QCOMPARE(ui().txtSetID(0)->text(), QString("2"));

    ui().cmdREAD(4)->click();
    QCOMPARE(sentByWindow(8), hex("02 03 00 09 00 01 54 3B"));
    QCOMPARE(messages_->texts(), QStringList());
}

void SerialLineTest::parameterWriteThenReadBack()
{
    ui().txtStationID->setText("7");
    ui().txtsetValue(4)->setText("750");

    ui().cmdSet(4)->click();
    const QByteArray write = hex("07 06 0A 09 02 EE DB 5A");
    QCOMPARE(sentByWindow(8), write);
    QCOMPARE(frontLight(ui()), Light::Green);
    QVERIFY(line_->write(write)); // function 6 echoes the request
    QTRY_COMPARE_WITH_TIMEOUT(ui().txtState->toPlainText(), QString(" 07 06 0A 09 02 EE DB 5A"),
                              10000);

    // Noise on the line before the read must not spoil the read's reply.
    ui().txtsetValue(4)->setText("1");
    QVERIFY(line_->write(hex("55 AA")));
    QTRY_COMPARE_WITH_TIMEOUT(window_->comm().InBufferCount(), 2, 10000);

    ui().cmdREAD(4)->click();
    QCOMPARE(sentByWindow(8), hex("07 03 00 09 00 01 54 6E"));
    QCOMPARE(frontLight(ui()), Light::Yellow);
    QVERIFY(line_->write(hex("07 03 02 02 EE B1 68")));

    QTRY_COMPARE_WITH_TIMEOUT(ui().txtsetValue(4)->text(), QString("750"), 10000);
    QCOMPARE(frontLight(ui()), Light::Green);
    QCOMPARE(messages_->texts(), QStringList());
}

QTEST_MAIN(SerialLineTest)
#include "device_config_test.moc"
