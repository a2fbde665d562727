#include "exchange.h"

#include "line.h"

#include <algorithm>
#include <chrono>

namespace {

// What came in one attempt is kept up to this many bytes, to be shown when it answered nothing.
constexpr qsizetype kMostHeard = 256;

} // namespace

Exchange::Exchange(Line &line, int timeoutMs, int retries, QObject *parent)
    : QObject(parent), line_(line), timeoutMs_(timeoutMs), retries_(retries)
{
    clock_.start();
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &Exchange::onTimeout);
    quiet_.setSingleShot(true);
    quiet_.setTimerType(Qt::PreciseTimer);
    connect(&quiet_, &QTimer::timeout, this, &Exchange::sendWhenQuiet);
    connect(&line_, &Line::heard, this, &Exchange::onReceived);
    connect(&line_, &Line::heardForOther, this, &Exchange::onReceivedForOther);
}

void Exchange::start(const RequestFrame &request)
{
    request_ = request;
    attempts_ = 0;
    running_ = true;
    attempt();
}

void Exchange::cancel()
{
    running_ = false;
    timer_.stop();
    quiet_.stop();
    matcher_.forget();
    line_.setWakeCount(1);
}

void Exchange::attempt()
{
    ++attempts_;
    ++attemptSerial_;
    attemptStart_ = clock_.elapsed();
    // What comes before the request answers nothing of it, nor of the attempt before.
    matcher_.forget();
    replyLength_ = 0;
    sendWhenQuiet();
}

void Exchange::sendWhenQuiet()
{
    if (!running_)
        return;
    line_.takeWaiting(); // bytes the driver holds came just now
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(line_.untilQuiet());
    if (wait.count() > 0 && clock_.elapsed() - attemptStart_ < timeoutMs_) {
        quiet_.start(wait);
        return;
    }
    send();
}

void Exchange::send()
{
    matcher_.forget();
    heard_.clear();
    heardCount_ = 0;
    const QByteArray frame(reinterpret_cast<const char *>(request_.data()),
                           qsizetype(request_.size()));
    // A frame that did not go out is not answered: the time-out tells.
    line_.send(frame);
    replyLength_ = replyLength(request_);
    awaitRest();
    const qint64 now = clock_.elapsed();
    timer_.start(timeoutMs_);
    take(matcher_.sent(request_, now, timeoutMs_));
}

void Exchange::awaitRest()
{
    line_.setWakeCount(int(std::max<qsizetype>(bytesToAwait(replyLength_, heardCount_), 1)));
}

void Exchange::onReceived(const QByteArray &bytes)
{
    if (!running_)
        return;
    keepHeard(bytes);
    const quint64 attempt = attemptSerial_;
    take(takingUnseen_ ? matcher_.receivedUnseen(bytes, clock_.elapsed())
                       : matcher_.received(bytes, clock_.elapsed()));
    if (running_ && attempt == attemptSerial_)
        awaitRest();
}

void Exchange::onReceivedForOther(const QByteArray &frame)
{
    if (!running_)
        return;
    keepHeard(frame);
    take(matcher_.receivedForOther(frame, clock_.elapsed()));
}

void Exchange::keepHeard(const QByteArray &bytes)
{
    if (heard_.size() < kMostHeard)
        heard_.append(bytes.left(kMostHeard - heard_.size()));
    heardCount_ += bytes.size();
}

void Exchange::onTimeout()
{
    if (!running_)
        return;
    const quint64 attempt = attemptSerial_;
    takingUnseen_ = true;
    line_.takeWaiting();
    takingUnseen_ = false;
    if (!running_ || attempt != attemptSerial_)
        return; // what waited settled it
    take(matcher_.expire(clock_.elapsed()));
    // Nothing answers a broadcast: its time-out is the pause that lets every device act on it.
    if (running_ && !expectsAnswer(request_)) {
        Judgement passed;
        passed.verdict = Verdict::NoReply;
        passed.request = request_;
        passed.atTimeout = true;
        settle(passed);
        return;
    }
    // A timer that fired a moment before the deadline on the matcher's clock tries again.
    if (const auto deadline = matcher_.nextDeadline(); running_ && deadline)
        timer_.start(int(std::max<qint64>(*deadline - clock_.elapsed(), 1)));
}

void Exchange::take(const ReplyMatcher::Judgements &judgements)
{
    for (const Judgement &j : judgements) {
        emit judged(j);
        if (!running_)
            return;
        switch (j.verdict) {
        case Verdict::Answer:
        case Verdict::Exception:
        case Verdict::Spoiled:
        case Verdict::NoReply:
        case Verdict::Mismatch: settle(j); return;
        default: break;
        }
    }
}

void Exchange::settle(const Judgement &j)
{
    timer_.stop();
    const bool answered = j.verdict == Verdict::Answer || j.verdict == Verdict::Exception;
    if (!answered && attempts_ <= retries_ && expectsAnswer(request_)) {
        attempt();
        return;
    }
    running_ = false;
    matcher_.forget();
    line_.setWakeCount(1); // between requests, every byte as it comes
    ExchangeOutcome outcome;
    outcome.verdict = j.verdict;
    // An answer or an exception is its frame; otherwise whatever came is what there is to show.
    outcome.reply = answered || heard_.isEmpty() ? j.bytes : heard_;
    outcome.exceptionCode = j.exceptionCode;
    outcome.attempts = attempts_;
    outcome.elapsedMs = j.elapsedMs;
    emit finished(outcome);
}
