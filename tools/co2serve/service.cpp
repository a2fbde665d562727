#include "service.h"

#include "console.h"
#include "exit_codes.h"
#include "ha_discovery.h"
#include "line/reconnect_backoff.h"
#include "metrics.h"
#include "mqtt_client.h"
#include "mqtt_payloads.h"
#include "remote_calibration.h"

#include <QDateTime>
#include <QStringList>
#include <QTimer>

#include <algorithm>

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
    case PollResult::Implausible: return Service::tr("读数超出有效范围");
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
    const int longestGap = std::max(1, LongestOfflineGapMs / options_.intervalMs);
    for (std::uint8_t address : options_.addresses)
        sensors_.emplace(address, SensorState(options_.values, longestGap));
    clock_.start();
    sweep_.setDue([this](std::uint8_t address) { return sensors_.at(address).dueThisSweep(); });
    connect(&sweep_, &Sweep::polled, this, &Service::onPolled);
    connect(&sweep_, &Sweep::swept, this, &Service::onSwept);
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
        if (options_.mqtt.allowWrite)
            calibration_ = std::make_unique<RemoteCalibration>(
                options_.mqtt.topicBase, options_.addresses, options_.line.function,
                [this](const RequestFrame &request,
                       std::function<void(const ExchangeOutcome &)> done) {
                    sweep_.ask(request, std::move(done));
                },
                [this](const QString &topic, const QByteArray &payload) {
                    mqtt_->publish(topic, payload, false);
                },
                [this](const QString &line) { log(line); });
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
    lineUp_ = true;
    if (metrics_ && !metrics_->listen(options_.metricsListen, &reason)) {
        log(tr("无法在 %1 上提供指标：%2").arg(options_.metricsListen, reason));
        return exitcode::ServiceUnavailable;
    }
    log(tr("串口 %1 已打开（%2 波特），轮询地址 %3，每 %4 毫秒一轮")
            .arg(options_.line.port)
            .arg(options_.line.baud)
            .arg(addressList(options_.addresses))
            .arg(options_.intervalMs));
    sayIfSweepsOverrun();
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

// Once at the start: the figures of a sweep that cannot fit its interval.
void Service::sayIfSweepsOverrun()
{
    const SweepSettings settings = sweepSettings(options_);
    const qint64 longest = longestSweepMs(settings);
    if (longest <= options_.intervalMs)
        return;
    log(tr("一轮最长可能需要 %1 毫秒（%2 个地址 × 超时 %3 毫秒 × %4 次 + 线上传输 %5 毫秒），"
           "超过轮询周期 %6 毫秒：不应答的传感器会使一轮超时")
            .arg(longest)
            .arg(settings.addresses.size())
            .arg(settings.timeoutMs)
            .arg(1 + settings.retries)
            .arg(wireMs(settings))
            .arg(options_.intervalMs));
}

void Service::onSwept(qint64 ms)
{
    if (metrics_)
        metrics_->sweepDone(double(ms) / 1000.0, ms > options_.intervalMs);
}

void Service::onPolled(const Poll &poll)
{
    SensorState &state = sensors_.at(poll.address);
    const bool changed = state.take(poll);
    if (metrics_)
        metrics_->take(poll.address, state);
    if (mqtt_) {
        if (state.newReading())
            publishReading(poll.address, state);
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
                .arg(resultText(state.lastResult())));
    availabilityChanged(poll.address, state);
}

void Service::onLineLost(const QString &reason)
{
    setLineUp(false);
    if (sweep_.isNetworkLine())
        log(tr("线路 %1 断开：%2；所有地址离线，自动重连（%3 秒起，加倍到最长 %4 秒一次）")
                .arg(options_.line.port, reason)
                .arg(ReconnectBackoff::FirstMs / 1000)
                .arg(ReconnectBackoff::LongestMs / 1000));
    else
        log(tr("串口 %1 断开：%2；所有地址离线，每 %3 秒尝试重新打开")
                .arg(options_.line.port, reason)
                .arg(Sweep::ReopenMs / 1000));
    for (auto &[address, state] : sensors_)
        if (state.lineLost())
            availabilityChanged(address, state);
}

void Service::onLineBack()
{
    setLineUp(true);
    log(tr("串口 %1 已恢复，继续轮询").arg(options_.line.port));
}

void Service::availabilityChanged(std::uint8_t address, const SensorState &state)
{
    if (metrics_)
        metrics_->show(address, state);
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
    mqtt_->publish(lineStatusTopic(base), lineUp_ ? OnlinePayload : OfflinePayload);
    serviceDiagnosticsSent_ = -1;
    for (const auto &[address, state] : sensors_)
        restoreSensor(address, state);
    mqtt_->subscribe(serviceStatusTopic(base));
    if (options_.mqtt.homeAssistant)
        mqtt_->subscribe(homeAssistantStatusTopic(options_.mqtt.haPrefix));
    if (calibration_)
        for (const QString &topic : calibration_->topics())
            mqtt_->subscribe(topic);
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

void Service::onBrokerMessage(const QString &topic, const QByteArray &payload, bool retained)
{
    if (calibration_ && calibration_->take(topic, payload, retained))
        return;
    const MqttSettings &m = options_.mqtt;
    if (m.homeAssistant && topic == homeAssistantStatusTopic(m.haPrefix) &&
        payload == OnlinePayload)
        publishDiscovery(); // Home Assistant has started again
    else if (topic == serviceStatusTopic(m.topicBase) && payload == OfflinePayload && !stopping_)
        mqtt_->publish(topic, OnlinePayload); // the late will of an earlier connection
}

// After a reconnection: the sensor's availability and diagnostics, and the reading taken while
// the broker was away if the sensor still answers.
void Service::restoreSensor(std::uint8_t address, const SensorState &state)
{
    if (state.availability() != Availability::Unknown)
        mqtt_->publish(sensorTopic(options_.mqtt.topicBase, address, StatusLeaf),
                       availabilityPayload(state.availability()));
    if (state.availability() == Availability::Online && state.ppm() && readingUnsent_[address])
        publishReading(address, state);
    publishDiagnostics(address, state);
}

void Service::publishReading(std::uint8_t address, const SensorState &state)
{
    readingUnsent_[address] = !mqtt_->publish(
        sensorTopic(options_.mqtt.topicBase, address, PpmLeaf),
        readingPayload(*state.ppm(), state.readingTime(), options_.mqtt.jsonPayload));
}

void Service::publishDiagnostics(std::uint8_t address, const SensorState &state)
{
    mqtt_->publish(sensorTopic(options_.mqtt.topicBase, address, DiagnosticsLeaf),
                   diagnosticsPayload(state));
    diagnosticsSent_[address] = clock_.elapsed();
    if (serviceDiagnosticsSent_ < 0 ||
        clock_.elapsed() - serviceDiagnosticsSent_ >= DiagnosticsEveryMs) {
        mqtt_->publish(serviceDiagnosticsTopic(options_.mqtt.topicBase),
                       serviceDiagnosticsPayload(sensors_));
        serviceDiagnosticsSent_ = clock_.elapsed();
    }
}

void Service::setLineUp(bool up)
{
    if (up == lineUp_)
        return;
    lineUp_ = up;
    if (mqtt_)
        mqtt_->publish(lineStatusTopic(options_.mqtt.topicBase),
                       up ? OnlinePayload : OfflinePayload);
}

void Service::publishDiscovery()
{
    DiscoverySite site;
    site.prefix = options_.mqtt.haPrefix;
    site.base = options_.mqtt.topicBase;
    site.version = QStringLiteral(CO2SERVE_VERSION);
    site.intervalMs = options_.intervalMs;
    site.jsonPayload = options_.mqtt.jsonPayload;
    std::vector<DiscoveryMessage> messages = bridgeDiscovery(site);
    for (const auto &[address, state] : sensors_)
        for (DiscoveryMessage &m : sensorDiscovery(site, address))
            messages.push_back(std::move(m));
    for (const DiscoveryMessage &m : messages)
        mqtt_->publish(m.topic, m.payload);
}

void Service::log(const QString &line)
{
    printError(line);
}
