#include "sweep.h"

#include "console.h"
#include "line/open_failure.h"
#include "line_options.h"
#include "protocol/modbus.h"
#include "protocol/reply_decoding.h"
#include "protocol/request_frames.h"

#include <QDateTime>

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
    : QObject(parent), settings_(settings), exchange_(line_, settings.timeoutMs, settings.retries)
{
    for (std::uint8_t address : settings_.addresses)
        requests_.push_back(readRequest(address, settings_.function, 0, 1));
    next_.setSingleShot(true);
    next_.setTimerType(Qt::PreciseTimer);
    reopen_.setInterval(ReopenMs);
    connect(&next_, &QTimer::timeout, this, &Sweep::pollNext);
    connect(&reopen_, &QTimer::timeout, this, &Sweep::tryReopen);
    connect(&exchange_, &Exchange::finished, this, &Sweep::onFinished);
    connect(&line_, &SerialLine::lost, this, &Sweep::onLost);
}

void Sweep::setTrace(const std::function<void(bool, const QByteArray &)> &trace)
{
    connect(&line_, &SerialLine::sent, this, [trace](const QByteArray &b) { trace(true, b); });
    connect(&line_, &SerialLine::received, this, [trace](const QByteArray &b) { trace(false, b); });
}

QString Sweep::device() const
{
    // Resolved at every opening: a COMn link may lead elsewhere once the adapter is back.
    return portDevice(settings_.port, settings_.settingsDir);
}

bool Sweep::open(QString *reason)
{
    if (line_.open(device(), settings_.baud))
        return true;
    *reason = openFailureText(line_.openFailure(), lineName(settings_.port, line_.device()));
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
    errands_.clear();
    onErrand_ = false;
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

void Sweep::ask(const RequestFrame &request, std::function<void(const ExchangeOutcome &)> done)
{
    if (!running_ || reopen_.isActive()) { // no line to put it on
        done(ExchangeOutcome{});
        return;
    }
    errands_.push_back({request, std::move(done)});
    runErrand();
}

bool Sweep::runErrand()
{
    if (errands_.empty() || exchange_.isRunning())
        return false;
    onErrand_ = true;
    exchange_.setRetries(0);
    exchange_.start(errands_.front().request);
    return true;
}

void Sweep::errandFinished(const ExchangeOutcome &outcome)
{
    onErrand_ = false;
    exchange_.setRetries(settings_.retries);
    Errand errand = std::move(errands_.front());
    errands_.pop_front();
    errand.done(outcome); // may ask again: that goes before the poll too
    if (runErrand() || !pollDue_)
        return;
    pollDue_ = false;
    pollNext();
}

void Sweep::pollNext()
{
    if (!running_)
        return;
    if (exchange_.isRunning() || runErrand()) {
        pollDue_ = true;
        return;
    }
    if (current_ >= requests_.size()) {
        startSweep();
        return;
    }
    exchange_.start(requests_[current_]);
}

void Sweep::onFinished(const ExchangeOutcome &outcome)
{
    if (onErrand_) {
        errandFinished(outcome);
        return;
    }
    const std::uint8_t address = settings_.addresses[current_];
    ++current_;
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
    pollDue_ = false;
    if (onErrand_) {
        onErrand_ = false;
        exchange_.setRetries(settings_.retries);
    }
    const bool wasOpen = running_ && !reopen_.isActive();
    if (wasOpen)
        reopen_.start();
    failErrands();
    if (wasOpen)
        emit lineLost(tr("设备已断开"));
}

// Every errand hears that it got no answer, once; none waits for the port's return.
void Sweep::failErrands()
{
    std::deque<Errand> errands;
    errands.swap(errands_);
    for (Errand &errand : errands)
        errand.done(ExchangeOutcome{});
}

void Sweep::tryReopen()
{
    QString reason;
    if (!open(&reason))
        return;
    reopen_.stop();
    emit lineBack();
    startSweep();
}
