#include "service.h"

#include "console.h"
#include "exit_codes.h"
#include "metrics.h"
#include "mqtt_client.h"
#include "mqtt_payloads.h"

#include <QDateTime>
#include <QStringList>
#include <QTimer>

namespace {

SweepSettings sweepSettings(const ServeOptions &o)
{
    SweepSettings s;
    s.port = o.line.port;
    s.settingsDir = o.line.settingsDir;
    s.baud = o.line.baud;
    s.function = o.line.function;
    s.addresses = o.addresses;
    s.intervalMs = o.intervalMs;
    s.timeoutMs = o.line.timeoutMs;
    s.retries = o.line.retries;
    return s;
}

QString resultText(PollResult result)
{
    switch (result) {
    case PollResult::Good: return Service::tr("正常");
    case PollResult::NoReply: return Service::tr("无应答");
    case PollResult::CrcError: return Service::tr("CRC错误");
    case PollResult::Exception: return Service::tr("异常应答");
    case PollResult::Mismatch: return Service::tr("非本请求的应答");
    }
    return {};
}

QString addressList(const std::vector<std::uint8_t> &addresses)
{
    QStringList list;
    for (std::uint8_t a : addresses)
        list << QString::number(a);
    return list.join(',');
}

void traceMessage(bool sent, const QString &topic, const QByteArray &payload)
{
    printTrace(QStringLiteral("%1 MQTT %2 %3 %4")
                   .arg(QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss.zzz")),
                        sent ? QStringLiteral("->") : QStringLiteral("<-"), topic,
                        QString::fromUtf8(payload)));
}

} // namespace

Service::Service(const ServeOptions &options, const QByteArray &password, QObject *parent)
    : QObject(parent), options_(options), sweep_(sweepSettings(options))
{
    for (std::uint8_t address : options_.addresses)
        sensors_[address] = SensorState();
    clock_.start();
    connect(&sweep_, &Sweep::polled, this, &Service::onPolled);
    connect(&sweep_, &Sweep::lineLost, this, &Service::onLineLost);
    connect(&sweep_, &Sweep::lineBack, this, &Service::onLineBack);
    if (options_.line.verbose)
        sweep_.setTrace([](bool sent, const QByteArray &bytes) {
            printTrace(traceLine(QDateTime::currentDateTime(), sent, bytes));
        });

    if (!options_.metricsListen.isEmpty()) {
        metrics_ = std::make_unique<Metrics>(options_.line.port, QStringLiteral(CO2SERVE_VERSION));
        for (std::uint8_t address : options_.addresses)
            metrics_->addSensor(address);
    }
    if (options_.mqtt.enabled()) {
        mqtt_ = std::make_unique<MqttClient>(options_.mqtt, password);
        connect(mqtt_.get(), &MqttClient::connected, this, &Service::onBrokerConnected);
        connect(mqtt_.get(), &MqttClient::attemptFailed, this, &Service::onBrokerAttemptFailed);
        connect(mqtt_.get(), &MqttClient::connectionLost, this, &Service::onBrokerLost);
        connect(mqtt_.get(), &MqttClient::messageReceived, this, &Service::onBrokerMessage);
        connect(mqtt_.get(), &MqttClient::publishFailed, this,
                [this](const QString &topic, const QString &reason) {
                    log(tr("MQTT 无法发布 %1：%2").arg(topic, reason));
                });
        connect(mqtt_.get(), &MqttClient::stopped, this,
                [this] { emit finished(exitcode::Success); });
        if (options_.line.verbose)
            mqtt_->setTrace(traceMessage);
    }
}

Service::~Service() = default;

int Service::start()
{
    QString reason;
    if (!sweep_.open(&reason)) {
        log(reason);
        return exitcode::PortError;
    }
    if (metrics_ && !metrics_->listen(options_.metricsListen, &reason)) {
        log(tr("无法在 %1 上提供指标：%2").arg(options_.metricsListen, reason));
        return exitcode::ServiceUnavailable;
    }
    log(tr("串口 %1 已打开（%2 波特），轮询地址 %3，每 %4 毫秒一轮")
            .arg(options_.line.port)
            .arg(options_.line.baud)
            .arg(addressList(options_.addresses))
            .arg(options_.intervalMs));
    if (metrics_)
        log(tr("Prometheus 指标: http://%1/metrics").arg(options_.metricsListen));
    if (mqtt_ &&
        !mqtt_->start(serviceStatusTopic(options_.mqtt.topicBase), OfflinePayload, &reason)) {
        log(tr("MQTT 无法启动：%1").arg(reason));
        return exitcode::ServiceUnavailable;
    }
    if (!stopping_) // the first attempt may have failed at once
        sweep_.start();
    return exitcode::Success;
}

void Service::stop()
{
    if (stopping_)
        return;
    stopping_ = true;
    log(tr("停止"));
    sweep_.stop();
    if (mqtt_) {
        mqtt_->stop(serviceStatusTopic(options_.mqtt.topicBase), OfflinePayload);
        return; // finished once it has said so
    }
    QTimer::singleShot(0, this, [this] { emit finished(exitcode::Success); });
}

void Service::onPolled(const Poll &poll)
{
    SensorState &state = sensors_[poll.address];
    const bool changed = state.take(poll);
    if (metrics_)
        metrics_->take(poll, state);
    if (mqtt_) {
        if (poll.result == PollResult::Good)
            publishReading(poll.address, poll.ppm);
        const auto sent = diagnosticsSent_.find(poll.address);
        if (changed || sent == diagnosticsSent_.end() ||
            clock_.elapsed() - sent->second >= DiagnosticsEveryMs)
            publishDiagnostics(poll.address, state);
    }
    if (!changed)
        return;
    if (state.availability() == Availability::Online)
        log(tr("地址 %1 在线（%2 ppm）").arg(poll.address).arg(poll.ppm));
    else
        log(tr("地址 %1 离线：连续 %2 次没有正常应答（最近一次：%3）")
                .arg(poll.address)
                .arg(SensorState::OfflineAfter)
                .arg(resultText(poll.result)));
    availabilityChanged(poll.address, state);
}

void Service::onLineLost(const QString &reason)
{
    log(tr("串口 %1 断开：%2；所有地址离线，每 %3 秒尝试重新打开")
            .arg(options_.line.port, reason)
            .arg(Sweep::ReopenMs / 1000));
    for (auto &[address, state] : sensors_)
        if (state.lineLost())
            availabilityChanged(address, state);
}

void Service::onLineBack()
{
    log(tr("串口 %1 已恢复，继续轮询").arg(options_.line.port));
}

void Service::availabilityChanged(std::uint8_t address, const SensorState &state)
{
    if (metrics_)
        metrics_->setAvailability(address, state.availability());
    if (mqtt_)
        mqtt_->publish(sensorTopic(options_.mqtt.topicBase, address, StatusLeaf),
                       availabilityPayload(state.availability()));
}

QString Service::brokerName() const
{
    return QStringLiteral("%1:%2").arg(options_.mqtt.host).arg(options_.mqtt.brokerPort());
}

void Service::onBrokerConnected()
{
    brokerWasUp_ = true;
    brokerProblem_.clear();
    log(tr("MQTT 已连接 %1").arg(brokerName()));
    // The state retained again: the broker may have restarted without its store. A reading that
    // went out before is not sent again: a live subscriber would take it for a new one.
    const QString &base = options_.mqtt.topicBase;
    if (options_.mqtt.homeAssistant)
        publishDiscovery();
    mqtt_->publish(serviceStatusTopic(base), OnlinePayload);
    for (const auto &[address, state] : sensors_)
        restoreSensor(address, state);
    mqtt_->subscribe(serviceStatusTopic(base));
    if (options_.mqtt.homeAssistant)
        mqtt_->subscribe(homeAssistantStatusTopic(options_.mqtt.haPrefix));
}

void Service::onBrokerAttemptFailed(const QString &reason)
{
    if (!brokerWasUp_) {
        log(tr("MQTT 无法连接 %1：%2").arg(brokerName(), reason));
        stopping_ = true;
        sweep_.stop();
        emit finished(exitcode::ServiceUnavailable);
        return;
    }
    if (reason == brokerProblem_)
        return;
    brokerProblem_ = reason;
    log(tr("MQTT 重连 %1 未成功：%2；继续重试").arg(brokerName(), reason));
}

void Service::onBrokerLost(const QString &reason, qint64 livedMs, int retryMs)
{
    brokerProblem_ = reason;
    log(tr("MQTT 与 %1 的连接在 %2 秒后断开：%3；轮询继续，%4 秒后重连")
            .arg(brokerName())
            .arg(livedMs / 1000)
            .arg(reason)
            .arg(retryMs / 1000));
    if (livedMs < MqttClient::StableConnectionMs)
        log(tr("MQTT 连接不久即断开：也许另有客户端用同一客户端标识（%1），或代理拒收了过大的消息"
               "（max_packet_size）")
                .arg(options_.mqtt.clientId));
}

void Service::onBrokerMessage(const QString &topic, const QByteArray &payload)
{
    const MqttSettings &m = options_.mqtt;
    if (m.homeAssistant && topic == homeAssistantStatusTopic(m.haPrefix) &&
        payload == OnlinePayload)
        publishDiscovery(); // Home Assistant has started again
    else if (topic == serviceStatusTopic(m.topicBase) && payload == OfflinePayload && !stopping_)
        mqtt_->publish(topic, OnlinePayload); // the late will of an earlier connection
}

void Service::publishReading(std::uint8_t address, std::uint16_t ppm)
{
    readingUnsent_[address] =
        !mqtt_->publish(sensorTopic(options_.mqtt.topicBase, address, PpmLeaf), ppmPayload(ppm));
}

// After a reconnection: the sensor's availability and diagnostics, and the reading taken while
// the broker was away if the sensor still answers.
void Service::restoreSensor(std::uint8_t address, const SensorState &state)
{
    if (state.availability() != Availability::Unknown)
        mqtt_->publish(sensorTopic(options_.mqtt.topicBase, address, StatusLeaf),
                       availabilityPayload(state.availability()));
    if (state.availability() == Availability::Online && state.ppm() && readingUnsent_[address])
        publishReading(address, *state.ppm());
    publishDiagnostics(address, state);
}

void Service::publishDiagnostics(std::uint8_t address, const SensorState &state)
{
    mqtt_->publish(sensorTopic(options_.mqtt.topicBase, address, DiagnosticsLeaf),
                   diagnosticsPayload(state));
    diagnosticsSent_[address] = clock_.elapsed();
}

void Service::publishDiscovery()
{
    Discovery d;
    d.prefix = options_.mqtt.haPrefix;
    d.base = options_.mqtt.topicBase;
    d.version = QStringLiteral(CO2SERVE_VERSION);
    for (const auto &[address, state] : sensors_) {
        d.address = address;
        mqtt_->publish(discoveryTopic(d), discoveryPayload(d));
    }
}

void Service::log(const QString &line)
{
    printError(line);
}
