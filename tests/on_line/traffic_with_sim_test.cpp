// The status line and the traffic record of the real window on the real serial link, against
// co2sim playing each fault a technician meets on a line.
#include "diagnostics/traffic_window.h"
#include "panel/status_light.h"
#include "support/panel_on_sim.h"
#include "support/small_disk.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QtTest>

#include <memory>
#include <signal.h>
#include <sys/stat.h>

// Each test starts its own co2sim and panel window through PanelOnSim, so no counts or files carry
// over between rows. A test clicks the panel's buttons and then reads the status labels by object
// name, waiting in the event loop because replies come back asynchronously. The data functions
// supply the simulator's options together with the expected texts, and Light is declared as a
// metatype so that it can be a column in them. The CSV tests start logging through the window's
// diagnostics and check both the label and the file on disk.
Q_DECLARE_METATYPE(Light)

namespace {

constexpr int kWaitMs = 15000;

// A missing label yields a text such as "(no statusCsv)", so the comparison fails with the name in
// its message instead of dereferencing null.
QString labelText(MainWindow &window, const char *name)
{
    auto *label = window.findChild<QLabel *>(name);
    return label ? label->text() : QString("(no %1)").arg(name);
}

} // namespace

class TrafficWithSimTest : public QObject
{
    Q_OBJECT

  private slots:
    void outcomeOfAQuery_data();
    void outcomeOfAQuery();
    void portStateOnTheStatusLine();
    void readingsToCsv_data();
    void readingsToCsv();
    void csvThatStopsTakingReadings_data();
    void csvThatStopsTakingReadings();
    void csvOnAPipeIsRefusedWhilePolling();
};

void TrafficWithSimTest::outcomeOfAQuery_data()
{
    QTest::addColumn<QStringList>("simArgs");
    QTest::addColumn<QString>("startRegister");
    QTest::addColumn<QString>("outcome"); // a regular expression
    QTest::addColumn<QString>("count");   // the count that rose
    // The light follows a different rule from the outcome: the rows with a full-length reply
    // expect green even when its CRC or address is wrong, while silence and the shorter exception
    // replies expect yellow.
    QTest::addColumn<Light>("light");

    QTest::newRow("good reply") << QStringList{"--fixed-ppm", "742"} << "0"
                                << "^应答 \\d+ ms$"
                                << "正常 1" << Light::Green;
    QTest::newRow("muted") << QStringList{"--mute"} << "0"
                           << "^无应答$"
                           << "无应答 1" << Light::Yellow;
    QTest::newRow("spoiled CRC") << QStringList{"--corrupt-every", "1"} << "0"
                                 << "^CRC错误$"
                                 << "CRC错误 1" << Light::Green;
    // The exception is shorter than the reply the link waits for: the receive handler never runs.
    QTest::newRow("read beyond the registers") << QStringList{} << "10"
                                               << "^异常应答 02 非法数据地址$"
                                               << "异常 1" << Light::Yellow;
    QTest::newRow("device failure") << QStringList{"--exception", "4"} << "0"
                                    << "^异常应答 04 从站设备故障$"
                                    << "异常 1" << Light::Yellow;
    QTest::newRow("reply from another address") << QStringList{"--reply-address", "9"} << "0"
                                                << "^非本请求的应答$"
                                                << "不符 1" << Light::Green;
}

void TrafficWithSimTest::outcomeOfAQuery()
{
    QFETCH(QStringList, simArgs);
    QFETCH(QString, startRegister);
    QFETCH(QString, outcome);
    QFETCH(QString, count);
    QFETCH(Light, light);

    PanelOnSim bench;
    QVERIFY(bench.start(simArgs));
    const int timeoutMs = 300;
    // Set before the click, so that the first query already runs with it; the silent row measures
    // its wait against this value.
    bench.window().state().replyTimeoutMs = timeoutMs;
    bench.ui().txtStartID->setText(startRegister);

    QElapsedTimer clock;
    clock.start();
    bench.ui().comDoOnce->click();
    QTRY_VERIFY_WITH_TIMEOUT(
        QRegularExpression(outcome).match(labelText(bench.window(), "statusOutcome")).hasMatch(),
        kWaitMs);
    // The clock started before the click, so a query given up as unanswered must have taken at
    // least 280 ms; the 20 ms allow for a timer that fires slightly early.
    if (outcome.contains("无应答"))
        QVERIFY(clock.elapsed() >= timeoutMs - 20);
    const QString counts = labelText(bench.window(), "statusCounts");
    // The blank after the number matters: "请求 1 " does not match a count of 10 or more.
    QVERIFY2(counts.startsWith("请求 1 ") && counts.contains(count), qPrintable(counts));
    QTRY_COMPARE_WITH_TIMEOUT(frontLight(bench.ui()), light, kWaitMs);

    // The next query counts on.
    bench.ui().comDoOnce->click();
    QTRY_VERIFY_WITH_TIMEOUT(labelText(bench.window(), "statusCounts").startsWith("请求 2 "),
                             kWaitMs);
    // The copy turns "正常 1" into "正常 2", so the same kind of outcome must be counted again, not
    // merely another request. The copy is needed because replace changes the string in place.
    QTRY_VERIFY_WITH_TIMEOUT(
        labelText(bench.window(), "statusCounts").contains(QString(count).replace("1", "2")),
        kWaitMs);
}

void TrafficWithSimTest::portStateOnTheStatusLine()
{
    PanelOnSim bench;
    QVERIFY(bench.start({"--quiet"}));
    QCOMPARE(labelText(bench.window(), "statusPort"),
             QString("COM1 → %1 9600,N,8,1 已打开").arg(bench.sim.devicePath()));
    // Ending the simulator takes the device away under the open port. The outcome label is awaited
    // first; the port label is then compared at once, so it has to be up to date by that time.
    QVERIFY(bench.sim.stop(SIGTERM));
    QTRY_COMPARE_WITH_TIMEOUT(labelText(bench.window(), "statusOutcome"), QString("设备已断开"),
                              kWaitMs);
    // The port is awaited at its path: it opens again when the device is back.
    QCOMPARE(
        labelText(bench.window(), "statusPort"),
        QString("串口 COM1 (%1) 未打开：设备已断开，等待重新接入").arg(bench.sim.devicePath()));
}

void TrafficWithSimTest::readingsToCsv_data()
{
    QTest::addColumn<QByteArray>("before"); // the file's content before; null: no file
    QTest::addColumn<bool>("writable");
    QTest::newRow("new file") << QByteArray() << true;
    // QByteArray("") is empty but not null, so the test creates a file of zero bytes here, whereas
    // the null QByteArray() of the row above leaves no file at all.
    QTest::newRow("empty file") << QByteArray("") << true;
    QTest::newRow("appended to earlier readings")
        << QByteArray("time,port,address,co2_ppm\n2026-01-05T09:30:00.007+08:00,COM1,5,400\n")
        << true;
    QTest::newRow("a folder, not a file") << QByteArray() << false;
}

void TrafficWithSimTest::readingsToCsv()
{
    QFETCH(QByteArray, before);
    QFETCH(bool, writable);
    PanelOnSim bench;
    QVERIFY(bench.start({"--fixed-ppm", "742", "--address", "5", "--quiet"}));
    const QString path = bench.dir.filePath("readings.csv");
    if (!writable)
        QVERIFY(QDir(bench.dir.path()).mkdir("readings.csv"));
    if (!before.isNull()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(before);
    }
    QCOMPARE(bench.window().diagnostics().startCsv(path), writable);
    const QString csvState = labelText(bench.window(), "statusCsv");
    QVERIFY2(csvState.startsWith(writable ? "CSV: " : "CSV 无法写入"), qPrintable(csvState));

    // Must equal the simulator's --address 5; the same number is expected in the address column of
    // the CSV lines.
    bench.ui().txtStationID->setText("5");
    // Each reading is counted before the next click, so three clicks give three separate replies
    // and exactly three lines. This also runs when the CSV could not be opened, to show that
    // queries still work.
    for (int i = 1; i <= 3; ++i) {
        bench.ui().comDoOnce->click();
        QTRY_VERIFY_WITH_TIMEOUT(
            labelText(bench.window(), "statusCounts").contains(QString("正常 %1 ").arg(i)),
            kWaitMs);
    }
    if (!writable)
        return; // nothing else stopped

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
    // Splitting text that ends in a newline leaves an empty last element; anything else there
    // would be an unfinished line.
    QCOMPARE(lines.takeLast(), QString()); // every line ends
    const QStringList earlier =
        before.isEmpty() ? QStringList{} : QString::fromUtf8(before).trimmed().split('\n');
    QCOMPARE(lines.mid(0, earlier.size()), earlier);
    lines = lines.mid(earlier.size());
    // The header is expected only when the file held nothing before. After earlier readings a
    // second header would stay in the list and make four lines instead of three.
    if (earlier.isEmpty())
        QCOMPARE(lines.takeFirst(), QString("time,port,address,co2_ppm"));
    QCOMPARE(lines.size(), 3);
    const QRegularExpression reading(
        R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d,COM1,5,742$)");
    for (const QString &line : lines)
        QVERIFY2(reading.match(line).hasMatch(), qPrintable(line));
}

void TrafficWithSimTest::csvThatStopsTakingReadings_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("why");

    QTest::newRow("the disk fills") << "full"
                                    << "磁盘已满";
    QTest::newRow("its folder removed") << "folder removed"
                                        << "文件所在的文件夹已被删除";
}

// The CSV file stops taking readings: the line that did not fit is not left half, the file keeps
// every whole line, and the status line says why (logging has stopped; polling goes on).
void TrafficWithSimTest::csvThatStopsTakingReadings()
{
    QFETCH(QString, change);
    QFETCH(QString, why);
    PanelOnSim bench;
    QVERIFY(bench.start({"--fixed-ppm", "742", "--quiet"}));
    SmallDisk disk;
    QTemporaryDir plain;
    if (change == "full")
        MOUNT_OR_SKIP(disk, 1);
    const QString folder = (change == "full" ? disk.path() : plain.path()) + "/log";
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + "/readings.csv";
    // Earlier readings, leaving room for less than one more line on the small disk.
    const QByteArray header = "time,port,address,co2_ppm\n";
    const QByteArray earlier = "2026-01-05T09:30:00.007+08:00,COM1,1,400\n";
    // Whole lines are added while they fit, then # signs and a newline bring the size to exactly
    // 20 bytes below a page. With a page of 4096 bytes: the 26-byte header and 98 lines of 41
    // bytes make 4044, and 31 signs and the newline bring it to 4076. The next reading needs 41
    // bytes and finds 20.
    QByteArray before = header;
    while (before.size() + earlier.size() < SmallDisk::pageSize() - 20)
        before += earlier;
    before += QByteArray(SmallDisk::pageSize() - 20 - before.size() - 1, '#') + '\n';
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(before) == before.size());
    file.close();

    QVERIFY(bench.window().diagnostics().startCsv(path));
    // Removed only after startCsv has succeeded, so the failure has to be noticed when the next
    // reading is written.
    if (change == "folder removed")
        QVERIFY(QDir(folder).removeRecursively());
    bench.ui().comDoOnce->click();
    const QString failed = QString("CSV 无法写入 %1: %2").arg(path, why);
    QTRY_COMPARE_WITH_TIMEOUT(labelText(bench.window(), "statusCsv"), failed, kWaitMs);
    QVERIFY(!bench.window().diagnostics().csvLog().active());
    // Comparing the whole content shows that no part of the reading that did not fit stays at the
    // end of the file.
    if (change == "full") {
        file.setFileName(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
    }
    // A second good reply is counted after logging has stopped, and the label must still give the
    // reason for the failure.
    bench.ui().comDoOnce->click();
    QTRY_VERIFY_WITH_TIMEOUT(labelText(bench.window(), "statusCounts").contains("正常 2 "),
                             kWaitMs);
    QCOMPARE(labelText(bench.window(), "statusCsv"), failed);
}

// "读数记录到CSV…" onto a pipe (as from the record window's file dialog): refused at once, the
// window keeps polling and nothing waits for a reader.
void TrafficWithSimTest::csvOnAPipeIsRefusedWhilePolling()
{
    PanelOnSim bench;
    QVERIFY(bench.start({"--fixed-ppm", "742", "--quiet"}));
    TrafficWindow &record = bench.window().diagnostics().openTrafficWindow();
    bench.ui().txtTimerSet->setText("100");
    bench.ui().cmdOneM->click();
    // Polling is under way before the pipe is tried, so a blocking open would hold up a running
    // window.
    QTRY_VERIFY_WITH_TIMEOUT(bench.ui().lblCounter->text().toInt() >= 2, kWaitMs);

    const QString fifo = bench.dir.filePath("readings.csv");
    // Opening a pipe for writing normally blocks until someone reads from it, and nobody does
    // here.
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!bench.window().diagnostics().startCsv(fifo));
    QVERIFY(clock.elapsed() < kWaitMs);
    QCOMPARE(labelText(bench.window(), "statusCsv"),
             QString("CSV 无法写入 %1: 不是普通文件（是管道）").arg(fifo));
    // The button still offers to start logging, so the refused attempt has not switched the record
    // window over.
    QCOMPARE(record.findChild<QPushButton *>("cmdCsv")->text(), QString("读数记录到CSV…"));

    const int ticks = bench.ui().lblCounter->text().toInt();
    QTRY_VERIFY_WITH_TIMEOUT(bench.ui().lblCounter->text().toInt() >= ticks + 3, kWaitMs);
    // The simulator sends good replies here, yet this counter has to rise: it goes with replies,
    // not errors. It is asked for one less than the ticks, as the latest reply may still be on its
    // way.
    QTRY_VERIFY_WITH_TIMEOUT(bench.ui().lblErrCounter->text().toInt() >= ticks + 2, kWaitMs);
    bench.ui().cmdStopOnce->click();
}

QTEST_MAIN(TrafficWithSimTest)
#include "traffic_with_sim_test.moc"
