/*
 * Carries a command on an open line through to an exit status. Read repeats one request through
 * the exchange, each outcome setting the timer for the next; listen sends nothing and picks the
 * uploads out of what is heard; the other commands send one request and end with its outcome.
 * Their ends meet in finish(), which stops the exchange and the timer and emits finished() once.
 */
#include "runner.h"

#include "console.h"
#include "exit_codes.h"
#include "line/line.h"
#include "output_format.h"
#include "protocol/frame_meaning.h"
#include "protocol/modbus.h"
#include "protocol/reading_csv.h"
#include "protocol/reply_decoding.h"
#include "requests.h"

#include <QDateTime>

#include <algorithm>

Runner::Runner(const Options &options, Line &line, const QString &device, QObject *parent)
    : QObject(parent), options_(options), line_(line), device_(device),
      exchange_(line, options.timeoutMs, options.retries)
{
    // Single shot, because the wait is worked out anew after each read, so that reads do not
    // overlap.
    nextRead_.setSingleShot(true);
    nextRead_.setTimerType(Qt::PreciseTimer);
    connect(&nextRead_, &QTimer::timeout, this, &Runner::readNext);
    connect(&line_, &Line::lost, this, [this] {
        printError(line_.failureText(device_));
        finish(exitcode::PortError);
    });
    uploads_.setUploading(true);
}

void Runner::start()
{
    // Must run before the first read or upload, since both take their time from this clock.
    clock_.start();
    const bool readings = options_.command == Command::Read || options_.command == Command::Listen;
    if (readings && options_.csv)
        printLine(csvHeader(options_.registers));
    switch (options_.command) {
    case Command::Read:
        // Built once; readNext() sends the same frame for each read.
        request_ = requestFor(options_);
        connect(&exchange_, &Exchange::finished, this, &Runner::onReadFinished);
        readNext();
        break;
    case Command::Listen:
        line_.takeWaiting(); // from before the start: not listened for
        connect(&line_, &Line::heard, this, &Runner::onListenBytes);
        break;
    default:
        connect(&exchange_, &Exchange::finished, this, &Runner::onSingleFinished);
        exchange_.start(requestFor(options_));
        break;
    }
}

// Being interrupted is the normal end of a read or listen run, most of all with a count of 0, so
// it counts as success even if earlier reads failed. For a single request it means that no answer
// was obtained.
void Runner::stop()
{
    if (done_)
        return;
    exchange_.cancel();
    nextRead_.stop();
    const bool run = options_.command == Command::Read || options_.command == Command::Listen;
    if (!run)
        printError(aboutLine(device_, tr("已中断，未收到应答")));
    finish(run ? exitcode::Success : exitcode::NoReply);
}

void Runner::readNext()
{
    cycleStart_ = clock_.elapsed();
    exchange_.start(request_);
}

// Failed reads count too: with a count of 3 the run ends after three reads, even if one went
// unanswered.
void Runner::onReadFinished(const ExchangeOutcome &outcome)
{
    ++reads_;
    if (outcome.verdict == Verdict::Answer) {
        printReading(
            options_.address,
            measurementRegisters(outcome.reply, modbus::readReplyLength(options_.registers)));
    } else {
        // A later good read does not clear this. If the second of five reads goes unanswered and
        // the rest succeed, the run still ends with NoReply.
        lastFailure_ = reportFailure(outcome);
        if (outcome.verdict == Verdict::Exception) {
            finish(lastFailure_); // the sensor will not answer otherwise next time
            return;
        }
    }
    if (options_.count != 0 && reads_ >= options_.count) {
        finish(lastFailure_);
        return;
    }
    // The interval runs from start to start, not from the end of a read. With an interval of 1000
    // ms, a read begun at 5000 and done at 5300 leaves 700 ms to wait; one done at 6200 gives
    // -200, raised to 0, so the next read follows at once.
    const qint64 wait = cycleStart_ + options_.intervalMs - clock_.elapsed();
    nextRead_.start(int(std::max<qint64>(wait, 0)));
}

void Runner::onSingleFinished(const ExchangeOutcome &outcome)
{
    if (outcome.verdict != Verdict::Answer) {
        finish(reportFailure(outcome));
        return;
    }
    finish(printAnswer(outcome.reply));
}

// Prints the value held in the reply and returns the exit status. The fixed byte positions rely on
// the reply having been judged an Answer, so call this for no other verdict.
int Runner::printAnswer(const QByteArray &reply)
{
    const auto byteAt = [&reply](int i) { return std::uint8_t(reply[i]); };
    switch (options_.command) {
    case Command::CalibrationGet:
        printLine(parameterText(modbus::CalibrationRow, parameterRegister(reply).value_or(0), '.'));
        break;
    // The echoed value, high byte first: 0x01 0x90 gives 1 * 256 + 144 = 400.
    case Command::CalibrationSet: printLine(QString::number(byteAt(4) * 256 + byteAt(5))); break;
    case Command::AddressGet: printLine(QString::number(addressByte(reply).value_or(0))); break;
    case Command::AddressSet: {
        // The sensor answers as to an address read; a plain Modbus slave echoes the write.
        const bool echo = byteAt(1) == modbus::WriteSingleRegister;
        // The function code tells the two forms apart; in an echo the new address is the low byte
        // of the written value.
        const std::uint8_t answered = echo ? byteAt(5) : addressByte(reply).value_or(0);
        printLine(QString::number(answered));
        if (answered != options_.newAddress) {
            printError(aboutLine(
                device_,
                tr("传感器应答的地址是 %1，不是 %2").arg(answered).arg(options_.newAddress)));
            return exitcode::BadReply;
        }
        break;
    }
    case Command::Read:
    case Command::Listen:
    case Command::Scan: break;
    }
    return exitcode::Success;
}

void Runner::onListenBytes(const QByteArray &bytes)
{
    // One chunk can yield several uploads. Once the count is reached, the ones left over are not
    // printed.
    for (const Judgement &j : uploads_.received(bytes, clock_.elapsed())) {
        if (j.verdict != Verdict::Upload)
            continue;
        printReading(std::uint8_t(j.bytes[0]), measurementRegisters(j.bytes, int(j.bytes.size())));
        // With a count of 0 the test stops before the increment, so an endless run does not count
        // its uploads.
        if (options_.count != 0 && ++reads_ >= options_.count) {
            finish(exitcode::Success);
            return;
        }
    }
}

void Runner::printReading(std::uint8_t address, std::vector<std::uint16_t> registers)
{
    // An upload can carry more registers than were asked for. The surplus is cut so that a CSV
    // line has no more columns than the header; missing registers are not filled in.
    if (registers.size() > std::size_t(options_.registers))
        registers.resize(std::size_t(options_.registers));
    if (options_.csv)
        printLine(readingCsvLine(QDateTime::currentDateTime(), options_.port, address, registers));
    else
        printLine(plainLine(registers));
}

int Runner::reportFailure(const ExchangeOutcome &outcome)
{
    switch (outcome.verdict) {
    case Verdict::Exception:
        printError(aboutLine(device_, tr("Modbus 异常 %1（%2）")
                                          .arg(outcome.exceptionCode)
                                          .arg(exceptionName(outcome.exceptionCode))));
        return exitcode::ModbusException;
    case Verdict::Spoiled:
        printError(aboutLine(device_,
                             tr("应答损坏（CRC 错误或不完整）:%1").arg(replyText(outcome.reply))));
        return exitcode::BadReply;
    case Verdict::Mismatch:
        printError(aboutLine(device_, tr("应答与请求不符:%1").arg(replyText(outcome.reply))));
        return exitcode::BadReply;
    // Any other verdict is reported as silence, with the time-out and the number of sends.
    default: break;
    }
    printError(aboutLine(
        device_,
        tr("%1 毫秒内没有应答（共发送 %2 次）").arg(options_.timeoutMs).arg(outcome.attempts)));
    return exitcode::NoReply;
}

void Runner::finish(int exitCode)
{
    // The first exit status stands; later calls change nothing and emit no second signal.
    if (done_)
        return;
    done_ = true;
    exitCode_ = exitCode;
    exchange_.cancel();
    nextRead_.stop();
    emit finished(exitCode);
}
