// Start-up: comm.set in the program's folder decides the port list's and the baud list's
// selection, and the stored port is opened on a real (virtual) serial device.

#include "panel/status_light.h"
#include "support/port_holder.h"
#include "support/program_dir.h"
#include "window_helpers.h"

#include <QTest>

// Starts the window on prepared folders and checks what it made of comm.set: the list selections,
// the opened device, the line speed and the state values. The folder, the port links and a program
// holding the port must be in place before RunningWindow is created, since start-up acts on them
// at once. One data-driven test covers file contents from valid to unusable, and two more cover a
// port that is in use and a folder named comm.set. Unusable content leads to defaults without a
// message: no port selected and 9600 as the rate.
class StartUpTest : public QObject
{
    Q_OBJECT

  private slots:
    void fromStoredSettings_data();
    void fromStoredSettings();
    void storedPortHeldByAnotherProgram();
    void commSetThatIsAFolder();
};

void StartUpTest::fromStoredSettings_data()
{
    QTest::addColumn<bool>("present");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("linked");    // the COMn made a link to a virtual port, 0 for none
    QTest::addColumn<int>("portEntry"); // selected entry of the port list
    QTest::addColumn<QString>("portText");
    QTest::addColumn<int>("rateEntry"); // selected entry of the baud list
    QTest::addColumn<QString>("rateText");
    QTest::addColumn<int>("rate"); // CommRate, the settings text's rate and the line's
    QTest::addColumn<bool>("open");

    // clang-format off
    QTest::newRow("4,9600") << true << QByteArray("4,9600\r\n") << 4 << 3 << "COM4" << 1 << "9600" << 9600 << true;
    QTest::newRow("3,0: rate 0 is 9600") << true << QByteArray("3,0\r\n") << 3 << 2 << "COM3" << 1 << "9600" << 9600 << true;
    // The index and the text of the baud list are separate: nothing is selected and the text reads
    // 19200, while the line runs at the stored 2400.
    QTest::newRow("2,2400: rate not in list") << true << QByteArray("2,2400\r\n") << 2 << 1 << "COM2" << -1 << "19200" << 2400 << true;
    QTest::newRow("16,19200 without line end") << true << QByteArray("16,19200") << 16 << 15 << "COM16" << 3 << "19200" << 19200 << true;
    // A line end separates the two numbers as well as a comma does.
    QTest::newRow("1,4800 on two lines") << true << QByteArray("1\r\n4800\r\n") << 1 << 0 << "COM1" << 0 << "4800" << 4800 << true;
    QTest::newRow("fields after the second ignored") << true << QByteArray("4,14400,7\r\nmore\r\n") << 4 << 3 << "COM4" << 2 << "14400" << 14400 << true;
    QTest::newRow("17,9600: port not in list") << true << QByteArray("17,9600\r\n") << 17 << -1 << "COM4" << 1 << "9600" << 9600 << false;
    QTest::newRow("0,9600") << true << QByteArray("0,9600\r\n") << 0 << -1 << "COM4" << 1 << "9600" << 9600 << false;
    // COM4 is linked here, so dropping the minus sign would open it and fail the row.
    QTest::newRow("-4,9600") << true << QByteArray("-4,9600\r\n") << 4 << -1 << "COM4" << 1 << "9600" << 9600 << false;
    // An unusable rate is replaced by 9600 while the port is kept, unlike the rows further down,
    // where the whole content is rejected and no port is selected.
    QTest::newRow("rate the port cannot take") << true << QByteArray("4,1234\r\n") << 4 << 3 << "COM4" << 1 << "9600" << 9600 << true;
    QTest::newRow("negative rate") << true << QByteArray("4,-9600\r\n") << 4 << 3 << "COM4" << 1 << "9600" << 9600 << true;
    QTest::newRow("missing") << false << QByteArray() << 4 << -1 << "COM4" << 1 << "9600" << 9600 << false;
    QTest::newRow("empty") << true << QByteArray() << 4 << -1 << "COM4" << 1 << "9600" << 9600 << false;
    QTest::newRow("garbage") << true << QByteArray("COM4 9600 baud\r\n") << 4 << -1 << "COM4" << 1 << "9600" << 9600 << false;
    QTest::newRow("one number") << true << QByteArray("4\r\n") << 4 << -1 << "COM4" << 1 << "9600" << 9600 << false;
    // The length is given because the data starts with a zero byte, which would otherwise end the
    // string at once; the six bytes include the line end.
    QTest::newRow("binary") << true << QByteArray("\x00\xff,\x01\r\n", 6) << 4 << -1 << "COM4" << 1 << "9600" << 9600 << false;
    // 70000 would wrap to 4464 in 16 bits. The number is rejected instead, and the valid port 4
    // before it is dropped too.
    QTest::newRow("rate beyond 16 bits") << true << QByteArray("4,70000\r\n") << 4 << -1 << "COM4" << 1 << "9600" << 9600 << false;
    // 65540 - 65536 = 4, so a wrapped value would select COM4, which has a device here and would
    // open.
    QTest::newRow("port beyond 16 bits") << true << QByteArray("65540,9600\r\n") << 4 << -1 << "COM4" << 1 << "9600" << 9600 << false;
    // clang-format on
}

void StartUpTest::fromStoredSettings()
{
    QFETCH(bool, present);
    QFETCH(QByteArray, content);
    QFETCH(int, linked);
    QFETCH(int, portEntry);
    QFETCH(QString, portText);
    QFETCH(int, rateEntry);
    QFETCH(QString, rateText);
    QFETCH(int, rate);
    QFETCH(bool, open);

    ProgramDir dir;
    QVERIFY(dir.isValid());
    if (present)
        dir.writeCommSet(content);
    // Stays null for rows without a device; it is dereferenced only under open, and the rows that
    // expect an open port all link one.
    VirtualSerialPair *port = linked > 0 ? &dir.linkPort(linked) : nullptr;

    RunningWindow running(dir.path());
    MainWindow &w = *running.window;
    const Controls &ui = w.controls();

    QCOMPARE(ui.Combo1->currentIndex(), portEntry);
    QCOMPARE(ui.Combo1->currentText(), portText);
    QCOMPARE(ui.Combo2->currentIndex(), rateEntry);
    QCOMPARE(ui.Combo2->currentText(), rateText);

    QCOMPARE(w.comm().PortOpen(), open);
    // Readiness follows the selection in the port list, not the success of opening.
    QCOMPARE(w.state().CommReady, portEntry >= 0);
    QCOMPARE(int(w.state().CommRate), rate);
    QCOMPARE(settingsRate(w.comm().Settings()), rate);
    // Section 1 to the end skips the rate: "9600,N,8,1" leaves "N,8,1", which is the same for
    // every row.
    QCOMPARE(w.comm().Settings().section(',', 1), QString("N,8,1"));
    // CommNum is compared only for an open port, where entry 3 means port 4.
    if (open) {
        QCOMPARE(int(w.state().CommNum), portEntry + 1);
        QCOMPARE(openedDevice(w), port->devicePath());
        QCOMPARE(ttySpeed(port->devicePath()), rate);
    }

    QCOMPARE(int(w.state().RecvLen), 11);
    // The threshold equals RecvLen after start-up, also in rows where no port could be opened.
    QCOMPARE(w.comm().RThreshold(), 11);
    QCOMPARE(int(w.state().CmdType), 0);
    QCOMPARE(ui.txtStationID->text(), QString("1"));
    QCOMPARE(frontLight(ui), Light::Red);
    QCOMPARE(running.messages->texts(), QStringList());

    // Start-up only reads the file.
    QCOMPARE(dir.hasCommSet(), present);
    QCOMPARE(dir.commSet(), content);
}

void StartUpTest::storedPortHeldByAnotherProgram()
{
    ProgramDir dir;
    dir.writeCommSet("4,9600\r\n");
    VirtualSerialPair &port = dir.linkPort(4);
    PortHolder other({port.devicePath()});
    // Confirms that the device is taken before the window tries it, so the closed port below is
    // caused by the other program.
    QCOMPARE(other.result(), "opened");

    RunningWindow running(dir.path());
    MainWindow &w = *running.window;

    QCOMPARE(running.messages->texts(), QStringList());
    QCOMPARE(w.controls().Combo1->currentIndex(), 3);
    // The stored port counts as selected although opening it failed, and the operator sees no
    // message about it.
    QVERIFY(w.state().CommReady);
    QVERIFY(!w.comm().PortOpen());
    QCOMPARE(w.comm().RThreshold(), 11);
}

// A folder where the file should be reads as no settings at all.
void StartUpTest::commSetThatIsAFolder()
{
    ProgramDir dir;
    QVERIFY(QDir(dir.path()).mkdir("comm.set"));
    // COM4 has a device, so a port opened by some default choice would be noticed below.
    dir.linkPort(4);

    RunningWindow running(dir.path());
    MainWindow &w = *running.window;

    QCOMPARE(running.messages->texts(), QStringList());
    QCOMPARE(w.controls().Combo1->currentIndex(), -1);
    // Entry 1 is 9600, the same default as for a missing file.
    QCOMPARE(w.controls().Combo2->currentIndex(), 1);
    QVERIFY(!w.comm().PortOpen());
    QVERIFY(!w.state().CommReady);
}

QTEST_MAIN(StartUpTest)
#include "startup_test.moc"
