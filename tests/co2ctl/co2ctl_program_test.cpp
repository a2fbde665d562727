// The co2ctl program as a script runs it: its output and exit status against co2sim, against
// libmodbus as the slave and against a scripted sensor, all over pseudo-terminals.
#include "support/file_content.h"
#include "support/frames.h"
#include "support/language_environment.h"
#include "support/modbus_slave.h"
#include "support/port_holder.h"
#include "support/sim_process.h"
#include "support/small_disk.h"
#include "support/virtual_serial_pair.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <modbus.h>
#include <unistd.h>

namespace {

// Limit in milliseconds for one run of the program, and for the waits on its first request or
// output. It is far above what a row needs, so reaching it means a hang, which finished() turns
// into exit code -1.
constexpr int kRunTimeoutMs = 20000;

// What one process left behind. A default Run stands for a failed one: -1 is an exit code that no
// row expects, so a hang or crash fails the comparison by itself.
struct Run
{
    int exitCode = -1; // -1: crashed or hung
    // Both texts are decoded as UTF-8, as the program's messages are partly Chinese.
    QString out;
    QString err;
};

// Waits for a started process and collects its result. Call it while the QProcess still counts as
// running: waitForFinished() also returns false for a process that did not start or whose end was
// already noticed, and the run would then read as -1.
Run finished(QProcess &process)
{
    if (!process.waitForFinished(kRunTimeoutMs)) {
        // The second wait lets the killed process be reaped before its QProcess is destroyed. Its
        // output is dropped, so a hang shows only as exit code -1.
        process.kill();
        process.waitForFinished();
        return {};
    }
    Run run;
    // exitCode() means nothing after a death by signal, so that becomes -1. A run killed by
    // SIGPIPE or SIGTERM therefore can't pass for one that ended with a status of its own.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    // Gives only what has not been read yet. A caller that read some output earlier, as
    // stopSignalEndsAnEndlessRun() does, has to join the two parts.
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// The program under test is named by the environment variable CO2CTL. If it is unset the path is
// empty, no process starts and the runs report -1.
QString co2ctlPath()
{
    return qEnvironmentVariable("CO2CTL");
}

// Runs a program to its end and blocks until then, so it suits only runs that stop by themselves.
// `program` lets a test run a copy in another folder, or co2serve, in the same way.
Run co2ctl(const QStringList &args, const QString &program = co2ctlPath())
{
    QProcess process;
    process.start(program, args);
    return finished(process);
}

// co2ctl in a program folder of its own, as co2panel would sit there: its COM1 is `device` and
// comm.set names COM1 at 9600 baud.
struct ProgramFolder
{
    // Sets up the folder in one chain that stops at the first failure and returns false.
    // `settings` is closed when the method returns, so comm.set is on disk before a program can
    // read it.
    bool create(const QString &device)
    {
        program = dir.filePath("co2ctl");
        QFile settings(dir.filePath("comm.set"));
        // The program is copied, not linked, as a link could lead it back to its real folder, away
        // from this COM1 and comm.set. The 8 at the end of the chain is the length of the settings
        // line: six characters, CR and LF.
        return QFile::copy(co2ctlPath(), program) &&
               QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner) &&
               QFile::link(device, dir.filePath("COM1")) && settings.open(QIODevice::WriteOnly) &&
               settings.write("1,9600\r\n") == 8;
    }
    // Removes the folder with all its content when the struct is destroyed, so the struct has to
    // outlive the runs that use `program`.
    QTemporaryDir dir;
    // Full path of the copy. Empty until create() has run.
    QString program;
};

// A pipe of the test's own for co2ctl's standard output: closed at the reading end (the reader has
// gone), or full and never read (a reader that stalls).
class OutputPipe
{
  public:
    enum class Reader { Gone, Stalled };

    // Prepares the pipe completely before a process gets it: for Gone the reading end is closed,
    // for Stalled the pipe is filled up. If anything fails at pipe(), the ends stay -1 and
    // isValid() tells.
    explicit OutputPipe(Reader reader)
    {
        if (::pipe(ends_) != 0)
            return;
        // With no reading end left anywhere, a write fails with EPIPE and raises SIGPIPE. It has
        // to be closed here, before the child is started, or the child would inherit an open copy
        // of it and the pipe would still have a reader.
        if (reader == Reader::Gone) {
            ::close(ends_[0]);
            // Marks the end as closed, so that the destructor does not close a descriptor number
            // that something else may have been given since.
            ends_[0] = -1;
            return;
        }
        // The loop below needs O_NONBLOCK, or it would hang on the full pipe itself. The flag
        // belongs to the open pipe, which the child shares through dup2(), so it has to come off
        // again afterwards: otherwise the program's write would fail with EAGAIN instead of
        // blocking.
        const int flags = ::fcntl(ends_[1], F_GETFL);
        ::fcntl(ends_[1], F_SETFL, flags | O_NONBLOCK);
        // 4096 bytes is PIPE_BUF on Linux: a non-blocking write of that size goes in whole or not
        // at all. The usual 64 KiB pipe takes 16 such blocks and refuses the 17th, which leaves no
        // room even for "612\n".
        const QByteArray block(4096, 'x');
        while (::write(ends_[1], block.constData(), size_t(block.size())) > 0) {
        }
        ::fcntl(ends_[1], F_SETFL, flags); // the next write blocks
    }
    // Closes the test's own ends; the copy that a child got by dup2() is not affected. For Stalled
    // the object must live until the process has ended, as the open reading end is what keeps the
    // write blocked instead of failing.
    ~OutputPipe()
    {
        for (int end : ends_)
            if (end >= 0)
                ::close(end);
    }
    // A copy would hold the same descriptor numbers and close them a second time.
    OutputPipe(const OutputPipe &) = delete;
    OutputPipe &operator=(const OutputPipe &) = delete;

    // Looks at the writing end only: it stays open for both kinds of reader, while the reading end
    // is -1 on purpose for Gone.
    bool isValid() const { return ends_[1] >= 0; }
    // The process writes its standard output into the pipe, with SIGPIPE ignored when asked (as
    // systemd starts a service).
    void giveTo(QProcess &process, bool ignorePipeSignal = false)
    {
        // Copied into a local so that the lambda holds a plain number and not the object.
        const int writeEnd = ends_[1];
        // The modifier runs in the child between fork and exec, after QProcess has set up the
        // standard channels, so this dup2() replaces QProcess's own pipe and Run::out stays empty.
        // Only calls allowed after fork belong in here. A QProcess keeps one modifier: a second
        // call, such as blockStopSignal(), replaces this one.
        process.setChildProcessModifier([writeEnd, ignorePipeSignal] {
            ::dup2(writeEnd, STDOUT_FILENO);
            // An ignored signal stays ignored across exec. A write to the broken pipe then returns
            // EPIPE instead of killing the process, so both ways of noticing the lost reader are
            // covered.
            if (ignorePipeSignal)
                ::signal(SIGPIPE, SIG_IGN);
        });
    }

  private:
    // Reading end, then writing end, as pipe() fills them; -1 means closed or not opened.
    int ends_[2] = {-1, -1};
};

// The process starts with SIGTERM blocked, so that one sent at once waits for the program's own
// first steps, however slowly it loads.
void blockStopSignal(QProcess &process)
{
    // The signal mask survives exec, and a SIGTERM that arrives while it is blocked stays pending
    // until the program unblocks it. Has to be called before start(); the mask of the test itself
    // is not touched, as this runs in the child.
    process.setChildProcessModifier([] {
        sigset_t term;
        sigemptyset(&term);
        sigaddset(&term, SIGTERM);
        ::sigprocmask(SIG_BLOCK, &term, nullptr);
    });
}

// Counts the lines of the simulator's log that begin with "<- ". The tests that count start the
// simulator without --quiet. The log reaches the test with a delay, so callers either poll with
// QTRY or wait first and compare then.
int requestsSeen(SimProcess &sim)
{
    int requests = 0;
    for (const QString &line : sim.lines())
        requests += line.startsWith("<- ") ? 1 : 0;
    return requests;
}

} // namespace

// Qt Test calls each slot once for each row that the slot of the same name with _data adds, so the
// two names have to stay in step. The programs under test come from the environment variables
// CO2CTL and CO2SERVE, and each test starts its own simulator, slave or line so that no sensor
// state passes from one row to the next.
class TestCo2ctlProgram : public QObject
{
    Q_OBJECT

  private slots:
    void commandsAgainstTheSimulator_data();
    void commandsAgainstTheSimulator();
    void commandsAgainstLibmodbus_data();
    void commandsAgainstLibmodbus();
    void repliesFromAScriptedSensor_data();
    void repliesFromAScriptedSensor();
    void writesAreReadBack();
    void csvHasHeaderAndOneLinePerReading_data();
    void csvHasHeaderAndOneLinePerReading();
    void stopSignalEndsAnEndlessRun_data();
    void stopSignalEndsAnEndlessRun();
    void portsResolveAsTheWindowResolvesThem();
    void heldPortIsRefusedByAnyName_data();
    void heldPortIsRefusedByAnyName();
    void outputThatIsNotTakenEndsTheRun_data();
    void outputThatIsNotTakenEndsTheRun();
    void fullDiskLeavesWholeLines_data();
    void fullDiskLeavesWholeLines();
    void stopEndsABlockedWrite();
    void stopWhileStartingSendsNothing_data();
    void stopWhileStartingSendsNothing();
    void lostPortIsSaidInWords();
    void verboseTracesTheBytesOnStandardError();
    void helpListsEveryCommandAndOption_data();
    void helpListsEveryCommandAndOption();
    void messagesInTheChosenLanguage_data();
    void messagesInTheChosenLanguage();
    void serveIsCo2serve_data();
    void serveIsCo2serve();
    void serveWithoutCo2serve();
    void scanAgainstTheSimulator_data();
    void scanAgainstTheSimulator();
    void scanStoppedOrCutShort_data();
    void scanStoppedOrCutShort();
    void scanProgressOnATerminalOnly();
};

// Every command against co2sim: its line, its exit status and the message that says why.
void TestCo2ctlProgram::commandsAgainstTheSimulator_data()
{
    // A row has to supply its values in the order of these columns and with exactly their types;
    // QFETCH in the test names the same columns and types.
    QTest::addColumn<QStringList>("simArgs");
    QTest::addColumn<QStringList>("args"); // --port the simulator's device unless given
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");  // a part of standard error
    QTest::addColumn<int>("requests"); // how many the simulator saw; -1 not counted

    const QStringList good{"--fixed-ppm", "612"};
    const QStringList mute{"--mute"};
    // With 1 the first reply is already spoiled; the row with 2 below gets its first reply intact
    // and its second one spoiled.
    const QStringList spoiled{"--corrupt-every", "1"};
    // The 200 in this text is the timeout given by `fast`, so a row that expects it has to pass
    // `fast` too.
    const QString noReply = "200 毫秒内没有应答";
    const QString broken = "应答损坏";
    const QStringList fast{"--timeout", "200"};
    const QStringList elsewhere{"--reply-address", "2"};
    const QString notAnswer = "应答与请求不符";
    const QStringList failing{"--exception", "4"};
    const QString failure = "Modbus 异常 4（从站设备故障）";

    // The normal case: one request, the bare number on standard output and nothing added to it, so
    // that a script can use it as it is.
    QTest::newRow("read") << good << QStringList{"read"} << 0 << "612\n"
                          << "" << 1;
    QTest::newRow("read 3 registers")
        << good << QStringList{"read", "--registers", "3"} << 0 << "612 235 450\n"
        << "" << 1;
    QTest::newRow("read, function 4")
        << good << QStringList{"read", "--function", "4"} << 0 << "612\n"
        << "" << 1;
    QTest::newRow("read, mute") << mute << QStringList{"read"} + fast << 3 << "" << noReply << 1;
    // --retries counts the repeats, not the attempts: 1 first request + 2 repeats = 3 sent, in the
    // message as well as in the simulator's log.
    QTest::newRow("read, mute, two retries")
        << mute << QStringList{"read", "--retries", "2"} + fast << 3 << ""
        << "共发送 3 次" << 3;
    QTest::newRow("read, spoiled") << spoiled << QStringList{"read"} << 4 << "" << broken << 1;
    // Every second reply is spoiled. The first reading takes reply 1; the second gets the spoiled
    // reply 2 and its one retry gets reply 3. That makes two lines of output from three requests.
    QTest::newRow("read, spoiled once, then retried")
        << QStringList{"--fixed-ppm", "612", "--corrupt-every", "2"}
        << QStringList{"read", "--count", "2", "--interval", "10", "--retries", "1"} << 0
        << "612\n612\n"
        << "" << 3;
    // Registers 9 and 10 are asked for. Register 9 exists, so it is the 10 that makes the sensor
    // refuse the whole request.
    QTest::newRow("read beyond the registers")
        << good << QStringList{"read", "--start", "9", "--registers", "2"} << 5 << ""
        << "Modbus 异常 2（非法数据地址）" << 1;
    // The sensor listens at address 2 and the program asks address 1 by default, so the line stays
    // silent: status 3, not 4.
    QTest::newRow("read, another sensor's address")
        << QStringList{"--address", "2"} << QStringList{"read"} + fast << 3 << "" << noReply << 1;
    // Here something does answer, with an intact frame that carries the wrong address. That is
    // status 4, unlike silence, which is 3.
    QTest::newRow("read, reply from another address")
        << elsewhere << QStringList{"read"} + fast << 4 << "" << notAnswer << 1;
    QTest::newRow("read, exception") << failing << QStringList{"read"} << 5 << "" << failure << 1;
    // A bad value on the command line is refused before the port is used: status 1 and no request.
    // The same holds for the other rows with status 1.
    QTest::newRow("read, bad option") << good << QStringList{"read", "--registers", "25"} << 1 << ""
                                      << "--registers" << 0;
    QTest::newRow("read, write function refused")
        << good << QStringList{"read", "--function", "6"} << 1 << ""
        << "--function" << 0;
    QTest::newRow("read in English, the same output")
        << good << QStringList{"read", "--language", "en"} << 0 << "612\n"
        << "" << 1;
    QTest::newRow("read, language not spoken")
        << good << QStringList{"read", "--language", "fr"} << 1 << ""
        << "--language" << 0;
    // A row with its own --port is run with that port; the simulator is still started, but nothing
    // may reach it.
    QTest::newRow("read, missing port")
        << good << QStringList{"read", "--port", "/dev/co2ctl-none"} << 2 << ""
        << "设备不存在" << 0;
    // --csv follows --port directly and must not be taken as the name of the port.
    QTest::newRow("read, --port without its value")
        << good << QStringList{"read", "--port", "--csv"} << 1 << ""
        << "选项 --port 缺少值" << 0;
    QTest::newRow("read, settings folder missing")
        << good << QStringList{"read", "--settings-dir", "/nonexistent/co2"} << 1 << ""
        << "设置文件夹 /nonexistent/co2 不存在" << 0;
    QTest::newRow("read, settings folder is no folder")
        << good << QStringList{"read", "--settings-dir", "/dev/null"} << 1 << ""
        << "设置文件夹 /dev/null 不是文件夹" << 0;
    // The sensor sends readings unasked every 20 ms and the program only reads them, hence 0
    // requests.
    QTest::newRow("listen") << QStringList{"--fixed-ppm", "612", "--upload-ms", "20"}
                            << QStringList{"listen", "--count", "2"} << 0 << "612\n612\n"
                            << "" << 0;
    QTest::newRow("listen, 3 registers")
        << QStringList{"--fixed-ppm", "612", "--upload-ms", "20"}
        << QStringList{"listen", "--count", "1", "--registers", "3"} << 0 << "612 235 450\n"
        << "" << 0;
    QTest::newRow("listen, bad option") << good << QStringList{"listen", "--count", "x"} << 1 << ""
                                        << "--count" << 0;
    QTest::newRow("cal get") << good << QStringList{"cal", "get"} << 0 << "500\n"
                             << "" << 1;
    QTest::newRow("cal get, mute")
        << mute << QStringList{"cal", "get"} + fast << 3 << "" << noReply << 1;
    QTest::newRow("cal get, spoiled")
        << spoiled << QStringList{"cal", "get"} << 4 << "" << broken << 1;
    // cal get reads register 9 when --start is 0, so the option shifts it to 10 here, which the
    // simulator refuses as it does in the read row above.
    QTest::newRow("cal get beyond the registers")
        << good << QStringList{"cal", "get", "--start", "1"} << 5 << ""
        << "非法数据地址" << 1;
    QTest::newRow("cal get, reply from another address")
        << elsewhere << QStringList{"cal", "get"} + fast << 4 << "" << notAnswer << 1;
    QTest::newRow("cal set") << good << QStringList{"cal", "set", "750"} << 0 << "750\n"
                             << "" << 1;
    // -1 is accepted as a 16-bit value and comes back unsigned: 65536 - 1 = 65535.
    QTest::newRow("cal set -1") << good << QStringList{"cal", "set", "-1"} << 0 << "65535\n"
                                << "" << 1;
    QTest::newRow("cal set, mute")
        << mute << QStringList{"cal", "set", "750"} + fast << 3 << "" << noReply << 1;
    QTest::newRow("cal set, spoiled")
        << spoiled << QStringList{"cal", "set", "750"} << 4 << "" << broken << 1;
    QTest::newRow("cal set, reply from another address")
        << elsewhere << QStringList{"cal", "set", "750"} + fast << 4 << "" << notAnswer << 1;
    QTest::newRow("cal set, exception")
        << failing << QStringList{"cal", "set", "750"} << 5 << "" << failure << 1;
    // 70000 does not fit a 16-bit register, whose largest value is 65535, so it is refused before
    // anything is sent.
    QTest::newRow("cal set, bad value") << good << QStringList{"cal", "set", "70000"} << 1 << ""
                                        << "cal set" << 0;
    // The program is not told that the sensor is at address 7 and still gets its answer: addr get
    // has to work when the address is unknown, unlike read, which stays without a reply in that
    // case.
    QTest::newRow("addr get") << QStringList{"--address", "7"} << QStringList{"addr", "get"} << 0
                              << "7\n"
                              << "" << 1;
    QTest::newRow("addr get, mute")
        << mute << QStringList{"addr", "get"} + fast << 3 << "" << noReply << 1;
    QTest::newRow("addr get, spoiled")
        << spoiled << QStringList{"addr", "get"} << 4 << "" << broken << 1;
    // One request is enough: the sensor's answer to the write is itself the confirmation, with no
    // read after it.
    QTest::newRow("addr set") << good << QStringList{"addr", "set", "2"} << 0 << "2\n"
                              << "" << 1;
    QTest::newRow("addr set, mute")
        << mute << QStringList{"addr", "set", "2"} + fast << 3 << "" << noReply << 1;
    QTest::newRow("addr set, spoiled")
        << spoiled << QStringList{"addr", "set", "2"} << 4 << "" << broken << 1;
    QTest::newRow("addr set, exception")
        << failing << QStringList{"addr", "set", "2"} << 5 << "" << failure << 1;
    QTest::newRow("addr set, bad address") << good << QStringList{"addr", "set", "36"} << 1 << ""
                                           << "addr set" << 0;
}

void TestCo2ctlProgram::commandsAgainstTheSimulator()
{
    QFETCH(QStringList, simArgs);
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QFETCH(int, requests);

    // Declared before sim and so destroyed after it: the folder that sim was given stays there as
    // long as sim does.
    QTemporaryDir dir;
    SimProcess sim;
    QVERIFY(sim.start(dir.path(), 1, simArgs));
    // The rows leave --port out because the simulator's device is known only now, after the start.
    if (!args.contains("--port"))
        args << "--port" << sim.devicePath();
    const Run run = co2ctl(args);
    QCOMPARE(run.out, out);
    // contains("") is always true, so a row with an empty `err` asks nothing of standard error;
    // its output and status are still compared in full.
    QVERIFY2(run.err.contains(err), qPrintable(run.err));
    QCOMPARE(run.exitCode, exitCode);
    // A usage error is either a single piece of text without a line break or comes with the usage
    // text.
    if (exitCode == 1) {
        QVERIFY(!run.err.contains('\n') || run.err.contains("用法"));
    }
    // Whatever is said about the line names the device used.
    if (exitCode >= 2)
        QVERIFY2(run.err.contains(args.at(args.indexOf("--port") + 1)), qPrintable(run.err));
    // The program has ended by now, but its last request may still be on its way through the
    // simulator's log, so the count is polled.
    if (requests >= 0)
        QTRY_COMPARE(requestsSeen(sim), requests);
}

// The same commands against an independent Modbus implementation, so that a misreading of the
// protocol shared by co2ctl and co2sim can't go unnoticed.
void TestCo2ctlProgram::commandsAgainstLibmodbus_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    QTest::newRow("read") << QStringList{"read"} << 0 << "612\n"
                          << "";
    // 65535 is the largest register value: it has to be printed unsigned and not as -1.
    QTest::newRow("read 3 registers")
        << QStringList{"read", "--registers", "3"} << 0 << "612 16 65535\n"
        << "";
    // The input registers hold other values than the holding registers, so 4321 shows that
    // function 4 was really used.
    QTest::newRow("read input registers")
        << QStringList{"read", "--function", "4", "--registers", "2"} << 0 << "4321 1\n"
        << "";
    QTest::newRow("read beyond the input registers")
        << QStringList{"read", "--function", "4", "--start", "10"} << 5 << ""
        << "Modbus 异常 2";
    // A slave at another address keeps quiet, so this has to end by the timeout with status 3.
    QTest::newRow("read, no slave at the address")
        << QStringList{"read", "--address", "2", "--timeout", "200"} << 3 << ""
        << "没有应答";
    QTest::newRow("cal get") << QStringList{"cal", "get"} << 0 << "321\n"
                             << "";
    QTest::newRow("cal set, echoed") << QStringList{"cal", "set", "750"} << 0 << "750\n"
                                     << "";
    // A plain slave answers the address write with an echo of the request, still from its old
    // address. The simulator and the scripted sensor confirm otherwise; co2ctl has to accept both
    // forms.
    QTest::newRow("addr set, echoed") << QStringList{"addr", "set", "2"} << 0 << "2\n"
                                      << "";
    QTest::newRow("addr get: a plain slave does not know function 0x25")
        << QStringList{"addr", "get", "--timeout", "200"} << 3 << ""
        << "没有应答";
}

void TestCo2ctlProgram::commandsAgainstLibmodbus()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);

    // The slave serves already when its registers are filled below. That is early enough, as no
    // request can come before co2ctl is started.
    ModbusSlave slave;
    QVERIFY(slave.isServing());
    const std::uint16_t holding[] = {612, 16, 65535};
    std::copy(std::begin(holding), std::end(holding), slave.map->tab_registers);
    // Register 9 is the one that cal get reads.
    slave.map->tab_registers[9] = 321;
    // Input register i holds i, so a wrong offset shows in the value; register 0 holds 4321 to be
    // told from an untouched one. Two registers from 0 give "4321 1".
    for (int i = 0; i < ModbusSlave::kInputRegisters; ++i)
        slave.map->tab_input_registers[i] = std::uint16_t(i == 0 ? 4321 : i);

    const Run run = co2ctl(args + QStringList{"--port", slave.devicePath});
    QCOMPARE(run.out, out);
    QVERIFY2(run.err.contains(err), qPrintable(run.err));
    QCOMPARE(run.exitCode, exitCode);
}

// Replies no well-behaved sensor gives, played by the test on the other end of the line.
void TestCo2ctlProgram::repliesFromAScriptedSensor_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("request");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    const QStringList read{"read", "--timeout", "300"};
    // Address 1, function 3, start 0, one register, then the CRC with its low byte first, as
    // Modbus RTU sends it.
    const QString readRequest = "01 03 00 00 00 01 84 0A";
    // The CRC is right and 02 64 is the expected 612: only the address is wrong, so nothing but
    // the address check can reject it. The message has to show the bytes received.
    QTest::newRow("read, reply from another address")
        << read << readRequest << withCrc(hex("02 03 02 02 64")) << 4 << ""
        << "应答与请求不符: 02 03 02 02 64";
    // 83 is function 3 with the top bit set, an exception. Coming from address 2 it must not be
    // reported as the asked sensor's exception, which would be status 5.
    QTest::newRow("read, exception from another address")
        << read << readRequest << withCrc(hex("02 83 02")) << 4 << ""
        << "应答与请求不符";
    // The first frame is a whole, valid upload of three registers: 02 58 = 600, 00 EB = 235, 01 C2
    // = 450. One register was asked for, so its 6 data bytes don't fit and the second frame
    // counts. Printing 600 here would mean the upload was taken for the reply.
    QTest::newRow("read, an upload before the reply")
        << read << readRequest
        << withCrc(hex("01 03 06 02 58 00 EB 01 C2")) + withCrc(hex("01 03 02 02 64")) << 0
        << "612\n"
        << "";
    // One stray byte shifts the frame, so the start of the reply has to be found behind it.
    QTest::newRow("read, noise before the reply")
        << read << readRequest << "\xFF" + withCrc(hex("01 03 02 02 64")) << 0 << "612\n"
        << "";
    // The whole frame has 7 bytes and only 5 are sent, so the CRC is lost. Some bytes did come: it
    // is a damaged reply with status 4, not silence with status 3.
    QTest::newRow("read, the reply cut short")
        << read << readRequest << withCrc(hex("01 03 02 02 64")).left(5) << 4 << ""
        << "应答损坏";
    // The frame is intact but holds 4 data bytes where one register needs 2, and no fitting frame
    // follows as it does after the upload above.
    QTest::newRow("read, a byte count for another request")
        << read << readRequest << withCrc(hex("01 03 04 02 64 00 00")) << 4 << ""
        << "应答与请求不符";
    // 02 EE is the 750 that was sent and 02 EF is 751: an echo confirms a write only if the value
    // is the same.
    QTest::newRow("cal set, echo with another value")
        << QStringList{"cal", "set", "750", "--timeout", "300"} << "01 06 0A 09 02 EE DB 3C"
        << withCrc(hex("01 06 0A 09 02 EF")) << 4 << ""
        << "应答与请求不符";
    // The answer comes from the new address 2 but its data byte says 3. The address reported is
    // printed all the same, so a script sees where the sensor says it is, while status 4 tells
    // that it is not the one asked for.
    QTest::newRow("addr set, the new address answers naming another")
        << QStringList{"addr", "set", "2"} << "01 06 0B 00 00 02 0A 2F"
        << withCrc(hex("02 25 01 03")) << 4 << "3\n"
        << "不是 2";
    // Address 3 is neither the old address 1 nor the new address 2, so this answer can't belong to
    // the write and nothing is printed.
    QTest::newRow("addr set, another address answers")
        << QStringList{"addr", "set", "2", "--timeout", "300"} << "01 06 0B 00 00 02 0A 2F"
        << withCrc(hex("03 25 01 03")) << 4 << ""
        << "应答与请求不符: 03 25 01 03";
}

void TestCo2ctlProgram::repliesFromAScriptedSensor()
{
    QFETCH(QStringList, args);
    QFETCH(QString, request);
    QFETCH(QByteArray, reply);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);

    // The test holds one end of the line and plays the sensor; the program opens the other end as
    // its serial port.
    VirtualSerialPair line;
    QVERIFY(line.isValid());
    QProcess process;
    process.start(co2ctlPath(), args + QStringList{"--port", line.devicePath()});
    // Each of the requests in the rows is 8 bytes long. Waiting for it before answering makes sure
    // that the program has the port open and is expecting a reply; one written earlier could be
    // lost.
    QCOMPARE(hexText(line.read(8, kRunTimeoutMs)), request);
    QVERIFY(line.write(reply));
    const Run run = finished(process);
    QCOMPARE(run.out, out);
    QVERIFY2(run.err.contains(err), qPrintable(run.err));
    QCOMPARE(run.exitCode, exitCode);
}

// A write reaches the device: read back by the next process.
void TestCo2ctlProgram::writesAreReadBack()
{
    QTemporaryDir dir;
    SimProcess sim;
    QVERIFY(sim.start(dir.path(), 1, {"--fixed-ppm", "612", "--quiet"}));
    const QStringList port{"--port", sim.devicePath()};
    // Each call is a new process, so a value seen by the next call can only have come from the
    // simulator, which keeps its state between them.
    QCOMPARE(co2ctl(QStringList{"cal", "set", "750"} + port).exitCode, 0);
    QCOMPARE(co2ctl(QStringList{"cal", "get"} + port).out, QString("750\n"));

    QCOMPARE(co2ctl(QStringList{"addr", "set", "2"} + port).exitCode, 0);
    // Reading at the new address works, while the old address, still the default, has to be silent
    // below. Together they show that the sensor has moved and does not answer at both.
    const Run atTwo = co2ctl(QStringList{"read", "--address", "2"} + port);
    QCOMPARE(atTwo.out, QString("612\n"));
    QCOMPARE(atTwo.exitCode, 0);
    // The default address is asked, where no sensor is left. Silence is the expected result, so a
    // short timeout saves time.
    QCOMPARE(co2ctl(QStringList{"read", "--timeout", "100"} + port).exitCode, 3);
    QCOMPARE(co2ctl(QStringList{"addr", "get"} + port).out, QString("2\n"));

    // A plain Modbus slave keeps the written register 0x0A09 apart from register 9 that is read.
    ModbusSlave slave;
    QVERIFY(slave.isServing());
    QCOMPARE(co2ctl({"cal", "set", "750", "--port", slave.devicePath}).exitCode, 0);
    // Stopped first, so that the slave is no longer serving while its registers are read here.
    slave.stop();
    // Looked up in the slave's table directly, as cal get would read register 9 of this slave and
    // not find the 750 there.
    QCOMPARE(int(slave.map->tab_registers[0x0A09]), 750);
}

void TestCo2ctlProgram::csvHasHeaderAndOneLinePerReading_data()
{
    QTest::addColumn<QString>("link");  // a name of the simulator's device; empty: its own
    QTest::addColumn<QString>("field"); // the port's field in each line; @ stands for the name
    QTest::newRow("the device's own name") << ""
                                           << "@";
    // A name with a comma and a quote is one quoted field: the columns stay where they are.
    QTest::newRow("a name with a comma and a quote") << "sensor,\"north\""
                                                     << "\"@\"";
}

void TestCo2ctlProgram::csvHasHeaderAndOneLinePerReading()
{
    QFETCH(QString, link);
    QFETCH(QString, field);
    QTemporaryDir dir;
    SimProcess sim;
    QVERIFY(sim.start(dir.path(), 1, {"--fixed-ppm", "612", "--quiet"}));
    QString port = sim.devicePath();
    // The device gets a second name in the temporary folder; the CSV has to show the name that was
    // given on the command line, not the device behind it.
    if (!link.isEmpty()) {
        port = dir.filePath(link);
        QVERIFY(QFile::link(sim.devicePath(), port));
    }
    const Run run = co2ctl({"read", "--count", "3", "--csv", "--interval", "20", "--port", port});
    QCOMPARE(run.exitCode, 0);
    // The output ends with a line break, so splitting header + 3 readings gives 5 parts, the last
    // one empty. Taking it off leaves 4; a last line without its line break would fail there.
    QStringList lines = run.out.split('\n');
    QCOMPARE(lines.takeLast(), QString()); // the last line ends too
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines.takeFirst(), QString("time,port,address,co2_ppm"));
    // In CSV a quote inside a quoted field is doubled: sensor,"north" is written as
    // "sensor,""north""", with the folder in front. Both strings are copied first because
    // replace() changes the string it is called on.
    const QString written = QString(field).replace("@", QString(port).replace("\"", "\"\""));
    // Local time with milliseconds and the offset from UTC, then the port's field, address 1 and
    // the value. The name is escaped because a path may hold characters that mean something in a
    // regular expression.
    const QRegularExpression line(
        "^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}[+-]\\d\\d:\\d\\d," +
        QRegularExpression::escape(written) + ",1,612$");
    for (const QString &reading : lines)
        QVERIFY2(line.match(reading).hasMatch(), qPrintable(reading));
}

void TestCo2ctlProgram::stopSignalEndsAnEndlessRun_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<QStringList>("args");
    QTest::newRow("SIGINT, read") << SIGINT
                                  << QStringList{"read", "--count", "0", "--interval", "20"};
    QTest::newRow("SIGTERM, read, CSV")
        << SIGTERM << QStringList{"read", "--count", "0", "--interval", "20", "--csv"};
    QTest::newRow("SIGINT, listen") << SIGINT << QStringList{"listen", "--count", "0"};
}

void TestCo2ctlProgram::stopSignalEndsAnEndlessRun()
{
    QFETCH(int, signal);
    QFETCH(QStringList, args);
    QTemporaryDir dir;
    SimProcess sim;
    // The uploads every 20 ms are for the listen row; the read rows ask for their values.
    QVERIFY(sim.start(dir.path(), 1, {"--fixed-ppm", "612", "--upload-ms", "20", "--quiet"}));
    QProcess process;
    process.start(co2ctlPath(), args + QStringList{"--port", sim.devicePath()});
    QByteArray out;
    // Three lines show that the run is well under way before the signal is sent. For CSV one of
    // them is the header. If the program ends or stays quiet too long, waitForReadyRead() returns
    // false and the check below fails instead of looping.
    while (out.count('\n') < 3 && process.waitForReadyRead(kRunTimeoutMs))
        out += process.readAllStandardOutput();
    QVERIFY(out.count('\n') >= 3);
    ::kill(pid_t(process.processId()), signal);
    const Run run = finished(process);
    QCOMPARE(run.exitCode, 0);
    // Being stopped is the normal end of an endless run: status 0 and no message.
    QCOMPARE(run.err, QString());
    // finished() returns only what came after the reads above. Joined, the parts also mend a line
    // that was split between two reads.
    out += run.out.toUtf8();
    // The signal may arrive at any moment, yet no line may be cut: the output ends with a line
    // break, and each line has to be a complete reading or the header.
    QVERIFY(out.endsWith('\n'));
    for (const QByteArray &line : out.trimmed().split('\n'))
        QVERIFY2(line == "612" || line.endsWith(",1,612") || line.startsWith("time,"),
                 line.constData());
}

// COMn is the entry of that name beside the program (or in --settings-dir), else
// /dev/ttyS{n-1}; without --port the program takes comm.set from there, as the window does.
void TestCo2ctlProgram::portsResolveAsTheWindowResolvesThem()
{
    QTemporaryDir dir;
    SimProcess sim;
    QVERIFY(sim.start(dir.path(), 1, {"--fixed-ppm", "612", "--quiet"}));
    ProgramFolder folder;
    QVERIFY(folder.create(sim.devicePath()));

    // Without --port the 1 in comm.set leads to COM1, and the link of that name in the folder
    // leads to the simulator.
    QCOMPARE(co2ctl({"read"}, folder.program).out, QString("612\n"));
    // The COM name is accepted in lower case too.
    QCOMPARE(co2ctl({"read", "--port", "com1"}, folder.program).out, QString("612\n"));
    const Run csv = co2ctl({"read", "--csv"}, folder.program);
    // The CSV gives the port by its COM name and not by the device it resolves to.
    QVERIFY2(csv.out.contains(",COM1,1,612\n"), qPrintable(csv.out));
    // No entry COM200 is in the folder, so the number decides: 200 - 1 = 199. The message has to
    // give both names.
    const Run elsewhere = co2ctl({"read", "--port", "COM200"}, folder.program);
    QCOMPARE(elsewhere.exitCode, 2);
    QVERIFY2(elsewhere.err.contains("COM200（/dev/ttyS199）"), qPrintable(elsewhere.err));

    // The same settings named from elsewhere: co2ctl run from a folder that has none.
    const QString settingsDir = QFileInfo(folder.program).absolutePath();
    // This runs the original program and not the copy, so the port can only have come from the
    // named folder.
    QCOMPARE(co2ctl({"read", "--settings-dir", settingsDir}).out, QString("612\n"));
    QCOMPARE(co2ctl({"read", "--port", "COM1", "--settings-dir=" + settingsDir}).out,
             QString("612\n"));
    // An empty folder name is a usage error; it must not quietly fall back to some other folder.
    QCOMPARE(co2ctl({"read", "--settings-dir", ""}).exitCode, 1);
}

// A port that co2panel holds, by whatever name co2ctl is given for it, and one that another
// program holds with flock alone: refused with status 2, and nothing sent to the sensor.
void TestCo2ctlProgram::heldPortIsRefusedByAnyName_data()
{
    QTest::addColumn<QString>("holder"); // "panel": co2panel's own way; "flock": flock(1)
    QTest::addColumn<QString>("name");   // "COM1", "device", "link": the name co2ctl is given

    QTest::newRow("co2panel holds it, COM1") << "panel"
                                             << "COM1";
    QTest::newRow("co2panel holds it, its device") << "panel"
                                                   << "device";
    QTest::newRow("co2panel holds it, another link") << "panel"
                                                     << "link";
    QTest::newRow("flock holds it, its device") << "flock"
                                                << "device";
    QTest::newRow("flock holds it, another link") << "flock"
                                                  << "link";
}

void TestCo2ctlProgram::heldPortIsRefusedByAnyName()
{
    QFETCH(QString, holder);
    QFETCH(QString, name);
    QTemporaryDir dir;
    SimProcess sim;
    QVERIFY(sim.start(dir.path(), 1, {"--fixed-ppm", "612"}));
    ProgramFolder folder;
    QVERIFY(folder.create(sim.devicePath()));
    // A third name for the same device besides COM1 and its own path. A lock tied to the name used
    // would miss it.
    const QString link = dir.filePath("usb-Adapter_A1B2-if00-port0"); // as a by-id name
    QVERIFY(QFile::link(sim.devicePath(), link));

    // Lives to the end of the test, so the port is held during the whole run of co2ctl. It stays
    // empty in the flock rows.
    std::unique_ptr<PortHolder> panel;
    QProcess flock;
    if (holder == "panel") {
        panel = std::make_unique<PortHolder>(
            QStringList{QFileInfo(folder.program).absolutePath(), "1"});
        // The port has to be held before co2ctl starts, or there would be nothing to refuse.
        QCOMPARE(panel->result(), QString("opened"));
    } else {
        // --no-fork: the lock is held by the process the test ends, not by a child of it.
        flock.start("flock", {"--exclusive", "--no-fork", sim.devicePath(), "sleep", "30"});
        // waitForStarted() tells only that the flock program runs, not that it has the lock, hence
        // the pause after it.
        QVERIFY(flock.waitForStarted());
        QTest::qWait(300); // time to take the lock
    }
    const QString port = name == "COM1" ? "COM1" : name == "device" ? sim.devicePath() : link;
    // The whole log is counted here, not only requests, so that anything at all reaching the
    // sensor would show.
    const int requestsBefore = int(sim.lines().size());
    const Run run = co2ctl({"read", "--port", port, "--timeout", "300"}, folder.program);
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains("已被其他程序占用"), qPrintable(run.err));
    // Time for a stray request to appear in the log. Polling for an unchanged count would succeed
    // at once and prove nothing.
    QTest::qWait(100);
    QCOMPARE(int(sim.lines().size()), requestsBefore);
    // In the panel rows flock was not started. Where it was, ending it frees the device without
    // waiting for the 30 seconds of sleep.
    if (flock.state() != QProcess::NotRunning) {
        flock.kill();
        flock.waitForFinished();
    }
}

void TestCo2ctlProgram::outputThatIsNotTakenEndsTheRun_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("output"); // where standard output goes
    QTest::addColumn<QString>("why");
    QTest::addColumn<int>("requests"); // how many were sent before the run ended

    const QStringList endless{"read", "--count", "0", "--interval", "10"};
    QTest::newRow("read to /dev/full") << QStringList{"read"} << "/dev/full"
                                       << "磁盘已满" << 1;
    QTest::newRow("cal get to /dev/full") << QStringList{"cal", "get"} << "/dev/full"
                                          << "磁盘已满" << 1;
    // The first line already fails, so the second and third reading are not asked for: 1 request
    // instead of 3.
    QTest::newRow("three reads to /dev/full")
        << QStringList{"read", "--count", "3", "--interval", "10"} << "/dev/full"
        << "磁盘已满" << 1;
    // The header is the first thing to fail here; one request has been sent by then.
    QTest::newRow("CSV header to /dev/full") << QStringList{"read", "--csv"} << "/dev/full"
                                             << "磁盘已满" << 1;
    QTest::newRow("endless reads, the reader gone") << endless << "gone"
                                                    << "读取方已关闭" << 1;
    QTest::newRow("endless reads, the reader gone, SIGPIPE ignored")
        << endless << "gone, SIGPIPE ignored"
        << "读取方已关闭" << 1;
    // Closed by whoever started it: the port must not become standard output.
    QTest::newRow("endless reads, standard output closed") << endless << "closed"
                                                           << "没有打开以供写入" << 1;
    // --help writes to standard output as well and is held to the same rule, without a request.
    QTest::newRow("help, the reader gone") << QStringList{"--help"} << "gone"
                                           << "读取方已关闭" << 0;
}

// A line standard output does not take ends the run at once with status 6 and one line that
// says why; the port is not held any longer, nor polled.
void TestCo2ctlProgram::outputThatIsNotTakenEndsTheRun()
{
    QFETCH(QStringList, args);
    QFETCH(QString, output);
    QFETCH(QString, why);
    QFETCH(int, requests);

    QTemporaryDir dir;
    SimProcess sim;
    QVERIFY(sim.start(dir.path(), 1, {"--fixed-ppm", "612"}));
    QProcess process;
    // Made for every row, though only those with a lost reader hand it to the process.
    OutputPipe gone(OutputPipe::Reader::Gone);
    QVERIFY(gone.isValid());
    if (output == "/dev/full")
        process.setStandardOutputFile(output);
    else if (output == "closed")
        process.setChildProcessModifier([] { ::close(STDOUT_FILENO); });
    else
        gone.giveTo(process, output.contains("ignored"));
    process.start(co2ctlPath(), args + QStringList{"--port", sim.devicePath()});
    const Run run = finished(process);
    // Also shows that the program was not killed by SIGPIPE, which finished() would report as -1.
    QCOMPARE(run.exitCode, 6);
    // Standard error is compared as a whole: one line and no second message after it.
    QCOMPARE(run.err, "co2ctl: 无法写出到标准输出：" + why + "\n");
    QTRY_COMPARE(requestsSeen(sim), requests);
    QVERIFY(sim.lines().filter("?? ").isEmpty()); // nothing but requests reached the line
}

void TestCo2ctlProgram::fullDiskLeavesWholeLines_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("before");  // the log's last bytes before the run
    QTest::addColumn<int>("room");           // bytes left on the disk after them
    QTest::addColumn<QByteArray>("written"); // what the run adds

    const QStringList three{"read", "--count", "3", "--interval", "10"};
    // "612\n" needs 4 bytes and 2 are left. The half that might fit must not remain, so nothing is
    // added.
    QTest::newRow("the first line half fits") << three << QByteArray("612\n") << 2 << QByteArray();
    // Two lines take 8 of the 10 bytes; the third would get only 2 and has to leave no trace.
    QTest::newRow("two lines fit, the third half")
        << three << QByteArray("612\n") << 10 << QByteArray("612\n612\n");
    // The log ends in "61" without a line break. "\n612\n" takes 5 of the 6 bytes, and the next
    // reading no longer fits into the last one. Without the leading break the log would show
    // 61612.
    QTest::newRow("a half line left before is ended first")
        << three << QByteArray("61") << 6 << QByteArray("\n612\n");
}

// `>> log` on a full disk: the log ends with its last whole line, never half of one, and the run
// ends with status 6.
void TestCo2ctlProgram::fullDiskLeavesWholeLines()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, before);
    QFETCH(int, room);
    QFETCH(QByteArray, written);

    SmallDisk disk;
    // Skips the test where such a disk can't be mounted, so a skip here says nothing about the
    // program.
    MOUNT_OR_SKIP(disk, 1);
    const QString log = disk.filePath("co2.log");
    // Fills the page so that exactly `room` bytes are left. With a 4096-byte page, room 10 and
    // "612\n" before: 4096 - 10 - 4 - 1 = 4081 filler bytes, then a line break and the 4 bytes,
    // 4086 in all. The break keeps `before` a line of its own.
    const QByteArray content =
        QByteArray(SmallDisk::pageSize() - room - int(before.size()) - 1, 'x') + '\n' + before;
    QFile file(log);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(content) == content.size());
    // Closed, and so written out, before the program appends to the same file.
    file.close();

    QTemporaryDir dir;
    SimProcess sim;
    QVERIFY(sim.start(dir.path(), 1, {"--fixed-ppm", "612", "--quiet"}));
    QProcess process;
    // Append mode matches the shell's `>>`; the default mode would empty the log.
    process.setStandardOutputFile(log, QIODevice::Append);
    process.start(co2ctlPath(), args + QStringList{"--port", sim.devicePath()});
    const Run run = finished(process);
    QCOMPARE(run.exitCode, 6);
    QCOMPARE(run.err, QString("co2ctl: 无法写出到标准输出：磁盘已满\n"));
    // Compared from the first byte, so that damage to the old content shows as well as a half line
    // at the end.
    QCOMPARE(contentOf(log), content + written);
}

// SIGTERM ends a run whose line waits for a reader that does not read: at once, with status 6,
// as that line was not written.
void TestCo2ctlProgram::stopEndsABlockedWrite()
{
    QTemporaryDir dir;
    SimProcess sim;
    QVERIFY(sim.start(dir.path(), 1, {"--fixed-ppm", "612"}));
    OutputPipe stalled(OutputPipe::Reader::Stalled);
    QVERIFY(stalled.isValid());
    QProcess process;
    stalled.giveTo(process);
    process.start(co2ctlPath(),
                  {"read", "--count", "0", "--interval", "10", "--port", sim.devicePath()});
    // Once the first request is seen, the next thing the program does with the answer is to write
    // it, and the full pipe holds it there.
    QTRY_COMPARE_WITH_TIMEOUT(requestsSeen(sim), 1, kRunTimeoutMs);
    // Blocked in writing the first reading: no further request goes out.
    QTest::qWait(500);
    // At an interval of 10 ms the half second before this would have room for dozens of requests;
    // the count staying at 1 shows that the run is really blocked.
    QCOMPARE(requestsSeen(sim), 1);
    // It waits for the reader and does not give up by itself: a stalled reader, unlike one that is
    // gone, may still come back.
    QCOMPARE(process.state(), QProcess::Running);

    ::kill(pid_t(process.processId()), SIGTERM);
    const Run run = finished(process);
    // Not 0 as for other stopped runs, because a reading was taken and could not be delivered.
    QCOMPARE(run.exitCode, 6);
    QVERIFY2(run.err.contains("停止时输出仍被阻塞"), qPrintable(run.err));
}

void TestCo2ctlProgram::stopWhileStartingSendsNothing_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("err");

    // With --csv even the header must not appear, as the output is expected to be empty.
    QTest::newRow("endless reads") << QStringList{"read", "--count", "0", "--csv"} << 0 << "";
    // A write that was not carried out is no success, even when it was stopped on purpose: the
    // status is 3, as for a missing reply.
    QTest::newRow("a calibration write")
        << QStringList{"cal", "set", "750"} << 3 << "已中断，未收到应答";
    // Held for co2serve, which co2ctl becomes: it ends before it opens the port.
    QTest::newRow("the service, through co2ctl")
        << QStringList{"serve", "--metrics-listen", "127.0.0.1:1", "--timeout", "100"} << 0 << "";
}

// SIGTERM before the run has begun: a clean end, as later, and nothing is sent.
void TestCo2ctlProgram::stopWhileStartingSendsNothing()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, err);

    QTemporaryDir dir;
    SimProcess sim;
    QVERIFY(sim.start(dir.path(), 1, {"--fixed-ppm", "612"}));
    QProcess process;
    blockStopSignal(process);
    process.start(co2ctlPath(), args + QStringList{"--port", sim.devicePath()});
    // Ensures that there is a process to signal. SIGTERM was blocked before exec, so it stays
    // pending and can't kill the program before it is ready to handle it.
    QVERIFY(process.waitForStarted(kRunTimeoutMs));
    ::kill(pid_t(process.processId()), SIGTERM);
    const Run run = finished(process);
    QCOMPARE(run.exitCode, exitCode);
    QCOMPARE(run.out, QString());
    QVERIFY2(run.err.contains(err), qPrintable(run.err));
    // Gives a late request time to show up; polling for 0 would succeed at once.
    QTest::qWait(200);
    QCOMPARE(requestsSeen(sim), 0);
}

// The sensor's line going away mid-run is said in words, naming the device.
void TestCo2ctlProgram::lostPortIsSaidInWords()
{
    QTemporaryDir dir;
    SimProcess sim;
    QVERIFY(sim.start(dir.path(), 1, {"--fixed-ppm", "612"}));
    QProcess process;
    process.start(co2ctlPath(),
                  {"read", "--count", "0", "--interval", "20", "--port", sim.devicePath()});
    // Two requests mean that the port is open and the loop is running, so what follows is a loss
    // during the run and not a failure to open.
    QTRY_VERIFY_WITH_TIMEOUT(requestsSeen(sim) >= 2, kRunTimeoutMs);
    // Kept before the simulator is killed, as the message has to name the device that has gone.
    const QString device = sim.devicePath();
    sim.kill();
    const Run run = finished(process);
    QCOMPARE(run.exitCode, 2);
    // Only the beginning of the reason is compared, up to where its wording may differ.
    QVERIFY2(run.err.contains("串口 " + device + "：设备已"), qPrintable(run.err));
    // The name of a failed system call is no help to the user and must not show up in the message.
    QVERIFY2(!run.err.contains("ioctl"), qPrintable(run.err));
}

void TestCo2ctlProgram::verboseTracesTheBytesOnStandardError()
{
    QTemporaryDir dir;
    SimProcess sim;
    QVERIFY(sim.start(dir.path(), 1, {"--fixed-ppm", "612", "--quiet"}));
    const Run run = co2ctl({"read", "--verbose", "--port", sim.devicePath()});
    // The trace goes to standard error alone, so --verbose does not disturb a script that reads
    // the value.
    QCOMPARE(run.out, QString("612\n"));
    // Matches the whole of standard error: one line sent and one received, each with its time. 02
    // 64 in the reply is the 612 printed, followed by its CRC.
    const QRegularExpression trace("^\\d\\d:\\d\\d:\\d\\d\\.\\d{3} 发送 01 03 00 00 00 01 84 0A\n"
                                   "\\d\\d:\\d\\d:\\d\\d\\.\\d{3} 接收 01 03 02 02 64 B8 CF\n$");
    QVERIFY2(trace.match(run.err).hasMatch(), qPrintable(run.err));
}

// The help of co2ctl and of its service in each language, every command and option in it.
void TestCo2ctlProgram::helpListsEveryCommandAndOption_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("words");

    // A new command or option has to be added here too, or its absence from the help goes
    // unnoticed. Each word is looked for in both languages.
    const QStringList commands{
        "read",    "listen",      "cal get", "cal set",    "addr get",       "addr set",
        "scan",    "serve",       "--port",  "--baud",     "--address",      "--function",
        "--start", "--registers", "--count", "--interval", "--timeout",      "--retries",
        "--csv",   "--verbose",   "--help",  "--version",  "--settings-dir", "--language",
        "--from",  "--to",        "--all"};
    const QStringList service{"--port",
                              "--baud",
                              "--settings-dir",
                              "--address",
                              "--function",
                              "--interval",
                              "--timeout",
                              "--retries",
                              "--mqtt-host",
                              "--mqtt-port",
                              "--mqtt-client-id",
                              "--mqtt-user",
                              "--mqtt-password-file",
                              "--mqtt-cafile",
                              "--mqtt-cert",
                              "--mqtt-key",
                              "--mqtt-qos",
                              "--mqtt-topic",
                              "--ha-prefix",
                              "--no-ha",
                              "--metrics-listen",
                              "--config",
                              "--verbose",
                              "--language",
                              "--help"};
    QTest::newRow("co2ctl, zh") << QStringList{"--help", "--language", "zh"} << commands;
    QTest::newRow("co2ctl, en") << QStringList{"--help", "--language", "en"} << commands;
    QTest::newRow("serve, zh") << QStringList{"serve", "--help", "--language", "zh"} << service;
    QTest::newRow("serve, en") << QStringList{"serve", "--help", "--language", "en"} << service;
}

void TestCo2ctlProgram::helpListsEveryCommandAndOption()
{
    QFETCH(QStringList, args);
    QFETCH(QStringList, words);
    const Run help = co2ctl(args);
    QCOMPARE(help.exitCode, 0);
    QCOMPARE(help.err, QString());
    for (const QString &word : words)
        QVERIFY2(help.out.contains(word), qPrintable(word));
    // Relies on the language being the last argument in each row. It works both ways: the Chinese
    // help has to contain Chinese, and the English help none at all.
    QCOMPARE(hasChinese(help.out), args.endsWith("zh"));
    const Run version = co2ctl({"--version"});
    QVERIFY(version.out.startsWith("co2ctl "));
}

// What co2ctl says is in the language --language names, else the system's: English for
// LANG=en_US.UTF-8, Chinese for LANG=zh_CN.UTF-8 and for the C locale. What it prints for
// scripts stays as it is (the commands against the simulator above).
void TestCo2ctlProgram::messagesInTheChosenLanguage_data()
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
    const QStringList noPort{"read", "--port", "/dev/co2ctl-none"};
    const QString noPortEn = "co2ctl: Port /dev/co2ctl-none not open: no such device\n";
    const QString noPortZh = "co2ctl: 串口 /dev/co2ctl-none 未打开：设备不存在\n";
    const QStringList badCount{"read", "--count", "x"};

    QTest::newRow("help, LANG=en_US") << help << en << 0 << "Usage: co2ctl <command>" << true;
    QTest::newRow("help, LANG=zh_CN") << help << zh << 0 << "用法: co2ctl <命令>" << false;
    QTest::newRow("help, LANG=C") << help << c << 0 << "用法: co2ctl <命令>" << false;
    // LANGUAGE is a list in order of preference and goes before LANG. French is not spoken, so the
    // second entry, en, decides, and not the German of LANG.
    QTest::newRow("help, LANGUAGE=fr:en")
        << help << QStringList{"LANG=de_DE.UTF-8", "LANGUAGE=fr:en"} << 0
        << "Usage: co2ctl <command>" << true;
    QTest::newRow("help, --language en over LANG=zh_CN")
        << help + QStringList{"--language", "en"} << zh << 0 << "Usage: co2ctl <command>" << true;
    QTest::newRow("help, --language=zh over LANG=en_US")
        << QStringList{"--language=zh", "--help"} << en << 0 << "用法: co2ctl <命令>" << false;
    QTest::newRow("serve help, LANG=en_US")
        << QStringList{"serve", "--help"} << en << 0 << "Usage: co2serve [options]" << true;
    QTest::newRow("serve help, LANG=C")
        << QStringList{"serve", "--help"} << c << 0 << "用法: co2serve [选项]" << false;
    QTest::newRow("no such port, LANG=en_US") << noPort << en << 2 << noPortEn << true;
    QTest::newRow("no such port, LANG=zh_CN") << noPort << zh << 2 << noPortZh << false;
    QTest::newRow("no such port, LANG=C") << noPort << c << 2 << noPortZh << false;
    QTest::newRow("no such port, --language en over LANG=C")
        << noPort + QStringList{"--language", "en"} << c << 2 << noPortEn << true;
    QTest::newRow("no such port, --language zh over LANG=en_US")
        << QStringList{"--language", "zh"} + noPort << en << 2 << noPortZh << false;
    // "x" is no number; the message gives the option, the value and the accepted range, followed
    // by the usage of that command alone.
    QTest::newRow("usage error, LANG=en_US")
        << badCount << en << 1
        << "co2ctl: the value \"x\" of option --count is not valid: 0-2147483647 is needed\n"
           "Usage: co2ctl read|listen"
        << true;
    // The language is named before the error in the line, and the message already follows it
    // against LANG=zh_CN.
    QTest::newRow("usage error, --language en ahead of the error")
        << QStringList{"--language", "en"} + badCount << zh << 1 << "Usage: co2ctl read|listen"
        << true;
    QTest::newRow("usage error, LANG=C")
        << badCount << c << 1
        << "co2ctl: 选项 --count 的值 \"x\" 无效，应为 0-2147483647\n用法:" << false;
    // The port does not exist either, but the service having nothing to do is found first: status
    // 1 and not 2.
    QTest::newRow("serve usage error, LANG=en_US")
        << QStringList{"serve", "--port", "/dev/co2ctl-none"} << en << 1
        << "co2serve: --mqtt-host, --metrics-listen or --gateway-listen is missing: the service "
           "would have nothing to do\n"
           "Full description: co2serve --help\n"
        << true;
}

void TestCo2ctlProgram::messagesInTheChosenLanguage()
{
    QFETCH(QStringList, args);
    QFETCH(QStringList, environment);
    QFETCH(int, exitCode);
    QFETCH(QString, said);
    QFETCH(bool, english);
    QProcess process;
    // Applies to this process only. The other tests pass on the environment of the test itself and
    // expect Chinese messages unless they name a language.
    process.setProcessEnvironment(withLanguageSettings(environment));
    process.start(co2ctlPath(), args);
    const Run run = finished(process);
    QCOMPARE(run.exitCode, exitCode);
    // Help goes to standard output and errors to standard error; joined, one check serves both
    // kinds of row.
    const QString all = run.out + run.err;
    QVERIFY2(all.contains(said), qPrintable(all));
    // Looks at the whole text, so a single message left in Chinese makes an English row fail.
    QCOMPARE(hasChinese(all), !english);
}

// `co2ctl serve …` is co2serve with the same arguments: the same output, messages and status.
void TestCo2ctlProgram::serveIsCo2serve_data()
{
    QTest::addColumn<QStringList>("args"); // after "serve"
    QTest::addColumn<int>("exitCode");
    QTest::newRow("help") << QStringList{"--help"} << 0;
    QTest::newRow("help in English") << QStringList{"--language", "en", "-h"} << 0;
    QTest::newRow("version") << QStringList{"--version"} << 0;
    QTest::newRow("an unknown option") << QStringList{"--bogus"} << 1;
    QTest::newRow("a bad value") << QStringList{"--metrics-listen", "127.0.0.1:1", "--interval",
                                                "5"}
                                 << 1;
    QTest::newRow("nowhere to publish") << QStringList{"--port", "/dev/null"} << 1;
    QTest::newRow("no such port") << QStringList{"--port", "/dev/co2ctl-none", "--metrics-listen",
                                                 "127.0.0.1:1"}
                                  << 2;
}

void TestCo2ctlProgram::serveIsCo2serve()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    // The direct run is the pattern: it is compared with the expected status first, and the run
    // through co2ctl then has to match it in status, output and messages.
    const Run service = co2ctl(args, qEnvironmentVariable("CO2SERVE"));
    const Run throughCo2ctl = co2ctl(QStringList{"serve"} + args);
    QCOMPARE(service.exitCode, exitCode);
    QCOMPARE(throughCo2ctl.exitCode, exitCode);
    QCOMPARE(throughCo2ctl.out, service.out);
    QCOMPARE(throughCo2ctl.err, service.err);
    // Two runs that both said nothing would be equal as well; this rules that out.
    QVERIFY(!(service.out + service.err).isEmpty());
}

// co2ctl alone, without a co2serve beside it: the service is not looked for elsewhere (PATH),
// and its absence is said, with its own status.
void TestCo2ctlProgram::serveWithoutCo2serve()
{
    if (QFileInfo::exists(QStringLiteral(CO2_INSTALL_BINDIR "/co2serve")))
        QSKIP("an installed co2serve is in " CO2_INSTALL_BINDIR ": co2ctl rightly runs that one");
    QTemporaryDir dir;
    // The copy sits in an otherwise empty folder, so no co2serve is beside it.
    const QString alone = dir.filePath("co2ctl");
    QVERIFY(QFile::copy(co2ctlPath(), alone));
    QVERIFY(QFile::setPermissions(alone, QFile::ReadOwner | QFile::ExeOwner));
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // PATH is set to the very folder that holds co2serve. A search through PATH would find it
    // there, and the test would see its help instead of status 127.
    environment.insert("PATH", QFileInfo(qEnvironmentVariable("CO2SERVE")).path());
    process.setProcessEnvironment(environment);
    process.start(alone, {"serve", "--help"});
    const Run run = finished(process);
    // 127 is also what a shell returns for a command it can't find, so it can't be confused with
    // the statuses of the service itself.
    QCOMPARE(run.exitCode, 127);
    QCOMPARE(run.out, QString());
    QVERIFY2(run.err.startsWith("co2ctl: 找不到 co2serve：" + dir.path()), qPrintable(run.err));
}

// A scan's table or CSV, its exit status and the requests it sent, against co2sim playing a
// multi-drop line.
void TestCo2ctlProgram::scanAgainstTheSimulator_data()
{
    QTest::addColumn<QStringList>("simArgs");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    // A pattern and not plain text, because reply times and some CRCs differ from run to run.
    // Brackets in the expected text therefore have to be escaped.
    QTest::addColumn<QString>("out"); // a regular expression for the whole of standard output
    QTest::addColumn<QString>("err"); // a part of standard error
    QTest::addColumn<int>("requests");

    const QStringList three{"--address", "2,5,9", "--fixed-ppm", "612"};
    const QStringList faults{"--address",           "2,5,9", "--fixed-ppm",     "612",
                             "--exception-address", "5",     "--spoil-address", "9"};
    const QStringList twelve{"scan", "--to", "12", "--timeout", "100"};
    const QString header = "address,result,co2_ppm,detail\n";
    // Any two bytes in hexadecimal. Some rows also use it for a two-byte register value that they
    // don't fix.
    const QString crc = "[0-9A-F]{2} [0-9A-F]{2}";

    // Only addresses that answered get a line, while each of the 12 was asked once. The totals go
    // to standard error, apart from the table.
    QTest::newRow("three sensors, a table") << three << twelve << 0
                                            << "地址  结果      浓度\\(ppm\\)  说明\n"
                                               "   2  读数            612  应答 \\d+ ms\n"
                                               "   5  读数            612  应答 \\d+ ms\n"
                                               "   9  读数            612  应答 \\d+ ms\n"
                                            << "扫描了地址 1-12（12 个），3 个地址有应答" << 12;
    QTest::newRow("three sensors, CSV")
        << three << twelve + QStringList{"--csv"} << 0
        << header + "2,reading,612,\n5,reading,612,\n9,reading,612,\n"
        << "" << 12;
    // A refusal and a damaged reply both prove that something is at that address, so they are
    // listed and the status stays 0. The detail holds the exception code or the bytes received.
    QTest::newRow("an exception and a spoiled answer")
        << faults << twelve + QStringList{"--csv"} << 0
        << header + "2,reading,612,\n5,exception,,2\n9,spoiled,,crc: 09 03 02 02 64 " + crc + "\n"
        << "" << 12;
    // Two sensors answering together spoil each other's reply. Addresses 3 and 5 are silent, so
    // the clash at 4 is the only line from three requests.
    QTest::newRow("two sensors at one address")
        << QStringList{"--address", "4", "--twin-address", "4"}
        << QStringList{"scan", "--from", "3", "--to", "5", "--timeout", "100", "--csv"} << 0
        << header + "4,spoiled,,crc: 04 03 02 " + crc + " " + crc + "\n"
        << "" << 3;
    // The sensor hears address 6 but answers as 16, which is 10 in hexadecimal. The line is listed
    // under the address that was asked.
    QTest::newRow("answering from another address")
        << QStringList{"--address", "6", "--reply-address", "16"}
        << QStringList{"scan", "--from", "6", "--to", "6", "--timeout", "100", "--csv"} << 0
        << header + "6,spoiled,,mismatch: 10 03 02 " + crc + " " + crc + "\n"
        << "" << 1;
    // --all adds the silent addresses in their place in the order; the fields that don't apply
    // stay empty so that the columns are kept.
    QTest::newRow("silent ones too")
        << QStringList{"--address", "2", "--fixed-ppm", "612"}
        << QStringList{"scan", "--to", "3", "--timeout", "100", "--csv", "--all"} << 0
        << header + "1,silent,,\n2,reading,612,\n3,silent,,\n"
        << "" << 3;
    QTest::newRow("function 4") << QStringList{"--address", "2", "--fixed-ppm", "612"}
                                << QStringList{"scan", "--to",  "2",          "--timeout",
                                               "100",  "--csv", "--function", "4"}
                                << 0 << header + "2,reading,612,\n"
                                << "" << 2;
    QTest::newRow("nothing answers") << QStringList{"--address", "20"} << twelve << 3 << ""
                                     << "扫描了地址 1-12（12 个），没有地址应答" << 12;
    // The header comes even when nothing is found, so a script always gets a valid table; the
    // status 3 tells that it is empty.
    QTest::newRow("nothing answers, CSV")
        << QStringList{"--address", "20"} << twelve + QStringList{"--csv"} << 3 << header
        << "没有地址应答" << 12;
    // Two addresses, each asked once and repeated twice: 2 x 3 = 6 requests.
    QTest::newRow("a mute sensor asked again")
        << QStringList{"--address", "2", "--mute-address", "2"}
        << QStringList{"scan", "--to", "2", "--timeout", "100", "--retries", "2"} << 3 << ""
        << "没有地址应答" << 6;
    QTest::newRow("range the wrong way round")
        << three << QStringList{"scan", "--from", "9", "--to", "3"} << 1 << ""
        << "--from" << 0;
    QTest::newRow("missing port") << three << QStringList{"scan", "--port", "/dev/co2ctl-none"} << 2
                                  << ""
                                  << "设备不存在" << 0;
}

void TestCo2ctlProgram::scanAgainstTheSimulator()
{
    QFETCH(QStringList, simArgs);
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QFETCH(int, requests);

    QTemporaryDir dir;
    SimProcess sim;
    QVERIFY(sim.start(dir.path(), 1, simArgs));
    if (!args.contains("--port"))
        args << "--port" << sim.devicePath();
    const Run run = co2ctl(args);
    // Anchored at both ends, so that an extra line in the output makes the row fail.
    QVERIFY2(QRegularExpression("^" + out + "$").match(run.out).hasMatch(), qPrintable(run.out));
    QVERIFY2(run.err.contains(err), qPrintable(run.err));
    // Standard error is a pipe here. The progress display begins with a carriage return, so the
    // absence of one shows that none was drawn.
    QVERIFY(!run.err.contains('\r')); // no progress line but on a terminal
    QCOMPARE(run.exitCode, exitCode);
    if (exitCode >= 2)
        QVERIFY2(run.err.contains(args.at(args.indexOf("--port") + 1)), qPrintable(run.err));
    // The exact number shows that no address was skipped or asked more often than --retries
    // allows.
    QTRY_COMPARE(requestsSeen(sim), requests);
}

void TestCo2ctlProgram::scanStoppedOrCutShort_data()
{
    QTest::addColumn<QStringList>("simArgs");
    QTest::addColumn<QString>("how"); // "SIGINT", "SIGTERM" or "unplugged"
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");

    const QStringList two{"--address", "1,2", "--fixed-ppm", "612"};
    const QString found = "address,result,co2_ppm,detail\n1,reading,612,\n2,reading,612,\n";
    // A scan that was stopped after finding something counts as a success, status 0. With nothing
    // found it is 3, and if the port is lost it is 2 even though readings were found.
    QTest::newRow("Ctrl-C") << two << "SIGINT" << 0 << found << "扫描已中断";
    QTest::newRow("SIGTERM") << two << "SIGTERM" << 0 << found << "2 个地址有应答";
    // The sensor is far up the range, at 200, so the scan is stopped long before it gets there.
    QTest::newRow("stopped before anything answered")
        << QStringList{"--address", "200"} << "SIGINT" << 3 << "address,result,co2_ppm,detail\n"
        << "没有地址应答";
    QTest::newRow("the adapter pulled out") << two << "unplugged" << 2 << found << "扫描中止";
}

// Stopped, or the device gone, half way: what was found is printed, and the status tells.
void TestCo2ctlProgram::scanStoppedOrCutShort()
{
    QFETCH(QStringList, simArgs);
    QFETCH(QString, how);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);

    QTemporaryDir dir;
    SimProcess sim;
    QVERIFY(sim.start(dir.path(), 1, simArgs));
    QProcess process;
    process.start(co2ctlPath(), {"scan", "--csv", "--timeout", "100", "--port", sim.devicePath()});
    // The addresses are asked in order, so by the fifth request both sensors, at 1 and 2, have
    // been dealt with and the expected output is settled.
    QTRY_VERIFY_WITH_TIMEOUT(requestsSeen(sim) >= 5, kRunTimeoutMs);
    if (how == "unplugged")
        sim.kill();
    else
        ::kill(pid_t(process.processId()), how == "SIGINT" ? SIGINT : SIGTERM);
    // A much tighter limit than kRunTimeoutMs, which alone would let a scan pass that goes on for
    // many more silent addresses after it was told to stop.
    QElapsedTimer clock;
    clock.start();
    const Run run = finished(process);
    QVERIFY2(clock.elapsed() < 5000, "the scan did not end at once");
    QCOMPARE(run.out, out);
    QVERIFY2(run.err.contains(err), qPrintable(run.err));
    QCOMPARE(run.exitCode, exitCode);
}

// On a terminal, standard error shows how far the scan is, on one line redrawn in place and
// cleared before each line of the table and at the end.
void TestCo2ctlProgram::scanProgressOnATerminalOnly()
{
    QTemporaryDir dir;
    SimProcess sim;
    QVERIFY(sim.start(dir.path(), 1, {"--address", "2", "--fixed-ppm", "612"}));
    // A pseudo-terminal counts as a terminal for the program; the test reads at the other end what
    // would be shown on the screen.
    VirtualSerialPair terminal;
    QVERIFY(terminal.isValid());
    // Encoded before the start, so that the child has nothing to do between fork and exec but open
    // and redirect.
    const QByteArray terminalPath = QFile::encodeName(terminal.devicePath());
    QProcess process;
    process.setChildProcessModifier([terminalPath] {
        // O_NOCTTY keeps this terminal from becoming the child's controlling one, which could
        // bring it signals that have nothing to do with the test.
        const int fd = ::open(terminalPath.constData(), O_RDWR | O_NOCTTY);
        ::dup2(fd, STDERR_FILENO);
    });
    process.start(co2ctlPath(),
                  {"scan", "--to", "3", "--timeout", "100", "--port", sim.devicePath()});
    const Run run = finished(process);
    QCOMPARE(run.exitCode, 0);
    // The table still goes to standard output, free of the progress display.
    QVERIFY(run.out.contains("   2  读数            612"));
    // Read after the program has ended: what it wrote waits in the pair until then. Run::err is
    // empty in this test, as standard error was led away from QProcess.
    const QString shown = QString::fromUtf8(terminal.read(4096, 1000));
    // The carriage return goes back to the start of the line and ESC [ K clears the rest of it, so
    // that a shorter text leaves nothing of a longer one behind.
    QVERIFY2(shown.contains("\r扫描 1/3（地址 1），0 个有应答\x1b[K"), qPrintable(shown));
    // By the third address the sensor at 2 has answered, so the count has gone from 0 to 1.
    QVERIFY2(shown.contains("\r扫描 3/3（地址 3），1 个有应答\x1b[K"), qPrintable(shown));
    // The progress line is cleared first and the closing message starts in its place, so the two
    // don't run into each other.
    QVERIFY2(shown.contains("\r\x1b[Kco2ctl: 串口 "), qPrintable(shown));
}

// Runs the slots under a QCoreApplication, so no display is needed; the polling and waiting above
// use its event loop. The moc output is included below because the class with Q_OBJECT is defined
// in this source and not in a header.
QTEST_GUILESS_MAIN(TestCo2ctlProgram)
#include "co2ctl_program_test.moc"
