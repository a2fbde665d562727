// Port selection and "保存设置" on the real window and real (virtual) serial devices.

#include "support/port_holder.h"
#include "support/program_dir.h"
#include "window_helpers.h"

#include <QDir>
#include <QLineEdit>
#include <QTest>

// Drives the real window through picks in the port list and clicks on cmdCom, then compares four
// results: the message box, comm.set, the device that is open with its line speed, and the
// window's state. The tests prepare a ProgramDir with its comm.set and port links before they
// create RunningWindow, because start-up reads both. List entries count from 0, so entry 3 is
// COM4, and baud entries 0 to 3 are 4800, 9600, 14400 and 19200. Message boxes are recorded
// instead of awaited, so tests clear or count that record around the click.
class PortSettingsTest : public QObject
{
    Q_OBJECT

  private slots:
    void saveStoresChoice_data();
    void saveStoresChoice();
    void saveWithoutSelectedPort_data();
    void saveWithoutSelectedPort();
    void saveWhenFileCannotBeWritten();
    void saveWhilePortHeldByAnotherProgram();
    void selectingPortKeepsRunningRate();
    void pickingSameEntryReopensPort();
    void typedTextSelectsNothing();
};

using Box = MessageRecorder::Box;

// A failed QCOMPARE returns from this helper only: the test is marked as failed, but its caller
// goes on with the checks that follow.
static void compareBox(const Box &box, const QString &text, MessageBoxes::Icon icon,
                       const QString &title)
{
    QCOMPARE(box.text, text);
    QCOMPARE(box.icon, icon);
    QCOMPARE(box.title, title);
}

void PortSettingsTest::saveStoresChoice_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<int>("portEntry"); // picked in the port list, -1 to leave it
    QTest::addColumn<int>("rateEntry"); // chosen in the baud list, -1 to leave it
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<int>("rateEntryAfterRestart");

    // clang-format off
    QTest::newRow("another port and rate") << QByteArray("4,9600\r\n") << 1 << 3 << QByteArray("2,19200\r\n") << 3;
    // With -1 the port list keeps what start-up selected from the stored 4, so only the rate
    // changes in the file.
    QTest::newRow("same port, lowest rate") << QByteArray("4,9600\r\n") << -1 << 0 << QByteArray("4,4800\r\n") << 0;
    QTest::newRow("last port") << QByteArray("4,9600\r\n") << 15 << 2 << QByteArray("16,14400\r\n") << 2;
    // 2400 has no entry in the baud list, so nothing is selected there after start-up. Saving in
    // that state writes 4800, and the next start therefore selects entry 0.
    QTest::newRow("no rate chosen stores 4800") << QByteArray("2,2400\r\n") << -1 << -1 << QByteArray("2,4800\r\n") << 0;
    QTest::newRow("file created") << QByteArray() << 0 << 1 << QByteArray("1,9600\r\n") << 1;
    // The stored text is longer than the new one, so leftovers would show if the save overwrote
    // the start of the file without cutting off the rest.
    QTest::newRow("longer content replaced") << QByteArray("3,9600,old notes\r\nmore\r\n") << -1 << 1 << QByteArray("3,9600\r\n") << 1;
    // clang-format on
}

void PortSettingsTest::saveStoresChoice()
{
    QFETCH(QByteArray, stored);
    QFETCH(int, portEntry);
    QFETCH(int, rateEntry);
    QFETCH(QByteArray, written);
    QFETCH(int, rateEntryAfterRestart);

    ProgramDir dir;
    QVERIFY(dir.isValid());
    // An empty value means that no comm.set exists before the save, as in the "file created" row.
    if (!stored.isEmpty())
        dir.writeCommSet(stored);
    // The expected port and rate come from the expected file text: "2,19200\r\n" gives 2 from the
    // part before the comma, and 19200 from the rest once trimmed() has dropped the line end.
    const int port = written.left(written.indexOf(',')).toInt();
    const int rate = written.mid(written.indexOf(',') + 1).trimmed().toInt();
    // Only the port expected after the save gets a device. In the first row the stored COM4 has
    // none, and COM2 is there to be opened by the pick.
    VirtualSerialPair &device = dir.linkPort(port);

    {
        // The inner block destroys this window before the second one starts on the same folder and
        // device, so the restart depends on the file alone.
        RunningWindow running(dir.path());
        MainWindow &w = *running.window;
        w.show();
        if (portEntry >= 0)
            pickEntry(w.controls().Combo1, portEntry);
        if (rateEntry >= 0)
            w.controls().Combo2->setCurrentIndex(rateEntry);
        // Drops boxes shown during start-up or picking, so the count of one below belongs to the
        // save.
        running.messages->boxes.clear();

        QTest::mouseClick(w.controls().cmdCom, Qt::LeftButton);

        QCOMPARE(dir.commSet(), written);
        QCOMPARE(running.messages->boxes.size(), 1);
        compareBox(running.messages->boxes[0], "串口设置保存成功", MessageBoxes::Icon::None,
                   "系统提示");
        QVERIFY(w.comm().PortOpen());
        QCOMPARE(openedDevice(w), device.devicePath());
        QCOMPARE(ttySpeed(device.devicePath()), rate);
        QCOMPARE(int(w.state().CommNum), port);
        QCOMPARE(int(w.state().CommRate), rate);
        QVERIFY(w.state().CommReady);
        // A save leaves the threshold at 1, while start-up leaves it at 11, as the start-up test
        // checks.
        QCOMPARE(w.comm().RThreshold(), 1);
    }

    // The next start reads the choice back.
    RunningWindow again(dir.path());
    MainWindow &w = *again.window;
    QCOMPARE(w.controls().Combo1->currentIndex(), port - 1);
    QCOMPARE(w.controls().Combo2->currentIndex(), rateEntryAfterRestart);
    QVERIFY(w.comm().PortOpen());
    QCOMPARE(ttySpeed(device.devicePath()), rate);
    QCOMPARE(again.messages->texts(), QStringList());
    QCOMPARE(dir.commSet(), written);
}

void PortSettingsTest::saveWithoutSelectedPort_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<bool>("clearSelection");

    // COM17 is linked to a device in this test, so the port stays closed because the list has no
    // such entry and not because the device is absent.
    QTest::newRow("stored port not in list") << QByteArray("17,9600\r\n") << false;
    QTest::newRow("stored port 0") << QByteArray("0,9600\r\n") << false;
    QTest::newRow("selection cleared while open") << QByteArray("4,9600\r\n") << true;
}

void PortSettingsTest::saveWithoutSelectedPort()
{
    QFETCH(QByteArray, stored);
    QFETCH(bool, clearSelection);

    ProgramDir dir;
    dir.writeCommSet(stored);
    dir.linkPort(4);
    dir.linkPort(17);
    RunningWindow running(dir.path());
    MainWindow &w = *running.window;
    if (clearSelection) {
        QVERIFY(w.comm().PortOpen());
        // Index -1 removes the selection while COM4 is open; the save must then end with the port
        // closed.
        w.controls().Combo1->setCurrentIndex(-1);
    }
    // Taken before the click, because a refused save must leave CommReady as it was, whichever
    // value the row produced.
    const bool wasReady = w.state().CommReady;

    QTest::mouseClick(w.controls().cmdCom, Qt::LeftButton);

    QCOMPARE(running.messages->boxes.size(), 1);
    compareBox(running.messages->boxes[0], "请选择端口", MessageBoxes::Icon::None, QString());
    QVERIFY(!w.comm().PortOpen());
    QCOMPARE(w.state().CommReady, wasReady);
    QCOMPARE(dir.commSet(), stored);
}

// Everything before the write happens; the operator is told that the settings were not kept.
void PortSettingsTest::saveWhenFileCannotBeWritten()
{
    ProgramDir dir;
    QVERIFY(QDir(dir.path()).mkdir("comm.set")); // not writable as a file, even by root
    VirtualSerialPair &device = dir.linkPort(4);
    RunningWindow running(dir.path());
    MainWindow &w = *running.window;
    w.show();
    // A folder in place of comm.set leaves no port selected at start-up, so the test has to pick
    // COM4 itself; otherwise the save would stop at the request to choose a port.
    pickEntry(w.controls().Combo1, 3);
    w.controls().Combo2->setCurrentIndex(3);
    running.messages->boxes.clear();

    QTest::mouseClick(w.controls().cmdCom, Qt::LeftButton);

    QCOMPARE(running.messages->boxes.size(), 1);
    compareBox(running.messages->boxes[0], "串口设置保存失败!", MessageBoxes::Icon::Warning,
               "系统信息");
    QVERIFY(w.comm().PortOpen());
    // The new rate is already on the line although nothing could be stored: the failed write does
    // not undo the port change.
    QCOMPARE(ttySpeed(device.devicePath()), 19200);
    QCOMPARE(int(w.state().CommNum), 4);
    QCOMPARE(int(w.state().CommRate), 19200);
    QVERIFY(w.state().CommReady);
    QCOMPARE(w.comm().RThreshold(), 1);
    QVERIFY(QFileInfo(dir.commSetPath()).isDir());
}

// The settings are kept; the closed port shows itself at the first request.
void PortSettingsTest::saveWhilePortHeldByAnotherProgram()
{
    ProgramDir dir;
    dir.writeCommSet("4,9600\r\n");
    dir.linkPort(4);
    VirtualSerialPair &busy = dir.linkPort(2);
    PortHolder other({busy.devicePath()});
    // The other program must have the device open before the window picks it, or the pick would
    // succeed and the test would show nothing.
    QCOMPARE(other.result(), "opened");
    RunningWindow running(dir.path());
    MainWindow &w = *running.window;
    w.show();
    pickEntry(w.controls().Combo1, 1);
    QCOMPARE(running.messages->texts(), QStringList());
    QVERIFY(!w.comm().PortOpen());
    // CommReady tells that a port is selected, not that it is open, so it stays true here beside a
    // closed port.
    QVERIFY(w.state().CommReady);

    QTest::mouseClick(w.controls().cmdCom, Qt::LeftButton);

    QCOMPARE(running.messages->boxes.size(), 1);
    compareBox(running.messages->boxes[0], "串口设置保存成功", MessageBoxes::Icon::None,
               "系统提示");
    QVERIFY(!w.comm().PortOpen());
    QVERIFY(w.state().CommReady);
    // The port comes from the pick and the rate from the entry that start-up selected for 9600.
    QCOMPARE(dir.commSet(), QByteArray("2,9600\r\n"));
}

// A rate chosen in the baud list takes effect only when saved.
void PortSettingsTest::selectingPortKeepsRunningRate()
{
    ProgramDir dir;
    dir.writeCommSet("4,9600\r\n");
    dir.linkPort(4);
    VirtualSerialPair &other = dir.linkPort(2);
    RunningWindow running(dir.path());
    MainWindow &w = *running.window;
    w.show();
    // Selects 19200 without saving; the checks below expect 9600 on the line, in the settings text
    // and in CommRate.
    w.controls().Combo2->setCurrentIndex(3);

    pickEntry(w.controls().Combo1, 1);

    QVERIFY(w.comm().PortOpen());
    QCOMPARE(openedDevice(w), other.devicePath());
    QCOMPARE(ttySpeed(other.devicePath()), 9600);
    QCOMPARE(settingsRate(w.comm().Settings()), 9600);
    QCOMPARE(int(w.state().CommNum), 2);
    QCOMPARE(int(w.state().CommRate), 9600);
    QCOMPARE(w.comm().RThreshold(), 1);
    // The unsaved choice stays visible in the list, ready for a later save, even though picking a
    // port ignored it.
    QCOMPARE(w.controls().Combo2->currentIndex(), 3);
    QCOMPARE(running.messages->texts(), QStringList());
    QCOMPARE(dir.commSet(), QByteArray("4,9600\r\n"));
}

// Picking the entry already selected runs the port selection again, so a device that came back
// (here under the same name, on another device node) is opened anew.
void PortSettingsTest::pickingSameEntryReopensPort()
{
    ProgramDir dir;
    dir.writeCommSet("4,9600\r\n");
    VirtualSerialPair &first = dir.linkPort(4);
    RunningWindow running(dir.path());
    MainWindow &w = *running.window;
    w.show();
    QCOMPARE(openedDevice(w), first.devicePath());
    // Copied before COM4 is linked a second time, so the comparison uses the path the window
    // opened at start-up.
    const QString firstPath = first.devicePath();
    VirtualSerialPair &second = dir.linkPort(4);
    // With equal paths, a window that never reopened the port would pass the check after the pick.
    QVERIFY(second.devicePath() != firstPath);

    // Entry 3 is already current, and QComboBox emits no currentIndexChanged for an unchanged
    // index, so the selection code must react to the pick itself.
    pickEntry(w.controls().Combo1, 3);

    QVERIFY(w.comm().PortOpen());
    QCOMPARE(openedDevice(w), second.devicePath());
    QCOMPARE(w.controls().Combo1->currentIndex(), 3);
    QCOMPARE(running.messages->texts(), QStringList());
}

// Only a picked entry counts: text typed into a list's edit field selects nothing, also when it
// matches an entry, and the save uses the entries that are selected.
void PortSettingsTest::typedTextSelectsNothing()
{
    ProgramDir dir;
    dir.writeCommSet("4,9600\r\n");
    VirtualSerialPair &device = dir.linkPort(4);
    // COM2 has a device too, so if the typed text did select it, the port could really open and
    // openedDevice would differ.
    dir.linkPort(2);
    RunningWindow running(dir.path());
    MainWindow &w = *running.window;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const Controls &ui = w.controls();

    ui.Combo1->setFocus();
    ui.Combo1->lineEdit()->selectAll();
    QTest::keyClicks(ui.Combo1->lineEdit(), "COM2");
    // The two edits end in different ways, Return here and Tab for the baud list, and both must
    // bring back the selected entry's text.
    QTest::keyClick(ui.Combo1->lineEdit(), Qt::Key_Return);
    ui.Combo2->setFocus();
    ui.Combo2->lineEdit()->selectAll();
    QTest::keyClicks(ui.Combo2->lineEdit(), "4800");
    QTest::keyClick(ui.Combo2->lineEdit(), Qt::Key_Tab);

    // What the lists show is what is used: the selected entries again.
    QCOMPARE(ui.Combo1->currentText(), QString("COM4"));
    QCOMPARE(ui.Combo1->currentIndex(), 3);
    QCOMPARE(ui.Combo2->currentText(), QString("9600"));
    QCOMPARE(ui.Combo2->currentIndex(), 1);
    QCOMPARE(openedDevice(w), device.devicePath());
    QCOMPARE(running.messages->texts(), QStringList());

    QTest::mouseClick(ui.cmdCom, Qt::LeftButton);
    // Had the typed text counted, the file would hold "2,4800" instead.
    QCOMPARE(dir.commSet(), QByteArray("4,9600\r\n"));
    QCOMPARE(openedDevice(w), device.devicePath());
    QCOMPARE(ui.Combo1->currentText(), QString("COM4"));
}

QTEST_MAIN(PortSettingsTest)
#include "port_settings_test.moc"
