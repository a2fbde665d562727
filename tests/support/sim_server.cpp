/*
 * Runs the simulator as a child process and cuts its standard output into whole lines. start()
 * takes the first line to learn the address; later ones gather in lines_, which lines() and
 * waitForLine() refresh through collect().
 */
#include "support/sim_server.h"

#include <QDeadlineTimer>
#include <QRegularExpression>

#include <signal.h>

namespace {

constexpr int kStartTimeoutMs = 20000;
constexpr int kStopTimeoutMs = 20000;

} // namespace

SimServer::~SimServer()
{
    if (process_.state() != QProcess::NotRunning)
        stop(SIGTERM);
}

bool SimServer::start(const QStringList &args, int port)
{
    const QString program = qEnvironmentVariable("CO2SIM");
    if (program.isEmpty())
        return false;
    lines_.clear();
    partial_.clear();
    process_.start(program,
                   QStringList{"--tcp-listen", QStringLiteral("127.0.0.1:%1").arg(port)} + args);
    if (!process_.waitForStarted(kStartTimeoutMs))
        return false;
    static const QRegularExpression ready(
        QStringLiteral("^co2sim: ((?:rtuovertcp|tcp)://\\[?([^\\]]*)\\]?:(\\d+))$"));
    const QDeadlineTimer deadline(kStartTimeoutMs);
    while (!deadline.hasExpired()) {
        collect();
        if (!lines_.isEmpty()) {
            // takeFirst() keeps this line out of lines(). Any other first line fails the start at
            // once.
            const QRegularExpressionMatch match = ready.match(lines_.takeFirst());
            if (!match.hasMatch())
                return false;
            url_ = match.captured(1);
            host_ = match.captured(2);
            port_ = match.captured(3).toInt();
            return true;
        }
        if (!process_.waitForReadyRead(int(qMax<qint64>(deadline.remainingTime(), 1))))
            break;
    }
    return false;
}

bool SimServer::stop(int signal)
{
    if (process_.state() == QProcess::NotRunning)
        return false;
    ::kill(pid_t(process_.processId()), signal);
    if (!process_.waitForFinished(kStopTimeoutMs)) {
        process_.kill();
        process_.waitForFinished(kStopTimeoutMs);
        return false;
    }
    // Death by the signal itself counts as a crash exit, so true needs the simulator to handle it
    // and exit with 0.
    return process_.exitStatus() == QProcess::NormalExit && process_.exitCode() == 0;
}

QStringList SimServer::lines()
{
    collect();
    return lines_;
}

bool SimServer::waitForLine(const QString &text, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        if (lines().filter(text).size() > 0)
            return true;
        // The wait also fails when the process ends, so the output is searched once more before
        // giving up.
        if (deadline.hasExpired() ||
            !process_.waitForReadyRead(int(qMax<qint64>(deadline.remainingTime(), 1))))
            return lines().filter(text).size() > 0;
    }
}

void SimServer::collect()
{
    // "ab\ncd" yields the line "ab" and keeps "cd" until its newline comes. Decoding whole lines
    // keeps a multibyte character split between reads intact.
    partial_ += process_.readAllStandardOutput();
    qsizetype end;
    while ((end = partial_.indexOf('\n')) >= 0) {
        lines_ << QString::fromLocal8Bit(partial_.left(end));
        partial_.remove(0, end + 1);
    }
}
