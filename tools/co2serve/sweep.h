#pragma once

#include "line/exchange.h"
#include "line/line.h"
#include "line/reconnect_backoff.h"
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
#include <memory>
#include <vector>

// The line as the service polls it.
struct SweepSettings
{
    QString port;        // as given: COMn, a device path or a network address
    QString settingsDir; // where COMn leads
    qint32 baud = 9600;
    std::uint8_t function = 3;
    std::vector<std::uint8_t> addresses{1};
    int intervalMs = 10000;
    int timeoutMs = linetiming::DefaultReplyTimeoutMs;
    int retries = 0;
};

// The time on the wire of one sweep: a request and its reply for each address, with the
// silence before each frame; in milliseconds, rounded up.
qint64 wireMs(const SweepSettings &settings);
// The longest a sweep can take: every address silent through its time-out and retries, plus the
// time on the wire.
qint64 longestSweepMs(const SweepSettings &settings);

// Polls every address on the line once per interval, one request at a time, and says how each
// poll went; an address the due() test passes over is left out of that sweep. When the port goes
// away it says so once and opens the same path again every ReopenMs until it is back, then sweeps
// at once. A network line is connected again the same way but with the line's back-off
// (ReconnectBackoff; back to the first wait once a sensor answers), so that a server that is down
// is not stormed.
//
// The one user of the request engine (the line and its Exchange) in the service.
class Sweep : public QObject
{
    Q_OBJECT

  public:
    static constexpr int ReopenMs = 2000;

    explicit Sweep(const SweepSettings &settings, QObject *parent = nullptr);

    // The first opening, before start() (a network line: connected, or not within its time
    // limit); false with a one-line reason.
    bool open(QString *reason);
    void start();
    void stop();
    // Every chunk sent (true) or received (false), for --verbose.
    void setTrace(const std::function<void(bool sent, const QByteArray &bytes)> &trace);
    // A request of someone else's, put on the line between polls, in the order asked: those
    // asked before a poll falls due go before it, those asked later after it, so that a stream of
    // them never holds the polls back. With `retries` (none by default: a write goes once).
    // `done` hears how it ended, also when the line is lost meanwhile or is not there (no reply,
    // no attempt made).
    void ask(const RequestFrame &request, std::function<void(const ExchangeOutcome &)> done,
             int retries = 0, const void *owner = nullptr);
    // The errands asked for `owner` that are not on the line yet are dropped unheard: whoever
    // asked has gone.
    void forget(const void *owner);
    // Asked once per sweep for each address: whether this sweep polls it. Without it, every
    // address is polled every sweep.
    // Whether the line is reached over the network (reconnected with a back-off).
    bool isNetworkLine() const;
    // The device the serial line has open (links followed).
    QString devicePath() const;
    void setDue(const std::function<bool(std::uint8_t address)> &due) { due_ = due; }

  signals:
    void polled(const Poll &poll);
    void lineLost(const QString &reason);
    void lineBack();
    // A sweep ended; it took `ms`.
    void swept(qint64 ms);

  private:
    QString device() const;
    void startSweep();
    void pollNext();
    void waitForErrands();
    void poll();
    void endSweep();
    void onFinished(const ExchangeOutcome &outcome);
    void onLost();
    bool runErrand();
    void failErrands();
    void errandFinished(const ExchangeOutcome &outcome);
    void scheduleReopen();
    void tryReopen();
    void onOpened();
    void back();

    SweepSettings settings_;
    std::vector<RequestFrame> requests_; // one per address
    std::vector<std::size_t> polled_;    // this sweep's, indices of addresses
    std::function<bool(std::uint8_t)> due_;
    std::unique_ptr<Line> line_; // its kind as the port first led
    Exchange exchange_;
    QTimer next_;              // the next poll of this sweep, or the next sweep
    QTimer reopen_;            // while the port is gone
    ReconnectBackoff backoff_; // a network line's waits
    bool away_ = false;        // the line went and is not back yet
    QElapsedTimer clock_;
    qint64 sweepStart_ = 0;
    std::size_t current_ = 0;
    bool running_ = false;

    struct Errand
    {
        RequestFrame request;
        std::function<void(const ExchangeOutcome &)> done;
        int retries = 0;
        const void *owner = nullptr;
    };
    std::deque<Errand> errands_;
    bool onErrand_ = false;             // the exchange carries the first errand
    bool pollDue_ = false;              // a poll waits for the errands
    std::size_t errandsBeforePoll_ = 0; // how many of them go before it
};
