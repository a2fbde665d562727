/*
 * Runs the simulator named by CO2SIM as a child process and reads its standard output line by
 * line. start() returns true only after the first line has announced the device, which gives
 * devicePath(); later lines are kept for lines().
 */
#include "sim_process.h"

#include <QDeadlineTimer>
#include <QProcessEnvironment>

#include <signal.h>

namespace {

constexpr int kStartTimeoutMs = 20000;
constexpr int kStopTimeoutMs = 20000;

} // namespace

SimProcess::~SimProcess()
{
    if (process_.state() != QProcess::NotRunning)
        stop(SIGTERM);
}

bool SimProcess::start(const QString &dir, int port, const QStringList &args)
{
    const QString program = qEnvironmentVariable("CO2SIM");
    if (program.isEmpty())
        return false;
    process_.start(program, QStringList{"--dir", dir, "--port", QString::number(port)} + args);
    if (!process_.waitForStarted(kStartTimeoutMs))
        return false;
    const QString prefix = QStringLiteral("co2sim: COM%1 -> ").arg(port);
    const QDeadlineTimer deadline(kStartTimeoutMs);
    while (!deadline.hasExpired()) {
        collect();
        // The announcement must be the first line. With port 1, "co2sim: COM1 -> /dev/pts/5" gives
        // the path "/dev/pts/5", and taking the line out leaves lines() with only what follows.
        if (!lines_.isEmpty() && lines_.first().startsWith(prefix)) {
            readyLine_ = lines_.takeFirst();
            devicePath_ = readyLine_.mid(prefix.size());
            return true;
        }
        if (!process_.waitForReadyRead(int(qMax<qint64>(deadline.remainingTime(), 1))))
            break;
    }
    return false;
}

bool SimProcess::stop(int signal)
{
    if (process_.state() == QProcess::NotRunning)
        return false;
    ::kill(pid_t(process_.processId()), signal);
    if (!process_.waitForFinished(kStopTimeoutMs)) {
        process_.kill();
        process_.waitForFinished(kStopTimeoutMs);
        return false;
    }
    // Only a normal exit with code 0 counts as a clean stop; dying from the signal gives false.
    return process_.exitStatus() == QProcess::NormalExit && process_.exitCode() == 0;
}

void SimProcess::kill()
{
    process_.kill();
    process_.waitForFinished(kStopTimeoutMs);
}

QStringList SimProcess::lines()
{
    collect();
    return lines_;
}

void SimProcess::collect()
{
    // An unfinished line waits in partial_ for its newline, so start() does not see a half-written
    // path.
    partial_ += process_.readAllStandardOutput();
    qsizetype end;
    while ((end = partial_.indexOf('\n')) >= 0) {
        lines_ << QString::fromLocal8Bit(partial_.left(end));
        partial_.remove(0, end + 1);
    }
}
