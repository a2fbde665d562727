/*
 * Carries a request from start() to finished(). Each attempt arms the timer and sends the frame; a
 * conclusive verdict on the bytes received, or the time-out, settles it. judge_ doubles as the
 * running flag.
 */
#include "exchange.h"

#include "serial_line.h"

Exchange::Exchange(SerialLine &line, int timeoutMs, int retries, QObject *parent)
    : QObject(parent), line_(line), retries_(retries)
{
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(timeoutMs);
    connect(&timer_, &QTimer::timeout, this, &Exchange::onTimeout);
    connect(&line_, &SerialLine::received, this, &Exchange::onReceived);
}

void Exchange::start(const Ask &ask)
{
    ask_ = ask;
    // retries_ = 2 makes 3 sends.
    attemptsLeft_ = retries_ + 1;
    attempt();
}

// No finished() follows, and late bytes find no judge.
void Exchange::cancel()
{
    timer_.stop();
    judge_.reset();
}

void Exchange::attempt()
{
    --attemptsLeft_;
    // A new judge per attempt: the last reply's bytes do not count towards this one.
    judge_ = std::make_unique<ReplyJudge>(ask_);
    const QByteArray frame(reinterpret_cast<const char *>(ask_.frame.data()),
                           qsizetype(ask_.frame.size()));
    timer_.start();
    line_.send(frame); // a frame that did not go out is not answered: the time-out tells
}

void Exchange::onReceived(const QByteArray &bytes)
{
    if (!judge_)
        return; // nobody asked
    const Verdict verdict = judge_->take(bytes);
    if (verdict != Verdict::Pending)
        settle(verdict);
}

void Exchange::onTimeout()
{
    if (judge_)
        settle(judge_->atTimeout());
}

void Exchange::settle(Verdict verdict)
{
    timer_.stop();
    const bool retry = verdict != Verdict::Answered && verdict != Verdict::Exception;
    if (retry && attemptsLeft_ > 0) {
        attempt();
        return;
    }
    Outcome outcome;
    outcome.verdict = verdict;
    outcome.reply = verdict == Verdict::Answered ? judge_->answer() : judge_->received();
    outcome.exceptionCode = judge_->exceptionCode();
    // Reset before the signal, so that a slot finds isRunning() false and can call start() at
    // once.
    judge_.reset();
    emit finished(outcome);
}
