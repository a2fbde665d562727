#pragma once

#include "sensor_state.h"
#include "serve_options.h"
#include "sweep.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>

class GatewayServer;
class Metrics;
class MqttClient;
class RemoteCalibration;

// Where a line's news goes: the service's broker and metrics (either may be missing), under the
// line's own topic base and metrics label.
struct LineOutlets
{
    MqttClient *mqtt = nullptr;
    Metrics *metrics = nullptr;
    QString topicBase;  // BASE, or BASE/<line> in a site of several lines
    QString metricName; // the "line" label; empty for the one line of a service
    QString logName;    // before its log lines: empty, or the line's name in a site of several
    bool jsonPayload = false;
    bool allowWrite = false; // calibration over MQTT
    bool verbose = false;
};

// One line of the service: its sweep with its own timers and reconnect back-off, what is known of
// each of its sensors, and what goes out about them. A site of several lines has one of these per
// line, all in the one event loop: a slow or lost line delays no other.
class SiteLine : public QObject
{
    Q_OBJECT

  public:
    // A sensor's diagnostics go out after a poll at most this often, and at once when its
    // availability changes.
    static constexpr qint64 DiagnosticsEveryMs = 10000;
    // An offline sensor is asked at least this often.
    static constexpr int LongestOfflineGapMs = 300000;

    SiteLine(const ServeLine &line, const LineOutlets &outlets, QObject *parent = nullptr);
    ~SiteLine() override;

    const ServeLine &settings() const { return line_; }
    // The first opening; false with a reason said in the log.
    bool open();
    // The line's start said in the log, with the figures of a sweep that cannot fit its interval.
    void sayStarted();
    // The line's gateway listening, when it has one; false with a reason said in the log.
    bool listenGateway();
    void start();
    void stop();
    // The broker is (again) connected: what it may have lost, and the calibration topics.
    void brokerConnected();
    // A message of the line's calibration topics; false for any other.
    bool takeMessage(const QString &topic, const QByteArray &payload, bool retained);

  signals:
    void logLine(const QString &line);

  private:
    void sayIfSweepsOverrun();
    void onSwept(qint64 ms);
    void onPolled(const Poll &poll);
    void onLineLost(const QString &reason);
    void onLineBack();
    void availabilityChanged(std::uint8_t address, const SensorState &state);
    void publishReading(std::uint8_t address, const SensorState &state);
    void restoreSensor(std::uint8_t address, const SensorState &state);
    void publishDiagnostics(std::uint8_t address, const SensorState &state);
    void setLineUp(bool up);
    void makeGateway();
    void leaveGatewayNote();
    void log(const QString &line);

    ServeLine line_;
    LineOutlets out_;
    int metricsLine_ = 0;
    std::map<std::uint8_t, SensorState> sensors_;
    std::map<std::uint8_t, qint64> diagnosticsSent_; // on clock_
    qint64 lineDiagnosticsSent_ = -1;                // on clock_; -1: not since connecting
    bool lineUp_ = false;
    std::map<std::uint8_t, bool> readingUnsent_; // its last reading has not gone out
    QElapsedTimer clock_;
    Sweep sweep_;
    std::unique_ptr<RemoteCalibration> calibration_; // with --mqtt-allow-write
    std::unique_ptr<GatewayServer> gateway_;         // with --gateway-listen
    QString notedDevice_; // the device beside whose lock the gateway's address is left
};
