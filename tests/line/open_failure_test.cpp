/*
 * Checks how a failed open of a serial port is explained, from the bare decision up to the
 * window's status line. Two tables feed made-up attempts to classifyOpenFailure and ready failures
 * to openFailureText, without a device. The remaining tests set up a program directory whose COM3
 * entry is good, broken or held, and open it through SerialComm or a whole window. Two of them
 * then repair the entry and expect the next open to work and the old reason to be gone. Each test
 * builds its own directory, so none depends on another having run.
 */
#include "line/open_failure.h"
#include "line/serial_comm.h"
#include "support/port_holder.h"
#include "support/program_dir.h"

#include <QFile>
#include <QLabel>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using Attempt = OpenAttempt;
// Lets the attempts and failures be columns of the data tables below.
Q_DECLARE_METATYPE(OpenAttempt)
Q_DECLARE_METATYPE(OpenFailure)

// Why a port did not open: the reason from what the system said, its words for the operator,
// and the reason the real link and the window give for real devices.
class OpenFailureTest : public QObject
{
    Q_OBJECT

  private slots:
    void classify_data();
    void classify();
    void text_data();
    void text();
    void systemsWordsWhereNoneOfOursFit();
    void realDevices_data();
    void realDevices();
    void permissionDenied();
    void windowShowsReason();
};

void OpenFailureTest::classify_data()
{
    QTest::addColumn<OpenAttempt>("attempt");
    QTest::addColumn<OpenFailure>("expected");
    using E = QSerialPort::SerialPortError;
    // error, exists, user may open, character device
    QTest::newRow("opened") << Attempt{E::NoError, true, true, true} << OpenFailure::None;
    QTest::newRow("not found") << Attempt{E::DeviceNotFoundError, false, false, false}
                               << OpenFailure::NoSuchDevice;
    // A permission error alone does not settle the reason, as this row and the next two show: a
    // missing device is NoSuchDevice, missing rights are PermissionDenied, and with the device
    // there and the rights in order somebody else must hold it.
    QTest::newRow("no rights") << Attempt{E::PermissionError, true, false, true}
                               << OpenFailure::PermissionDenied;
    QTest::newRow("locked by another program")
        << Attempt{E::PermissionError, true, true, true} << OpenFailure::InUse;
    QTest::newRow("permission error, device gone")
        << Attempt{E::PermissionError, false, false, false} << OpenFailure::NoSuchDevice;
    QTest::newRow("open here already")
        << Attempt{E::OpenError, true, true, true} << OpenFailure::InUse;
    // The same error as in the last row, where the path is a character device and the result is
    // Other; here that one flag makes it NotSerial.
    QTest::newRow("a plain file") << Attempt{E::UnknownError, true, true, false}
                                  << OpenFailure::NotSerial;
    QTest::newRow("unknown, device gone")
        << Attempt{E::ResourceError, false, false, false} << OpenFailure::NoSuchDevice;
    QTest::newRow("unknown on a device")
        << Attempt{E::UnknownError, true, true, true} << OpenFailure::Other;
}

void OpenFailureTest::classify()
{
    QFETCH(OpenAttempt, attempt);
    QFETCH(OpenFailure, expected);
    QCOMPARE(classifyOpenFailure(attempt), expected);
}

void OpenFailureTest::text_data()
{
    // The pieces are fragments that must all occur in the text, so the wording around them may
    // change. An empty list means that the text itself must be empty.
    QTest::addColumn<OpenFailure>("failure");
    QTest::addColumn<QStringList>("pieces");
    QTest::newRow("none") << OpenFailure::None << QStringList{};
    QTest::newRow("no port") << OpenFailure::NoPort << QStringList{"没有选择端口"};
    QTest::newRow("no such device")
        << OpenFailure::NoSuchDevice << QStringList{"COM3 (/dev/ttyUSB0)", "设备不存在"};
    // The message has to give the whole remedy: the group, the command that adds the user to it,
    // and the new login without which the group does not take effect.
    QTest::newRow("permission") << OpenFailure::PermissionDenied
                                << QStringList{"COM3 (/dev/ttyUSB0)", "没有权限", "dialout",
                                               "usermod -aG dialout", "重新登录"};
    QTest::newRow("in use") << OpenFailure::InUse
                            << QStringList{"COM3 (/dev/ttyUSB0)", "其他程序占用"};
    QTest::newRow("not serial") << OpenFailure::NotSerial << QStringList{"不是串口设备"};
    QTest::newRow("other") << OpenFailure::Other << QStringList{"COM3 (/dev/ttyUSB0)", "未打开"};
}

void OpenFailureTest::text()
{
    QFETCH(OpenFailure, failure);
    QFETCH(QStringList, pieces);
    const QString text = openFailureText(failure, "COM3 (/dev/ttyUSB0)");
    // Needed for the row without a failure, where the loop below has nothing to check.
    QCOMPARE(text.isEmpty(), pieces.isEmpty());
    for (const QString &piece : pieces)
        QVERIFY2(text.contains(piece), qPrintable(text));
}

void OpenFailureTest::systemsWordsWhereNoneOfOursFit()
{
    const QString reason = "No such device or address";
    QCOMPARE(openFailureText(OpenFailure::Other, "/dev/tty", {}, reason),
             QString("串口 /dev/tty 未打开：%1").arg(reason));
    // A failure that has its own explanation must not carry the system's words as well.
    QVERIFY(!openFailureText(OpenFailure::NoSuchDevice, "/dev/tty", {}, reason).contains(reason));
}

void OpenFailureTest::realDevices_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<OpenFailure>("expected");
    QTest::newRow("port opens") << "pair" << OpenFailure::None;
    QTest::newRow("dangling link") << "dangling" << OpenFailure::NoSuchDevice;
    QTest::newRow("a plain file as COM3") << "file" << OpenFailure::NotSerial;
    QTest::newRow("held by another program") << "held" << OpenFailure::InUse;
    QTest::newRow("no port number") << "none" << OpenFailure::NoPort;
}

void OpenFailureTest::realDevices()
{
    QFETCH(QString, setup);
    QFETCH(OpenFailure, expected);

    ProgramDir dir;
    QVERIFY(dir.isValid());
    // Every row starts from a working COM3; the branches below then break or occupy it, while
    // "pair" and "none" leave it as it is.
    const VirtualSerialPair &pair = dir.linkPort(3);
    QVERIFY(pair.isValid());
    std::unique_ptr<PortHolder> holder;
    if (setup == "dangling") {
        QVERIFY(dir.linkDevice(dir.filePath("gone"), 3));
    } else if (setup == "file") {
        // QFile::rename refuses to replace an existing file, so the link has to go first. Removing
        // it leaves the device behind it alone.
        QFile::remove(dir.filePath("COM3"));
        QVERIFY(dir.writeCommSet("3,9600\r\n"));
        QVERIFY(QFile::rename(dir.commSetPath(), dir.filePath("COM3")));
    } else if (setup == "held") {
        // Takes the device by its own path, not through COM3, so the conflict must be noticed on
        // the device itself. The result is checked before our own attempt, which would otherwise
        // race with the holder.
        holder = std::make_unique<PortHolder>(QStringList{pair.devicePath()});
        QCOMPARE(holder->result(), "opened");
    }

    SerialComm comm(dir.path());
    // Without this call the port number stays unset, which is what the "none" row needs.
    if (setup != "none")
        QVERIFY(comm.setCommPort(3));
    QCOMPARE(comm.setPortOpen(true), expected == OpenFailure::None);
    QCOMPARE(comm.openFailure(), expected);
    QCOMPARE(comm.openFailureReason().isEmpty(), expected == OpenFailure::None);
    // The operator must see which device is taken, not only its COMn name.
    if (setup == "held")
        QVERIFY2(comm.openFailureReason().contains(pair.devicePath()),
                 qPrintable(comm.openFailureReason()));

    // A later open that works clears the reason.
    holder.reset();
    // Points COM3 at a working device again, whatever the row did to it.
    QVERIFY(dir.linkPort(3).isValid());
    // The result is not checked: in the row where the port opened it is still open, and the number
    // can be changed only while it is closed.
    comm.setCommPort(3);
    QVERIFY(comm.setPortOpen(true));
    QCOMPARE(comm.openFailureReason(), QString());
}

void OpenFailureTest::permissionDenied()
{
    if (::geteuid() == 0)
        QSKIP("running as root: every device opens, so the lack of rights cannot be shown");
    ProgramDir dir;
    const VirtualSerialPair &pair = dir.linkPort(3);
    QVERIFY(pair.isValid());
    // Mode 0 takes the rights from the owner too, so the open fails even though the test created
    // the device.
    QVERIFY(::chmod(QFile::encodeName(pair.devicePath()).constData(), 0) == 0);
    SerialComm comm(dir.path());
    QVERIFY(comm.setCommPort(3));
    QVERIFY(!comm.setPortOpen(true));
    QCOMPARE(comm.openFailure(), OpenFailure::PermissionDenied);
    QVERIFY(comm.openFailureReason().contains("dialout"));
}

void OpenFailureTest::windowShowsReason()
{
    // The status line tells why the port stayed closed.
    ProgramDir dir;
    // The saved settings name port 3, which the window tries to open as it starts; the entry must
    // lead nowhere before that.
    QVERIFY(dir.writeCommSet("3,9600\r\n"));
    QVERIFY(dir.linkDevice(dir.filePath("gone"), 3));
    RunningWindow running(dir.path());
    QVERIFY(!running.portOpen());
    const auto *portState = running.window->findChild<QLabel *>("statusPort");
    // Found by its object name, so renaming the label in the window makes this null and fails
    // here, before the pointer is used.
    QVERIFY(portState);
    QVERIFY2(portState->text().contains("COM3") && portState->text().contains("设备不存在"),
             qPrintable(portState->text()));
    // A port that fails to open at the start is told in the status line only, without a message
    // box to dismiss.
    QVERIFY(running.messages->boxes.isEmpty());

    QVERIFY(dir.linkPort(3).isValid());
    // The argument counts from 0, so 2 is COM3.
    running.window->selectPort(2);
    QVERIFY(running.portOpen());
    QVERIFY2(portState->text().endsWith("已打开"), qPrintable(portState->text()));
}

// The window and its label need a QApplication, which the variant without a GUI does not create.
QTEST_MAIN(OpenFailureTest)
#include "open_failure_test.moc"
