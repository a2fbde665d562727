#pragma once

#include "support/sim_process.h"
#include "window/main_window.h"

#include <QTemporaryDir>
#include <QTimer>

#include <memory>
#include <vector>

constexpr int kBenchPort = 5;

// A figure for the results, with `decimals` after the point; a goal's verdict.
QString number(double value, int decimals = 1);
QString verdict(bool met);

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
    SimProcess sim;
    std::unique_ptr<MainWindow> window;

    // False when the simulator or the port would not come up.
    bool open(const QStringList &simOptions);
};

// Sends requests through the window and waits for their replies, with as little of its own
// work per request as it can, since that work is measured along with the program's.
class ReplyWaiter
{
  public:
    explicit ReplyWaiter(MainWindow &window, int timeoutMs = 2000);
    ~ReplyWaiter();

    // Runs the request, then waits until the window's receive handler has decoded the reply.
    // False when no reply came within the timeout.
    bool roundTrip(const std::function<void()> &request);

  private:
    MainWindow &window_;
    QTimer watchdog_;
    QMetaObject::Connection connection_;
    bool answered_ = false;
    bool replied_ = false;
};

// Clicks "单次" `warmUp + count` times, each timed from the click until the reply is decoded: the
// last `count` times into `samples`, and each click without a reply counted in `lost`.
void clickRoundTrips(MainWindow &window, int warmUp, int count, std::vector<qint64> &samples,
                     int &lost);

// What a tick of the polling timer does, back to back: once the line has been quiet for the
// silence it needs (a tick before would be held, as the polling holds it), the tick's request and
// its reply. False when no reply came.
bool pollTickRoundTrip(MainWindow &window, ReplyWaiter &waiter);

// Peak resident memory of this process so far, in KiB.
qint64 peakResidentKiB();
