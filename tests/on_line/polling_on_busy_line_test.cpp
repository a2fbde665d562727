// The window's polling on a slow line whose sensor answers late, byte by byte at 1200 baud: a
// tick that finds a reply still arriving sends its query once the line has been quiet for the
// silence, never into the reply; a click on "单次" sends at once, whatever the line does.
#include "protocol/line_timing.h"
#include "support/frames.h"
#include "support/program_dir.h"
#include "support/timed_far_end.h"

#include <QSignalSpy>
#include <QTest>

#include <chrono>

using namespace std::chrono_literals;

namespace {

constexpr int kBaud = 1200;  // a reply of 7 bytes takes 58 ms, a request 67 ms
constexpr auto kLate = 30ms; // after the window's time-out, before its next tick
constexpr int kTimeoutMs = 10;
constexpr int kWait = 20000;

TimedFarEnd::Replies sensorReading()
{
    return [](const QByteArray &request, int) {
        return registerReply(std::uint8_t(request[0]), 3, {612});
    };
}

} // namespace

class PollingOnBusyLineTest : public QObject
{
    Q_OBJECT

  private slots:
    void tickWaitsForTheReplyToEnd();
    void clickSendsIntoTheReply();

  private:
    // The window on COM3 at 1200 baud, linked to the far end; its replies are late.
    bool openWindow(TimedFarEnd &far);

    ProgramDir dir_;
    std::unique_ptr<RunningWindow> running_;
};

bool PollingOnBusyLineTest::openWindow(TimedFarEnd &far)
{
    if (!far.isValid() || !dir_.writeCommSet("3,1200\r\n") || !dir_.linkDevice(far.devicePath(), 3))
        return false;
    running_ = std::make_unique<RunningWindow>(dir_.path());
    running_->window->state().replyTimeoutMs = kTimeoutMs;
    Controls &ui = running_->ui();
    ui.txtStationID->setText("1");
    ui.txtFunID->setText("3");
    ui.txtDataLength->setText("1");
    ui.txtStartID->setText("0");
    return running_->portOpen();
}

void PollingOnBusyLineTest::tickWaitsForTheReplyToEnd()
{
    TimedFarEnd far(kBaud, kLate, sensorReading());
    QVERIFY(openWindow(far));
    Controls &ui = running_->ui();

    // Every tick (50 ms) comes while the reply to the one before is on the line.
    ui.txtTimerSet->setText("50");
    ui.cmdOneM->click();
    QTRY_VERIFY_WITH_TIMEOUT(far.requestCount() >= 4, kWait);
    ui.cmdStopOnce->click();
    far.stop();

    const QStringList tooSoon = framesTooSoon(far.frames(), linetiming::frameSilence(kBaud));
    QVERIFY2(tooSoon.isEmpty(), qPrintable(tooSoon.join('\n')));
    QCOMPARE(ui.txtValue(0)->text(), QString("612"));
    QCOMPARE(running_->messages->texts(), QStringList());
}

void PollingOnBusyLineTest::clickSendsIntoTheReply()
{
    TimedFarEnd far(kBaud, kLate, sensorReading());
    QVERIFY(openWindow(far));
    Controls &ui = running_->ui();
    CommControl &comm = running_->window->comm();
    QSignalSpy sent(&comm, &CommControl::bytesSent);

    ui.comDoOnce->click();
    QCOMPARE(sent.count(), 1);
    // The reply is arriving: the line is not quiet, and the click goes all the same.
    QTRY_VERIFY_WITH_TIMEOUT(far.replying() && comm.msUntilQuiet() > 0, kWait);
    ui.comDoOnce->click();
    QCOMPARE(sent.count(), 2);
    QCOMPARE(hexText(sent.last().first().toByteArray()), QString("01 03 00 00 00 01 84 0A"));
}

QTEST_MAIN(PollingOnBusyLineTest)
#include "polling_on_busy_line_test.moc"
