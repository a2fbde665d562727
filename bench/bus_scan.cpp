// The bus scan at the pace of a real line: addresses 1-247 at 9600 baud against co2sim --paced
// with three sensors, with the default time-out, once through the scan the dialog and co2ctl
// share and once as the co2ctl process; the time taken against what the line itself needs.
// Then the adapter plugged in again: how soon the window has its port open again.

#include "line/bus_scan.h"

#include "bench_support.h"
#include "benchmarks.h"
#include "child_run.h"
#include "line/comm_control.h"
#include "line/serial_comm.h"
#include "line/serial_line.h"
#include "protocol/line_timing.h"
#include "protocol/modbus.h"
#include "support/sim_process.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>

namespace {

constexpr int kBaud = 9600;
constexpr int kFrom = 1;
constexpr int kTo = modbus::HighestDeviceAddress;
constexpr int kTimeoutMs = linetiming::DefaultScanTimeoutMs;
const QList<int> kSensors{17, 101, 230};
// A request, the silence before the reply, a reply of one register and the silence after it,
// before the next request.
const double kAnsweredMs =
    double(
        (linetiming::charactersTime(kBaud, 8 + 7) + 2 * linetiming::frameSilence(kBaud)).count()) /
    1000.0;
constexpr int kDeadlineMs = 120000;
constexpr int kReplugs = 10;
constexpr int kReopenDeadlineMs = 10000;

// The time-outs of the silent addresses (each counts from its request and outlasts the request
// and the silence after it) and the wire time of the answering ones.
double lineBudgetMs()
{
    const int silent = kTo - kFrom + 1 - int(kSensors.size());
    return silent * kTimeoutMs + double(kSensors.size()) * kAnsweredMs;
}

struct ScanRun
{
    qint64 wallNs = 0;
    int readings = 0;
    int others = 0; // any verdict but a reading or silence: none is expected
    bool completed = false;
};

ScanRun scanInProcess(const QString &device)
{
    ScanRun run;
    SerialLine line;
    if (!line.open(device, kBaud))
        return run;
    BusScan scan(line);
    QObject::connect(&scan, &BusScan::scanned, [&run](const ScanResult &r) {
        if (r.verdict == ScanVerdict::Reading && kSensors.contains(r.address))
            ++run.readings;
        else if (r.verdict != ScanVerdict::Silent)
            ++run.others;
    });
    QEventLoop loop;
    QObject::connect(&scan, &BusScan::finished, &loop, [&](ScanEnd end) {
        run.completed = end == ScanEnd::Completed;
        loop.quit();
    });
    ScanSettings settings;
    settings.from = kFrom;
    settings.to = kTo;
    settings.timeoutMs = kTimeoutMs;
    QElapsedTimer clock;
    clock.start();
    scan.start(settings);
    loop.exec();
    run.wallNs = clock.nsecsElapsed();
    return run;
}

ScanRun scanAsProcess(ChildTerminal &terminal, const QString &device)
{
    const QByteArray co2ctl = QFile::encodeName(QCoreApplication::applicationDirPath() + "/co2ctl");
    const ChildRun child =
        terminal.run({co2ctl, "scan", "--csv", "--port", QFile::encodeName(device), "--baud",
                      QByteArray::number(kBaud)},
                     kDeadlineMs);
    ScanRun run;
    run.wallNs = child.wallNs;
    run.completed = child.exitedWithZero;
    for (const QByteArray &raw : child.output.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.contains(",reading,"))
            ++run.readings;
        else if (line.contains(",exception,") || line.contains(",spoiled,"))
            ++run.others;
    }
    return run;
}

QString row(const QString &label, const ScanRun &run)
{
    const double ms = double(run.wallNs) / 1e6;
    const double budget = lineBudgetMs();
    return QString("| %1 | %2 | %3 | %4 | %5 | %6 |\n")
        .arg(label)
        .arg(ms / 1000, 0, 'f', 2)
        .arg(ms / budget, 0, 'f', 3)
        .arg((ms - budget) / (kTo - kFrom + 1), 0, 'f', 2)
        .arg(run.readings)
        .arg(run.others);
}

// The simulator ended as a pulled adapter goes and started again on the same COMn: the time
// from its start until the window's port is open on it, each time.
std::vector<qint64> reopenTimes(WindowOnSim &bench, int *failed)
{
    std::vector<qint64> times;
    for (int i = 0; i < kReplugs; ++i) {
        bench.sim.kill();
        QElapsedTimer wait;
        wait.start();
        while (bench.window->comm().PortOpen() && wait.elapsed() < kReopenDeadlineMs)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        if (!bench.sim.start(bench.dir.path(), kBenchPort, {"--quiet"})) {
            ++*failed;
            return times;
        }
        QElapsedTimer clock;
        clock.start();
        while (!bench.window->comm().PortOpen() && clock.elapsed() < kReopenDeadlineMs)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        if (bench.window->comm().PortOpen())
            times.push_back(clock.nsecsElapsed());
        else
            ++*failed;
    }
    return times;
}

} // namespace

QString benchBusScan()
{
    QString out;
    QTextStream text(&out);
    text << "## Bus scan\n\n";
    QTemporaryDir dir;
    SimProcess sim;
    QStringList addresses;
    for (int address : kSensors)
        addresses << QString::number(address);
    if (!sim.start(dir.path(), 1,
                   {"--quiet", "--paced", "--baud", QString::number(kBaud), "--address",
                    addresses.join(',')})) {
        text << "The simulator or its port did not come up.\n\n";
        return out;
    }
    ChildTerminal terminal;
    const ScanRun inProcess = scanInProcess(sim.devicePath());
    const ScanRun process =
        terminal.isOpen() ? scanAsProcess(terminal, sim.devicePath()) : ScanRun{};

    const double budget = lineBudgetMs();
    text << "Addresses " << kFrom << "-" << kTo << " at " << kBaud
         << " baud against `co2sim --paced` (bytes at the pace of the baud rate, each reply "
            "after a silence of 3.5 characters) with sensors at "
         << addresses.join(", ") << ", the default time-out of " << kTimeoutMs
         << " ms, no retries. What the line itself needs: the time-out of each of the "
         << (kTo - kFrom + 1 - kSensors.size()) << " silent addresses and, for each answering "
         << "one, the request, the silence and the reply on the wire (18.5 characters, "
         << QString::number(kAnsweredMs, 'f', 1)
         << " ms): " << QString::number(budget / 1000, 'f', 2) << " s.\n\n";
    text << "| | total (s) | total / line's need | more per address (ms) | sensors found | "
            "other verdicts |\n|---|---:|---:|---:|---:|---:|\n";
    text << row("the scan of the dialog and co2ctl (in this process)", inProcess);
    if (terminal.isOpen())
        text << row("`co2ctl scan --csv`, start to exit", process);
    const double worst = double(std::max(inProcess.wallNs, process.wallNs)) / 1e6 / budget;
    text << "\nGoal: at most 1.05 times what the line needs: "
         << (inProcess.completed && worst <= 1.05 ? "met" : "NOT met") << ".\n\n";

    WindowOnSim window;
    if (!window.open({})) {
        text << "The adapter plugged in again: the simulator or its port did not come up.\n\n";
        return out;
    }
    int failed = 0;
    const std::vector<qint64> times = reopenTimes(window, &failed);
    const Spread spread = spreadOf(times);
    const double longestMs =
        times.empty() ? 0 : double(*std::max_element(times.begin(), times.end())) / 1e6;
    text << "### The adapter plugged in again\n\n"
         << kReplugs
         << " times the simulator killed under the window and started again on the same COMn "
            "link: from its start until the window has the port open again by itself. The new "
            "simulator starts at once, usually on the pseudo-terminal the old one had, so the "
            "window never sees the device gone and takes it once it has stayed "
         << SerialComm::StayingDeviceMs
         << " ms (a real adapter's by-id link is gone while it is pulled, and its return is "
            "seen at the next look).\n\n"
            "| median (ms) | longest (ms) | not reopened within 10 s |\n|---:|---:|---:|\n"
         << "| " << QString::number(spread.medianUs / 1000, 'f', 0) << " | "
         << QString::number(longestMs, 'f', 0) << " | " << failed << " |\n\n"
         << "Goal: within 2 s: " << (failed == 0 && longestMs <= 2000 ? "met" : "NOT met")
         << " (the window looks every " << SerialComm::ReturnWatchMs << " ms).\n\n";
    return out;
}
