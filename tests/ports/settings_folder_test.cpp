/*
 * Checks where comm.set is kept, from the choice itself to the bytes on disk. choice() hands
 * chooseSettingsFolder facts written out by hand, which reaches combinations awkward to build on a
 * real disk. programFolder() and readOnlyProgramFolder() build real folders, let
 * settingsFolderFacts look at them and pass what it finds to the same chooser. The last test
 * drives the whole window through a save and reads the file back. No folder is shared between
 * tests, so none relies on what another left behind.
 */
#include "ports/settings_folder.h"
#include "support/program_dir.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using Kind = SettingsFolder::Kind;
// addColumn<Kind> and QFETCH carry the value through a QVariant, which needs the type declared
// here.
Q_DECLARE_METATYPE(SettingsFolder::Kind)

// Which folder holds comm.set and the COMn links: named on the command line, the program's own
// (portable), or the user's (installed); and the first save making the user's folder.
class SettingsFolderTest : public QObject
{
    Q_OBJECT

  private slots:
    void choice_data();
    void choice();
    void programFolder_data();
    void programFolder();
    void readOnlyProgramFolder();
    void firstSaveMakesFolder();
};

void SettingsFolderTest::choice_data()
{
    QTest::addColumn<QString>("named");
    QTest::addColumn<bool>("hasSettings");
    QTest::addColumn<bool>("writable");
    QTest::addColumn<bool>("installDir");
    QTest::addColumn<Kind>("kind");

    QTest::newRow("unpacked anywhere") << "" << false << true << false << Kind::Portable;
    QTest::newRow("comm.set beside it") << "" << true << true << false << Kind::Portable;
    // Settings beside the program outweigh the other two flags: this row and the next give
    // Installed as soon as hasSettings turns false, as the rows below show.
    QTest::newRow("settings beside, folder read-only")
        << "" << true << false << false << Kind::Portable;
    QTest::newRow("settings beside, in the install folder")
        << "" << true << false << true << Kind::Portable;
    QTest::newRow("read-only program folder") << "" << false << false << false << Kind::Installed;
    // Root can write to the install folder, so a writable folder alone must not mean portable;
    // installDir has to win here.
    QTest::newRow("installed, run by root") << "" << false << true << true << Kind::Installed;
    QTest::newRow("installed, run by a user") << "" << false << false << true << Kind::Installed;
    QTest::newRow("named folder") << "/srv/co2" << false << false << true << Kind::Named;
    QTest::newRow("named beats settings beside")
        << "/srv/co2" << true << true << false << Kind::Named;
}

void SettingsFolderTest::choice()
{
    QFETCH(QString, named);
    QFETCH(bool, hasSettings);
    QFETCH(bool, writable);
    QFETCH(bool, installDir);
    QFETCH(Kind, kind);

    // The facts go in by position, and the three flags in the middle are all bool: swapping two of
    // them still compiles and only shows as wrong rows.
    const SettingsFolder folder =
        chooseSettingsFolder({named, "/opt/co2panel/bin", hasSettings, writable, installDir,
                              "/home/op/.config/co2panel"});
    QCOMPARE(folder.kind, kind);
    // The expected path follows from the expected kind, not from the one returned, so a right kind
    // with a wrong path still fails.
    const QString path = kind == Kind::Named      ? named
                         : kind == Kind::Portable ? "/opt/co2panel/bin"
                                                  : "/home/op/.config/co2panel";
    QCOMPARE(folder.path, path);
}

void SettingsFolderTest::programFolder_data()
{
    QTest::addColumn<QString>("entry"); // what lies in the program's folder
    QTest::addColumn<bool>("installDir");
    QTest::addColumn<Kind>("kind");
    QTest::newRow("empty folder") << "" << false << Kind::Portable;
    QTest::newRow("empty install folder") << "" << true << Kind::Installed;
    QTest::newRow("comm.set in the install folder") << "comm.set" << true << Kind::Portable;
    QTest::newRow("COM3 link in the install folder") << "link:COM3" << true << Kind::Portable;
    // QFileInfo::exists() is false for a link whose target is gone, so a COMn link has to be
    // recognised without following it.
    QTest::newRow("dangling COM12 link") << "dangling:COM12" << true << Kind::Portable;
    // In this row and the next two installDir is true, so anything wrongly taken for settings
    // would turn the result into Portable.
    QTest::newRow("COM0 is no port") << "link:COM0" << true << Kind::Installed;
    QTest::newRow("COMX is no port") << "link:COMX" << true << Kind::Installed;
    QTest::newRow("comm.set that is a folder") << "dir:comm.set" << true << Kind::Installed;
    // installDir is false here, and only the desktop file under share/applications, next to bin,
    // tells that the program was installed.
    QTest::newRow("installed under another prefix") << "prefix" << false << Kind::Installed;
}

void SettingsFolderTest::programFolder()
{
    QFETCH(QString, entry);
    QFETCH(bool, installDir);
    QFETCH(Kind, kind);

    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    const QString bin = temp.filePath("bin");
    QVERIFY(QDir().mkpath(bin));
    // Takes what follows the last colon: "link:COM3" gives "COM3", while "comm.set", having no
    // colon, comes back whole.
    const QString name = entry.section(':', -1);
    if (entry == "comm.set") {
        QFile file(QDir(bin).filePath(name));
        // Opening for writing is enough to create the file; it stays empty, so its presence counts
        // and not its content.
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else if (entry.startsWith("link:")) {
        QVERIFY(QFile::link("/dev/null", QDir(bin).filePath(name)));
    } else if (entry.startsWith("dangling:")) {
        QVERIFY(QFile::link(temp.filePath("gone"), QDir(bin).filePath(name)));
    } else if (entry.startsWith("dir:")) {
        QVERIFY(QDir(bin).mkdir(name));
    } else if (entry == "prefix") {
        QVERIFY(QDir().mkpath(temp.filePath("share/applications")));
        QFile desktop(temp.filePath("share/applications/io.github.co2panel.co2panel.desktop"));
        QVERIFY(desktop.open(QIODevice::WriteOnly));
    }
    // The install folder is named by another path to the same place.
    QVERIFY(QFile::link(bin, temp.filePath("prefix-bin")));
    // The link and bin differ as text, so comparing the two strings would miss that they are one
    // folder.
    const QString install = installDir ? temp.filePath("prefix-bin") : "/nonexistent/bin";

    const SettingsFolder folder = chooseSettingsFolder(
        settingsFolderFacts("", bin, install, temp.filePath("config/co2panel")));
    QCOMPARE(folder.kind, kind);
}

void SettingsFolderTest::readOnlyProgramFolder()
{
    if (::geteuid() == 0)
        QSKIP("running as root: every folder is writable, so a read-only one cannot be shown");
    QTemporaryDir temp;
    const QString bin = temp.filePath("bin");
    QVERIFY(QDir().mkpath(bin));
    // 0555 leaves reading and entering but takes writing away from everyone, the owner included.
    QVERIFY(::chmod(QFile::encodeName(bin).constData(), 0555) == 0);
    const SettingsFolder folder = chooseSettingsFolder(
        settingsFolderFacts("", bin, "/nonexistent/bin", temp.filePath("config/co2panel")));
    QCOMPARE(folder.kind, Kind::Installed);
    QCOMPARE(folder.path, temp.filePath("config/co2panel"));
}

void SettingsFolderTest::firstSaveMakesFolder()
{
    // The per-user folder does not exist until the operator saves.
    QTemporaryDir temp;
    const QString userDir = temp.filePath("config/co2panel");
    RunningWindow running(userDir);
    // Starting the window must not make the folder, only saving may.
    QVERIFY(!QFileInfo::exists(userDir));
    // The argument counts from 0: 3 here becomes port 4 in the file below.
    running.window->selectPort(3);
    running.ui().cmdCom->click();
    // Comparing the whole list also rules out a second message.
    QCOMPARE(running.messages->texts(), QStringList{"串口设置保存成功"});
    QFile commSet(QDir(userDir).filePath("comm.set"));
    QVERIFY(commSet.open(QIODevice::ReadOnly));
    QCOMPARE(commSet.readAll(), QByteArray("4,9600\r\n"));
}

QTEST_MAIN(SettingsFolderTest)
#include "settings_folder_test.moc"
