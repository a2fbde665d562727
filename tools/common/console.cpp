/*
 * Sends text to standard output and standard error through one LineWriter each and remembers
 * whether standard output has failed. The first failure is reported on standard error and passed
 * to the callback set by watchOutput(), which therefore has to be set before the first output.
 * From then on output is dropped, and statusAfterOutput() replaces the exit status.
 */
#include "console.h"

#include "exit_codes.h"
#include "files/line_writer.h"
#include "protocol/reply_decoding.h"

#include <QCoreApplication>

namespace {

constexpr int kStandardOutput = 1;
constexpr int kStandardError = 2;

LineWriter &standardOutput()
{
    static LineWriter writer(kStandardOutput);
    return writer;
}

LineWriter &standardError()
{
    static LineWriter writer(kStandardError);
    return writer;
}

bool started = false;
// Never set back to false: one failure counts for the rest of the run.
bool lost = false;
std::function<void()> whenLost;

void writeOutput(const QString &text)
{
    if (lost)
        return;
    LineWriter &out = standardOutput();
    // A log appended to by hand may end in half a line: it is ended before the first of ours.
    const bool ready = started || out.endHalfLine();
    // Set even when ending the half line failed; that step belongs to the first output alone.
    started = true;
    if (ready && out.write(text.toUtf8()))
        return;
    // Set before the callback runs, so that a callback which prints to standard output returns at
    // once and does not end up here again.
    lost = true;
    printError(QCoreApplication::translate("Console", "无法写出到标准输出：%1").arg(out.error()));
    if (whenLost)
        whenLost();
}

} // namespace

void printText(FILE *stream, const QString &text)
{
    // The stream only selects the writer; any stream but stdout goes to standard error.
    if (stream == stdout)
        writeOutput(text);
    else
        standardError().write(text.toUtf8()); // nowhere left to tell of a failure
}

void printLine(const QString &line)
{
    printText(stdout, line + '\n');
}

void printError(const QString &message)
{
    printText(stderr, QCoreApplication::applicationName() + QStringLiteral(": ") + message + '\n');
}

void printTrace(const QString &line)
{
    printText(stderr, line + '\n');
}

QString traceLine(const QDateTime &time, bool sent, const QByteArray &bytes)
{
    return time.toString(QStringLiteral("HH:mm:ss.zzz")) + ' ' +
           (sent ? QCoreApplication::translate("OutputFormat", "发送")
                 : QCoreApplication::translate("OutputFormat", "接收")) +
           replyText(bytes);
}

QString lineName(const QString &port, const QString &device)
{
    if (device == port)
        return port;
    return QCoreApplication::translate("Console", "%1（%2）", "a port and its device")
        .arg(port, device);
}

QString aboutLine(const QString &name, const QString &message)
{
    return QCoreApplication::translate("Console", "串口 %1：%2").arg(name, message);
}

void watchOutput(int stopFd, std::function<void()> lostThen)
{
    standardOutput().setStopDescriptor(stopFd);
    standardError().setStopDescriptor(stopFd);
    // Not called for a failure that has already happened; outputLost() tells of that.
    whenLost = std::move(lostThen);
}

void endForLostOutput()
{
    // Queued because QCoreApplication::exit() does nothing before the event loop runs; the queued
    // call waits for the loop to start. Without an application object nothing happens, and the
    // status is left to statusAfterOutput().
    if (QCoreApplication::instance())
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [] { QCoreApplication::exit(exitcode::OutputFailed); },
            Qt::QueuedConnection);
}

bool outputLost()
{
    return lost;
}

int statusAfterOutput(int status)
{
    return lost ? exitcode::OutputFailed : status;
}
