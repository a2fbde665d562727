// The service as it runs for months: a line with dead sensors beside a line of the live ones
// alone, two lines in one process beside one line alone, and its memory over many reads.

#include "bench_support.h"
#include "benchmarks.h"
#include "serve_run.h"
#include "support/serve_support.h"
#include "support/sim_process.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <utility>

namespace {

constexpr int kSensors = 10;
// The dead ones are the last addresses of the range: with 10 sensors and 3 dead, 8 to 10 are mute
// and 1 to 7 live.
constexpr int kDead = 3;
constexpr int kBaud = 9600;

// Good reads per second of a line over a window of time, and its polls of the dead sensors then.
struct Pace
{
    // First member on purpose: oneLine returns a braced string, which lands here. A Pace with a
    // failure must not be used for its numbers.
    QString failure;
    qint64 good = 0;
    qint64 deadPolls = 0;
    double seconds = 0;
    double rate() const { return seconds > 0 ? double(good) / seconds : 0; }
};

// A dash stands for a ratio that cannot be formed because the reference rate is 0.
QString ratio(double ours, double theirs)
{
    return theirs > 0 ? number(ours / theirs, 3) : QString("–");
}

QStringList pacedSim(const QString &addresses)
{
    return {"--quiet", "--address", addresses, "--paced", "--baud", QString::number(kBaud)};
}

// Shared by the benchmarks that poll a single line, so that their services differ just in the
// port, the addresses and what a caller appends.
QStringList lineOptions(const QString &port, const QString &addresses)
{
    return {"--port", port, "--address", addresses, "--interval", "10", "--timeout", "300"};
}

// Sums over addresses 8 to 10. The closing quote in the label matters, since the search is for a
// substring: without it, address 1 would also match address 10.
qint64 deadPollsIn(const QByteArray &metrics)
{
    qint64 polls = 0;
    for (int address = kSensors - kDead + 1; address <= kSensors; ++address)
        polls += pollsIn(metrics, QStringLiteral("address=\"%1\"").arg(address).toUtf8());
    return polls;
}

// The good reads of `labels` (each its own line's, or one empty label for all) over `seconds`,
// after `warmUpSeconds` of the service running.
std::vector<Pace> measure(const MeteredService &serve, const QByteArrayList &labels,
                          int warmUpSeconds, int seconds)
{
    // The window is a span of time, not a number of polls: polls that wait for a dead sensor take
    // longer, and that loss is what the good reads per second have to show.
    QThread::sleep(warmUpSeconds);
    const QByteArray start = serve.metrics();
    QElapsedTimer clock;
    clock.start();
    QThread::sleep(seconds);
    const QByteArray end = serve.metrics();
    // The time really elapsed, not `seconds`: the sleep may overrun and fetching the second page
    // takes time too, while the service goes on polling.
    const double elapsed = double(clock.nsecsElapsed()) / 1e9;
    std::vector<Pace> paces;
    // One Pace for each label, in the order given, all from the same two pages, so lines measured
    // together share one window exactly.
    for (const QByteArray &label : labels) {
        Pace pace;
        if (start.isEmpty() || end.isEmpty())
            pace.failure = "the service's metrics did not come";
        pace.good = goodIn(end, label) - goodIn(start, label);
        // Counted over the whole service whatever the label, so with several labels each Pace
        // carries the same number.
        pace.deadPolls = deadPollsIn(end) - deadPollsIn(start);
        pace.seconds = elapsed;
        paces.push_back(pace);
    }
    return paces;
}

// Measures one service on a simulator of its own. The service is declared last and so destroyed
// first, before the simulator whose line it holds and the directory given to that simulator.
Pace oneLine(const QStringList &simOptions, const QString &addresses, int warmUpSeconds,
             int seconds)
{
    QTemporaryDir dir;
    SimProcess sim;
    if (!sim.start(dir.path(), kBenchPort, simOptions))
        return {"the simulator or its port did not come up"};
    MeteredService serve;
    if (!serve.start(lineOptions(sim.devicePath(), addresses)))
        return {"co2ctl serve did not start"};
    // One label goes in, so there is one Pace to take, even when the metrics did not come.
    return measure(serve, {QByteArray()}, warmUpSeconds, seconds).front();
}

} // namespace

// Compares the good reads of the seven live sensors with and without three mute ones on the same
// line. Mute sensors yield no good reads, so the totals of both runs count the same seven sensors.
QString benchDeadSensors(int seconds)
{
    const QString all = QStringLiteral("1-%1").arg(kSensors);
    const QString live = QStringLiteral("1-%1").arg(kSensors - kDead);
    const QString dead = QStringLiteral("%1-%2").arg(kSensors - kDead + 1).arg(kSensors);
    // Long enough for the dead sensors to be offline and asked ever more rarely.
    const int warmUp = seconds;
    const Pace withDead =
        oneLine(pacedSim(all) + QStringList{"--mute-address", dead}, all, warmUp, seconds);
    // Five seconds are enough here: no sensor has to go offline before the pace settles. The two
    // runs follow each other because both use the same port.
    const Pace alone = oneLine(pacedSim(live), live, 5, seconds);

    QString text;
    QTextStream out(&text);
    out << "## The service with dead sensors on its line\n\n";
    for (const Pace *pace : {&withDead, &alone})
        if (!pace->failure.isEmpty()) {
            out << pace->failure << ".\n\n";
            return text;
        }
    out << "co2sim `--address " << all << " --paced --baud " << kBaud << " --mute-address " << dead
        << "` (" << kDead << " sensors that never answer) and, alone, co2sim `--address " << live
        << "`: `co2ctl serve --address ... --interval 10 --timeout 300`, so sweeps follow each "
           "other at once. Good reads of the live sensors per second from the service's metrics "
           "over "
        << seconds << " s, with the dead sensors after " << warmUp
        << " s (they are offline after three sweeps and then asked every 2nd sweep, 4th, … at "
           "most once per 5 minutes).\n\n"
        << "| line | good reads/s of the live sensors | polls of the dead sensors |\n"
        << "|---|---:|---:|\n"
        << "| " << kSensors << " sensors, " << kDead << " dead | " << number(withDead.rate())
        << " | " << withDead.deadPolls << " |\n"
        << "| " << kSensors - kDead << " live sensors alone | " << number(alone.rate())
        << " | – |\n\n";
    // With no good reads in the run alone the share is 0, which reports the goal as not met.
    const double share = alone.rate() > 0 ? withDead.rate() / alone.rate() : 0;
    out << "Ratio with dead / alone: **" << number(share, 3)
        << "**. Goal: at least 0.95 once the dead ones are offline: " << verdict(share >= 0.95)
        << ".\n\n";
    return text;
}

// Polls each line by a service of its own, one after the other, then both by a single service, on
// the same two simulators throughout. Each line is thus compared with itself.
QString benchTwoLines(int seconds)
{
    const QString all = QStringLiteral("1-%1").arg(kSensors);
    QString text;
    QTextStream out(&text);
    out << "## Two lines in one service\n\n";
    QTemporaryDir dir;
    SimProcess north;
    SimProcess south;
    if (!north.start(dir.path(), kBenchPort, pacedSim(all)) ||
        !south.start(dir.path(), kBenchPort + 1, pacedSim(all))) {
        out << "The simulators or their ports did not come up.\n\n";
        return text;
    }
    std::vector<Pace> alone;
    for (const SimProcess *sim : {&north, &south}) {
        // Lives for one turn of the loop, so this service is gone before the next one starts and
        // both lines are free for the joint run.
        MeteredService serve;
        if (!serve.start(lineOptions(sim->devicePath(), all))) {
            out << "co2ctl serve did not start.\n\n";
            return text;
        }
        alone.push_back(measure(serve, {QByteArray()}, 5, seconds).front());
    }
    // The settings above the sections hold for both lines and repeat the values of lineOptions;
    // each section adds its own port.
    QFile config(dir.filePath("site.conf"));
    if (!config.open(QIODevice::WriteOnly) ||
        config.write(QStringLiteral("interval = 10\ntimeout = 300\naddress = %1\n"
                                    "[line north]\nport = %2\n[line south]\nport = %3\n")
                         .arg(all, north.devicePath(), south.devicePath())
                         .toUtf8()) < 0) {
        out << "The configuration file could not be written.\n\n";
        return text;
    }
    // Closing writes out what QFile still buffers. Without it the service could start on an empty
    // or partial file.
    config.close();
    MeteredService site;
    if (!site.start({"--config", config.fileName()})) {
        out << "co2ctl serve did not start.\n\n";
        return text;
    }
    // The labels select the series of each section by its name, so they have to match the [line
    // ...] headings. Their order, north then south, is also that of `alone` and `names`.
    const std::vector<Pace> both = measure(site, {"line=\"north\"", "line=\"south\""}, 5, seconds);
    // std::as_const gives both pointers one type; `both` is const and `alone` is not, and the
    // braced list could not be deduced from two types.
    for (const std::vector<Pace> *paces : {&std::as_const(alone), &both})
        for (const Pace &pace : *paces)
            if (!pace.failure.isEmpty()) {
                out << pace.failure << ".\n\n";
                return text;
            }

    out << "Two co2sim `--address " << all << " --paced --baud " << kBaud
        << "` lines. Each polled alone by `co2ctl serve --address " << all
        << " --interval 10 --timeout 300`, then both by one service with a `[line north]` and a "
           "`[line south]` section: good reads per second of each line from the metrics over "
        << seconds << " s, after 5 s to warm up.\n\n"
        << "| line | alone (reads/s) | in one service with the other (reads/s) | ratio |\n"
        << "|---|---:|---:|---:|\n";
    // One slow line is enough to miss the goal. If a line made 100 good reads in a given time
    // alone and 94 beside the other, its share is 0.94 and `met` stays false for the rest of the
    // loop.
    bool met = true;
    const QStringList names{"north", "south"};
    for (std::size_t i = 0; i < 2; ++i) {
        const double share = alone[i].rate() > 0 ? both[i].rate() / alone[i].rate() : 0;
        met = met && share >= 0.95;
        out << "| " << names[int(i)] << " | " << number(alone[i].rate()) << " | "
            << number(both[i].rate()) << " | **" << ratio(both[i].rate(), alone[i].rate())
            << "** |\n";
    }
    out << "\nGoal: each line at least 0.95 of its pace alone: " << verdict(met) << ".\n\n";
    return text;
}

// Compares resident memory after a tenth of the reads with that after all of them, on an unpaced
// line so that many reads fit into a short time.
QString benchServeMemory(int reads)
{
    QString text;
    QTextStream out(&text);
    out << "## The service's memory over " << reads << " reads\n\n";
    QTemporaryDir dir;
    SimProcess sim;
    const QString all = QStringLiteral("1-%1").arg(kSensors);
    if (!sim.start(dir.path(), kBenchPort, {"--quiet", "--address", all})) {
        out << "The simulator or its port did not come up.\n\n";
        return text;
    }
    Broker broker;
    // The broker is required here, as publishing belongs to the work whose memory is measured;
    // without one the section ends with a note.
    if (programPath("mosquitto").isEmpty() || !broker.start()) {
        out << "No mosquitto broker (`make bench` installs it).\n\n";
        return text;
    }
    MeteredService serve;
    if (!serve.start(lineOptions(sim.devicePath(), all) +
                     QStringList{"--baud", "115200", "--mqtt-host", "127.0.0.1", "--mqtt-port",
                                 QString::number(broker.port())})) {
        out << "co2ctl serve did not start.\n\n";
        return text;
    }
    // 20 ms a read plus two minutes for both waits together: 100000 reads may take 2120 s.
    const QDeadlineTimer deadline(qint64(reads) * 20 + 120000);
    // By a tenth of the reads the memory taken at start-up is in both readings, so it cancels out
    // in the difference.
    const int first = reads / 10;
    const QByteArray early = serve.metricsAfter(first, deadline);
    // Read straight after its page, so that the count and the memory in a table row belong to
    // nearly the same moment.
    const qint64 earlyKiB = residentKiBOf(serve.pid());
    const QByteArray late = serve.metricsAfter(reads, deadline);
    const qint64 lateKiB = residentKiBOf(serve.pid());
    if (early.isEmpty() || late.isEmpty()) {
        out << "The service's reads fell short of " << reads << ".\n\n";
        return text;
    }
    out << "co2sim `--address " << all << "` (unpaced) at 115200 baud; `co2ctl serve --address "
        << all
        << " --interval 10 --timeout 300 --baud 115200`, each good read published with QoS 1 to "
           "a mosquitto of its own on loopback, Home Assistant discovery on.\n\n"
        << "| reads | good | resident memory (KiB) |\n|---:|---:|---:|\n"
        << "| " << pollsIn(early) << " | " << goodIn(early) << " | " << earlyKiB << " |\n"
        << "| " << pollsIn(late) << " | " << goodIn(late) << " | " << lateKiB << " |\n\n";
    // Can be negative when the service has given memory back, which meets the goal as well.
    const qint64 growth = lateKiB - earlyKiB;
    out << "Growth: " << growth
        << " KiB. Goal: memory flat (growth under 1 MiB): " << verdict(growth < 1024) << ".\n\n";
    return text;
}
