#pragma once

#include "sim_runner.h"

#include "window/main_window.h"

#include <QTemporaryDir>

#include <memory>
#include <vector>

constexpr int kBenchPort = 5;

// Median and 99th percentile of a set of durations, in microseconds.
struct Spread
{
    double medianUs = 0;
    double p99Us = 0;
};
Spread spreadOf(std::vector<qint64> nanoseconds);

// A simulator on its own COMn and the real window opened on it, as an operator has them.
struct WindowOnSim
{
    QTemporaryDir dir;
    SimRunner sim{dir.path(), kBenchPort};
    std::unique_ptr<MainWindow> window;

    // False when the simulator or the port would not come up.
    bool open(const QStringList &simOptions);
};

// Runs the handler the receive event of one request reaches, then waits until the reply has
// been decoded. False when no reply came within the timeout.
bool waitForReply(MainWindow &window, const std::function<void()> &request, int timeoutMs = 2000);

// Peak resident memory of this process so far, in KiB.
qint64 peakResidentKiB();
