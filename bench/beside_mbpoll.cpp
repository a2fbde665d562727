// co2ctl beside mbpoll, a generic Modbus poller, on one virtual serial line to co2sim: one
// reading as a whole process, start to exit, the two taken in turns; then a polling run of
// each, its CPU time per reading and the readings lost.

#include "bench_support.h"
#include "benchmarks.h"
#include "child_run.h"
#include "reading_counter.h"
#include "support/sim_server.h"

#include <QCoreApplication>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>

namespace {

// Turns run before the counted ones; their results are thrown away.
constexpr int kWarmUp = 3;
constexpr int kIntervalMs = 20;
// Limit for one single-reading process, after which it is killed and counted as failed.
constexpr int kOnceDeadlineMs = 10000;

// One command line and what its counted runs gave. wallNs and cpuNs grow together, one entry per
// successful run, so with 50 counted runs and 2 failures each holds 48 samples and the medians
// cover only those.
struct Command
{
    Command(QString label_, QByteArrayList argv_, bool reads_ = true)
        : label(std::move(label_)), argv(std::move(argv_)), reads(reads_)
    {
    }

    QString label;
    QByteArrayList argv;
    bool reads = true; // prints a reading to check
    std::vector<qint64> wallNs;
    std::vector<qint64> cpuNs;
    int failed = 0;
};

// Result of one long polling process. The defaults describe a loop that never ran, which the table
// tells apart by ran.
struct Loop
{
    int reads = 0;
    int lost = 0;
    double seconds = 0;
    double cpuPerReadUs = 0;
    bool ran = false;
};

// Runs the command to its exit and files the result under its samples or its failures. The counter
// sees the output chunk by chunk as the terminal delivers it, and is new for each run, so nothing
// carries over from the one before.
void runOnce(ChildTerminal &terminal, Command &command, bool counted)
{
    ReadingCounter counter;
    const ChildRun run = terminal.run(command.argv, kOnceDeadlineMs,
                                      [&](const QByteArray &chunk) { return counter.take(chunk); });
    // A warm-up run has done its work once the process has ended, so not even its failure is
    // recorded.
    if (!counted)
        return;
    // A reading command must give exactly one good reading, so none or two both fail. Commands
    // with reads false print no reading and are judged by exit status alone.
    if (!run.exitedWithZero || (command.reads && counter.good() != 1)) {
        ++command.failed;
        return;
    }
    command.wallNs.push_back(run.wallNs);
    command.cpuNs.push_back(run.cpuNs);
}

// Measures one process that takes many readings. A program with its own count ends by itself. For
// one without, interrupt makes the counter ask for a stop after the given number of results, and
// the terminal then sends SIGINT. The exit status is not looked at here; the loss count tells how
// the run went.
Loop runLoop(ChildTerminal &terminal, const QByteArrayList &argv, int reads, bool interrupt)
{
    ReadingCounter counter;
    if (interrupt)
        counter.stopAfter(reads);
    // Each reading gets its interval plus 100 ms, and the whole run 10 s more: 1000 readings at 20
    // ms allow 130 s. A process still running then is killed, and its missing readings count as
    // lost.
    const int deadlineMs = reads * (kIntervalMs + 100) + 10000;
    const ChildRun run = terminal.run(argv, deadlineMs,
                                      [&](const QByteArray &chunk) { return counter.take(chunk); });
    Loop loop;
    loop.ran = run.started;
    // The number asked for is the least that counts, so missing lines show up as losses: 100
    // asked, 98 results and 97 of them good give reads 100 and lost 3. Results beyond the number
    // asked raise the total instead. It also keeps the divisor below from being zero as long as
    // reads is positive.
    loop.reads = std::max(counter.results(), reads);
    loop.lost = loop.reads - counter.good();
    loop.seconds = double(run.wallNs) / 1e9;
    // Nanoseconds per reading, then microseconds: 0.5 s of CPU time over 1000 readings is 500 µs
    // each. The cost of starting and ending the process is spread over the readings too.
    loop.cpuPerReadUs = double(run.cpuNs) / loop.reads / 1000.0;
    return loop;
}

// Takes microseconds, the unit of Spread, and gives milliseconds: 1234 becomes "1.23".
QString ms(double us)
{
    return QString::number(us / 1000.0, 'f', 2);
}

QString ratio(double ours, double theirs)
{
    // A zero divisor means there are no samples on the other side, so a dash stands in for the
    // ratio.
    return theirs > 0 ? QString::number(ours / theirs, 'f', 2) : QString("–");
}

} // namespace

QString benchBesideMbpoll(int runs, int loopReads)
{
    const QString mbpoll = QStandardPaths::findExecutable("mbpoll");
    // Checked before the simulator starts, so a machine without mbpoll gets a short section
    // instead of a table of failures.
    if (mbpoll.isEmpty())
        return "## co2ctl beside mbpoll\n\nmbpoll is not installed (`make bench` installs it).\n\n";
    QTemporaryDir dir;
    SimProcess sim;
    // The value is fixed so that each printed reading can be checked against a known one.
    if (!sim.start(dir.path(), kBenchPort, {"--quiet", "--fixed-ppm", QString::number(kPpm)}))
        return "## co2ctl beside mbpoll\n\nThe simulator or its port did not come up.\n\n";
    ChildTerminal terminal;
    if (!terminal.isOpen())
        return "## co2ctl beside mbpoll\n\nNo pseudo-terminal for the programs' output.\n\n";

    const QByteArray device = QFile::encodeName(sim.devicePath());
    // Taken from the directory of this executable, not from PATH, so the co2ctl measured is the
    // one that lies beside the benchmark.
    const QByteArray co2ctl = QFile::encodeName(QCoreApplication::applicationDirPath() + "/co2ctl");
    // The arguments common to both uses of mbpoll. "-1" is added for a single reading and "-l"
    // with the interval for polling, and the report prints this list without the program's path.
    const QByteArrayList mbpollLine{QFile::encodeName(mbpoll),
                                    "-m",
                                    "rtu",
                                    "-b",
                                    "9600",
                                    "-P",
                                    "none",
                                    "-a",
                                    "1",
                                    "-r",
                                    "1",
                                    "-c",
                                    "1"};
    const QByteArray interval = QByteArray::number(kIntervalMs);

    // The order matters: the ratios, the verdicts and the closing text pick these out by index, 0
    // for co2ctl, 1 for mbpoll, 2 for --version and 3 for true. A new command belongs at the end.
    std::vector<Command> commands{
        {"`co2ctl read --port DEVICE`", {co2ctl, "read", "--port", device}},
        {"`mbpoll ... -1 -q DEVICE`", mbpollLine + QByteArrayList{"-1", "-q", device}},
        {"`co2ctl --version` (start and end only)", {co2ctl, "--version"}, false},
        {"`true` (a process at all)", {"true"}, false},
    };
    // In turns, the first of each turn changing, so that a busy spell falls on all alike.
    for (int turn = -kWarmUp; turn < runs; ++turn)
        for (std::size_t i = 0; i < commands.size(); ++i) {
            // The starting command moves on by one each turn: turn -3 runs 0, 1, 2, 3, turn -2
            // runs 1, 2, 3, 0. Adding kWarmUp keeps the sum from going negative before the cast to
            // an unsigned type.
            const std::size_t which = (i + std::size_t(turn + kWarmUp)) % commands.size();
            runOnce(terminal, commands[which], turn >= 0);
        }

    const QByteArray count = QByteArray::number(loopReads);
    // co2ctl stops by itself after --count readings, so it needs no interrupt. The two loops run
    // one after the other, since both use the same line and the same terminal.
    const Loop ours = runLoop(
        terminal, {co2ctl, "read", "--port", device, "--count", count, "--interval", interval},
        loopReads, false);
    const Loop theirs = runLoop(terminal, mbpollLine + QByteArrayList{"-l", interval, "-q", device},
                                loopReads, true);

    QString text;
    QTextStream out(&text);
    out << "## co2ctl beside mbpoll\n\n"
        << "Both on one co2sim (fixed at " << kPpm << " ppm) over a virtual serial pair, 9600 "
        << "baud, their output on a pseudo-terminal. mbpoll is `" << mbpollLine.mid(1).join(' ')
        << "`; DEVICE is the simulator's end of the pair.\n\n"
        << "### One reading, start to exit\n\n"
        << runs << " runs of each, taken in turns after " << kWarmUp << " turns to warm up; "
        << "wall time from the start of the process to its exit, CPU time (user + system) from "
        << "wait4. A run fails when its exit status is not 0 or it did not print " << kPpm
        << ".\n\n"
        << "| command | median wall (ms) | p99 wall (ms) | median CPU (ms) | failed |\n"
        << "|---|---:|---:|---:|---:|\n";
    // Filled in the order of commands, so the same index serves all three lists.
    std::vector<Spread> walls;
    std::vector<Spread> cpus;
    for (const Command &command : commands) {
        walls.push_back(spreadOf(command.wallNs));
        cpus.push_back(spreadOf(command.cpuNs));
        // The four strings go in together, and the integer then takes the one place left, %5.
        out << QString("| %1 | %2 | %3 | %4 | %5 |\n")
                   .arg(command.label, ms(walls.back().medianUs), ms(walls.back().p99Us),
                        ms(cpus.back().medianUs))
                   .arg(command.failed);
    }
    out << QString("| ratio co2ctl / mbpoll | **%1** | | **%2** | |\n\n")
               .arg(ratio(walls[0].medianUs, walls[1].medianUs),
                    ratio(cpus[0].medianUs, cpus[1].medianUs));

    out << "### Polling\n\n"
        << loopReads << " readings at " << kIntervalMs << " ms: `co2ctl read --port DEVICE --count "
        << loopReads << " --interval " << kIntervalMs << "`, and mbpoll with `-l " << kIntervalMs
        << " -q DEVICE`, sent SIGINT once it has printed its " << loopReads
        << "th result (it has no count). CPU time of the whole process over the readings it "
        << "took; a reading is lost when its line is missing, an error or another value.\n\n"
        << "| command | readings | wall (s) | CPU per reading (µs) | lost |\n"
        << "|---|---:|---:|---:|---:|\n";
    // A program that could not be started has no meaningful loss count, so its last cell says so
    // instead.
    const auto loopRow = [&](const QString &label, const Loop &loop) {
        out << QString("| %1 | %2 | %3 | %4 | %5 |\n")
                   .arg(label)
                   .arg(loop.reads)
                   .arg(loop.seconds, 0, 'f', 1)
                   .arg(loop.cpuPerReadUs, 0, 'f', 1)
                   .arg(loop.ran ? QString::number(loop.lost) : QString("did not start"));
    };
    loopRow("co2ctl", ours);
    loopRow("mbpoll", theirs);
    out << QString("| ratio co2ctl / mbpoll | | | **%1** | |\n\n")
               .arg(ratio(ours.cpuPerReadUs, theirs.cpuPerReadUs));

    // The single-reading goals compare medians, and a tie counts as met. The last one also
    // requires that co2ctl started at all.
    out << "Aim: co2ctl at most mbpoll's figure on each. One reading's wall time: "
        << verdict(walls[0].medianUs <= walls[1].medianUs)
        << "; its CPU time: " << verdict(cpus[0].medianUs <= cpus[1].medianUs)
        << "; CPU time per reading polling: " << verdict(ours.cpuPerReadUs <= theirs.cpuPerReadUs)
        << "; no reading lost polling: " << verdict(ours.ran && ours.lost == 0) << ".\n\n";
    out << QString("Where co2ctl's CPU time goes. Of one reading's %1 ms, starting and ending "
                   "alone (`co2ctl --version`: Qt Core and its libraries loaded, their symbols "
                   "bound, the QCoreApplication made) takes %2 ms, and a process at all (`true`) "
                   "%3 ms; mbpoll, a C program on libmodbus, takes %4 ms in all. So the libraries "
                   "co2ctl stands on cost more than mbpoll's whole run, and no change inside "
                   "co2ctl brings its CPU time to mbpoll's while it is built on Qt's shared "
                   "libraries. Polling, both make a handful of system calls per reading (co2ctl: "
                   "flush the input, write the request, poll, read the reply, print, poll; "
                   "mbpoll: write, then wait and read three times, print, sleep); the rest of "
                   "co2ctl's time is the work of Qt's event loop, its timers and QSerialPort "
                   "around them.\n\n")
               .arg(ms(cpus[0].medianUs), ms(cpus[2].medianUs), ms(cpus[3].medianUs),
                    ms(cpus[1].medianUs));
    return text;
}

// The single-reading comparison again, with a TCP server in place of the serial pair. There is no
// polling run, and no baseline process such as true.
QString benchBesideMbpollTcp(int runs)
{
    const QString title = "## co2ctl beside mbpoll over Modbus TCP\n\n";
    const QString mbpoll = QStandardPaths::findExecutable("mbpoll");
    if (mbpoll.isEmpty())
        return title + "mbpoll is not installed (`make bench` installs it).\n\n";
    SimServer sim;
    if (!sim.start({"--quiet", "--modbus-tcp", "--fixed-ppm", QString::number(kPpm)}))
        return title + "The simulator did not come up on TCP.\n\n";
    ChildTerminal terminal;
    if (!terminal.isOpen())
        return title + "No pseudo-terminal for the programs' output.\n\n";

    const QByteArray co2ctl = QFile::encodeName(QCoreApplication::applicationDirPath() + "/co2ctl");
    // mbpoll takes host and port as separate arguments while co2ctl takes one URL, so the same
    // server is named in two ways.
    const QByteArray port = QByteArray::number(sim.port());
    std::vector<Command> commands{
        {"`co2ctl read --port tcp://127.0.0.1:PORT`",
         {co2ctl, "read", "--port", sim.url().toUtf8()}},
        {"`mbpoll -m tcp -p PORT -a 1 -r 1 -c 1 -1 -q 127.0.0.1`",
         {QFile::encodeName(mbpoll), "-m", "tcp", "-p", port, "-a", "1", "-r", "1", "-c", "1", "-1",
          "-q", "127.0.0.1"}},
    };
    for (int turn = -kWarmUp; turn < runs; ++turn)
        for (std::size_t i = 0; i < commands.size(); ++i) {
            // With two commands this swaps the order every turn: 0, 1, then 1, 0.
            const std::size_t which = (i + std::size_t(turn + kWarmUp)) % commands.size();
            runOnce(terminal, commands[which], turn >= 0);
        }

    QString text;
    QTextStream out(&text);
    out << title << "One co2sim serving Modbus TCP on loopback (`--tcp-listen 127.0.0.1:PORT "
        << "--modbus-tcp`, fixed at " << kPpm << " ppm). " << runs
        << " single readings of each, start to exit, taken in turns after " << kWarmUp
        << " turns to warm up; CPU time (user + system) from wait4. A run fails when its exit "
           "status is not 0 or it did not print "
        << kPpm << ".\n\n"
        << "| command | median wall (ms) | p99 wall (ms) | median CPU (ms) | failed |\n"
        << "|---|---:|---:|---:|---:|\n";
    // Only the wall times are kept for the ratio and the goal; CPU time goes straight into its
    // row.
    std::vector<Spread> walls;
    for (const Command &command : commands) {
        walls.push_back(spreadOf(command.wallNs));
        const Spread cpu = spreadOf(command.cpuNs);
        out << QString("| %1 | %2 | %3 | %4 | %5 |\n")
                   .arg(command.label, ms(walls.back().medianUs), ms(walls.back().p99Us),
                        ms(cpu.medianUs))
                   .arg(command.failed);
    }
    out << QString("| ratio co2ctl / mbpoll | **%1** | | | |\n\n")
               .arg(ratio(walls[0].medianUs, walls[1].medianUs));
    // A failed run leaves no sample, so the median alone would not show it; one failure of co2ctl
    // is enough to miss the goal.
    out << "Goal: co2ctl's wall time per reading over `tcp://` at most mbpoll's: "
        << verdict(commands[0].failed == 0 && walls[0].medianUs <= walls[1].medianUs) << ".\n\n";
    return text;
}
