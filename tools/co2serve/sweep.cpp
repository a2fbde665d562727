#include "sweep.h"

#include "console.h"
#include "line/line_factory.h"
#include "line_options.h"
#include "protocol/modbus.h"
#include "protocol/reply_decoding.h"
#include "protocol/request_frames.h"

#include <QDateTime>
#include <QEventLoop>

#include <algorithm>

namespace {

Poll pollOf(std::uint8_t address, const ExchangeOutcome &outcome)
{
    Poll poll;
    poll.address = address;
    poll.time = QDateTime::currentDateTimeUtc(); // local time only where it is written out
    switch (outcome.verdict) {
    case Verdict::Answer: {
        const auto registers = measurementRegisters(outcome.reply, modbus::readReplyLength(1));
        poll.result = registers.empty() ? PollResult::Mismatch : PollResult::Good;
        poll.ppm = registers.empty() ? 0 : registers.front();
        break;
    }
    case Verdict::Exception: poll.result = PollResult::Exception; break;
    case Verdict::Spoiled: poll.result = PollResult::CrcError; break;
    case Verdict::Mismatch: poll.result = PollResult::Mismatch; break;
    default: poll.result = PollResult::NoReply; break; // the exchange ends on none other
    }
    return poll;
}

} // namespace

Sweep::Sweep(const SweepSettings &settings, QObject *parent)
    : QObject(parent), settings_(settings), line_(makeLine(device())),
      exchange_(*line_, settings.timeoutMs, settings.retries)
{
    for (std::uint8_t address : settings_.addresses)
        requests_.push_back(readRequest(address, settings_.function, 0, 1));
    next_.setSingleShot(true);
    next_.setTimerType(Qt::PreciseTimer);
    reopen_.setSingleShot(true);
    connect(&next_, &QTimer::timeout, this, &Sweep::pollNext);
    connect(&reopen_, &QTimer::timeout, this, &Sweep::tryReopen);
    connect(&exchange_, &Exchange::finished, this, &Sweep::onFinished);
    connect(line_.get(), &Line::lost, this, &Sweep::onLost);
    connect(line_.get(), &Line::opened, this, &Sweep::onOpened);
}

void Sweep::setTrace(const std::function<void(bool, const QByteArray &)> &trace)
{
    connect(line_.get(), &Line::sent, this, [trace](const QByteArray &b) { trace(true, b); });
    connect(line_.get(), &Line::received, this, [trace](const QByteArray &b) { trace(false, b); });
}

QString Sweep::device() const
{
    // Resolved at every opening: a COMn link may lead elsewhere once the adapter is back.
    return portDevice(settings_.port, settings_.settingsDir);
}

bool Sweep::open(QString *reason)
{
    if (line_->open(device(), settings_.baud) && line_->isConnecting()) {
        QEventLoop loop;
        connect(line_.get(), &Line::opened, &loop, &QEventLoop::quit);
        connect(line_.get(), &Line::lost, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (line_->isOpen())
        return true;
    *reason = line_->failureText(lineName(settings_.port, line_->description()));
    return false;
}

void Sweep::start()
{
    running_ = true;
    clock_.start();
    startSweep();
}

void Sweep::stop()
{
    running_ = false;
    exchange_.cancel();
    next_.stop();
    reopen_.stop();
}

void Sweep::startSweep()
{
    sweepStart_ = clock_.elapsed();
    current_ = 0;
    pollNext();
}

void Sweep::pollNext()
{
    if (!running_)
        return;
    if (current_ >= requests_.size()) {
        startSweep();
        return;
    }
    exchange_.start(requests_[current_]);
}

void Sweep::onFinished(const ExchangeOutcome &outcome)
{
    const std::uint8_t address = settings_.addresses[current_];
    ++current_;
    // Only a line that answers has its back-off forgotten: a server that takes the connection
    // and drops it at once is not tried every second.
    if (outcome.verdict == Verdict::Answer || outcome.verdict == Verdict::Exception)
        reconnectMs_ = FirstReconnectMs;
    // The next request goes at once (the exchange keeps the silence between frames); the next
    // sweep waits for its time.
    qint64 wait = 0;
    if (current_ >= requests_.size())
        wait = std::max<qint64>(0, sweepStart_ + settings_.intervalMs - clock_.elapsed());
    next_.start(int(wait));
    emit polled(pollOf(address, outcome));
}

void Sweep::onLost()
{
    exchange_.cancel();
    next_.stop();
    if (!running_ || reopen_.isActive())
        return;
    if (!away_) {
        away_ = true;
        emit lineLost(line_->isNetwork()
                          ? line_->failureText(lineName(settings_.port, line_->description()))
                          : tr("设备已断开"));
    }
    scheduleReopen();
}

void Sweep::scheduleReopen()
{
    if (!line_->isNetwork()) {
        reopen_.start(ReopenMs);
        return;
    }
    reopen_.start(reconnectMs_);
    reconnectMs_ = std::min(reconnectMs_ * 2, LongestReconnectMs);
}

void Sweep::tryReopen()
{
    if (!running_)
        return;
    if (!line_->open(device(), settings_.baud)) {
        scheduleReopen();
        return;
    }
    if (line_->isOpen())
        back();
    // else connecting: opened or lost follows
}

void Sweep::onOpened()
{
    if (running_ && away_)
        back();
}

void Sweep::back()
{
    away_ = false;
    emit lineBack();
    startSweep();
}
