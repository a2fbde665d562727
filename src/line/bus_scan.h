#pragma once

#include "line/exchange.h"
#include "line/scan_result.h"
#include "protocol/line_timing.h"
#include "protocol/modbus.h"

#include <QByteArray>
#include <QObject>

#include <cstdint>

class Line;

// Which addresses a scan asks, and how.
struct ScanSettings
{
    int from = 1;
    int to = modbus::HighestDeviceAddress;
    int timeoutMs = linetiming::DefaultScanTimeoutMs;
    int retries = 0;
    std::uint8_t function = 3;
};

// How a scan ended.
enum class ScanEnd {
    Completed, // every address was asked
    Stopped,   // stop() was called
    LineLost,  // the device went away
};

// A bus scan: each address of the range in turn reads register 0 through the one exchange, one
// request on the line at a time, and gets a verdict.
class BusScan : public QObject
{
    Q_OBJECT

  public:
    explicit BusScan(Line &line, QObject *parent = nullptr);

    // The line must be open; the first request goes out at once.
    void start(const ScanSettings &settings);
    // The request in flight is dropped; finished(Stopped) follows at once.
    void stop();
    bool isRunning() const { return running_; }
    const ScanSettings &settings() const { return settings_; }

  signals:
    // Every verdict of the exchange on the way: the requests and what came back.
    void judged(const Judgement &judgement);
    // One address done, silent ones too.
    void scanned(const ScanResult &result);
    void finished(ScanEnd end);

  private:
    void ask();
    void onJudged(const Judgement &judgement);
    void onFinished(const ExchangeOutcome &outcome);
    void end(ScanEnd how);

    Line &line_;
    Exchange exchange_;
    ScanSettings settings_;
    int address_ = 0;
    bool running_ = false;
    bool sent_ = false; // the address's first request went out
    QByteArray heard_;  // what came for the address in attempts before the last
};
