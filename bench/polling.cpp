// Polling fidelity: the timer at its shortest period (50 ms) against co2sim for a while; every
// tick should send a request and every request should have its reply decoded.

#include "bench_support.h"
#include "benchmarks.h"
#include "line/comm_control.h"
#include "support/loop_watch.h"

#include <QEventLoop>
#include <QTextStream>
#include <QTimer>

namespace {

constexpr int kPeriodMs = 50;

} // namespace

QString benchPolling(int seconds)
{
    WindowOnSim bench;
    if (!bench.open({"--fixed-ppm", "777"}))
        return "Polling: the simulator or its port did not come up.\n";
    MainWindow &window = *bench.window;
    Controls &ui = window.controls();

    int ticks = 0;
    int decoded = 0;
    int wrong = 0;
    QObject::connect(ui.Timer2, &QTimer::timeout, [&] { ++ticks; });
    QObject::connect(&window.comm(), &CommControl::OnComm, [&] {
        if (window.comm().CommEvent() != CommControl::EvReceive)
            return;
        ++decoded;
        if (ui.txtValue(0)->text() != "777")
            ++wrong;
    });

    // Let the new window settle (polish, fonts) before anything is measured.
    QEventLoop loop;
    QTimer::singleShot(500, &loop, &QEventLoop::quit);
    loop.exec();

    // What merely waking up for an empty timer every period costs on this machine.
    QTimer idle;
    int idleTicks = 0;
    QObject::connect(&idle, &QTimer::timeout, [&] { ++idleTicks; });
    const qint64 idleBefore = processCpuNs();
    idle.start(kPeriodMs);
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    idle.stop();
    const double idleUs = idleTicks ? double(processCpuNs() - idleBefore) / idleTicks / 1000.0 : 0;

    ui.txtTimerSet->setText(QString::number(kPeriodMs));
    const qint64 cpuBefore = processCpuNs();
    ui.cmdOneM->click();
    // Half a period past the last tick, and precise: a stop at the very moment of the last tick
    // (or a coarse one, which may come early) would race it.
    QTimer::singleShot(seconds * 1000 + kPeriodMs / 2, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
    ui.cmdStopOnce->click();
    const qint64 cpuNs = processCpuNs() - cpuBefore;

    // The last request's reply is still on its way.
    QTimer::singleShot(500, &loop, &QEventLoop::quit);
    loop.exec();

    const int expected = seconds * 1000 / kPeriodMs;
    const int sent = ui.lblCounter->text().toInt() - 1;
    QString text;
    QTextStream out(&text);
    out << "## Polling fidelity\n\n"
        << "\"循环\" at " << kPeriodMs << " ms for " << seconds << " s against co2sim.\n\n"
        << "| ticks expected | ticks counted | requests sent | replies decoded | replies lost "
           "| wrong values | CPU time per poll (µs) |\n"
        << "|---:|---:|---:|---:|---:|---:|---:|\n"
        << QString("| %1 | %2 | %3 | %4 | %5 | %6 | %7 |\n\n")
               .arg(expected)
               .arg(ticks)
               .arg(sent)
               .arg(decoded)
               .arg(sent - decoded)
               .arg(wrong)
               .arg(ticks ? double(cpuNs) / ticks / 1000.0 : 0.0, 0, 'f', 1)
        << QString("For comparison, an empty timer of the same period in the same process costs "
                   "%1 µs of CPU time per tick here: the price of waking up at all.\n\n")
               .arg(idleUs, 0, 'f', 1);
    return text;
}
