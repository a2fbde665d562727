// The co2sim program on its own line: the link, the signals, the wire, the trace.
#include "support/frames.h"
#include "support/language_environment.h"
#include "support/port_end.h"
#include "support/process_cpu.h"
#include "support/sim_process.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <signal.h>

class TestCo2simProgram : public QObject
{
    Q_OBJECT

  private slots:
    void linkLivesAsLongAsTheSimulator_data();
    void linkLivesAsLongAsTheSimulator();
    void staleLinkIsReplaced();
    void refusesToStart_data();
    void refusesToStart();
    void messagesInTheChosenLanguage_data();
    void messagesInTheChosenLanguage();
    void startsInEitherLanguage_data();
    void startsInEitherLanguage();
    void answersOnTheLineAndTracesIt();
    void delayHoldsRepliesBack();
    void muteAnswersNothing();
    void uploadsUnasked();
    void threeSensorsOneMuted();
    void sensorsUploadInTurn();
    void pacedReplyTakesItsTimeOnTheWire();
    void sleepsWhenThePortCloses();
};

void TestCo2simProgram::linkLivesAsLongAsTheSimulator_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGTERM") << int(SIGTERM);
}

void TestCo2simProgram::linkLivesAsLongAsTheSimulator()
{
    QFETCH(int, signal);
    QTemporaryDir dir;
    SimProcess sim;
    QVERIFY(sim.start(dir.path(), 3));

    const QFileInfo link(QDir(dir.path()).filePath("COM3"));
    QVERIFY(link.isSymLink());
    QCOMPARE(link.symLinkTarget(), sim.devicePath());
    QVERIFY(sim.devicePath().startsWith("/dev/pts/"));

    QVERIFY(sim.stop(signal));
    QVERIFY(!QFileInfo::exists(link.filePath()) && !QFileInfo(link.filePath()).isSymLink());
}

// A simulator that was killed leaves its link behind; the next one takes the name over.
void TestCo2simProgram::staleLinkIsReplaced()
{
    QTemporaryDir dir;
    const QString link = QDir(dir.path()).filePath("COM1");
    QVERIFY(QFile::link("/dev/pts/no-such-terminal", link));
    SimProcess sim;
    QVERIFY(sim.start(dir.path(), 1));
    QCOMPARE(QFileInfo(link).symLinkTarget(), sim.devicePath());
}

void TestCo2simProgram::refusesToStart_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("fileInTheWay");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    QTest::newRow("bad option") << QStringList{"--port", "0"} << false << 2
                                << "co2sim: --port 应为 1 到 255 的整数";
    QTest::newRow("unknown option")
        << QStringList{"--speed", "9600"} << false << 2 << "co2sim: 未知选项 \"--speed\"";
    QTest::newRow("bad address list") << QStringList{"--address", "1-3,0"} << false << 2
                                      << "co2sim: --address 应为 1 到 247 的地址";
    QTest::newRow("muting a sensor not there")
        << QStringList{"--address", "1-3", "--mute-address", "4"} << false << 2
        << "co2sim: --mute-address: 地址 4 上没有传感器";
    QTest::newRow("a language it does not speak")
        << QStringList{"--language", "fr"} << false << 2
        << "co2sim: 选项 --language 的值 \"fr\" 无效，应为 zh 或 en";
    QTest::newRow("a file named COM1")
        << QStringList{"--port", "1"} << true << 1 << "COM1 不是链接";
}

// A wrong command line or a file of the user's in the way: a message, no link, the file kept.
void TestCo2simProgram::refusesToStart()
{
    QFETCH(QStringList, args);
    QFETCH(bool, fileInTheWay);
    QFETCH(int, exitCode);
    QFETCH(QString, message);

    QTemporaryDir dir;
    const QString com1 = QDir(dir.path()).filePath("COM1");
    if (fileInTheWay) {
        QFile file(com1);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("keep me");
    }
    QProcess sim;
    sim.start(qEnvironmentVariable("CO2SIM"), QStringList{"--dir", dir.path()} + args);
    QVERIFY(sim.waitForFinished(20000));
    QCOMPARE(sim.exitCode(), exitCode);
    QVERIFY2(QString::fromLocal8Bit(sim.readAllStandardError()).contains(message),
             qPrintable(message));
    if (fileInTheWay) {
        QFile file(com1);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("keep me"));
    } else {
        QVERIFY(QDir(dir.path()).isEmpty());
    }
}

// What co2sim says is in the language --language names, else the system's: English for
// LANG=en_US.UTF-8, Chinese for LANG=zh_CN.UTF-8 and for the C locale.
void TestCo2simProgram::messagesInTheChosenLanguage_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("said"); // a part of what it prints
    QTest::addColumn<bool>("english");

    const QStringList en{"LANG=en_US.UTF-8"};
    const QStringList zh{"LANG=zh_CN.UTF-8"};
    const QStringList c{"LANG=C.UTF-8"};
    const QStringList help{"--help"};
    const QStringList badPort{"--port", "0"};
    const QString badPortEn = "co2sim: --port takes a whole number from 1 to 255, not \"0\"\n";
    const QString badPortZh = "co2sim: --port 应为 1 到 255 的整数，不是 \"0\"\n";

    QTest::newRow("help, LANG=en_US") << help << en << 0 << "usage: co2sim [options]\n" << true;
    QTest::newRow("help, LANG=zh_CN") << help << zh << 0 << "用法: co2sim [选项]\n" << false;
    QTest::newRow("help, LANG=C") << help << c << 0 << "用法: co2sim [选项]\n" << false;
    QTest::newRow("help, --language en over LANG=zh_CN")
        << help + QStringList{"--language", "en"} << zh << 0 << "usage: co2sim [options]\n"
        << true;
    QTest::newRow("help, --language=zh over LANG=en_US")
        << QStringList{"--language=zh", "--help"} << en << 0 << "用法: co2sim [选项]\n"
        << false;
    QTest::newRow("bad option, LANG=en_US") << badPort << en << 2 << badPortEn << true;
    QTest::newRow("bad option, LANG=zh_CN") << badPort << zh << 2 << badPortZh << false;
    QTest::newRow("bad option, LANG=C") << badPort << c << 2 << badPortZh << false;
    QTest::newRow("bad option, --language en after it over LANG=C")
        << badPort + QStringList{"--language", "en"} << c << 2 << badPortEn << true;
    QTest::newRow("bad option, --language zh over LANG=en_US")
        << QStringList{"--language", "zh"} + badPort << en << 2 << badPortZh << false;
}

void TestCo2simProgram::messagesInTheChosenLanguage()
{
    QFETCH(QStringList, args);
    QFETCH(QStringList, environment);
    QFETCH(int, exitCode);
    QFETCH(QString, said);
    QFETCH(bool, english);
    QTemporaryDir dir;
    QProcess sim;
    sim.setProcessEnvironment(withLanguageSettings(environment));
    sim.start(qEnvironmentVariable("CO2SIM"), QStringList{"--dir", dir.path()} + args);
    QVERIFY(sim.waitForFinished(20000));
    QCOMPARE(sim.exitCode(), exitCode);
    const QString all = QString::fromUtf8(sim.readAllStandardOutput() + sim.readAllStandardError());
    QVERIFY2(all.contains(said), qPrintable(all));
    QCOMPARE(hasChinese(all), !english);
    QVERIFY(QDir(dir.path()).isEmpty());
}

void TestCo2simProgram::startsInEitherLanguage_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("zh") << "zh";
    QTest::newRow("en") << "en";
}

void TestCo2simProgram::startsInEitherLanguage()
{
    QFETCH(QString, language);
    QTemporaryDir dir;
    SimProcess sim;
    QVERIFY(sim.start(dir.path(), 2, {"--language", language}));
    QVERIFY(QFileInfo(QDir(dir.path()).filePath("COM2")).isSymLink());
}

// Noise and a request written in two pieces: the request is answered, and the trace shows all
// three as an operator reads them.
void TestCo2simProgram::answersOnTheLineAndTracesIt()
{
    QTemporaryDir dir;
    SimProcess sim;
    QVERIFY(sim.start(dir.path(), 1, {"--fixed-ppm", "742"}));
    PortEnd port(QDir(dir.path()).filePath("COM1"));
    QVERIFY(port.isOpen());

    QVERIFY(port.write(hex("FF 00 01 03 00")));
    QVERIFY(port.write(hex("00 00 01 84 0A")));
    QCOMPARE(hexText(port.read(7, 10000)), QString("01 03 02 02 E6 38 AE"));

    QTRY_COMPARE_WITH_TIMEOUT(
        sim.lines(),
        QStringList({"?? FF 00", "<- 01 03 00 00 00 01 84 0A", "-> 01 03 02 02 E6 38 AE"}), 10000);
}

void TestCo2simProgram::delayHoldsRepliesBack()
{
    QTemporaryDir dir;
    SimProcess sim;
    QVERIFY(sim.start(dir.path(), 1, {"--fixed-ppm", "742", "--delay-ms", "400", "--quiet"}));
    PortEnd port(QDir(dir.path()).filePath("COM1"));
    QElapsedTimer clock;
    clock.start();
    QVERIFY(port.write(hex("01 03 00 00 00 01 84 0A")));
    QCOMPARE(port.read(7, 10000), hex("01 03 02 02 E6 38 AE"));
    QVERIFY2(clock.elapsed() >= 390, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(sim.lines().isEmpty()); // --quiet
}

void TestCo2simProgram::muteAnswersNothing()
{
    QTemporaryDir dir;
    SimProcess sim;
    QVERIFY(sim.start(dir.path(), 1, {"--mute", "--upload-ms", "50"}));
    PortEnd port(QDir(dir.path()).filePath("COM1"));
    QVERIFY(port.write(hex("01 03 00 00 00 01 84 0A")));
    QTRY_COMPARE_WITH_TIMEOUT(sim.lines(), QStringList{"<- 01 03 00 00 00 01 84 0A"}, 10000);
    QCOMPARE(port.read(1, 500), QByteArray());
}

void TestCo2simProgram::uploadsUnasked()
{
    QTemporaryDir dir;
    SimProcess sim;
    QVERIFY(sim.start(dir.path(), 1, {"--fixed-ppm", "742", "--upload-ms", "100"}));
    PortEnd port(QDir(dir.path()).filePath("COM1"));
    const QByteArray frame = hex("01 03 06 02 E6 00 EB 01 C2");
    const QByteArray got = port.read(44, 10000);
    QCOMPARE(got.size(), 44);
    // Reading may begin in the middle of a frame; the whole frames that follow are readings.
    const qsizetype first = got.indexOf(frame);
    QVERIFY(first >= 0 && first < 11);
    QCOMPARE(got.mid(first + 11, 9), frame);
    const QString line = "-> 01 03 06 02 E6 00 EB 01 C2 " + hexText(got.mid(first + 9, 2));
    QTRY_VERIFY_WITH_TIMEOUT(sim.lines().contains(line), 10000);
}

// The multi-drop line: each sensor answers at its own address, the muted one never, and the
// address read meant for a single sensor comes back garbled from all of them.
void TestCo2simProgram::threeSensorsOneMuted()
{
    QTemporaryDir dir;
    SimProcess sim;
    QVERIFY(sim.start(dir.path(), 1,
                      {"--address", "1-3", "--mute-address", "2", "--fixed-ppm", "742"}));
    PortEnd port(QDir(dir.path()).filePath("COM1"));
    QVERIFY(port.isOpen());

    QVERIFY(port.write(hex("01 03 00 00 00 01 84 0A")));
    QCOMPARE(port.read(7, 10000), hex("01 03 02 02 E6 38 AE"));
    // Had 2 answered, its reply would come before 3's.
    QVERIFY(port.write(hex("02 03 00 00 00 01 84 39")));
    QVERIFY(port.write(hex("03 03 00 00 00 01 85 E8")));
    QCOMPARE(port.read(7, 10000), hex("03 03 02 02 E6 41 6E"));
    QCOMPARE(port.read(1, 300), QByteArray());

    // 1 and 3 answer the address read at once: 01 25 01 01 D0 43 and 03 25 01 03 50 3A
    // make the line read as address 1 with a wrong CRC.
    QVERIFY(port.write(hex("FA 25 02 00 00 01 99 FE")));
    QCOMPARE(port.read(6, 10000), hex("01 25 01 01 50 02"));
    QTRY_COMPARE_WITH_TIMEOUT(
        sim.lines(),
        QStringList({"<- 01 03 00 00 00 01 84 0A", "-> 01 03 02 02 E6 38 AE",
                     "<- 02 03 00 00 00 01 84 39", "<- 03 03 00 00 00 01 85 E8",
                     "-> 03 03 02 02 E6 41 6E", "<- FA 25 02 00 00 01 99 FE",
                     "-> 01 25 01 01 50 02  (2 个传感器同时发送)"}),
        10000);
}

// With an upload period each sensor sends one reading a period, one after the other.
void TestCo2simProgram::sensorsUploadInTurn()
{
    QTemporaryDir dir;
    SimProcess sim;
    QVERIFY(
        sim.start(dir.path(), 1,
                  {"--address", "1,4,7", "--fixed-ppm", "742", "--upload-ms", "300", "--quiet"}));
    PortEnd port(QDir(dir.path()).filePath("COM1"));
    const QByteArray got = port.read(11 * 8, 20000);
    QCOMPARE(got.size(), 11 * 8);
    // Reading may begin in the middle of a frame; after it come whole frames in turn.
    const QByteArray reading = hex("03 06 02 E6 00 EB 01 C2");
    const qsizetype first = got.indexOf(reading) - 1;
    QVERIFY(first >= 0 && first < 11);
    QString senders;
    for (qsizetype at = first; at + 11 <= got.size(); at += 11) {
        QCOMPARE(got.mid(at + 1, 8), reading);
        senders += QString::number(int(got[at]));
    }
    QVERIFY2(QString("147147147").contains(senders), qPrintable(senders));
    QVERIFY(senders.size() >= 6);
}

// At 1200 baud a character takes 8.33 ms. A one-register reply (7 bytes) starts after the
// request's closing silence of 3.5 characters and is through after 7 more: never sooner than
// 87.5 ms after the request, however fast the machine (a busy one only makes it later).
void TestCo2simProgram::pacedReplyTakesItsTimeOnTheWire()
{
    QTemporaryDir dir;
    SimProcess sim;
    QVERIFY(
        sim.start(dir.path(), 1, {"--paced", "--baud", "1200", "--fixed-ppm", "742", "--quiet"}));
    PortEnd port(QDir(dir.path()).filePath("COM1"));
    for (int i = 0; i < 2; ++i) {
        QElapsedTimer clock;
        clock.start();
        QVERIFY(port.write(hex("01 03 00 00 00 01 84 0A")));
        const QByteArray first = port.read(1, 10000);
        const qint64 firstAt = clock.nsecsElapsed();
        const QByteArray rest = port.read(6, 10000);
        const qint64 lastAt = clock.nsecsElapsed();
        QCOMPARE(first + rest, hex("01 03 02 02 E6 38 AE"));
        QVERIFY2(firstAt >= 37500000, qPrintable(QString::number(firstAt)));
        QVERIFY2(lastAt >= 87500000, qPrintable(QString::number(lastAt)));
    }
}

// Each time the tool closes its port the simulator must go back to sleep, not spin.
void TestCo2simProgram::sleepsWhenThePortCloses()
{
    QTemporaryDir dir;
    SimProcess sim;
    QVERIFY(sim.start(dir.path(), 1, {"--quiet"}));
    for (int i = 0; i < 3; ++i) {
        PortEnd port(QDir(dir.path()).filePath("COM1"));
        QVERIFY(port.isOpen());
        QVERIFY(port.write(hex("01 03 00 00 00 01 84 0A")));
        QCOMPARE(port.read(7, 10000).size(), 7);
    }
    const long before = cpuTicks(sim.pid());
    QVERIFY(before >= 0);
    QTest::qWait(1500);
    const long used = cpuTicks(sim.pid()) - before;
    // A spinning process burns most of 150 ticks here even on a busy machine; a sleeping one none.
    QVERIFY2(used < 20, qPrintable(QString("%1 ticks").arg(used)));
    QVERIFY(sim.process().state() == QProcess::Running);
}

QTEST_GUILESS_MAIN(TestCo2simProgram)
#include "co2sim_program_test.moc"
