/*
 * Runs the program named by $CO2SIM as a child process, learns the device path from the line it
 * prints when ready, and ends it with the runner, by request first and then by force.
 */
#include "sim_runner.h"

#include <QDeadlineTimer>
#include <QRegularExpression>

SimRunner::~SimRunner()
{
    if (isRunning()) {
        process_.terminate();
        if (!process_.waitForFinished(5000))
            kill();
    }
}

bool SimRunner::start(const QStringList &options)
{
    const QString program = qEnvironmentVariable("CO2SIM");
    if (program.isEmpty())
        return false;
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    process_.start(
        program, QStringList{"--dir", dir_, "--port", QString::number(port_), "--quiet"} + options);
    if (!process_.waitForStarted(10000))
        return false;
    // "co2sim: COM<n> -> <device>" once the link is in place.
    static const QRegularExpression ready(QStringLiteral("^co2sim: COM\\d+ -> (\\S+)"));
    QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired() && isRunning()) {
        // Lines already buffered are asked for first, as waiting would look for new data. A wait
        // that fails goes back to the loop condition, which ends on the deadline or the program's
        // exit.
        if (!process_.canReadLine() && !process_.waitForReadyRead(int(deadline.remainingTime())))
            continue;
        while (process_.canReadLine()) {
            const auto match = ready.match(QString::fromLocal8Bit(process_.readLine()));
            if (match.hasMatch()) {
                devicePath_ = match.captured(1);
                return true;
            }
        }
    }
    return false;
}

void SimRunner::kill()
{
    process_.kill();
    process_.waitForFinished(5000);
}
