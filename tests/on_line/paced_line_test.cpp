// The real window on a line whose bytes come at the baud rate's pace (co2sim --paced, or the test
// writing a byte at a time), where its serial component waits in the driver for as many bytes as
// a reply can need: one receive event per reply as ever, an exception judged as soon as it is
// whole, and a reply cut short judged at the time-out from what waited there.
#include "panel/status_light.h"
#include "support/frames.h"
#include "support/panel_on_sim.h"

#include <QSignalSpy>
#include <QTest>

namespace {

constexpr int kWait = 10000;

const LineCounts &countsOf(MainWindow &window)
{
    return window.diagnostics().recorder().counts();
}

} // namespace

class PacedLineTest : public QObject
{
    Q_OBJECT

  private slots:
    void oneReceiveEventPerReply_data();
    void oneReceiveEventPerReply();
    void exceptionIsJudgedWhenWhole();
    void replyCutShortIsJudgedAtTheTimeout();
};

void PacedLineTest::oneReceiveEventPerReply_data()
{
    QTest::addColumn<bool>("calibration"); // "读出" of the calibration value, else "单次"
    QTest::newRow("单次") << false;
    QTest::newRow("读出") << true;
}

void PacedLineTest::oneReceiveEventPerReply()
{
    QFETCH(bool, calibration);
    PanelOnSim panel;
    QVERIFY(panel.start({"--paced", "--fixed-ppm", "777", "--quiet"}));
    QSignalSpy events(&panel.window().comm(), &CommControl::OnComm);
    Controls &ui = panel.ui();
    for (int request = 1; request <= 3; ++request) {
        ui.txtState->clear();
        (calibration ? ui.cmdREAD(4) : ui.comDoOnce)->click();
        QTRY_VERIFY_WITH_TIMEOUT(!ui.txtState->toPlainText().isEmpty(), kWait);
        QTest::qWait(50);
        QCOMPARE(events.count(), request);
    }
    QCOMPARE(calibration ? ui.txtsetValue(4)->text() : ui.txtValue(0)->text(),
             calibration ? QString("500") : QString("777"));
    QCOMPARE(countsOf(panel.window()).good, 3);
}

// The time-out is far beyond the line's time: only a component that waited for a whole answer
// would still be waiting.
void PacedLineTest::exceptionIsJudgedWhenWhole()
{
    PanelOnSim panel;
    QVERIFY(panel.start({"--paced", "--exception", "2", "--quiet"}));
    panel.window().state().replyTimeoutMs = 30000;
    panel.ui().comDoOnce->click();
    QTRY_COMPARE_WITH_TIMEOUT(countsOf(panel.window()).exceptions, 1, kWait);
    QCOMPARE(countsOf(panel.window()).noReply, 0);
}

void PacedLineTest::replyCutShortIsJudgedAtTheTimeout()
{
    ProgramDir dir;
    VirtualSerialPair &line = dir.linkPort(3);
    QVERIFY(line.isValid());
    QVERIFY(dir.writeCommSet("3,9600\r\n"));
    RunningWindow running(dir.path());
    QVERIFY(running.portOpen());
    running.window->state().replyTimeoutMs = 300;

    running.ui().comDoOnce->click();
    QCOMPARE(line.read(8), bytesOf(request("01 03 00 00 00 01")));
    for (const char byte : registerReply(1, 3, {612}).left(3)) {
        QVERIFY(line.write(QByteArray(1, byte)));
        QTest::qWait(3);
    }
    const LineCounts &counts = countsOf(*running.window);
    QTRY_COMPARE_WITH_TIMEOUT(counts.crcErrors, 1, kWait);
    QCOMPARE(counts.noReply, 0);
    QCOMPARE(frontLight(running.ui()), Light::Yellow); // no receive event: the reply was short
}

QTEST_MAIN(PacedLineTest)
#include "paced_line_test.moc"
