/*
 * Starts the service with a metrics port and reads its counters from two sides: polls and good
 * reads by summing lines of the metrics page fetched over HTTP, CPU time, wake-ups and memory from
 * text files under /proc. The counters are totals since the process began, so a caller measures a
 * span by subtracting two readings. The /proc readers need a live process and give 0 once it is
 * gone, so they belong before stop().
 */
#include "serve_run.h"

#include "support/serve_support.h"

#include <QDir>
#include <QFile>
#include <QThread>

namespace {

constexpr int kSampleMs = 500;

// Both filters are plain substring tests. An empty `label` is contained in any line, which is how
// the default argument sums over the whole service. An empty page gives 0.
qint64 sumOf(const QByteArray &metrics, const QByteArray &label, const QByteArray &result)
{
    qint64 sum = 0;
    for (const QByteArray &line : metrics.split('\n'))
        if (line.startsWith("co2_requests_total{") && line.contains(label) && line.contains(result))
            sum += qint64(line.mid(line.lastIndexOf(' ') + 1).toDouble());
    return sum;
}

// A field of /proc/PID/task/*/status summed over the threads.
qint64 threadsStatusSum(qint64 pid, const QByteArray &field)
{
    qint64 sum = 0;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile status(tasks.filePath(task + "/status"));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        // Matching at the start of the line keeps `nonvoluntary_ctxt_switches:` out of the sum.
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith(field))
                sum += line.mid(field.size()).trimmed().toLongLong();
    }
    return sum;
}

} // namespace

bool MeteredService::start(const QStringList &arguments)
{
    metricsPort_ = freePort();
    return process_.start(arguments + QStringList{"--metrics-listen",
                                                  QStringLiteral("127.0.0.1:%1").arg(metricsPort_)},
                          ServeCommand::Co2ctlServe);
}

QByteArray MeteredService::metrics() const
{
    return httpGet(metricsPort_, "/metrics");
}

QByteArray MeteredService::metricsAfter(qint64 polls, const QDeadlineTimer &deadline) const
{
    while (!deadline.hasExpired()) {
        QByteArray now = metrics();
        if (pollsIn(now) >= polls)
            return now;
        // The count can pass `polls` during this pause, so callers should count from the page
        // returned.
        QThread::msleep(kSampleMs);
    }
    return {};
}

qint64 pollsIn(const QByteArray &metrics, const QByteArray &label)
{
    return sumOf(metrics, label, "result=");
}

qint64 goodIn(const QByteArray &metrics, const QByteArray &label)
{
    return sumOf(metrics, label, "result=\"good\"");
}

qint64 cpuNsOf(qint64 pid)
{
    qint64 ns = 0;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile schedstat(tasks.filePath(task + "/schedstat"));
        if (schedstat.open(QIODevice::ReadOnly))
            ns += schedstat.readAll().split(' ').value(0).toLongLong();
    }
    return ns;
}

qint64 wakeUpsOf(qint64 pid)
{
    return threadsStatusSum(pid, "voluntary_ctxt_switches:");
}

qint64 mainThreadWakeUpsOf(qint64 pid)
{
    // The main thread's id equals the process id, hence %1 twice.
    QFile status(QStringLiteral("/proc/%1/task/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    // 24 is the length of the field name with its colon.
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("voluntary_ctxt_switches:"))
            return line.mid(24).trimmed().toLongLong();
    return 0;
}

qint64 residentKiBOf(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    // `VmRSS:   5120 kB` is cut to `5120 kB`, and its first word gives 5120.
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}
