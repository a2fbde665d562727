// The real window on the real serial link, against co2sim on a virtual line: what an operator
// sees when pressing each button.
#include "panel/status_light.h"
#include "support/panel_on_sim.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>
#include <signal.h>

namespace {

constexpr int kTimeoutMs = 15000;
const QString kQueryEcho = "01 03 00 00 00 01 84 0A ";

} // namespace

class TestPanelWithSim : public QObject
{
    Q_OBJECT

  private slots:
    void singleQueryShowsTheReading_data();
    void singleQueryShowsTheReading();
    void corruptedRepliesChangeNoValue();
    void activeUploadAndTheNextRequest();
    void pollingQueriesUntilStopped();
    void calibrationWriteAndReadBack();
    void addressReadAndChange();
    void simulatorGoesAway();
};

void TestPanelWithSim::singleQueryShowsTheReading_data()
{
    QTest::addColumn<QStringList>("simArgs");
    QTest::newRow("prompt") << QStringList{"--fixed-ppm", "742"};
    QTest::newRow("late by 300 ms") << QStringList{"--fixed-ppm", "742", "--delay-ms", "300"};
}

void TestPanelWithSim::singleQueryShowsTheReading()
{
    QFETCH(QStringList, simArgs);
    PanelOnSim bench;
    QVERIFY(bench.start(simArgs));
    QCOMPARE(frontLight(bench.ui()), Light::Red);

    bench.ui().comDoOnce->click();
    QCOMPARE(frontLight(bench.ui()), Light::Yellow); // the reply needs the event loop
    QCOMPARE(bench.ui().txtCommand->text(), kQueryEcho);

    QTRY_COMPARE_WITH_TIMEOUT(bench.ui().txtValue(0)->text(), QString("742"), kTimeoutMs);
    QCOMPARE(bench.ui().txtState->toPlainText(), QString(" 01 03 02 02 E6 38 AE"));
    QCOMPARE(frontLight(bench.ui()), Light::Green);
    QCOMPARE(bench.ui().lblErrCounter->text(), QString("1"));
    QVERIFY(bench.messages->boxes.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(
        bench.sim.lines(), QStringList({"<- 01 03 00 00 00 01 84 0A", "-> 01 03 02 02 E6 38 AE"}),
        kTimeoutMs);
}

// Replies whose CRC is spoiled are shown and turn the light green, but are no reading.
void TestPanelWithSim::corruptedRepliesChangeNoValue()
{
    PanelOnSim bench;
    QVERIFY(bench.start({"--fixed-ppm", "742", "--corrupt-every", "1"}));
    QSignalSpy valueChanges(bench.ui().txtValue(0), &QLineEdit::textChanged);
    QSignalSpy replies(bench.ui().txtState, &QPlainTextEdit::textChanged);

    for (int i = 1; i <= 3; ++i) {
        bench.ui().comDoOnce->click();
        QTRY_COMPARE_WITH_TIMEOUT(bench.ui().txtState->toPlainText(),
                                  QString(" 01 03 02 02 E6 C7 AE"), kTimeoutMs);
        QCOMPARE(frontLight(bench.ui()), Light::Green);
        QCOMPARE(bench.ui().lblErrCounter->text(), QString::number(i));
    }
    QCOMPARE(bench.ui().txtValue(0)->text(), QString("0"));
    QCOMPARE(valueChanges.count(), 0);
}

// Readings arrive with nothing sent once the mode is on; before, they are shown but not read.
// A request then re-arms the link for its own, shorter reply: it is taken as an event of its
// own, not left waiting until an upload fills the 11 bytes of the mode.
void TestPanelWithSim::activeUploadAndTheNextRequest()
{
    PanelOnSim bench;
    QVERIFY(bench.start({"--fixed-ppm", "742", "--upload-ms", "1500"}));
    QStringList shown;
    connect(bench.ui().txtState, &QPlainTextEdit::textChanged, this,
            [&] { shown << bench.ui().txtState->toPlainText(); });
    const QString upload = " 01 03 06 02 E6 00 EB 01 C2 D9 74";

    QTRY_VERIFY_WITH_TIMEOUT(shown.contains(upload), kTimeoutMs);
    QCOMPARE(bench.ui().txtValue(0)->text(), QString("0")); // no request yet: not decoded

    bench.ui().Command1->click();
    QTRY_COMPARE_WITH_TIMEOUT(bench.ui().txtValue(0)->text(), QString("742"), kTimeoutMs);
    QVERIFY(bench.ui().txtCommand->text().isEmpty());
    QVERIFY(bench.sim.lines().filter("<- ").isEmpty());

    // Right after an upload, so that the reply has the line to itself for a while.
    shown.clear();
    QTRY_VERIFY_WITH_TIMEOUT(shown.contains(upload), kTimeoutMs);
    bench.ui().comDoOnce->click();
    QTRY_VERIFY_WITH_TIMEOUT(shown.contains(" 01 03 02 02 E6 38 AE"), kTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(bench.sim.lines().filter("<- ").size(), 1, kTimeoutMs);
}

void TestPanelWithSim::pollingQueriesUntilStopped()
{
    PanelOnSim bench;
    QVERIFY(bench.start({"--fixed-ppm", "742", "--quiet"}));
    bench.ui().txtTimerSet->setText("100");
    bench.ui().cmdOneM->click();
    QTRY_VERIFY_WITH_TIMEOUT(bench.ui().lblCounter->text().toInt() >= 5, kTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(bench.ui().lblErrCounter->text().toInt() >= 5, kTimeoutMs);
    QCOMPARE(bench.ui().txtValue(0)->text(), QString("742"));

    bench.ui().cmdStopOnce->click();
    const QString ticks = bench.ui().lblCounter->text();
    QTest::qWait(500);
    QCOMPARE(bench.ui().lblCounter->text(), ticks);
    QVERIFY(bench.messages->boxes.isEmpty());
}

void TestPanelWithSim::calibrationWriteAndReadBack()
{
    PanelOnSim bench;
    QVERIFY(bench.start({"--fixed-ppm", "742"}));

    bench.ui().txtsetValue(4)->setText("750");
    bench.ui().cmdSet(4)->click();
    QCOMPARE(bench.ui().txtCommand->text(), QString("01 06 0A 09 02 EE DB 3C "));
    QCOMPARE(frontLight(bench.ui()), Light::Green);
    QTRY_VERIFY_WITH_TIMEOUT(bench.ui().txtState->toPlainText().startsWith(" 01 06 0A 09 02 EE"),
                             kTimeoutMs);

    bench.ui().txtsetValue(4)->setText("1");
    bench.ui().cmdREAD(4)->click();
    QCOMPARE(bench.ui().txtCommand->text(), QString("01 03 00 09 00 01 54 08 "));
    QTRY_COMPARE_WITH_TIMEOUT(bench.ui().txtsetValue(4)->text(), QString("750"), kTimeoutMs);
    QCOMPARE(bench.ui().txtState->toPlainText(), QString(" 01 03 02 02 EE 39 68"));
    QCOMPARE(frontLight(bench.ui()), Light::Green);
    QVERIFY(bench.messages->boxes.isEmpty());
}

void TestPanelWithSim::addressReadAndChange()
{
    PanelOnSim bench;
    QVERIFY(bench.start({"--fixed-ppm", "742"}));

    bench.ui().txtSetID(0)->setText("9");
    bench.ui().txtStationID->setText("9");
    bench.ui().cmdReadAdd->click();
    QTRY_COMPARE_WITH_TIMEOUT(bench.ui().txtSetID(0)->text(), QString("1"), kTimeoutMs);
    QCOMPARE(bench.ui().txtStationID->text(), QString("1"));

    bench.ui().txtSetID(1)->setText("2");
    bench.ui().cmdChangeID->click();
    QCOMPARE(bench.ui().txtCommand->text(), QString("01 06 0B 00 00 02 0A 2F "));
    QTRY_COMPARE_WITH_TIMEOUT(bench.ui().txtSetID(0)->text(), QString("2"), kTimeoutMs);
    QCOMPARE(bench.ui().txtStationID->text(), QString("2"));
    QCOMPARE(bench.ui().txtState->toPlainText(), QString(" 02 25 01 02 90 06"));

    bench.ui().comDoOnce->click();
    QCOMPARE(bench.ui().txtCommand->text(), QString("02 03 00 00 00 01 84 39 "));
    QTRY_COMPARE_WITH_TIMEOUT(bench.ui().txtValue(0)->text(), QString("742"), kTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(bench.sim.lines().contains("-> 02 03 02 02 E6 7C AE"), kTimeoutMs);
    QVERIFY(bench.messages->boxes.isEmpty());
}

// Closing the simulator is a pulled adapter: the next query says the port cannot be used.
void TestPanelWithSim::simulatorGoesAway()
{
    PanelOnSim bench;
    QVERIFY(bench.start({"--fixed-ppm", "742"}));
    QVERIFY(bench.sim.stop(SIGTERM));
    QTRY_VERIFY_WITH_TIMEOUT(!bench.running->portOpen(), kTimeoutMs);

    bench.ui().comDoOnce->click();
    QCOMPARE(bench.messages->texts(), QStringList{"打开串口出错，请确定串口是否已被占用"});
    QCOMPARE(frontLight(bench.ui()), Light::Red);
}

QTEST_MAIN(TestPanelWithSim)
#include "panel_with_sim_test.moc"
