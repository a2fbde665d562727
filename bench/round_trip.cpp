// Round trip: "单次" pressed on the real window until the reply is decoded, against co2sim;
// then, against the same simulator, libmodbus's modbus_read_registers for the same register.

#include "bench_support.h"
#include "benchmarks.h"
#include "line/comm_control.h"
#include "support/loop_watch.h"

#include <QElapsedTimer>
#include <QTextStream>

#include <modbus/modbus.h>

namespace {

constexpr int kWarmUp = 20;
// The two take turns in blocks, so that a busy spell of the machine falls on both alike.
constexpr int kBlocks = 10;

void libmodbusRoundTrips(const QString &device, int count, std::vector<qint64> &samples, int &lost)
{
    modbus_t *ctx = modbus_new_rtu(device.toLocal8Bit().constData(), 9600, 'N', 8, 1);
    if (!ctx || modbus_set_slave(ctx, 1) != 0 || modbus_connect(ctx) != 0) {
        lost += count;
        if (ctx)
            modbus_free(ctx);
        return;
    }
    QElapsedTimer clock;
    for (int i = -kWarmUp; i < count; ++i) {
        std::uint16_t value = 0;
        clock.start();
        const int read = modbus_read_registers(ctx, 0, 1, &value);
        const qint64 elapsed = clock.nsecsElapsed();
        if (read != 1)
            ++lost;
        else if (i >= 0)
            samples.push_back(elapsed);
    }
    modbus_close(ctx);
    modbus_free(ctx);
}

} // namespace

QString benchRoundTrip(int count)
{
    WindowOnSim bench;
    if (!bench.open({"--fixed-ppm", "777"}))
        return "Round trip: the simulator or its port did not come up.\n";

    std::vector<qint64> toolSamples;
    std::vector<qint64> libSamples;
    int toolLost = 0;
    int libLost = 0;
    bool shown = true;
    // CPU time of this process alone (the simulator is another): steadier than the wall clock
    // on a busy machine.
    qint64 toolCpuNs = 0;
    qint64 libCpuNs = 0;
    for (int block = 0; block < kBlocks; ++block) {
        bench.window->selectPort(kBenchPort - 1);
        qint64 cpu = processCpuNs();
        clickRoundTrips(*bench.window, kWarmUp, count / kBlocks, toolSamples, toolLost);
        toolCpuNs += processCpuNs() - cpu;
        shown = shown && bench.window->controls().txtValue(0)->text() == "777";
        // The simulator's line is open to one program at a time.
        bench.window->comm().setPortOpen(false);
        cpu = processCpuNs();
        libmodbusRoundTrips(bench.sim.devicePath(), count / kBlocks, libSamples, libLost);
        libCpuNs += processCpuNs() - cpu;
    }
    // Per request, warm-up requests included.
    const double perRequest = 1000.0 * (count / kBlocks + kWarmUp) * kBlocks;
    const Spread tool = spreadOf(toolSamples);
    const Spread lib = spreadOf(libSamples);

    QString text;
    QTextStream out(&text);
    out << "## Round trip\n\n"
        << count << " requests each for register 0 of device 1, in " << kBlocks
        << " turns of the two (each turn after " << kWarmUp
        << " requests to warm up), against one co2sim over a virtual serial pair.\n\n"
        << "| | median (µs) | p99 (µs) | CPU time per request (µs) | no reply |\n"
        << "|---|---:|---:|---:|---:|\n";
    out << QString("| co2panel: \"单次\" until the reply is decoded | %1 | %2 | %3 | %4 |\n")
               .arg(tool.medianUs, 0, 'f', 1)
               .arg(tool.p99Us, 0, 'f', 1)
               .arg(toolCpuNs / perRequest, 0, 'f', 1)
               .arg(toolLost);
    out << QString("| libmodbus: modbus_read_registers | %1 | %2 | %3 | %4 |\n")
               .arg(lib.medianUs, 0, 'f', 1)
               .arg(lib.p99Us, 0, 'f', 1)
               .arg(libCpuNs / perRequest, 0, 'f', 1)
               .arg(libLost);
    const double ratio = lib.medianUs > 0 ? tool.medianUs / lib.medianUs : 0;
    out << QString("\nRatio of the medians, co2panel / libmodbus: **%1** (target: at most 1.5); "
                   "the reading shown: %2.\n\n")
               .arg(ratio, 0, 'f', 2)
               .arg(shown ? "777, as the simulator holds" : "WRONG");
    return text;
}
