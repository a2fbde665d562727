#include "support/window_on_fake_comm.h"

#include <QSignalSpy>
#include <QTest>

namespace {

const QString kPeriodFormatMessage = "你输入的定时时长格式有误，应该为数字，值范围为100-60000!";
const QString kPeriodRangeMessage = "你输入的定时时长格式有误，应该为数字，值范围为50-60000!";
const QString kPortMessage = "打开串口出错，请确定串口是否已被占用";
const QString kStationMessage = "你输入的设备地址格式有误!";
const QString kFunctionMessage = "你输入的功能码格式有误!";

constexpr int kWait = 10000; // generous: the machine may be loaded

void startPolling(Controls &ui, const QString &period)
{
    ui.txtTimerSet->setText(period);
    ui.cmdOneM->click();
}

} // namespace

class PollingTest : public QObject
{
    Q_OBJECT

  private slots:
    void period_data();
    void period();
    void refusedPeriodKeepsTimer();
    void ticksCountAndQuery();
    void tickCounterWraps();
    void idleTicksRepairDataLength();
    void stopKeepsLight();
    void activeUpload();
    void activeUploadUndoneByNextTick();
    void portClosingWhilePollingGivesOneMessage();
    void refusedFieldStopsPolling_data();
    void refusedFieldStopsPolling();
    void tickWaitsForThePreviousReply();
    void boxHoldsTicksBack_data();
    void boxHoldsTicksBack();
};

void PollingTest::period_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message"); // empty: accepted
    QTest::addColumn<int>("interval");

    // clang-format off
    QTest::newRow("50") << "50" << "" << 50;
    QTest::newRow("60000") << "60000" << "" << 60000;
    QTest::newRow("1000.5 to even") << "1000.5" << "" << 1000;
    QTest::newRow("999.5 to even") << "999.5" << "" << 1000;
    QTest::newRow("50.5 to even") << "50.5" << "" << 50;
    QTest::newRow("60000.6 rounds up") << "60000.6" << "" << 60001;
    QTest::newRow("blanks and exponent") << " 1e3 " << "" << 1000;
    QTest::newRow("49.9") << "49.9" << kPeriodRangeMessage << 0;
    QTest::newRow("60001") << "60001" << kPeriodRangeMessage << 0;
    QTest::newRow("negative") << "-100" << kPeriodRangeMessage << 0;
    QTest::newRow("huge") << "1e300" << kPeriodRangeMessage << 0;
    QTest::newRow("abc") << "abc" << kPeriodFormatMessage << 0;
    QTest::newRow("empty") << "" << kPeriodFormatMessage << 0;
    QTest::newRow("grouped") << "1,000" << kPeriodFormatMessage << 0;
    // clang-format on
}

void PollingTest::period()
{
    QFETCH(QString, text);
    QFETCH(QString, message);
    QFETCH(int, interval);

    WindowOnFakeComm w;
    Controls &ui = w.ui();
    ui.lblCounter->setText("17");
    ui.lblErrCounter->setText("9");
    w.state().RecvCount = 9;
    ui.PictureShow->setVisible(false);

    startPolling(ui, text);

    // The counters start again even when the period is refused.
    QCOMPARE(ui.lblCounter->text(), QString("1"));
    QCOMPARE(ui.lblErrCounter->text(), QString("1"));
    QCOMPARE(w.state().RecvCount, 1);
    QVERIFY(ui.PictureShow->isVisibleTo(w.window.get()));
    if (message.isEmpty()) {
        QVERIFY(w.messages->boxes.isEmpty());
        QVERIFY(ui.Timer2->isActive());
        QCOMPARE(ui.Timer2->interval(), interval);
    } else {
        QCOMPARE(w.messages->texts(), QStringList{message});
        QVERIFY(!ui.Timer2->isActive());
    }
    QVERIFY(w.comm->sent.isEmpty()); // the first query waits for the first tick
}

void PollingTest::refusedPeriodKeepsTimer()
{
    WindowOnFakeComm w;
    Controls &ui = w.ui();
    startPolling(ui, "1000");

    startPolling(ui, "abc");
    startPolling(ui, "49.9");

    QCOMPARE(w.messages->texts(), (QStringList{kPeriodFormatMessage, kPeriodRangeMessage}));
    QVERIFY(ui.Timer2->isActive());
    QCOMPARE(ui.Timer2->interval(), 1000);
}

void PollingTest::ticksCountAndQuery()
{
    WindowOnFakeComm w;
    Controls &ui = w.ui();
    QSignalSpy ticks(ui.Timer2, &QTimer::timeout);
    startPolling(ui, "50");

    QVERIFY(ticks.wait(kWait));

    QCOMPARE(ticks.count(), 1);
    QCOMPARE(ui.lblCounter->text(), QString("2"));
    const RequestSent query{.sent = {"01 03 00 00 00 01 84 0A"},
                            .echo = "01 03 00 00 00 01 84 0A ",
                            .cmdText = "01 03 00 00 00 01 84 0A ",
                            .cmdType = 1,
                            .recvLen = 7,
                            .thresholds = {0, 7},
                            .receiveResets = 1,
                            .light = Light::Yellow};
    QCOMPARE(w.requestSent(), query);

    // The reply counts on top of the 1 that starting set.
    w.comm->deliver(hex("01 03 02 01 A4 B8 6F"));
    QCOMPARE(ui.lblErrCounter->text(), QString("2"));

    QVERIFY(ticks.wait(kWait));
    QCOMPARE(ticks.count(), 2);
    QCOMPARE(ui.lblCounter->text(), QString("3"));
    QCOMPARE(w.comm->sent.size(), 2);
}

void PollingTest::tickCounterWraps()
{
    WindowOnFakeComm w;
    Controls &ui = w.ui();
    w.state().replyTimeoutMs = 0; // no sensor answers here: every tick may ask
    QSignalSpy ticks(ui.Timer2, &QTimer::timeout);
    startPolling(ui, "50");
    ui.lblCounter->setText("65535");

    QVERIFY(ticks.wait(kWait));
    QCOMPARE(ui.lblCounter->text(), QString("65536"));
    QVERIFY(ticks.wait(kWait));
    QCOMPARE(ui.lblCounter->text(), QString("1"));
    QVERIFY(ticks.wait(kWait));
    QCOMPARE(ui.lblCounter->text(), QString("2"));
    QCOMPARE(w.comm->sent.size(), 3);
}

void PollingTest::idleTicksRepairDataLength()
{
    WindowOnFakeComm w;
    Controls &ui = w.ui();
    w.state().CommReady = false;
    QSignalSpy ticks(ui.Timer2, &QTimer::timeout);
    startPolling(ui, "50");
    ui.txtDataLength->setText("x");
    ui.lblCounter->setText("70000");

    QVERIFY(ticks.wait(kWait));

    QCOMPARE(ui.txtDataLength->text(), QString("1"));
    QCOMPARE(ui.lblCounter->text(), QString("0")); // reset, then not counted
    QVERIFY(w.comm->sent.isEmpty());
    QVERIFY(w.messages->boxes.isEmpty());
    QCOMPARE(w.state().CmdType, 0);

    QVERIFY(ticks.wait(kWait));
    QCOMPARE(ui.lblCounter->text(), QString("0"));
    QVERIFY(w.comm->sent.isEmpty());

    // A port selection makes polling query again.
    w.window->selectPort(0);
    QVERIFY(w.state().CommReady);
    QVERIFY(ticks.wait(kWait));
    QCOMPARE(ui.lblCounter->text(), QString("1"));
    QCOMPARE(w.comm->sent.size(), 1);
}

void PollingTest::stopKeepsLight()
{
    WindowOnFakeComm w;
    Controls &ui = w.ui();
    QSignalSpy ticks(ui.Timer2, &QTimer::timeout);
    startPolling(ui, "50");
    QVERIFY(ticks.wait(kWait));
    QCOMPARE(w.light(), Light::Yellow);
    const QString counter = ui.lblCounter->text();
    ui.PictureShow->setVisible(false);

    ui.cmdStopOnce->click();

    QVERIFY(ui.PictureShow->isVisibleTo(w.window.get()));
    QVERIFY(!ui.Timer2->isActive());
    QCOMPARE(ui.Timer2->interval(), 50);
    QCOMPARE(w.light(), Light::Yellow);
    QCOMPARE(ui.lblCounter->text(), counter);
    QCOMPARE(w.comm->rThreshold, 7);

    // The reply to the request already sent is still taken.
    w.comm->deliver(hex("01 03 02 01 A4 B8 6F"));
    QCOMPARE(w.light(), Light::Green);
    QCOMPARE(ui.txtValue(0)->text(), QString("420"));

    QTest::qWait(200);
    QCOMPARE(ticks.count(), 1);
    QCOMPARE(w.comm->sent.size(), 1);
}

void PollingTest::activeUpload()
{
    WindowOnFakeComm w;
    Controls &ui = w.ui();
    ui.txtCommand->setText("previous echo");
    w.comm->input = hex("99 99");
    w.comm->inputLen = 5;
    w.comm->inputMode = 0;
    const Light light = w.light();

    ui.Command1->click();

    // Nothing is sent; the receive event is armed for a reading of three registers. RecvLen is
    // left as start-up set it.
    const RequestSent upload{.echo = "previous echo",
                             .cmdType = 1,
                             .recvLen = 11,
                             .thresholds = {11},
                             .receiveResets = 1,
                             .light = light};
    QCOMPARE(w.requestSent(), upload);
    QVERIFY(w.comm->input.isEmpty());
    QCOMPARE(w.comm->inputLen, 0);
    QCOMPARE(w.comm->inputMode, 1);
    QVERIFY(!ui.Timer2->isActive());

    // Readings arrive unasked; the event comes once all eleven bytes wait.
    w.comm->deliver(hex("01 03 06 01 A4"));
    QCOMPARE(ui.txtValue(0)->text(), QString("0"));
    w.comm->deliver(hex("00 10 FF FF 51 08"));
    QCOMPARE(ui.txtValue(0)->text(), QString("420"));
    QCOMPARE(w.light(), Light::Green);
    w.comm->deliver(hex("01 03 06 01 F4 00 20 00 30 90 AF"));
    QCOMPARE(ui.txtValue(0)->text(), QString("500"));
    QVERIFY(w.messages->boxes.isEmpty());
}

void PollingTest::activeUploadUndoneByNextTick()
{
    WindowOnFakeComm w;
    Controls &ui = w.ui();
    QSignalSpy ticks(ui.Timer2, &QTimer::timeout);
    startPolling(ui, "100");
    QVERIFY(ticks.wait(kWait));

    ui.Command1->click();
    QCOMPARE(w.comm->rThreshold, 11);
    QCOMPARE(w.comm->sent.size(), 1);

    QVERIFY(ticks.wait(kWait));
    QCOMPARE(w.comm->rThreshold, 7);
    QCOMPARE(w.comm->sent.size(), 2);
    QCOMPARE(w.state().RecvLen, 7);
}

void PollingTest::portClosingWhilePollingGivesOneMessage()
{
    WindowOnFakeComm w;
    Controls &ui = w.ui();
    QSignalSpy ticks(ui.Timer2, &QTimer::timeout);
    // The operator takes several periods to press OK.
    w.messages->whileOpen = [] { QTest::qWait(300); };
    w.comm->open = false; // the adapter was pulled

    startPolling(ui, "50");
    QTRY_COMPARE_WITH_TIMEOUT(w.messages->boxes.size(), 1, kWait);
    QVERIFY(!w.state().CommReady);

    // Later ticks stay quiet: CommReady is false.
    const int ticksBefore = int(ticks.count());
    QTRY_VERIFY_WITH_TIMEOUT(ticks.count() >= ticksBefore + 3, kWait);
    QCOMPARE(w.messages->texts(), QStringList{kPortMessage});
    QCOMPARE(ui.lblCounter->text(), QString("2")); // only the tick that queried counted
    QCOMPARE(w.light(), Light::Red);
    QVERIFY(w.comm->sent.isEmpty());
}

void PollingTest::refusedFieldStopsPolling_data()
{
    QTest::addColumn<QString>("station");
    QTest::addColumn<QString>("function");
    QTest::addColumn<QString>("message");

    QTest::newRow("station 300") << "300"
                                 << "3" << kStationMessage;
    QTest::newRow("function 6 would write") << "1"
                                            << "6" << kFunctionMessage;
    QTest::newRow("function 16 would write") << "1"
                                             << "16" << kFunctionMessage;
}

// A field refused by a tick's query gives its one message and stops polling, as "停止" does:
// the same message must not come back a period after every OK.
void PollingTest::refusedFieldStopsPolling()
{
    QFETCH(QString, station);
    QFETCH(QString, function);
    QFETCH(QString, message);

    WindowOnFakeComm w;
    Controls &ui = w.ui();
    QSignalSpy ticks(ui.Timer2, &QTimer::timeout);
    w.messages->whileOpen = [] { QTest::qWait(100); };
    ui.txtStationID->setText(station);
    ui.txtFunID->setText(function);

    startPolling(ui, "50");
    QTRY_COMPARE_WITH_TIMEOUT(w.messages->boxes.size(), 1, kWait);
    QVERIFY(!ui.Timer2->isActive());
    QTest::qWait(300);

    QCOMPARE(w.messages->texts(), QStringList{message});
    QVERIFY(!ui.Timer2->isActive());
    QCOMPARE(ui.Timer2->interval(), 50);
    QVERIFY(w.comm->sent.isEmpty());
    QVERIFY(w.state().CommReady);

    // Corrected, polling starts again as before.
    ui.txtStationID->setText("1");
    ui.txtFunID->setText("3");
    startPolling(ui, "50");
    QVERIFY(ticks.wait(kWait));
    QCOMPARE(w.sentHex(), QStringList{"01 03 00 00 00 01 84 0A"});
}

// One request on the line at a time: while a query waits for its reply, ticks neither send nor
// count; the reply or the time-out lets the next tick ask.
void PollingTest::tickWaitsForThePreviousReply()
{
    WindowOnFakeComm w;
    Controls &ui = w.ui();
    w.state().replyTimeoutMs = 400;
    QSignalSpy ticks(ui.Timer2, &QTimer::timeout);
    startPolling(ui, "50");
    QVERIFY(ticks.wait(kWait));
    QCOMPARE(w.comm->sent.size(), 1);
    QCOMPARE(ui.lblCounter->text(), QString("2"));

    QTRY_VERIFY_WITH_TIMEOUT(ticks.count() >= 4, kWait);
    QCOMPARE(w.comm->sent.size(), 1);
    QCOMPARE(ui.lblCounter->text(), QString("2"));

    // The reply: the next tick asks again.
    w.comm->deliver(hex("01 03 02 01 A4 B8 6F"));
    QCOMPARE(ui.txtValue(0)->text(), QString("420"));
    QTRY_COMPARE_WITH_TIMEOUT(w.comm->sent.size(), 2, kWait);
    QCOMPARE(ui.lblCounter->text(), QString("3"));

    // No reply: the time-out lets a tick ask again, not before.
    QElapsedTimer clock;
    clock.start();
    QTRY_COMPARE_WITH_TIMEOUT(w.comm->sent.size(), 3, kWait);
    QVERIFY2(clock.elapsed() >= 350, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(ui.lblCounter->text(), QString("4"));
}

void PollingTest::boxHoldsTicksBack_data()
{
    QTest::addColumn<bool>("singleQuery"); // "单次" pressed, or else a new period "abc" started
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("countersRestart");
    QTest::addColumn<bool>("commReady"); // after the box

    // clang-format off
    QTest::newRow("单次 with the port gone") << true << kPortMessage << false << false;
    QTest::newRow("refused period with the port gone") << false << kPeriodFormatMessage << true << true;
    // clang-format on
}

// A box opened while polling runs and the port has gone is the only one: no tick counts, sends
// or opens a second box behind it.
void PollingTest::boxHoldsTicksBack()
{
    QFETCH(bool, singleQuery);
    QFETCH(QString, message);
    QFETCH(bool, countersRestart);
    QFETCH(bool, commReady);

    WindowOnFakeComm w;
    Controls &ui = w.ui();
    QSignalSpy ticks(ui.Timer2, &QTimer::timeout);
    startPolling(ui, "50");
    QVERIFY(ticks.wait(kWait));
    const QString counter = countersRestart ? QString("1") : ui.lblCounter->text();
    int ticksWhileOpen = 0;
    w.messages->whileOpen = [&] {
        const int before = int(ticks.count());
        QTest::qWait(300);
        ticksWhileOpen += int(ticks.count()) - before;
    };
    w.comm->open = false;

    if (singleQuery)
        ui.comDoOnce->click();
    else
        startPolling(ui, "abc");

    QVERIFY(ticksWhileOpen > 0);
    QCOMPARE(w.messages->texts(), QStringList{message});
    QCOMPARE(ui.lblCounter->text(), counter);
    QCOMPARE(w.state().CommReady, commReady);
    if (commReady)
        return;

    // With the port marked gone, later ticks stay quiet.
    const int ticksBefore = int(ticks.count());
    QTRY_VERIFY_WITH_TIMEOUT(ticks.count() >= ticksBefore + 3, kWait);
    QCOMPARE(w.messages->boxes.size(), 1);
    QCOMPARE(ui.lblCounter->text(), counter);
}

QTEST_MAIN(PollingTest)

#include "polling_test.moc"
