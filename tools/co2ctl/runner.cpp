#include "runner.h"

#include "console.h"
#include "exit_codes.h"
#include "output_format.h"
#include "protocol/modbus.h"
#include "protocol/reply_decoding.h"
#include "serial_line.h"

#include <QDateTime>

#include <algorithm>

namespace {

constexpr int kCalibrationRow = 4;

bool isReadFunction(std::uint8_t function)
{
    return function == modbus::ReadHoldingRegisters || function == modbus::ReadInputRegisters;
}

// A message about the line names it and its device.
QString aboutLine(const SerialLine &line, const QString &message)
{
    return QStringLiteral("串口 %1：%2").arg(line.name(), message);
}

} // namespace

Runner::Runner(const Options &options, SerialLine &line, QObject *parent)
    : QObject(parent), options_(options), line_(line),
      exchange_(line, options.timeoutMs, options.retries)
{
    nextRead_.setSingleShot(true);
    nextRead_.setTimerType(Qt::PreciseTimer);
    connect(&nextRead_, &QTimer::timeout, this, &Runner::readNext);
    connect(&line_, &SerialLine::lost, this, [this](const QString &reason) {
        printError(aboutLine(line_, reason));
        finish(exitcode::PortError);
    });
}

void Runner::start()
{
    clock_.start();
    const bool readings = options_.command == Command::Read || options_.command == Command::Listen;
    if (readings && options_.csv)
        printLine(csvHeader(options_.registers));
    switch (options_.command) {
    case Command::Read:
        ask_ = askFor(options_);
        connect(&exchange_, &Exchange::finished, this, &Runner::onReadFinished);
        readNext();
        break;
    case Command::Listen:
        line_.discardInput();
        connect(&line_, &SerialLine::received, this, &Runner::onListenBytes);
        break;
    default:
        connect(&exchange_, &Exchange::finished, this, &Runner::onSingleFinished);
        exchange_.start(askFor(options_));
        break;
    }
}

void Runner::stop()
{
    if (done_)
        return;
    exchange_.cancel();
    nextRead_.stop();
    const bool run = options_.command == Command::Read || options_.command == Command::Listen;
    if (!run)
        printError(aboutLine(line_, QStringLiteral("已中断，未收到应答")));
    finish(run ? exitcode::Success : exitcode::NoReply);
}

void Runner::readNext()
{
    cycleStart_ = clock_.elapsed();
    exchange_.start(ask_);
}

void Runner::onReadFinished(const Outcome &outcome)
{
    ++reads_;
    if (outcome.verdict == Verdict::Answered) {
        printReading(
            options_.address,
            measurementRegisters(outcome.reply, modbus::readReplyLength(options_.registers)));
    } else {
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
    const qint64 wait = cycleStart_ + options_.intervalMs - clock_.elapsed();
    nextRead_.start(int(std::max<qint64>(wait, 0)));
}

void Runner::onSingleFinished(const Outcome &outcome)
{
    if (outcome.verdict != Verdict::Answered) {
        finish(reportFailure(outcome));
        return;
    }
    finish(printAnswer(outcome.reply));
}

int Runner::printAnswer(const QByteArray &reply)
{
    const auto byteAt = [&reply](int i) { return std::uint8_t(reply[i]); };
    switch (options_.command) {
    case Command::CalibrationGet:
        printLine(parameterText(kCalibrationRow, parameterRegister(reply).value_or(0), '.'));
        break;
    case Command::CalibrationSet: printLine(QString::number(byteAt(4) * 256 + byteAt(5))); break;
    case Command::AddressGet: printLine(QString::number(addressByte(reply).value_or(0))); break;
    case Command::AddressSet: {
        // The sensor answers as to an address read; a plain Modbus slave echoes the write.
        const bool echo = byteAt(1) == modbus::WriteSingleRegister;
        const std::uint8_t answered = echo ? byteAt(5) : addressByte(reply).value_or(0);
        printLine(QString::number(answered));
        if (answered != options_.newAddress) {
            printError(aboutLine(line_, QStringLiteral("传感器应答的地址是 %1，不是 %2")
                                            .arg(answered)
                                            .arg(options_.newAddress)));
            return exitcode::BadReply;
        }
        break;
    }
    case Command::Read:
    case Command::Listen: break;
    }
    return exitcode::Success;
}

void Runner::onListenBytes(const QByteArray &bytes)
{
    uploads_.append(bytes);
    while (const auto frame = uploads_.next()) {
        const auto function = std::uint8_t((*frame)[1]);
        if (!isReadFunction(function))
            continue;
        auto registers = measurementRegisters(*frame, int(frame->size()));
        if (registers.empty())
            continue;
        printReading(std::uint8_t((*frame)[0]), std::move(registers));
        if (options_.count != 0 && ++reads_ >= options_.count) {
            finish(exitcode::Success);
            return;
        }
    }
}

void Runner::printReading(std::uint8_t address, std::vector<std::uint16_t> registers)
{
    if (registers.size() > std::size_t(options_.registers))
        registers.resize(std::size_t(options_.registers));
    if (options_.csv)
        printLine(csvLine(QDateTime::currentDateTime(), options_.port, address, registers));
    else
        printLine(plainLine(registers));
}

int Runner::reportFailure(const Outcome &outcome)
{
    switch (outcome.verdict) {
    case Verdict::Exception:
        printError(aboutLine(line_, QStringLiteral("Modbus 异常 %1（%2）")
                                        .arg(outcome.exceptionCode)
                                        .arg(exceptionName(outcome.exceptionCode))));
        return exitcode::ModbusException;
    case Verdict::Spoiled:
        printError(aboutLine(line_, QStringLiteral("应答损坏（CRC 错误或不完整）:") +
                                        replyText(outcome.reply)));
        return exitcode::BadReply;
    case Verdict::Mismatch:
        printError(aboutLine(line_, QStringLiteral("应答与请求不符:") + replyText(outcome.reply)));
        return exitcode::BadReply;
    case Verdict::NoReply:
    case Verdict::Pending:
    case Verdict::Answered: break;
    }
    printError(aboutLine(line_, QStringLiteral("%1 毫秒内没有应答（共发送 %2 次）")
                                    .arg(options_.timeoutMs)
                                    .arg(options_.retries + 1)));
    return exitcode::NoReply;
}

void Runner::finish(int exitCode)
{
    if (done_)
        return;
    done_ = true;
    exitCode_ = exitCode;
    exchange_.cancel();
    nextRead_.stop();
    emit finished(exitCode);
}
