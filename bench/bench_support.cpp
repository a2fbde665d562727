/*
 * Sets up a real window against a simulator and times requests sent through it. WindowOnSim has to
 * be opened first; a ReplyWaiter then hooks onto that window's OnComm signal, and clickRoundTrips
 * and pollTickRoundTrip pass it their requests. Both waits run on the calling thread's own event
 * loop, so the window goes on working while the caller is blocked. The remaining functions turn
 * samples into figures for the report.
 */
#include "bench_support.h"

#include "line/comm_control.h"
#include "panel/panel.h"
#include "requests/polling.h"
#include "support/message_recorder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <sys/resource.h>

Spread spreadOf(std::vector<qint64> nanoseconds)
{
    // No samples give a spread of zeros; without this, size() - 1 would wrap around.
    if (nanoseconds.empty())
        return {};
    std::sort(nanoseconds.begin(), nanoseconds.end());
    const auto at = [&](double share) {
        // Nearest rank, rounded: 100 samples give index 50 for the median and 98 (98.01 + 0.5,
        // cut) for the 99th percentile, while with 10 samples the latter is index 9, the largest.
        const auto i = std::size_t(share * double(nanoseconds.size() - 1) + 0.5);
        return double(nanoseconds[i]) / 1000.0;
    };
    return {at(0.5), at(0.99)};
}

bool WindowOnSim::open(const QStringList &simOptions)
{
    if (!sim.start(dir.path(), kBenchPort, QStringList{"--quiet"} + simOptions))
        return false;
    QFile commSet(dir.filePath("comm.set"));
    if (!commSet.open(QIODevice::WriteOnly))
        return false;
    commSet.write(QByteArray::number(kBenchPort) + ",9600\r\n");
    // Closing flushes the settings to disk before the window is made on the same directory.
    commSet.close();
    window = std::make_unique<MainWindow>(dir.path(), nullptr, std::make_unique<MessageRecorder>());
    return window->comm().PortOpen();
}

ReplyWaiter::ReplyWaiter(MainWindow &window, int timeoutMs) : window_(window)
{
    // Connected after the window's own receive handler, so this runs once it has decoded.
    connection_ = QObject::connect(&window.comm(), &CommControl::OnComm, [this] {
        // Any other event, such as an error, also ends the wait but counts as no reply.
        replied_ = window_.comm().CommEvent() == CommControl::EvReceive;
        answered_ = true;
    });
    watchdog_.setSingleShot(true);
    watchdog_.setInterval(timeoutMs);
    // The time-out is also an event, so it wakes the loop in roundTrip when the line stays silent.
    QObject::connect(&watchdog_, &QTimer::timeout, [this] { answered_ = true; });
}

ReplyWaiter::~ReplyWaiter()
{
    // The lambda holds this and has no context object, and the window outlives the waiter, so the
    // connection must be cut by hand.
    QObject::disconnect(connection_);
}

bool ReplyWaiter::roundTrip(const std::function<void()> &request)
{
    // Cleared before the request, which also discards a time-out or stray event that came in
    // between two round trips.
    answered_ = replied_ = false;
    watchdog_.start();
    request();
    // No nested event loop to enter and quit per request: it would add wake-ups of its own.
    while (!answered_)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return replied_;
}

bool pollTickRoundTrip(MainWindow &window, ReplyWaiter &waiter)
{
    if (const int quiet = window.panel().MSComm1.msUntilQuiet(); quiet > 0) {
        QEventLoop loop;
        QTimer::singleShot(quiet, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return waiter.roundTrip([&] { pollTick(window.panel()); });
}

qint64 peakResidentKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void clickRoundTrips(MainWindow &window, int warmUp, int count, std::vector<qint64> &samples,
                     int &lost)
{
    Controls &ui = window.controls();
    ReplyWaiter waiter(window);
    QElapsedTimer clock;
    // Negative turns are the warm-up: with warmUp 3 and count 10, i runs from -3 to 9, and only 0
    // to 9 can give samples. A lost click counts even in the warm-up.
    for (int i = -warmUp; i < count; ++i) {
        clock.start();
        const bool replied = waiter.roundTrip([&] { ui.comDoOnce->click(); });
        const qint64 elapsed = clock.nsecsElapsed();
        if (!replied)
            ++lost;
        else if (i >= 0)
            samples.push_back(elapsed);
    }
}

QString number(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

QString verdict(bool met)
{
    return met ? "met" : "**not met**";
}
