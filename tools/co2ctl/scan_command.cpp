/*
 * Runs a bus scan and shows its results as they come in. Each scanned address passes through
 * onScanned(), which counts it, prints it if it answered or all were asked for, and moves the
 * progress line on. onFinished() erases that line, prints the summary and sets the exit status.
 * The progress line stays on one terminal row, so it has to be cleared before other output.
 */
#include "scan_command.h"

#include "console.h"
#include "exit_codes.h"
#include "line/line.h"
#include "scan_output.h"

#include <unistd.h>

ScanCommand::ScanCommand(const Options &options, Line &line, const QString &device, QObject *parent)
    : QObject(parent), options_(options), device_(device), scan_(line)
{
    settings_.from = options.scanFrom;
    settings_.to = options.scanTo;
    settings_.timeoutMs = options.timeoutMs;
    settings_.retries = options.retries;
    settings_.function = options.function;
    // The traffic of --verbose and a line redrawn in place do not mix.
    progress_ = !options.verbose && ::isatty(STDERR_FILENO) == 1;
    connect(&scan_, &BusScan::scanned, this, &ScanCommand::onScanned);
    connect(&scan_, &BusScan::finished, this, &ScanCommand::onFinished);
    // Gives the message only; the exit status for a lost line is set in onFinished().
    connect(&line, &Line::lost, this, [this, &line] {
        clearProgress();
        printError(line.failureText(device_));
    });
}

void ScanCommand::start()
{
    // The CSV header comes out even if no address answers, whereas the table's head waits in
    // print() for the first line below it.
    if (options_.csv) {
        printLine(scanCsvHeader());
        headerDone_ = true;
    }
    showProgress(settings_.from);
    scan_.start(settings_);
}

void ScanCommand::stop()
{
    if (done_)
        return;
    if (scan_.isRunning())
        scan_.stop();
    else
        onFinished(ScanEnd::Stopped); // stopped before it began
}

void ScanCommand::onScanned(const ScanResult &result)
{
    ++scanned_;
    if (answered(result))
        ++answering_;
    if (answered(result) || options_.all)
        print(result);
    // With nowhere left to print to, asking further addresses would be of no use.
    if (outputLost()) {
        scan_.stop();
        return;
    }
    // Progress names the address asked next, and after the last one there is none.
    if (result.address < settings_.to)
        showProgress(result.address + 1);
}

void ScanCommand::print(const ScanResult &result)
{
    clearProgress();
    if (options_.csv) {
        printLine(scanCsvLine(result));
        return;
    }
    if (!headerDone_) {
        printLine(scanTableHeader());
        headerDone_ = true;
    }
    printLine(scanTableLine(result));
}

void ScanCommand::onFinished(ScanEnd end)
{
    if (done_)
        return;
    done_ = true;
    clearProgress();
    printError(aboutLine(device_, scanSummary(settings_, scanned_, answering_, end)));
    // A lost line outranks what was found: the status is PortError even if some addresses had
    // answered.
    if (end == ScanEnd::LineLost)
        exitCode_ = exitcode::PortError;
    else
        exitCode_ = answering_ > 0 ? exitcode::Success : exitcode::NoReply;
    emit finished(exitCode_);
}

void ScanCommand::showProgress(int address)
{
    if (!progress_)
        return;
    // Both ends count: from 10 to 20 is 11 addresses, and address 12 is shown as 3/11.
    const int total = settings_.to - settings_.from + 1;
    const QString progress = tr("扫描 %1/%2（地址 %3），%4 个有应答")
                                 .arg(address - settings_.from + 1)
                                 .arg(total)
                                 .arg(address)
                                 .arg(answering_);
    // The carriage return goes back to the start of the row, and the escape sequence erases what a
    // longer text before it left at the end.
    printText(stderr, '\r' + progress + QStringLiteral("\x1b[K"));
}

void ScanCommand::clearProgress()
{
    if (progress_)
        printText(stderr, QStringLiteral("\r\x1b[K"));
}
