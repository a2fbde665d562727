/*
 * Reads the system's CPU clocks and memory figures, and measures the gaps between ticks of a
 * timer. Each tick compares both clocks with the values left by the previous tick or by reset(),
 * keeps the larger gap and stores the new values. A gap still open counts only once the next tick
 * has run.
 */
#include "loop_watch.h"

#include <QFile>

#include <ctime>
#include <unistd.h>

namespace {

qint64 clockNs(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

} // namespace

qint64 processCpuNs()
{
    return clockNs(CLOCK_PROCESS_CPUTIME_ID);
}

qint64 threadCpuNs()
{
    return clockNs(CLOCK_THREAD_CPUTIME_ID);
}

qint64 residentKiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    // The second field is the resident size in pages: with 4096-byte pages, 2500 pages give 2500 *
    // 4 = 10000 KiB.
    return fields.size() > 1 ? fields[1].toLongLong() * (sysconf(_SC_PAGESIZE) / 1024) : 0;
}

LoopWatch::LoopWatch()
{
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &LoopWatch::tick);
    timer_.start(10);
    reset();
}

void LoopWatch::reset()
{
    wall_.start();
    lastWallNs_ = 0;
    lastCpuNs_ = threadCpuNs();
    longestWallNs_ = longestCpuNs_ = 0;
}

void LoopWatch::tick()
{
    const qint64 wallNs = wall_.nsecsElapsed();
    const qint64 cpuNs = threadCpuNs();
    longestWallNs_ = qMax(longestWallNs_, wallNs - lastWallNs_);
    longestCpuNs_ = qMax(longestCpuNs_, cpuNs - lastCpuNs_);
    lastWallNs_ = wallNs;
    lastCpuNs_ = cpuNs;
}
