#pragma once

#include "protocol/frame.h"
#include "protocol/reply_matcher.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <cstdint>

class Line;

// How one request ended, after its retries.
struct ExchangeOutcome
{
    // Answer, Exception, Spoiled (bytes came, but no whole answer with a good CRC), Mismatch
    // (only frames that answer something else) or NoReply (nothing at all).
    Verdict verdict = Verdict::NoReply;
    QByteArray reply; // the answer, the exception, or what came in the last attempt
    std::uint8_t exceptionCode = 0;
    int attempts = 0;
    qint64 elapsedMs = 0; // of the last attempt
};

// One request on the line at a time: sends it, judges what comes back with the reply matcher
// and waits for its answer up to the time-out; sends it again, up to the given number of
// retries, while no answer has come. An exception is an answer: not retried. A broadcast, which
// nothing answers, ends as no reply once its time-out has passed, and is not sent again.
//
// Every frame, the first and each retry, goes once the line has been quiet for the silence
// between frames (a network line has none of ours); a line that does not fall quiet within the
// time-out gets it all the same. The time-out counts from the frame's last byte written.
//
// The line is told how many bytes to wait for: an exception reply's length, then the rest of the
// answer; between requests, each byte as it comes. At the time-out what waits in the driver
// unseen is taken and judged first.
class Exchange : public QObject
{
    Q_OBJECT

  public:
    Exchange(Line &line, int timeoutMs, int retries, QObject *parent = nullptr);

    void setTimeout(int timeoutMs) { timeoutMs_ = timeoutMs; }
    void setRetries(int retries) { retries_ = retries; }

    void start(const RequestFrame &request);
    void cancel();
    bool isRunning() const { return running_; }

  signals:
    // Every verdict on the way, the request's own and every frame's.
    void judged(const Judgement &judgement);
    void finished(const ExchangeOutcome &outcome);

  private:
    void attempt();
    void sendWhenQuiet();
    void send();
    void awaitRest();
    void onReceived(const QByteArray &bytes);
    void onReceivedForOther(const QByteArray &frame);
    void keepHeard(const QByteArray &bytes);
    void onTimeout();
    void take(const ReplyMatcher::Judgements &judgements);
    void settle(const Judgement &judgement);

    Line &line_;
    int timeoutMs_;
    int retries_;
    int attempts_ = 0;
    quint64 attemptSerial_ = 0; // every attempt's own, across requests
    bool running_ = false;
    bool takingUnseen_ = false; // bytes now received waited in the driver until the time-out
    RequestFrame request_{};
    qsizetype replyLength_ = 0;
    QByteArray heard_;         // what came in this attempt
    qsizetype heardCount_ = 0; // how many bytes came in this attempt
    ReplyMatcher matcher_;
    QElapsedTimer clock_;
    qint64 attemptStart_ = 0;
    QTimer timer_; // the time-out
    QTimer quiet_; // the silence before the frame
};
