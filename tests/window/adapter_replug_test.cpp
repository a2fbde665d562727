// The USB adapter pulled out while polling and plugged in again, played by co2sim on a stable
// by-id name: the real window takes the port back by itself, says so, and the readings go on
// with a gap in the trend and none in the CSV file.
#include "diagnostics/trend_view.h"
#include "line/serial_comm.h"
#include "panel/status_light.h"
#include "support/file_content.h"
#include "support/program_dir.h"
#include "support/sim_process.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>

namespace {

constexpr int kWaitMs = 10000;
const QString kPortClosed = QStringLiteral("打开串口出错，请确定串口是否已被占用");

QString labelText(MainWindow &window, const char *name)
{
    auto *label = window.findChild<QLabel *>(name);
    return label ? label->text() : QString();
}

int lineIndex(const std::deque<QString> &lines, const QString &text)
{
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i].contains(text))
            return int(i);
    return -1;
}

} // namespace

class AdapterReplugTest : public QObject
{
    Q_OBJECT

  private slots:
    void portIsTakenBackByItself_data();
    void portIsTakenBackByItself();
};

void AdapterReplugTest::portIsTakenBackByItself_data()
{
    QTest::addColumn<int>("signal");
    // Killed, the simulator leaves its by-id link behind, leading nowhere; stopped, it removes
    // it, as udev removes a by-id name when the adapter goes.
    QTest::newRow("by-id name left dangling") << int(SIGKILL);
    QTest::newRow("by-id name removed") << int(SIGTERM);
}

void AdapterReplugTest::portIsTakenBackByItself()
{
    QFETCH(int, signal);

    QTemporaryDir byId; // the simulator's COM1 there is the adapter's stable name
    ProgramDir dir;
    SimProcess sim;
    QVERIFY(sim.start(byId.path(), 1, {"--quiet", "--fixed-ppm", "777"}));
    QVERIFY(dir.linkDevice(QDir(byId.path()).filePath("COM1"), 1));
    QVERIFY(dir.writeCommSet("1,9600\r\n"));
    RunningWindow running(dir.path());
    MainWindow &window = *running.window;
    Controls &ui = running.ui();
    QVERIFY(running.portOpen());
    const QString csvPath = dir.filePath("readings.csv");
    QVERIFY(window.diagnostics().startCsv(csvPath));

    ui.txtTimerSet->setText("50");
    ui.cmdOneM->click();
    QTRY_COMPARE_WITH_TIMEOUT(ui.txtValue(0)->text(), QString("777"), kWaitMs);

    // Pulled out: said, the port closed and awaited; the next tick finds it closed, once.
    if (signal == SIGKILL) {
        sim.kill();
        // Its by-id name is left leading nowhere, as a removed adapter's does: not to its old
        // pseudo-terminal, whose number another program on this machine may be given next.
        const QString byIdName = QDir(byId.path()).filePath("COM1");
        QVERIFY(QFile::remove(byIdName));
        QVERIFY(QFile::link(QDir(byId.path()).filePath("usb-adapter-gone"), byIdName));
    } else {
        QVERIFY(sim.stop(signal));
    }
    QTRY_COMPARE_WITH_TIMEOUT(labelText(window, "statusOutcome"), QString("设备已断开"), kWaitMs);
    QVERIFY(labelText(window, "statusPort").contains("等待重新接入"));
    QTRY_COMPARE_WITH_TIMEOUT(running.messages->texts(), QStringList{kPortClosed}, kWaitMs);
    QCOMPARE(frontLight(ui), Light::Red);
    QTest::qWait(3 * SerialComm::ReturnWatchMs);
    QVERIFY(!window.comm().PortOpen());
    QVERIFY(ui.Timer2->isActive());

    // Plugged in again: a new device behind the same name, opened within the watch's period.
    SimProcess again;
    QVERIFY(again.start(byId.path(), 1, {"--quiet", "--fixed-ppm", "888"}));
    QElapsedTimer clock;
    clock.start();
    QTRY_VERIFY_WITH_TIMEOUT(window.comm().PortOpen(), kWaitMs);
    qInfo("port open again %lld ms after the device came back", clock.elapsed());
    QCOMPARE(window.comm().deviceName(), again.devicePath());
    QVERIFY(window.state().CommReady);
    QTRY_COMPARE_WITH_TIMEOUT(ui.txtValue(0)->text(), QString("888"), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(frontLight(ui), Light::Green, kWaitMs);
    QCOMPARE(labelText(window, "statusPort"),
             QString("COM1 → %1 9600,N,8,1 已打开").arg(again.devicePath()));
    QTRY_VERIFY_WITH_TIMEOUT(labelText(window, "statusOutcome").startsWith("应答"), kWaitMs);
    QCOMPARE(running.messages->texts().join(" | "), QString(kPortClosed));

    // The record tells both, in order.
    const auto &lines = window.diagnostics().log().lines();
    const int lost = lineIndex(lines, "设备已断开");
    const int back = lineIndex(lines, "设备已重新接入，串口已重新打开");
    QVERIFY2(lost >= 0 && back > lost, qPrintable(QString("%1 %2").arg(lost).arg(back)));

    // The readings: before, then after, nothing between; the trend breaks off between them.
    QTRY_VERIFY_WITH_TIMEOUT(csvReadings(csvPath).count("888") >= 3, kWaitMs);
    const QStringList readings = csvReadings(csvPath);
    const qsizetype firstAfter = readings.indexOf("888");
    QVERIFY(firstAfter > 0);
    QCOMPARE(readings.mid(0, firstAfter), QStringList(firstAfter, "777"));
    QCOMPARE(readings.mid(firstAfter), QStringList(readings.size() - firstAfter, "888"));
    const auto &points = window.diagnostics().trendData().points();
    int gaps = 0;
    for (const TrendData::Point &p : points) {
        if (p.afterGap) {
            ++gaps;
            QCOMPARE(p.ppm, 888);
        }
    }
    QCOMPARE(gaps, 1);
}

QTEST_MAIN(AdapterReplugTest)
#include "adapter_replug_test.moc"
