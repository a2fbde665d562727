// The cost of the traffic record and the trend: CPU time per poll at 50 ms with the record
// window closed, with its record tab shown, and with its trend tab shown, in one run.

#include "bench_support.h"
#include "benchmarks.h"
#include "loop_watch.h"
#include "window/traffic_window.h"

#include <QEventLoop>
#include <QTabWidget>
#include <QTextStream>
#include <QTimer>

namespace {

constexpr int kPeriodMs = 50;

void wait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// CPU time per poll over `seconds` of polling.
double cpuPerPollUs(MainWindow &window, int seconds)
{
    Controls &ui = window.controls();
    const int before = ui.lblCounter->text().toInt();
    const qint64 cpuBefore = processCpuNs();
    wait(seconds * 1000);
    const qint64 cpuNs = processCpuNs() - cpuBefore;
    const int polls = ui.lblCounter->text().toInt() - before;
    return polls > 0 ? double(cpuNs) / polls / 1000.0 : 0.0;
}

} // namespace

QString benchTrafficWindows(int seconds)
{
    WindowOnSim bench;
    if (!bench.open({"--fixed-ppm", "777", "--quiet"}))
        return "Traffic record: the simulator or its port did not come up.\n";
    MainWindow &window = *bench.window;
    Controls &ui = window.controls();
    wait(500);

    ui.txtTimerSet->setText(QString::number(kPeriodMs));
    ui.cmdOneM->click();
    wait(1000);
    const double closed = cpuPerPollUs(window, seconds);
    TrafficWindow &record = window.openTrafficWindow();
    wait(1000);
    const double recordShown = cpuPerPollUs(window, seconds);
    record.tabs()->setCurrentIndex(1);
    wait(1000);
    const double trendShown = cpuPerPollUs(window, seconds);
    ui.cmdStopOnce->click();

    QString text;
    QTextStream out(&text);
    out << "## Traffic record and trend\n\n"
        << "\"循环\" at " << kPeriodMs << " ms against co2sim, " << seconds
        << " s in each state, in one run. CPU time per poll (µs):\n\n"
        << "| record window closed | record tab shown | trend tab shown | ratio (worst / closed) "
           "|\n"
        << "|---:|---:|---:|---:|\n"
        << QString("| %1 | %2 | %3 | %4 |\n\n")
               .arg(closed, 0, 'f', 1)
               .arg(recordShown, 0, 'f', 1)
               .arg(trendShown, 0, 'f', 1)
               .arg(closed > 0 ? std::max(recordShown, trendShown) / closed : 0.0, 0, 'f', 2);
    return text;
}
