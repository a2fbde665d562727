#pragma once

#include "reply_judge.h"
#include "requests.h"

#include <QObject>
#include <QTimer>

#include <memory>

class SerialLine;

// How one request ended, after its retries.
struct Outcome
{
    Verdict verdict = Verdict::NoReply;
    QByteArray reply; // the answer, or what came last
    std::uint8_t exceptionCode = 0;
};

// Sends one request and waits for its answer, up to the time-out; sends it again, up to the
// given number of retries, while no answer has come. An exception is an answer: not retried.
class Exchange : public QObject
{
    Q_OBJECT

  public:
    Exchange(SerialLine &line, int timeoutMs, int retries, QObject *parent = nullptr);

    void start(const Ask &ask);
    void cancel();
    bool isRunning() const { return judge_ != nullptr; }

  signals:
    void finished(const Outcome &outcome);

  private:
    void attempt();
    void onReceived(const QByteArray &bytes);
    void onTimeout();
    void settle(Verdict verdict);

    SerialLine &line_;
    int retries_;
    int attemptsLeft_ = 0;
    Ask ask_;
    std::unique_ptr<ReplyJudge> judge_;
    QTimer timer_;
};
