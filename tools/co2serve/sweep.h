#pragma once

#include "line/exchange.h"
#include "line/line.h"
#include "protocol/frame.h"
#include "protocol/line_timing.h"
#include "sensor_state.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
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

// Polls every address on the line once per interval, one request at a time, and says how each
// poll went. When the port goes away it says so once and opens the same path again every
// ReopenMs until it is back, then sweeps at once. A network line is connected again the same way
// but with a back-off (FirstReconnectMs, doubling up to LongestReconnectMs, for ever; back to the
// first once a sensor answers), so that a server that is down is not stormed.
//
// The one user of the request engine (the line and its Exchange) in the service.
class Sweep : public QObject
{
    Q_OBJECT

  public:
    static constexpr int ReopenMs = 2000;
    static constexpr int FirstReconnectMs = 1000;
    static constexpr int LongestReconnectMs = 30000;

    explicit Sweep(const SweepSettings &settings, QObject *parent = nullptr);

    // The first opening, before start() (a network line: connected, or not within its time
    // limit); false with a one-line reason.
    bool open(QString *reason);
    void start();
    void stop();
    // Every chunk sent (true) or received (false), for --verbose.
    void setTrace(const std::function<void(bool sent, const QByteArray &bytes)> &trace);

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
    void scheduleReopen();
    void tryReopen();
    void onOpened();
    void back();

    SweepSettings settings_;
    std::vector<RequestFrame> requests_; // one per address
    std::unique_ptr<Line> line_;         // its kind as the port first led
    Exchange exchange_;
    QTimer next_;                        // the next poll of this sweep, or the next sweep
    QTimer reopen_;                      // while the port is gone
    int reconnectMs_ = FirstReconnectMs; // a network line's next wait
    bool away_ = false;                  // the line went and is not back yet
    QElapsedTimer clock_;
    qint64 sweepStart_ = 0;
    std::size_t current_ = 0;
    bool running_ = false;
};
