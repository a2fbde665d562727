#pragma once

#include "support/serve_support.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QStringList>

#include <csignal>

// The service as the benchmarks run it: `co2ctl serve` (which becomes the co2serve beside it, so
// a build from before co2serve is run alike) with its metrics on a port of its own, and what
// they read of it: its counts from the metrics, its CPU time, wake-ups and memory from /proc.
class MeteredService
{
  public:
    // Starts it with `arguments` and --metrics-listen; false when it did not start.
    bool start(const QStringList &arguments);
    // SIGTERM, as a stop by its unit.
    void stop() { process_.stop(SIGTERM); }

    qint64 pid() const { return process_.pid(); }
    QByteArray metrics() const;
    // Waits until it has polled `polls` times in all; the metrics then, empty after the deadline.
    QByteArray metricsAfter(qint64 polls, const QDeadlineTimer &deadline) const;

  private:
    ServeProcess process_;
    int metricsPort_ = 0;
};

// Polls by any result, and good reads, summed over the series of co2_requests_total whose line
// holds `label` (say `line="north"`), or over all.
qint64 pollsIn(const QByteArray &metrics, const QByteArray &label = {});
qint64 goodIn(const QByteArray &metrics, const QByteArray &label = {});

// Of a process so far, all its threads: CPU time in nanoseconds (the scheduler's own count), and
// the times it went to sleep waiting (voluntary context switches: its wake-ups).
qint64 cpuNsOf(qint64 pid);
qint64 wakeUpsOf(qint64 pid);
// The wake-ups of its main thread alone, the one that polls the line.
qint64 mainThreadWakeUpsOf(qint64 pid);
qint64 residentKiBOf(qint64 pid);
