#pragma once

#include "line/exchange.h"
#include "options.h"
#include "protocol/reply_matcher.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <vector>

class Line;

// Runs one command on an open line and tells its exit status.
class Runner : public QObject
{
    Q_OBJECT

  public:
    // `device` is the device the port led to, for the messages about the line.
    Runner(const Options &options, Line &line, const QString &device, QObject *parent = nullptr);

    void start();
    // SIGINT or SIGTERM: a read or listen run ends with success; a single request in flight
    // ends as unanswered.
    void stop();

    bool isDone() const { return done_; }
    int exitCode() const { return exitCode_; }

  signals:
    void finished(int exitCode);

  private:
    void readNext();
    void onReadFinished(const ExchangeOutcome &outcome);
    void onSingleFinished(const ExchangeOutcome &outcome);
    void onListenBytes(const QByteArray &bytes);
    void printReading(std::uint8_t address, std::vector<std::uint16_t> registers);
    int reportFailure(const ExchangeOutcome &outcome);
    int printAnswer(const QByteArray &reply);
    void finish(int exitCode);

    Options options_;
    Line &line_;
    QString device_;
    Exchange exchange_;
    RequestFrame request_{};
    ReplyMatcher uploads_; // listen: what comes unasked
    QTimer nextRead_;
    QElapsedTimer clock_;
    qint64 cycleStart_ = 0;
    int reads_ = 0; // reads or uploads done
    int lastFailure_ = 0;
    bool done_ = false;
    int exitCode_ = 0;
};
