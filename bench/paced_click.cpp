// "单次" on a paced line: from the click to the value shown, against the time the exchange
// takes on the wire.

#include "bench_support.h"
#include "benchmarks.h"

#include <QTextStream>

namespace {

constexpr int kWarmUp = 20;
constexpr int kBaud = 9600;
// A character takes ten bit times on the wire, its eight data bits with a start and a stop bit: 10
// × 1000 / 9600 = 1.042 ms.
constexpr double kCharacterMs = 10 * 1000.0 / kBaud;
constexpr double kSilenceCharacters = 3.5;
// The sizes of a Modbus RTU read of a single register, checksum included; a request for more
// registers would make the reply longer by two bytes each.
constexpr int kRequestBytes = 8;
constexpr int kReplyBytes = 7;

} // namespace

QString benchPacedClick(int count)
{
    WindowOnSim bench;
    if (!bench.open({"--fixed-ppm", "777", "--paced", "--baud", QString::number(kBaud)}))
        return "## \"单次\" on a paced line\n\nThe simulator or its port did not come up.\n\n";
    std::vector<qint64> samples;
    int lost = 0;
    clickRoundTrips(*bench.window, kWarmUp, count, samples, lost);
    // Read once after the last click, so it vouches for the value on show at the end, not for each
    // reply. The 777 must match the --fixed-ppm given above.
    const bool shown = bench.window->controls().txtValue(0)->text() == "777";
    const Spread spread = spreadOf(samples);
    // The request, the silence that ends it, the reply; on the pseudo-terminal the request
    // arrives at once.
    const double wireMs = (kRequestBytes + kSilenceCharacters + kReplyBytes) * kCharacterMs;
    // The wire time is (8 + 3.5 + 7) × 1.042 = 19.27 ms and this one, without the request, (3.5 +
    // 7) × 1.042 = 10.94 ms. The goal is set against the longer: at most 1.05 × 19.27 = 20.23 ms.
    const double lineMs = (kSilenceCharacters + kReplyBytes) * kCharacterMs;
    const double medianMs = spread.medianUs / 1000.0;

    QString text;
    QTextStream out(&text);
    out << "## \"单次\" on a paced line\n\n"
        << count << " clicks on \"单次\" (after " << kWarmUp << " to warm up), each timed from "
        << "the click until the window has decoded the reply, against co2sim `--paced --baud "
        << kBaud << "` (the reply sent at the pace of the baud rate after a silence of 3.5 "
        << "characters). The exchange on a wire: request (" << kRequestBytes
        << " bytes), silence, reply (" << kReplyBytes
        << " bytes) = " << QString::number(wireMs, 'f', 2)
        << " ms; on the pseudo-terminal, where the request "
        << "arrives at once, " << QString::number(lineMs, 'f', 2) << " ms.\n\n"
        << "| median (ms) | p99 (ms) | / wire time | / pseudo-terminal's time | no reply |\n"
        << "|---:|---:|---:|---:|---:|\n"
        << QString("| %1 | %2 | **%3** | %4 | %5 |\n\n")
               .arg(medianMs, 0, 'f', 2)
               .arg(spread.p99Us / 1000.0, 0, 'f', 2)
               .arg(medianMs / wireMs, 0, 'f', 2)
               .arg(medianMs / lineMs, 0, 'f', 2)
               .arg(lost)
        << "Goal: at most 1.05 × the wire time: "
        << (medianMs <= 1.05 * wireMs ? "met" : "**not met**")
        << "; the value shown: " << (shown ? "777, as the simulator holds" : "WRONG") << ".\n\n";
    return text;
}
