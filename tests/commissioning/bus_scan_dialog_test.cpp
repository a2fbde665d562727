// "总线扫描" in the real window on its real serial line, against co2sim playing several sensors
// on one RS-485 line: what the table shows of each address, that the scan's answers reach only
// the record, the address taken into the fixed window, and a scan refused while the window uses
// the line.
#include "commissioning/bus_scan_dialog.h"
#include "diagnostics/traffic_log.h"
#include "language/translations.h"
#include "line/serial_comm.h"
#include "panel/status_light.h"
#include "support/panel_on_sim.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <map>

namespace {

// Upper bound for the waits. The QTRY macros go on as soon as their condition holds, so the long
// limit costs time only in a failing run.
constexpr int kWaitMs = 20000;
// Short, and still far above the simulator's answer on a busy machine.
constexpr int kScanTimeoutMs = 100;

// The table as lines: "2 读数 612", "5 异常应答", ...; the detail column apart.
QStringList rowsOf(QTableWidget *table)
{
    // Columns 0 to 2 are read without a null check, so the table must hold an item in each of them
    // for every row.
    QStringList rows;
    for (int row = 0; row < table->rowCount(); ++row) {
        QString line = table->item(row, 0)->text() + ' ' + table->item(row, 1)->text();
        // An empty value adds no trailing blank, so an exception row compares equal to plain "5
        // 异常应答".
        if (!table->item(row, 2)->text().isEmpty())
            line += ' ' + table->item(row, 2)->text();
        rows << line;
    }
    return rows;
}

// What co2sim answered each address with, from its trace: the reading of "-> AA 03 02 HH LL ..".
std::map<int, int> simReadings(SimProcess &sim)
{
    // A later answer from an address replaces its earlier one. Exceptions leave no entry, since
    // they are shorter than the seven bytes asked for below.
    std::map<int, int> readings;
    for (const QString &line : sim.lines()) {
        if (!line.startsWith("-> "))
            continue;
        // Drops the arrow, then cuts at the first double blank, so that only the hex bytes of the
        // trace line are decoded.
        const QByteArray bytes = QByteArray::fromHex(line.mid(3).section("  ", 0, 0).toLatin1());
        // Seven bytes are address, function 3, byte count 2, two data bytes and two CRC bytes. The
        // casts matter where char is signed: 02 F4 is 2 * 256 + 244 = 756, but F4 taken as -12
        // would give 500.
        if (bytes.size() == 7 && bytes[1] == 3 && bytes[2] == 2)
            readings[std::uint8_t(bytes[0])] =
                std::uint8_t(bytes[3]) * 256 + std::uint8_t(bytes[4]);
    }
    return readings;
}

// The addresses of the requests co2sim heard.
QList<int> requestedAddresses(SimProcess &sim)
{
    // Keeps order and repeats, so callers can compare the whole sequence, its length or its last
    // entry. A line "<- 0C 03 .." gives 12.
    QList<int> addresses;
    for (const QString &line : sim.lines())
        if (line.startsWith("<- "))
            addresses << QByteArray::fromHex(line.mid(3, 2).toLatin1()).at(0);
    return addresses;
}

} // namespace

// Each test starts its own simulator and window, sets the dialog up through open() and then starts
// or refuses a scan. What the dialog shows is checked against the simulator's trace, which tells
// independently what really went over the line.
class BusScanDialogTest : public QObject
{
    Q_OBJECT

  private slots:
    void scanShowsEachAddressThatAnswers_data();
    void scanShowsEachAddressThatAnswers();
    void chosenAddressGoesIntoBothBoxes();
    void refusedWhileTheWindowUsesTheLine_data();
    void refusedWhileTheWindowUsesTheLine();
    void closingStopsTheScanAndGivesTheLineBack();
    void speaksEnglish();

  private:
    // Returns null when the window gives no dialog. Callers check that themselves, because a
    // failed QVERIFY returns only from the function it stands in and needs a void one.
    BusScanDialog *open(PanelOnSim &bench, int from, int to);
    static void scanToTheEnd(BusScanDialog *dialog);
};

BusScanDialog *BusScanDialogTest::open(PanelOnSim &bench, int from, int to)
{
    BusScanDialog *dialog = bench.window().openBusScan();
    if (!dialog)
        return nullptr;
    // The boxes are found by object name and used unchecked; renaming one in the dialog crashes
    // the tests here instead of failing a comparison.
    dialog->findChild<QSpinBox *>("scanFrom")->setValue(from);
    dialog->findChild<QSpinBox *>("scanTo")->setValue(to);
    dialog->findChild<QSpinBox *>("scanTimeout")->setValue(kScanTimeoutMs);
    return dialog;
}

void BusScanDialogTest::scanToTheEnd(BusScanDialog *dialog)
{
    dialog->findChild<QPushButton *>("cmdScanStart")->click();
    // Must come before the wait: a scan that was refused is not running either, and the next line
    // would then pass at once.
    QVERIFY(dialog->scan().isRunning());
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->scan().isRunning(), kWaitMs);
}

void BusScanDialogTest::scanShowsEachAddressThatAnswers_data()
{
    // Extra arguments for co2sim. The expected rows have the form rowsOf() gives, and addresses
    // that stay silent are expected to have no row.
    QTest::addColumn<QStringList>("simArgs");
    QTest::addColumn<QStringList>("rows"); // a reading's value is filled in from the simulator
    QTest::addColumn<QString>("detail");   // in the detail of the last row

    QTest::newRow("three sensors")
        << QStringList{"--address", "2,5,9"} << QStringList{"2 读数", "5 读数", "9 读数"} << "应答";
    QTest::newRow("an exception and a spoiled answer")
        << QStringList{"--address", "2,5,9", "--exception-address", "5", "--spoil-address", "9"}
        << QStringList{"2 读数", "5 异常应答", "9 应答损坏"} << "CRC";
    // Both devices at 7 answer the same request, so the scan sees one damaged answer and makes one
    // row of it, whose detail speaks of two devices.
    QTest::newRow("two sensors at one address")
        << QStringList{"--address", "3,7", "--twin-address", "7"}
        << QStringList{"3 读数", "7 应答损坏"} << "两台设备";
}

void BusScanDialogTest::scanShowsEachAddressThatAnswers()
{
    QFETCH(QStringList, simArgs);
    QFETCH(QStringList, rows);
    QFETCH(QString, detail);

    PanelOnSim bench;
    QVERIFY(bench.start(simArgs));
    QTemporaryDir csvDir;
    const QString csvPath = csvDir.filePath("readings.csv");
    // The CSV is started, and the counts and the value are noted, before the scan. Otherwise the
    // checks at the end could not tell that the scan left them alone.
    QVERIFY(bench.window().diagnostics().startCsv(csvPath));
    const QString countsBefore = bench.window().findChild<QLabel *>("statusCounts")->text();
    const QString valueBefore = bench.ui().txtValue(0)->text();

    BusScanDialog *dialog = open(bench, 1, 12);
    QVERIFY(dialog);
    QCOMPARE(dialog->windowModality(), Qt::WindowModal); // the fixed window waits meanwhile
    scanToTheEnd(dialog);

    const std::map<int, int> readings = simReadings(bench.sim);
    // Turns "2 读数" into "2 读数 612" when the simulator sent 612. at() throws if the trace holds no
    // good answer from that address, which fails the test.
    for (QString &row : rows)
        if (row.endsWith("读数"))
            row += ' ' + QString::number(readings.at(row.section(' ', 0, 0).toInt()));
    auto *table = dialog->findChild<QTableWidget *>("scanTable");
    QCOMPARE(rowsOf(table), rows);
    QVERIFY2(table->item(table->rowCount() - 1, 3)->text().contains(detail),
             qPrintable(table->item(table->rowCount() - 1, 3)->text()));
    QCOMPARE(dialog->findChild<QProgressBar *>("scanProgress")->value(), 12);
    QVERIFY(dialog->findChild<QLabel *>("scanMessage")->text().contains("扫描完成"));

    // One request for each address, in order; the twin pair answered as one.
    QList<int> expected;
    for (int address = 1; address <= 12; ++address)
        expected << address;
    // Waits, because the trace comes from another process and can lag behind the dialog. The exact
    // list also rules out repeats: a second request to a silent address would be a thirteenth
    // entry.
    QTRY_COMPARE_WITH_TIMEOUT(requestedAddresses(bench.sim), expected, kWaitMs);

    // The record shows the scan's traffic; the window's boxes, counts, CSV and trend none of it.
    QTRY_VERIFY_WITH_TIMEOUT(bench.window().diagnostics().log().lines().back().contains("扫描 "),
                             kWaitMs);
    // Collected only once the newest line of the record belongs to the scan.
    QStringList scanLines;
    for (const QString &line : bench.window().diagnostics().log().lines())
        if (line.contains("扫描 "))
            scanLines << line;
    // The filter matches parts of lines: "地址 1" would also find 10, 11 and 12, while "地址 12" fits
    // one address of this range.
    QVERIFY2(scanLines.filter("扫描 查询浓度 地址 12").size() == 1,
             qPrintable(scanLines.join('\n')));
    const QString first = rows.first().section(' ', 0, 0);
    // The address is padded to two decimal digits, 2 giving "02". That equals the hex byte in the
    // record only up to 9, so the first row's address must stay below 10.
    QVERIFY2(!scanLines
                  .filter(QRegularExpression(QStringLiteral("收 %1 03 02 .*扫描 浓度 \\d+ ppm")
                                                 .arg(first.toInt(), 2, 10, QChar('0'))))
                  .isEmpty(),
             qPrintable(scanLines.join('\n')));
    QCOMPARE(bench.ui().txtValue(0)->text(), valueBefore);
    QCOMPARE(bench.window().findChild<QLabel *>("statusCounts")->text(), countsBefore);
    QCOMPARE(bench.window().diagnostics().trendData().total(), 0);
    QFile csv(csvPath);
    QVERIFY(csv.open(QIODevice::ReadOnly));
    // The header alone: no reading of the scan was written.
    QCOMPARE(csv.readAll(), QByteArray("time,port,address,co2_ppm\n"));
    // No byte of the scan's answers may be left here, or the window could take it for the start of
    // its next reply.
    QCOMPARE(bench.window().pending().bufferedBytes(), 0);

    // The line is the window's again: a query is answered and shown.
    auto *serial = qobject_cast<SerialComm *>(&bench.window().comm());
    // The scan borrows the line from the window. It must have been given back before the query
    // below can go out.
    QVERIFY(serial && !serial->lineLent());
    bench.ui().txtStationID->setText(first);
    bench.ui().comDoOnce->click();
    QTRY_COMPARE_WITH_TIMEOUT(frontLight(bench.ui()), Light::Green, kWaitMs);
    QVERIFY(bench.ui().txtValue(0)->text() != valueBefore);
    QVERIFY(bench.messages->boxes.isEmpty());
}

void BusScanDialogTest::chosenAddressGoesIntoBothBoxes()
{
    PanelOnSim bench;
    // With a fixed concentration the rows can be written out in full, without looking into the
    // trace.
    QVERIFY(bench.start({"--address", "4,6", "--fixed-ppm", "733"}));
    BusScanDialog *dialog = open(bench, 1, 8);
    QVERIFY(dialog);
    scanToTheEnd(dialog);
    auto *table = dialog->findChild<QTableWidget *>("scanTable");
    QCOMPARE(rowsOf(table), (QStringList{"4 读数 733", "6 读数 733"}));

    auto *use = dialog->findChild<QPushButton *>("cmdUseAddress");
    // Without a selection the click must leave the station box at 1 and ask for a choice.
    use->click(); // nothing selected yet
    QCOMPARE(bench.ui().txtStationID->text(), QString("1"));
    QVERIFY(dialog->findChild<QLabel *>("scanMessage")->text().contains("请先"));

    // Row index 1 is the second sensor found, address 6, not address 1.
    table->selectRow(1);
    use->click();
    QCOMPARE(bench.ui().txtStationID->text(), QString("6"));
    QCOMPARE(bench.ui().txtSetID(0)->text(), QString("6"));

    // The window's next request goes to it.
    dialog->close();
    bench.ui().comDoOnce->click();
    QTRY_COMPARE_WITH_TIMEOUT(bench.ui().txtValue(0)->text(), QString("733"), kWaitMs);
    // The scan itself ended with a request to 8, so a last entry of 6 can only come from the
    // window's own query.
    QCOMPARE(requestedAddresses(bench.sim).constLast(), 6);
}

void BusScanDialogTest::refusedWhileTheWindowUsesTheLine_data()
{
    // Picks the branch that makes the line busy. The message column holds the word by which the
    // refusal names its reason.
    QTest::addColumn<QString>("use"); // what the window is doing
    QTest::addColumn<QString>("message");
    QTest::newRow("polling") << "polling"
                             << "循环";
    QTest::newRow("active upload") << "upload"
                                   << "主动上传";
    QTest::newRow("a request waiting") << "waiting"
                                       << "等待应答";
    QTest::newRow("port closed") << "closed"
                                 << "串口未打开";
}

void BusScanDialogTest::refusedWhileTheWindowUsesTheLine()
{
    QFETCH(QString, use);
    QFETCH(QString, message);

    PanelOnSim bench;
    // Only the waiting case delays the answer, by five seconds, so that the window's request is
    // still open when the scan is tried.
    QVERIFY(bench.start({"--address", "1,2", "--delay-ms", use == "waiting" ? "5000" : "0"}));
    Controls &ui = bench.ui();
    if (use == "polling") {
        ui.txtTimerSet->setText("100");
        ui.cmdOneM->click();
    } else if (use == "upload") {
        ui.Command1->click();
    } else if (use == "waiting") {
        // Set before the click, so that the request is already sent with the long time-out.
        bench.window().state().replyTimeoutMs = 60000; // still waiting, however slow the machine
        ui.comDoOnce->click();
    } else {
        bench.window().comm().setPortOpen(false);
    }
    // Opening the dialog is allowed while the line is in use; only the start is refused. The range
    // begins at 2 because the window's own requests go to 1, which keeps the two apart in the
    // trace.
    BusScanDialog *dialog = open(bench, 2, 12);
    QVERIFY(dialog);
    // Called directly rather than by a click, to see the returned refusal.
    QVERIFY(!dialog->startScan());
    QVERIFY2(dialog->findChild<QLabel *>("scanMessage")->text().contains(message),
             qPrintable(dialog->findChild<QLabel *>("scanMessage")->text()));
    QVERIFY(!dialog->scan().isRunning());
    // The button stays usable, so the user can try again once the line is free.
    QVERIFY(dialog->findChild<QPushButton *>("cmdScanStart")->isEnabled());
    auto *serial = qobject_cast<SerialComm *>(&bench.window().comm());
    QVERIFY(!serial->lineLent());
    // Nothing of the scan went out (it would begin at address 2).
    QTest::qWait(3 * kScanTimeoutMs);
    QVERIFY(!requestedAddresses(bench.sim).contains(2));
    // Ends the window's polling, upload or waiting before the bench is taken down.
    ui.cmdStopOnce->click();
}

void BusScanDialogTest::closingStopsTheScanAndGivesTheLineBack()
{
    PanelOnSim bench;
    QVERIFY(bench.start({"--address", "1", "--fixed-ppm", "650"}));
    // 246 silent addresses at 100 ms each take over 24 seconds, so the scan is surely still under
    // way when three requests have been seen.
    BusScanDialog *dialog = open(bench, 1, 247);
    QVERIFY(dialog);
    dialog->findChild<QPushButton *>("cmdScanStart")->click();
    QTRY_VERIFY_WITH_TIMEOUT(requestedAddresses(bench.sim).size() >= 3, kWaitMs);
    dialog->close();
    // Checked without waiting: the scan must have stopped by the time close() returns.
    QVERIFY(!dialog->scan().isRunning());
    auto *serial = qobject_cast<SerialComm *>(&bench.window().comm());
    QVERIFY(!serial->lineLent());
    QTest::qWait(3 * kScanTimeoutMs); // the simulator's trace of the last request comes in
    // Counted after a pause of 300 ms and compared after another. A scan still running would have
    // added about three requests in between.
    const qsizetype asked = requestedAddresses(bench.sim).size();
    QTest::qWait(3 * kScanTimeoutMs);
    QCOMPARE(requestedAddresses(bench.sim).size(), asked);

    bench.ui().comDoOnce->click();
    QTRY_COMPARE_WITH_TIMEOUT(bench.ui().txtValue(0)->text(), QString("650"), kWaitMs);
    QVERIFY(bench.messages->boxes.isEmpty());
}

// In English no Chinese is left in the dialog, the names of Modbus exceptions included.
void BusScanDialogTest::speaksEnglish()
{
    // Set before the window is built, so that its texts are made in English. It holds for the
    // whole process and is switched back for the other tests.
    useLanguage(Language::English);
    PanelOnSim bench;
    QVERIFY(bench.start({"--address", "2", "--exception-address", "2"}));
    BusScanDialog *dialog = open(bench, 1, 3);
    QVERIFY(dialog);
    scanToTheEnd(dialog);
    useLanguage(Language::Chinese);

    QStringList texts{dialog->windowTitle()};
    for (const auto *label : dialog->findChildren<QLabel *>())
        texts << label->text();
    for (const auto *button : dialog->findChildren<QPushButton *>())
        texts << button->text() + ' ' + button->toolTip();
    auto *table = dialog->findChild<QTableWidget *>("scanTable");
    // Reads row 0 without a check. It exists because address 2 answers with an exception, which
    // also makes a row.
    for (int column = 0; column < table->columnCount(); ++column)
        texts << table->horizontalHeaderItem(column)->text() << table->item(0, column)->text();
    // Matches a single Chinese character anywhere in the joined texts; on failure all of them are
    // printed.
    const QRegularExpression han("\\p{Han}");
    QVERIFY2(!han.match(texts.join('|')).hasMatch(), qPrintable(texts.join('|')));
    QCOMPARE(table->item(0, 3)->text(), QString("Exception code 02 illegal data address"));
    QVERIFY(dialog->findChild<QLabel *>("scanMessage")->text().startsWith("Scan done"));
}

QTEST_MAIN(BusScanDialogTest)
#include "bus_scan_dialog_test.moc"
