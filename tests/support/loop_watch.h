#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

// Watches the event loop with a 10 ms timer and keeps the longest time between two ticks,
// both on the wall clock and in CPU time of the thread. The CPU time is what the program itself
// spent without letting the loop run; the wall clock also counts time the machine gave to others.
class LoopWatch : public QObject
{
  public:
    LoopWatch();

    void reset();
    qint64 longestWallMs() const { return longestWallNs_ / 1000000; }
    qint64 longestCpuMs() const { return longestCpuNs_ / 1000000; }

  private:
    void tick();

    QTimer timer_;
    QElapsedTimer wall_;
    qint64 lastWallNs_ = 0;
    qint64 lastCpuNs_ = 0;
    qint64 longestWallNs_ = 0;
    qint64 longestCpuNs_ = 0;
};

// Whether this program was built with AddressSanitizer, which slows it down some times over and
// holds freed memory back on purpose.
constexpr bool sanitizedBuild()
{
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#endif
#endif
    return false;
}

// CPU time used by this process so far, user and system, in nanoseconds.
qint64 processCpuNs();
// CPU time used by the calling thread so far, in nanoseconds.
qint64 threadCpuNs();
// Resident memory of this process now, in KiB.
qint64 residentKiB();
