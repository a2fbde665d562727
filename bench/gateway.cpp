// The service's Modbus TCP gateway: what a read through it adds to a round trip on the line
// itself, taken in turns, and the service's polls while a client reads through it as fast as it
// can on a paced line; then the gateway beside pymodbus as a forwarder on the same line.

#include "bench_support.h"
#include "benchmarks.h"
#include "line_round_trips.h"
#include "reading_counter.h"
#include "serve_run.h"
#include "support/pymodbus_server.h"
#include "support/serve_support.h"
#include "support/sim_process.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>

namespace {

// The number of rounds of each comparison, and also the divisor that turns the summed rates of
// clientRates into a mean.
constexpr int kTurns = 3;
constexpr int kPauseMs = 15; // more than a request's time on a 9600 baud wire and the silence
constexpr int kSensors = 10;
constexpr int kIntervalMs = 1000;
constexpr int kBaud = 9600;
constexpr int kIdleIntervalMs = 60000; // polled once a minute: the gateway has the line

QString gatewayUrl(int port)
{
    // The host has to agree with the one given to --gateway-listen in startWithGateway, and the
    // port has to be the same number passed there.
    return QStringLiteral("tcp://127.0.0.1:%1").arg(port);
}

// The service on `device` with its gateway on `port`, once it has polled.
bool startWithGateway(MeteredService &serve, const QString &device, const QString &addresses,
                      int intervalMs, int port)
{
    // The order of the two conditions matters: the metrics are asked for only once the start has
    // succeeded. An empty answer at the end of the 20 s counts as a failed start, so the callers
    // test one bool for both cases.
    return serve.start({"--port", device, "--address", addresses, "--interval",
                        QString::number(intervalMs), "--timeout", "300", "--gateway-listen",
                        QStringLiteral("127.0.0.1:%1").arg(port)}) &&
           !serve.metricsAfter(1, QDeadlineTimer(20000)).isEmpty();
}

// The reads per second one client gets, asking as fast as it can, through each gateway alone on
// a paced line of one sensor, in turns.
struct PeerRates
{
    // Both rates are means over kTurns turns. A turn whose gateway did not start adds nothing
    // while the divisor stays kTurns, and 0 means that no turn brought an answer.
    double ours = 0;
    double peer = 0;
};

// Divides by the time measured, not by the time asked for, because opening the line comes on top
// of it: 750 answers asked for over 15 s that took 15.2 s in all give 49.3 reads/s.
double ratePerSecond(const QString &url, int seconds)
{
    QElapsedTimer clock;
    clock.start();
    const int answers = answersWithin(url, seconds * 1000);
    return answers / (double(clock.nsecsElapsed()) / 1e9);
}

PeerRates clientRates(const QString &device, int seconds)
{
    PeerRates rates;
    for (int turn = 0; turn < kTurns; ++turn) {
        {
            // The inner block destroys the service before the forwarder is started on the same
            // device. The forwarder in turn is destroyed at the end of the loop body, before the
            // next turn's service, so that each has the line alone.
            MeteredService serve;
            const int port = freePort();
            if (startWithGateway(serve, device, "1", kIdleIntervalMs, port))
                rates.ours += ratePerSecond(gatewayUrl(port), seconds) / kTurns;
        }
        PymodbusServer forwarder;
        if (forwarder.startForwarder(device, kBaud, {1}))
            rates.peer += ratePerSecond(forwarder.url(), seconds) / kTurns;
    }
    return rates;
}

} // namespace

// Builds one Markdown section and returns it. When a simulator or the service does not start, the
// section ends early with a sentence saying so, and the measurements taken up to then are dropped.
QString benchGateway(int reads, int seconds)
{
    QString text;
    QTextStream out(&text);
    out << "## The service's gateway\n\n";
    // Declared before the simulators, which are started in this directory, so it is destroyed
    // after them.
    QTemporaryDir dir;
    // The unpaced simulator serves the round trips, where only the added time counts. The paced
    // one with ten sensors serves the polls under load, and the paced one with a single sensor
    // serves the reads per second beside the peer.
    SimProcess quick;
    SimProcess paced;
    SimProcess single;
    const QString all = QStringLiteral("1-%1").arg(kSensors);
    // All three run at the same time, hence the three neighbouring ports from kBenchPort on.
    if (!quick.start(dir.path(), kBenchPort, {"--quiet", "--fixed-ppm", QString::number(kPpm)}) ||
        !paced.start(dir.path(), kBenchPort + 1,
                     {"--quiet", "--address", all, "--paced", "--baud", QString::number(kBaud)}) ||
        !single.start(dir.path(), kBenchPort + 2,
                      {"--quiet", "--paced", "--baud", QString::number(kBaud)})) {
        out << "The simulators did not come up.\n\n";
        return text;
    }

    // The line is the service's while it runs: the direct turn while it does not.
    std::vector<qint64> direct;
    std::vector<qint64> through;
    std::vector<qint64> peer;
    int directLost = 0;
    int throughLost = 0;
    int peerLost = 0;
    // An empty text from missing() means that pymodbus can be used. Otherwise the peer's turns and
    // clientRates are skipped, and the text becomes the reason printed in the last section.
    const bool withPeer = PymodbusServer::missing().isEmpty();
    for (int turn = 0; turn < kTurns; ++turn) {
        roundTrips(quick.devicePath(), reads, kPauseMs, direct, directLost);
        {
            // This block must end before the forwarder below starts and before the next direct
            // turn, as all of them use the device of the same simulator.
            MeteredService serve;
            const int port = freePort();
            if (!startWithGateway(serve, quick.devicePath(), "1", kIdleIntervalMs, port)) {
                out << "co2ctl serve did not start with its gateway.\n\n";
                return text;
            }
            roundTrips(gatewayUrl(port), reads, kPauseMs, through, throughLost);
        }
        // A forwarder that does not start adds neither samples nor losses for its turn.
        PymodbusServer forwarder;
        if (withPeer && forwarder.startForwarder(quick.devicePath(), kBaud, {1}))
            roundTrips(forwarder.url(), reads, kPauseMs, peer, peerLost);
    }
    // The halving is in whole seconds: 30 gives 15 and 5 gives 2. Each gateway reads that long in
    // each of the three turns, so 30 makes about 90 s in all.
    const PeerRates rates = withPeer ? clientRates(single.devicePath(), seconds / 2) : PeerRates{};

    MeteredService serve;
    const int port = freePort();
    if (!startWithGateway(serve, paced.devicePath(), all, kIntervalMs, port)) {
        out << "co2ctl serve did not start with its gateway.\n\n";
        return text;
    }
    // The counters run on from the service's start, so only the difference between two snapshots
    // belongs to the client's stretch. The clock starts after this one and is read after the
    // second, so that the elapsed time covers the polls counted between them.
    const QByteArray before = serve.metrics();
    QElapsedTimer clock;
    clock.start();
    const int answers = answersWithin(gatewayUrl(port), seconds * 1000);
    const QByteArray after = serve.metrics();
    const double elapsed = double(clock.nsecsElapsed()) / 1e9;
    // A negative value marks that no sensor has been looked at yet. A sensor with 0 polls must
    // still be able to become the fewest.
    qint64 fewest = -1;
    qint64 allPolls = 0;
    for (int address = 1; address <= kSensors; ++address) {
        // The closing quote belongs to the label: without it, address 1 would also match the
        // counters of address 10.
        const QByteArray label = QStringLiteral("address=\"%1\"").arg(address).toUtf8();
        const qint64 polls = pollsIn(after, label) - pollsIn(before, label);
        fewest = fewest < 0 ? polls : std::min(fewest, polls);
        allPolls += polls;
    }
    // 30.02 s at an interval of 1000 ms is 30.02 intervals. The goal below cuts that to 30 whole
    // polls, so a part of an interval at the end asks for no further poll.
    const double intervals = elapsed * 1000.0 / kIntervalMs;

    const Spread directSpread = spreadOf(direct);
    const Spread throughSpread = spreadOf(through);
    // Lost requests leave no sample and so do not show in a median, which is why the goal below
    // asks for no lost reply as well as for at most 1000 µs.
    const double addedUs = throughSpread.medianUs - directSpread.medianUs;
    out << "### Round trip\n\n"
        << "co2sim (unpaced, 9600 baud) on its pseudo-terminal: " << reads
        << " requests a turn for register 0 of device 1 through the exchange, " << kPauseMs
        << " ms apart, on the pseudo-terminal itself and through `co2ctl serve --gateway-listen` "
           "(as `tcp://127.0.0.1:PORT`, the service polling once a minute), in "
        << kTurns << " turns.\n\n"
        << "| line | median (µs) | p99 (µs) | no reply |\n|---|---:|---:|---:|\n"
        << "| the pseudo-terminal | " << number(directSpread.medianUs) << " | "
        << number(directSpread.p99Us) << " | " << directLost << " |\n"
        << "| through the gateway | " << number(throughSpread.medianUs) << " | "
        << number(throughSpread.p99Us) << " | " << throughLost << " |\n\n"
        << "The gateway adds " << number(addedUs)
        << " µs to the median. Goal: at most 1 ms: " << verdict(throughLost == 0 && addedUs <= 1000)
        << ".\n\n"
        << "### The polls while a client reads as fast as it can\n\n"
        << "co2sim `--address " << all << " --paced --baud 9600`; `co2ctl serve --address " << all
        << " --interval " << kIntervalMs
        << " --timeout 300 --gateway-listen ...`; a client reads device 1 through the gateway, "
           "each request as soon as the last is answered, for "
        << seconds << " s.\n\n"
        << "| intervals | polls of the least polled sensor | the client's answers | its reads/s |\n"
        << "|---:|---:|---:|---:|\n"
        << "| " << number(intervals) << " | " << fewest << " | " << answers << " | "
        << number(answers / elapsed) << " |\n\n"
        << "Goal: every sensor still polled once per interval (at least " << int(intervals)
        << " polls): " << verdict(fewest >= qint64(intervals)) << ".\n\n";
    // Guards the division, as the rate is 0 without pymodbus or without answers. For example, 300
    // polls and 1260 answers in 30 s are 52 exchanges a second; against 53 for a client alone,
    // that is 0.981 of the line.
    if (rates.ours > 0) {
        // Each poll and each read is one exchange of the same length on this line.
        const double used = (double(allPolls) + answers) / elapsed / rates.ours;
        out << "The line answers " << number(rates.ours)
            << " reads/s to a client that has it alone (below); the polls and the client's reads "
               "together take "
            << number(used, 3) << " of that. Goal: the client's reads fill the line's idle time "
            << "(at least 0.95): " << verdict(used >= 0.95) << ".\n\n";
    }
    out << "### Beside a peer gateway\n\n";
    if (!withPeer) {
        out << "Not taken: " << PymodbusServer::missing() << ".\n\n";
        return text;
    }
    // The samples may be empty here if the forwarder did not start or did not answer. The goal
    // below therefore asks for at least one of them before it compares the medians.
    const Spread peerSpread = spreadOf(peer);
    out << "pymodbus " << PymodbusServer::version()
        << " as a forwarder, as its own examples make one: its Modbus TCP server over a "
           "`RemoteSlaveContext` on its serial client (tests/support/pymodbus_forwarder.py), on "
           "the same line, in turns with our gateway. Round trip: as above, on the unpaced line. "
           "Reads per second: one client asking as fast as it can through each, alone on a line "
           "of one sensor (co2sim `--paced --baud 9600`), "
        << seconds / 2 << " s a turn, in " << kTurns
        << " turns; the service polls once a minute.\n\n"
        << "| gateway | median (µs) | p99 (µs) | no reply | reads/s |\n|---|---:|---:|---:|---:|\n"
        << "| co2serve | " << number(throughSpread.medianUs) << " | " << number(throughSpread.p99Us)
        << " | " << throughLost << " | " << number(rates.ours) << " |\n"
        << "| pymodbus forwarder | " << number(peerSpread.medianUs) << " | "
        << number(peerSpread.p99Us) << " | " << peerLost << " | " << number(rates.peer) << " |\n\n"
        << "Goal: faster than the peer on both: "
        << verdict(!peer.empty() && throughLost == 0 &&
                   throughSpread.medianUs < peerSpread.medianUs && rates.ours > rates.peer)
        << ".\n\n";
    return text;
}
