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
#include <chrono>
#include <tuple>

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

qint64 wireMs(const SweepSettings &settings)
{
    using namespace std::chrono;
    const double characters = double(std::tuple_size_v<RequestFrame> + modbus::readReplyLength(1));
    const auto perAddress = linetiming::charactersTime(settings.baud, characters) +
                            2 * linetiming::frameSilence(settings.baud);
    return ceil<milliseconds>(perAddress * qint64(settings.addresses.size())).count();
}

qint64 longestSweepMs(const SweepSettings &settings)
{
    return qint64(settings.addresses.size()) * settings.timeoutMs * (1 + settings.retries) +
           wireMs(settings);
}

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
    polled_.clear();
    for (std::size_t i = 0; i < requests_.size(); ++i)
        if (!due_ || due_(settings_.addresses[i]))
            polled_.push_back(i);
    if (polled_.empty())
        endSweep();
    else
        pollNext();
}

bool Sweep::isNetworkLine() const
{
    return line_->isNetwork();
}

QString Sweep::devicePath() const
{
    return line_->description();
}

void Sweep::ask(const RequestFrame &request, std::function<void(const ExchangeOutcome &)> done,
                int retries, const void *owner)
{
    if (!running_ || away_ || !line_->isOpen()) { // no line to put it on
        done(ExchangeOutcome{});
        return;
    }
    errands_.push_back({request, std::move(done), retries, owner});
    if (!pollDue_)
        runErrand();
}

void Sweep::forget(const void *owner)
{
    const std::size_t onLine = onErrand_ ? 1 : 0; // that one's answer is awaited all the same
    std::deque<Errand> kept;
    for (std::size_t i = 0; i < errands_.size(); ++i) {
        if (i < onLine || errands_[i].owner != owner)
            kept.push_back(std::move(errands_[i]));
        else if (pollDue_ && i < errandsBeforePoll_)
            --errandsBeforePoll_;
    }
    errands_.swap(kept);
}

bool Sweep::runErrand()
{
    if (errands_.empty() || exchange_.isRunning())
        return false;
    onErrand_ = true;
    exchange_.setRetries(errands_.front().retries);
    exchange_.start(errands_.front().request);
    return true;
}

void Sweep::errandFinished(const ExchangeOutcome &outcome)
{
    onErrand_ = false;
    exchange_.setRetries(settings_.retries);
    Errand errand = std::move(errands_.front());
    errands_.pop_front();
    if (pollDue_ && errandsBeforePoll_ > 0)
        --errandsBeforePoll_;
    errand.done(outcome); // one asked now waits for the poll that is due
    if (!running_ || exchange_.isRunning())
        return;
    if (pollDue_ && errandsBeforePoll_ == 0) {
        pollDue_ = false;
        poll();
        return;
    }
    runErrand();
}

// The errands asked so far go first; the poll then goes before any asked later.
void Sweep::waitForErrands()
{
    if (pollDue_)
        return;
    pollDue_ = true;
    errandsBeforePoll_ = errands_.size();
}

void Sweep::pollNext()
{
    if (!running_ || pollDue_) // a poll due already goes once its errands are done
        return;
    if (exchange_.isRunning() || !errands_.empty()) {
        waitForErrands();
        runErrand();
        return;
    }
    poll();
}

void Sweep::poll()
{
    if (current_ >= polled_.size()) {
        startSweep();
        return;
    }
    exchange_.start(requests_[polled_[current_]]);
}

void Sweep::onFinished(const ExchangeOutcome &outcome)
{
    if (onErrand_) {
        errandFinished(outcome);
        return;
    }
    const std::uint8_t address = settings_.addresses[polled_[current_]];
    ++current_;
    // Only a line that answers has its back-off forgotten: a server that takes the connection
    // and drops it at once is not tried every second.
    if (outcome.verdict == Verdict::Answer || outcome.verdict == Verdict::Exception)
        backoff_.reset();
    // The next request goes at once (the exchange keeps the silence between frames).
    if (current_ < polled_.size())
        next_.start(0);
    emit polled(pollOf(address, outcome));
    if (current_ >= polled_.size()) {
        endSweep();
        runErrand(); // one asked during the last poll has the line until the next sweep
    }
}

// The next sweep waits for its time; one that overran starts at once.
void Sweep::endSweep()
{
    const qint64 took = clock_.elapsed() - sweepStart_;
    next_.start(int(std::max<qint64>(0, settings_.intervalMs - took)));
    emit swept(took);
}

void Sweep::onLost()
{
    exchange_.cancel();
    next_.stop();
    pollDue_ = false;
    errandsBeforePoll_ = 0;
    if (onErrand_) {
        onErrand_ = false;
        exchange_.setRetries(settings_.retries);
    }
    const bool wasUp = running_ && !reopen_.isActive();
    const bool newlyAway = wasUp && !away_;
    if (wasUp) {
        away_ = true;
        scheduleReopen();
    }
    failErrands();
    if (newlyAway)
        emit lineLost(line_->isNetwork()
                          ? line_->failureText(lineName(settings_.port, line_->description()))
                          : tr("设备已断开"));
}

// Every errand hears that it got no answer, once; none waits for the port's return.
void Sweep::failErrands()
{
    std::deque<Errand> errands;
    errands.swap(errands_);
    for (Errand &errand : errands)
        errand.done(ExchangeOutcome{});
}

void Sweep::scheduleReopen()
{
    if (!line_->isNetwork()) {
        reopen_.start(ReopenMs);
        return;
    }
    reopen_.start(backoff_.next());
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
