#pragma once

#include "serve_options.h"
#include "site_line.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>
#include <vector>

class Metrics;
class MqttClient;

// co2serve: the lines it polls (one SiteLine each) and where their news goes: the MQTT broker
// with Home Assistant's discovery, the Prometheus metrics. Says every change of state in one line
// on standard error.
class Service : public QObject
{
    Q_OBJECT

  public:
    Service(const ServeOptions &options, const QByteArray &password, QObject *parent = nullptr);
    ~Service() override;

    // Serves the metrics, opens the ports and makes the first broker attempt; the exit status
    // when one of them fails, else exitcode::Success. The broker's answer comes later: an
    // attempt that fails before the first connection ends the service (finished()).
    int start();
    // A clean stop: the broker hears "offline" from the service; then finished(0).
    void stop();

  signals:
    void finished(int exitCode);

  private:
    void onBrokerConnected();
    void onBrokerAttemptFailed(const QString &reason);
    void onBrokerLost(const QString &reason, qint64 livedMs, int retryMs);
    void onBrokerMessage(const QString &topic, const QByteArray &payload, bool retained);
    void publishDiscovery();
    void stopLines();
    void log(const QString &line);
    QString brokerName() const;

    ServeOptions options_;
    std::unique_ptr<MqttClient> mqtt_;
    std::unique_ptr<Metrics> metrics_;
    std::vector<std::unique_ptr<SiteLine>> lines_;
    bool brokerWasUp_ = false;
    QString brokerProblem_; // the last one said, so that each is said once
    bool stopping_ = false;
};
