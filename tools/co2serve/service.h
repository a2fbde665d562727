#pragma once

#include "sensor_state.h"
#include "serve_options.h"
#include "sweep.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>

class Metrics;
class MqttClient;
class RemoteCalibration;

// co2serve: the sweep over the line, what is known of each sensor, and where it goes (the
// MQTT broker with Home Assistant's discovery, the Prometheus metrics). Says every change of
// state in one line on standard error.
class Service : public QObject
{
    Q_OBJECT

  public:
    // A sensor's diagnostics go out after a poll at most this often, and at once when its
    // availability changes.
    static constexpr qint64 DiagnosticsEveryMs = 10000;
    // An offline sensor is asked at least this often.
    static constexpr int LongestOfflineGapMs = 300000;

    Service(const ServeOptions &options, const QByteArray &password, QObject *parent = nullptr);
    ~Service() override;

    // Serves the metrics, opens the port and makes the first broker attempt; the exit status
    // when one of them fails, else exitcode::Success. The broker's answer comes later: an
    // attempt that fails before the first connection ends the service (finished()).
    int start();
    // A clean stop: the broker hears "offline" from the service; then finished(0).
    void stop();

  signals:
    void finished(int exitCode);

  private:
    void sayIfSweepsOverrun();
    void onSwept(qint64 ms);
    void onPolled(const Poll &poll);
    void onLineLost(const QString &reason);
    void onLineBack();
    void onBrokerConnected();
    void onBrokerAttemptFailed(const QString &reason);
    void onBrokerLost(const QString &reason, qint64 livedMs, int retryMs);
    void onBrokerMessage(const QString &topic, const QByteArray &payload, bool retained);
    void availabilityChanged(std::uint8_t address, const SensorState &state);
    void publishReading(std::uint8_t address, const SensorState &state);
    void restoreSensor(std::uint8_t address, const SensorState &state);
    void publishDiagnostics(std::uint8_t address, const SensorState &state);
    void setLineUp(bool up);
    void publishDiscovery();
    void log(const QString &line);
    QString brokerName() const;

    ServeOptions options_;
    std::map<std::uint8_t, SensorState> sensors_;
    std::map<std::uint8_t, qint64> diagnosticsSent_; // on clock_
    qint64 serviceDiagnosticsSent_ = -1;             // on clock_; -1: not since connecting
    bool lineUp_ = false;
    std::map<std::uint8_t, bool> readingUnsent_; // its last reading has not gone out
    QElapsedTimer clock_;
    Sweep sweep_;
    std::unique_ptr<MqttClient> mqtt_;
    std::unique_ptr<Metrics> metrics_;
    std::unique_ptr<RemoteCalibration> calibration_; // with --mqtt-allow-write
    bool brokerWasUp_ = false;
    QString brokerProblem_; // the last one said, so that each is said once
    bool stopping_ = false;
};
