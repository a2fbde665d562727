// A line behind a serial server: Debian's ser2net in front of the simulator's pseudo-terminal,
// reached as rtuovertcp://, beside the pseudo-terminal itself, in turns in one run: a request's
// round trip through the exchange, and the service's pace on a paced line of ten sensors.

#include "bench_support.h"
#include "benchmarks.h"
#include "line_round_trips.h"
#include "reading_counter.h"
#include "serve_run.h"
#include "support/ser2net_process.h"
#include "support/sim_process.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <memory>

namespace {

// Between requests, longer than the request's time on a 9600 baud wire and the silence after it
// (8 + 3.5 characters, 12 ms), which the serial line keeps before its next frame, so that only
// the round trip itself is timed.
constexpr int kPauseMs = 15;
constexpr int kSensors = 10;
constexpr int kBaud = 9600;
constexpr int kTurns = 3;

// The service's reads per second on `port` over `reads` reads, after 200 to warm up.
double servePace(const QString &port, int reads)
{
    // Each call runs a service of its own, so the counters begin anew and no turn inherits the
    // state of the one before.
    MeteredService serve;
    // A service that does not start counts as a pace of 0, which then takes part in the median
    // like any other turn.
    if (!serve.start({"--port", port, "--address", QStringLiteral("1-%1").arg(kSensors),
                      "--interval", "10", "--timeout", "300"}))
        return 0;
    // One deadline covers both waits below, the warm-up and the measured reads: 1000 reads give
    // 160 s, 200 give 80 s.
    const QDeadlineTimer deadline(qint64(reads) * 100 + 60000);
    const QByteArray start = serve.metricsAfter(200, deadline);
    QElapsedTimer clock;
    clock.start();
    // The target is counted from the polls really seen, not from 200: if the first snapshot
    // already holds 203, then 1000 reads end at 1203.
    const QByteArray end = serve.metricsAfter(pollsIn(start) + reads, deadline);
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    // Stopped before the results are looked at, so that the line is given up on the failing path
    // too.
    serve.stop();
    if (start.isEmpty() || end.isEmpty())
        return 0;
    // The waits go by polls, but the pace counts the good readings alone, so failed or wrong ones
    // lower it: 980 good ones among 1000 in 10 s are 98 reads/s.
    return double(goodIn(end) - goodIn(start)) / seconds;
}

} // namespace

QString benchNetworkLine(int reads)
{
    QString text;
    QTextStream out(&text);
    out << "## Over a serial server\n\n";
    if (const QString missing = Ser2netProcess::missing(); !missing.isEmpty()) {
        out << missing << ".\n\n";
        return text;
    }
    QTemporaryDir dir;
    SimProcess quick;
    SimProcess paced;
    // Two servers stand before the unpaced simulator, one with ser2net's defaults and one with
    // chardelay off, so that the server's gathering wait can be told from the cost of the network.
    Ser2netProcess quickServer;
    Ser2netProcess promptServer;
    Ser2netProcess pacedServer;
    const QString all = QStringLiteral("1-%1").arg(kSensors);
    // The order is needed: each server is given the device path of a simulator that must already
    // be running. The first failure skips the starts after it.
    if (!quick.start(dir.path(), kBenchPort, {"--quiet", "--fixed-ppm", QString::number(kPpm)}) ||
        !paced.start(dir.path(), kBenchPort + 1,
                     {"--quiet", "--address", all, "--paced", "--baud", QString::number(kBaud)}) ||
        !quickServer.start(quick.devicePath(), kBaud) ||
        !promptServer.start(quick.devicePath(), kBaud, {"chardelay: false"}) ||
        !pacedServer.start(paced.devicePath(), kBaud)) {
        out << "The simulators or the serial servers did not come up.\n\n";
        return text;
    }

    std::vector<qint64> direct;
    std::vector<qint64> served;
    std::vector<qint64> prompt;
    int directLost = 0;
    int servedLost = 0;
    int promptLost = 0;
    std::vector<double> directPace;
    std::vector<double> servedPace;
    // In turns, so that a busy spell of the machine falls on both alike.
    for (int turn = 0; turn < kTurns; ++turn) {
        // The three round trips use the same simulator one after another; each closes its line
        // before the next one opens. The two paces below do the same with the paced simulator.
        roundTrips(quick.devicePath(), reads, kPauseMs, direct, directLost);
        roundTrips(quickServer.url(), reads, kPauseMs, served, servedLost);
        roundTrips(promptServer.url(), reads, kPauseMs, prompt, promptLost);
        directPace.push_back(servePace(paced.devicePath(), reads));
        servedPace.push_back(servePace(pacedServer.url(), reads));
    }
    const Spread directSpread = spreadOf(direct);
    const Spread servedSpread = spreadOf(served);
    const Spread promptSpread = spreadOf(prompt);
    // Takes a copy, so that sorting leaves the paces in the order of the turns for the table
    // below. The list must not be empty; with three turns the middle is index 1.
    const auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    // One failed turn does not spoil the result: 0, 95 and 96 still give 95. It takes two of the
    // three to bring the median to 0.
    const double directRate = median(directPace);
    const double servedRate = median(servedPace);

    out << "co2sim's pseudo-terminal directly, and ser2net (raw TCP on 127.0.0.1, the device at "
        << kBaud << " baud, 8N1) in front of it as `rtuovertcp://127.0.0.1:PORT`, in " << kTurns
        << " turns of the two.\n\n"
        << "### Round trip\n\n"
        << reads << " requests a turn for register 0 of device 1 (co2sim unpaced), each timed "
        << "from the start of the exchange to its answer, " << kPauseMs
        << " ms apart (more than the request's time on the wire and the silence the serial line "
           "keeps "
           "before its next frame).\n\n"
        << "| line | median (µs) | p99 (µs) | no reply |\n|---|---:|---:|---:|\n"
        << "| pseudo-terminal | " << number(directSpread.medianUs) << " | "
        << number(directSpread.p99Us) << " | " << directLost << " |\n"
        << "| ser2net, rtuovertcp:// | " << number(servedSpread.medianUs) << " | "
        << number(servedSpread.p99Us) << " | " << servedLost << " |\n"
        << "| ser2net `chardelay: false`, rtuovertcp:// | " << number(promptSpread.medianUs)
        << " | " << number(promptSpread.p99Us) << " | " << promptLost << " |\n\n";
    // Compared with the server that has chardelay off, as the default one's median also holds its
    // gathering wait.
    const double addedUs = promptSpread.medianUs - directSpread.medianUs;
    out << "ser2net by default gathers what the device sends until the line has been quiet for a "
           "few characters' time before it passes it on (its `chardelay`), as serial servers do "
           "to send a reply in one packet: that wait is the server's, set in the server. "
           "Without it, the network adds "
        << number(addedUs)
        << " µs to the median. Goal: at most 0.5 ms: " << verdict(promptLost == 0 && addedUs <= 500)
        << ".\n\n"
        << "### The service on a paced line\n\n"
        << "co2sim `--address " << all << " --paced --baud " << kBaud
        << "`; `co2ctl serve --address " << all
        << " --interval 10 --timeout 300`, good reads per second from its metrics over " << reads
        << " reads after 200 to warm up.\n\n"
        << "| turn | pseudo-terminal (reads/s) | ser2net (reads/s) |\n|---:|---:|---:|\n";
    for (int turn = 0; turn < kTurns; ++turn)
        out << "| " << turn + 1 << " | " << number(directPace[turn]) << " | "
            << number(servedPace[turn]) << " |\n";
    // Without a direct pace there is nothing to divide by, and the share of 0 fails the goal.
    // Otherwise 95 reads/s over the network against 98 directly give 0.969, which meets it.
    const double share = directRate > 0 ? servedRate / directRate : 0;
    out << "\nMedians: " << number(directRate) << " and " << number(servedRate)
        << " reads/s; ratio ser2net / direct: **" << number(share, 3)
        << "**. Goal: at least 0.95: " << verdict(share >= 0.95) << ".\n\n";
    return text;
}
