#pragma once

#include "line/exchange.h"
#include "line/serial_line.h"
#include "protocol/frame.h"
#include "protocol/line_timing.h"
#include "sensor_state.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

// The line as the service polls it.
struct SweepSettings
{
    QString port;        // as given: COMn or a device path
    QString settingsDir; // where COMn leads
    qint32 baud = 9600;
    std::uint8_t function = 3;
    std::vector<std::uint8_t> addresses{1};
    int intervalMs = 10000;
    int timeoutMs = linetiming::DefaultReplyTimeoutMs;
    int retries = 0;
};

// Polls every address on the line once per interval, one request at a time, and says how each
// poll went. When the port goes away it says so once and opens the same path again every
// ReopenMs until it is back, then sweeps at once.
//
// The one user of the request engine (the link's SerialLine and Exchange) in the service.
class Sweep : public QObject
{
    Q_OBJECT

  public:
    static constexpr int ReopenMs = 2000;

    explicit Sweep(const SweepSettings &settings, QObject *parent = nullptr);

    // The first opening, before start(); false with a one-line reason.
    bool open(QString *reason);
    void start();
    void stop();
    // Every chunk sent (true) or received (false), for --verbose.
    void setTrace(const std::function<void(bool sent, const QByteArray &bytes)> &trace);
    // A request of someone else's, put on the line between polls, before the next poll, in the
    // order asked, without retries (a write goes once); `done` hears how it ended, also when
    // the line is lost meanwhile or is not there (no reply).
    void ask(const RequestFrame &request, std::function<void(const ExchangeOutcome &)> done);

  signals:
    void polled(const Poll &poll);
    void lineLost(const QString &reason);
    void lineBack();

  private:
    QString device() const;
    void startSweep();
    void pollNext();
    void onFinished(const ExchangeOutcome &outcome);
    void onLost();
    bool runErrand();
    void failErrands();
    void errandFinished(const ExchangeOutcome &outcome);
    void tryReopen();

    SweepSettings settings_;
    std::vector<RequestFrame> requests_; // one per address
    SerialLine line_;
    Exchange exchange_;
    QTimer next_;   // the next poll of this sweep, or the next sweep
    QTimer reopen_; // while the port is gone
    QElapsedTimer clock_;
    qint64 sweepStart_ = 0;
    std::size_t current_ = 0;
    bool running_ = false;

    struct Errand
    {
        RequestFrame request;
        std::function<void(const ExchangeOutcome &)> done;
    };
    std::deque<Errand> errands_;
    bool onErrand_ = false; // the exchange carries the first errand
    bool pollDue_ = false;  // a poll waits for the errands
};
