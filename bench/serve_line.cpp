// co2ctl serve on a paced line of ten sensors: its reads per second against what the wire
// carries and against mbpoll polling the same ten, the CPU time per read of both, and the
// service's resident memory as the reads add up. Started as `co2ctl serve`, which becomes the
// co2serve beside it (the same process), so that a build from before co2serve is measured alike.

#include "bench_support.h"
#include "benchmarks.h"
#include "child_run.h"
#include "reading_counter.h"
#include "serve_run.h"
#include "support/serve_support.h"
#include "support/sim_process.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <csignal>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The simulator's address range, the service's and mbpoll's are built from this one count (1-10,
// 1-10 and 1:10), so the programs compared ask the same sensors.
constexpr int kSensors = 10;
// Sets the simulator's pace, mbpoll's rate and the wire arithmetic below. The service is started
// without --baud and runs at its own default, whatever stands here.
constexpr int kBaud = 9600;
// A start bit, eight data bits and one stop bit without parity, which matches the `-P none` given
// to mbpoll.
constexpr int kBitsPerCharacter = 10;
// The silence that ends a Modbus RTU frame, in character times: about 3.65 ms at 9600 baud.
constexpr double kSilenceCharacters = 3.5;
constexpr int kRequestBytes = 8; // address, function, start, count, CRC
constexpr int kReplyBytes = 7;   // address, function, byte count, one register, CRC
// A lower bound: the metrics are sampled at intervals, so the measured span begins at the count
// actually found, which may be somewhat above 200.
constexpr int kWarmUpReads = 200;
// Counted from the end of the warm-up, so the first memory reading comes after at least 1200 polls
// in all.
constexpr int kGrowthFrom = 1000;
constexpr int kMbpollReads = 2000;
// As many as mbpoll is given, since the CPU goal compares these two runs.
constexpr int kMetricsOnlyReads = 2000;

// 10 * 1000 / 9600 = 1.042 ms for one character.
double characterMs()
{
    return kBitsPerCharacter * 1000.0 / kBaud;
}

// One read as the wire carries it: the request, a silence, the reply, a silence.
double wireMsPerRead()
{
    // (8 + 7 + 2 * 3.5) = 22 characters, or 22.92 ms at 9600 baud: about 43.6 reads a second.
    return (kRequestBytes + kReplyBytes + 2 * kSilenceCharacters) * characterMs();
}

// The same without the request's bytes, which the pseudo-terminal hands over at once: the most
// this simulated line can carry.
double simulatedLineMsPerRead()
{
    // 7 + 7 = 14 characters, or 14.58 ms: about 68.6 reads a second. A rate measured here can
    // therefore exceed the wire limit, by a factor of up to 22 / 14 = 1.57.
    return (kReplyBytes + 2 * kSilenceCharacters) * characterMs();
}

// What one run of the service yielded. The figures mean something only while `failure` is empty;
// runServe returns early otherwise and leaves the rest at their defaults.
struct ServeRun
{
    QString failure; // empty when it ran
    // Polls with any result, as the metrics count them; `good` is the part of them that succeeded.
    qint64 reads = 0;
    qint64 good = 0;
    double seconds = 0;
    double cpuPerReadUs = 0;
    double wakeUpsPerRead = 0;
    double mainWakeUpsPerRead = 0;
    qint64 residentAtGrowthFromKiB = 0;
    qint64 residentAtEndKiB = 0;
    // Whether a broker really took part, which can differ from what the caller asked for. The
    // report picks its wording and row label by it.
    bool withBroker = false;
};

// Measures the service between two pages of its metrics. The counters behind the figures are
// running totals, so each result is a difference between end and start, divided by the polls made
// in between.
ServeRun runServe(const QString &device, int reads, bool withBroker)
{
    ServeRun run;
    // Declared before the service, so that on each way out the service is destroyed first and does
    // not outlive the broker it publishes to.
    Broker broker;
    QStringList mqtt;
    // A missing or failing broker is no failure of the run: `mqtt` stays empty and the service
    // runs with its metrics alone.
    if (withBroker && !programPath("mosquitto").isEmpty() && broker.start()) {
        mqtt = {"--mqtt-host", "127.0.0.1", "--mqtt-port", QString::number(broker.port())};
        run.withBroker = true;
    }
    MeteredService serve;
    if (!serve.start(QStringList{"--port", device, "--address",
                                 QStringLiteral("1-%1").arg(kSensors), "--interval", "10",
                                 "--timeout", "300"} +
                     mqtt)) {
        run.failure = "co2ctl serve did not start";
        return run;
    }
    const qint64 pid = serve.pid();
    // One deadline shared by the three waits below: 100 ms a read, over four times the 22.9 ms the
    // wire needs, plus two minutes. For 2000 reads that is 320 s. Once it has passed, the
    // remaining waits return empty at once.
    const QDeadlineTimer deadline(qint64(reads) * 100 + 120000);
    const QByteArray start = serve.metricsAfter(kWarmUpReads, deadline);
    // The baselines are taken right after the page that ends the warm-up, so that the cost of
    // starting up and of the first polls stays out of the per-read figures.
    const qint64 startCpu = cpuNsOf(pid);
    const qint64 startWakeUps = wakeUpsOf(pid);
    const qint64 startMainWakeUps = mainThreadWakeUpsOf(pid);
    QElapsedTimer clock;
    clock.start();
    const qint64 first = pollsIn(start);
    // The page itself is not needed, only the wait: it marks the moment for the first memory
    // reading.
    serve.metricsAfter(first + kGrowthFrom, deadline);
    run.residentAtGrowthFromKiB = residentKiBOf(pid);
    const QByteArray end = serve.metricsAfter(first + reads, deadline);
    run.seconds = double(clock.nsecsElapsed()) / 1e9;
    // These have to be read before stop(): the /proc entries vanish with the process, and the
    // readers would then return 0.
    const qint64 endCpu = cpuNsOf(pid);
    const qint64 endWakeUps = wakeUpsOf(pid);
    const qint64 endMainWakeUps = mainThreadWakeUpsOf(pid);
    run.residentAtEndKiB = residentKiBOf(pid);
    serve.stop();
    // Checked before any division. A page that did arrive holds at least `first + reads` polls, so
    // `run.reads` is not zero below as long as `reads` is positive.
    if (start.isEmpty() || end.isEmpty()) {
        run.failure = "the service's metrics did not come, or its reads fell short";
        return run;
    }
    run.reads = pollsIn(end) - first;
    run.good = goodIn(end) - goodIn(start);
    run.cpuPerReadUs = double(endCpu - startCpu) / double(run.reads) / 1000.0;
    run.wakeUpsPerRead = double(endWakeUps - startWakeUps) / double(run.reads);
    run.mainWakeUpsPerRead = double(endMainWakeUps - startMainWakeUps) / double(run.reads);
    return run;
}

// mbpoll's counterpart of ServeRun. `failure` stays the first member because benchServe fills it
// through a braced initializer with a single string.
struct MbpollRun
{
    QString failure;
    int reads = 0;
    int good = 0;
    double seconds = 0;
    double cpuPerReadUs = 0;
    double wakeUpsPerRead = 0;
};

// A service stopped in the middle of an exchange leaves its reply on the way. mbpoll, finding a
// reply from another address, goes on to the next one at once and stays a reply behind for the
// whole run: so the line is let go quiet and emptied before it starts.
void quietLine(const QString &device)
{
    // The wait comes before the flush: a reply still on its way takes about 15 ms at this pace,
    // and one arriving after the flush would stay in the buffer for mbpoll to find.
    QThread::msleep(200);
    // O_NONBLOCK keeps the open from waiting for a carrier, and O_NOCTTY keeps the line from
    // becoming this process's controlling terminal.
    const int fd = ::open(QFile::encodeName(device).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd >= 0) {
        ::tcflush(fd, TCIOFLUSH);
        ::close(fd);
    }
}

// Runs mbpoll on a terminal of its own and counts the results in its output as they arrive, since
// mbpoll offers no metrics to ask. The callback hands each chunk to the counter, which was told
// after how many results to stop.
MbpollRun runMbpoll(const QString &mbpoll, const QString &device)
{
    quietLine(device);
    MbpollRun result;
    ChildTerminal terminal;
    if (!terminal.isOpen()) {
        result.failure = "no pseudo-terminal for its output";
        return result;
    }
    ReadingCounter counter;
    counter.stopAfter(kMbpollReads);
    const ChildRun run = terminal.run(
        {QFile::encodeName(mbpoll), "-m", "rtu", "-b", QByteArray::number(kBaud), "-P", "none",
         "-a", "1:" + QByteArray::number(kSensors), "-r", "1", "-c", "1", "-l", "11", "-o", "0.3",
         QFile::encodeName(device)},
        kMbpollReads * 100 + 20000, [&](const QByteArray &chunk) { return counter.take(chunk); });
    if (!run.started) {
        result.failure = "mbpoll did not start";
        return result;
    }
    result.reads = counter.results();
    result.good = counter.good();
    result.seconds = double(run.wallNs) / 1e9;
    // With no results at all the per-read figures stay 0 instead of dividing by zero.
    result.cpuPerReadUs = result.reads > 0 ? double(run.cpuNs) / result.reads / 1000.0 : 0;
    result.wakeUpsPerRead = result.reads > 0 ? double(run.wakeUps) / result.reads : 0;
    return result;
}

} // namespace

// Runs the programs one after another on the same simulated line and then writes the whole report.
// A failed service run ends the report with its reason; a missing or failed mbpoll merely loses
// its row and the goal that depends on it.
QString benchServe(int reads)
{
    QString text;
    QTextStream out(&text);
    out << "## co2ctl serve on a paced line of " << kSensors << " sensors\n\n";
    QTemporaryDir dir;
    SimProcess sim;
    if (!sim.start(dir.path(), kBenchPort,
                   {"--quiet", "--address", QStringLiteral("1-%1").arg(kSensors), "--paced",
                    "--baud", QString::number(kBaud), "--fixed-ppm", QString::number(kPpm)})) {
        out << "The simulator or its port did not come up.\n\n";
        return text;
    }
    // The line is open to one program at a time: the service with a broker, then with metrics
    // alone, then mbpoll.
    const ServeRun published = runServe(sim.devicePath(), reads, true);
    // The run comparable with mbpoll, which publishes nothing either. The run before it carries
    // the rate and memory goals.
    const ServeRun polling = runServe(sim.devicePath(), kMetricsOnlyReads, false);
    for (const ServeRun *run : {&published, &polling})
        if (!run->failure.isEmpty()) {
            out << run->failure << ".\n\n";
            return text;
        }
    const QString mbpoll = QStandardPaths::findExecutable("mbpoll");
    const MbpollRun theirs = mbpoll.isEmpty() ? MbpollRun{"mbpoll is not installed (`make bench` "
                                                          "installs it)"}
                                              : runMbpoll(mbpoll, sim.devicePath());

    const double wireRate = 1000.0 / wireMsPerRead();
    const double lineRate = 1000.0 / simulatedLineMsPerRead();
    out << "co2sim `--address 1-" << kSensors << " --paced --baud " << kBaud
        << "` (each reply sent at the pace of the baud rate, 10 bits a byte, after a silence of "
           "3.5 characters) on a virtual serial pair. `co2ctl serve --address 1-"
        << kSensors
        << " --interval 10 --timeout 300 --metrics-listen ...`, so that sweeps follow each other "
           "at once; its reads counted from its own metrics (read every "
        << "500 ms), after " << kWarmUpReads
        << " to warm up, its CPU time and wake-ups (the times a thread went to sleep waiting) "
           "those of all its threads over those reads. Run twice: with "
        << (published.withBroker
                ? "`--mqtt-host` on a mosquitto broker of its own on loopback (QoS 1: each good "
                  "read published and acknowledged, Home Assistant discovery on), "
                : "(no broker: mosquitto is not installed) ")
        << "and with the metrics alone, polling as mbpoll does. mbpoll is `-m rtu -b " << kBaud
        << " -P none -a 1:" << kSensors
        << " -r 1 -c 1 -l 11 -o 0.3` (its shortest pause between rounds), sent SIGINT after "
        << kMbpollReads << " results; its CPU time and wake-ups are those of its whole process.\n\n"
        << "The wire limit counts what a real line carries for one read: the request ("
        << kRequestBytes << " bytes), a silence of 3.5 characters, the reply (" << kReplyBytes
        << " bytes), a silence: " << number(wireMsPerRead(), 2) << " ms, " << number(wireRate)
        << " reads/s. On the pseudo-terminal the request arrives at once, so this line carries "
        << "at most " << number(lineRate) << " reads/s (the reply and the two silences).\n\n"
        << "| program | reads | good | wall (s) | reads/s | / wire limit | / simulated line | "
           "CPU per read (µs) | wake-ups per read | of the main thread |\n"
        << "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n";
    // Writes one table row and returns its rate, so that the goal below is judged on the very
    // number the row was made from.
    const auto row = [&](const QString &label, qint64 count, qint64 good, double seconds,
                         double cpuUs, double wakeUps, double mainWakeUps) {
        const double rate = double(count) / seconds;
        out << QString("| %1 | %2 | %3 | %4 | %5 | %6 | %7 | %8 | %9 | %10 |\n")
                   .arg(label)
                   .arg(count)
                   .arg(good)
                   .arg(number(seconds), number(rate), number(rate / wireRate, 2),
                        number(rate / lineRate, 2), number(cpuUs), number(wakeUps),
                        number(mainWakeUps));
        return rate;
    };
    const double ourRate =
        row(published.withBroker ? "co2ctl serve, MQTT and metrics" : "co2ctl serve, metrics",
            published.reads, published.good, published.seconds, published.cpuPerReadUs,
            published.wakeUpsPerRead, published.mainWakeUpsPerRead);
    row("co2ctl serve, metrics alone", polling.reads, polling.good, polling.seconds,
        polling.cpuPerReadUs, polling.wakeUpsPerRead, polling.mainWakeUpsPerRead);
    // No count by thread was taken for mbpoll, so its whole-process wake-ups fill both columns.
    if (theirs.failure.isEmpty())
        row("mbpoll", theirs.reads, theirs.good, theirs.seconds, theirs.cpuPerReadUs,
            theirs.wakeUpsPerRead, theirs.wakeUpsPerRead);
    else
        out << "| mbpoll | " << theirs.failure << " | | | | | | | | |\n";

    // Taken from the first run, whose length the caller sets through `reads`, and not from the
    // fixed 2000 reads of the second.
    const qint64 growth = published.residentAtEndKiB - published.residentAtGrowthFromKiB;
    out << "\nResident memory of the service (the run with "
        << (published.withBroker ? "MQTT" : "metrics") << "): " << published.residentAtGrowthFromKiB
        << " KiB after " << kGrowthFrom << " reads, " << published.residentAtEndKiB << " KiB after "
        << published.reads << " (growth " << growth << " KiB).\n\n";
    const auto verdict = [](bool met) { return met ? QString("met") : QString("**not met**"); };
    // With the constants above the rate goal is 0.95 * 43.6, about 41.5 reads a second. A growth
    // of 1023 KiB still meets the memory goal, 1024 does not.
    out << "Goals: at least 0.95 of the wire limit: " << verdict(ourRate >= 0.95 * wireRate)
        << "; CPU per read at most mbpoll's, polling alike (metrics alone): "
        << (theirs.failure.isEmpty() ? verdict(polling.cpuPerReadUs <= theirs.cpuPerReadUs)
                                     : QString("not measured"))
        << "; memory flat (growth under 1 MiB): " << verdict(growth < 1024) << ".\n\n";
    return text;
}
