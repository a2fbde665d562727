/*
 * Joins each served line to one shared MQTT client and one shared metrics server, both optional.
 * The constructor only builds and connects these objects; start() then opens ports and listeners
 * in a fixed order, and from there the broker's signals drive the on... handlers. Two flags steer
 * those handlers: brokerWasUp_ decides whether a failed attempt is fatal, and stopping_ keeps a
 * service that is ending from starting its lines or announcing itself online again. After a
 * successful start() the end is reported through finished().
 */
#include "service.h"

#include "console.h"
#include "exit_codes.h"
#include "ha_discovery.h"
#include "metrics.h"
#include "mqtt_client.h"
#include "mqtt_payloads.h"

#include <QDateTime>
#include <QTimer>

namespace {

void traceMessage(bool sent, const QString &topic, const QByteArray &payload)
{
    // One arg() call with all four strings fills the places in a single pass, so a "%1" inside a
    // topic or payload is printed as it is.
    printTrace(QStringLiteral("%1 MQTT %2 %3 %4")
                   .arg(QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss.zzz")),
                        sent ? QStringLiteral("->") : QStringLiteral("<-"), topic,
                        QString::fromUtf8(payload)));
}

// A line's name where it must tell lines apart: in a site of several lines; else nothing, and
// what is published is as for a service of one line.
QString nameInSite(const ServeLine &line, std::size_t lineCount)
{
    return lineCount > 1 ? line.name : QString();
}

} // namespace

Service::Service(const ServeOptions &options, const QByteArray &password, QObject *parent)
    : QObject(parent), options_(options)
{
    if (!options_.metricsListen.isEmpty())
        metrics_ = std::make_unique<Metrics>(QStringLiteral(CO2SERVE_VERSION));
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
        // With a broker, a clean stop ends here: stop() returns early and finished() waits for the
        // client's signal.
        connect(mqtt_.get(), &MqttClient::stopped, this,
                [this] { emit finished(exitcode::Success); });
        if (options_.line.verbose)
            mqtt_->setTrace(traceMessage);
    }
    const std::vector<ServeLine> lines = servedLines(options_);
    for (const ServeLine &line : lines) {
        LineOutlets out;
        // Plain pointers, null when MQTT or metrics are off; the service keeps ownership, so both
        // objects have to exist before this loop.
        out.mqtt = mqtt_.get();
        out.metrics = metrics_.get();
        out.metricName = nameInSite(line, lines.size());
        out.logName = out.metricName;
        out.topicBase = lineTopicBase(options_.mqtt.topicBase, out.metricName);
        out.jsonPayload = options_.mqtt.jsonPayload;
        out.allowWrite = options_.mqtt.allowWrite;
        // Taken from the options of the whole service, as the MQTT settings are, not from the
        // line's own section.
        out.verbose = options_.line.verbose;
        lines_.push_back(std::make_unique<SiteLine>(line, out));
        connect(lines_.back().get(), &SiteLine::logLine, this, &Service::log);
    }
}

// Defined here because destroying the unique_ptr members needs the complete types, which the
// header only declares.
Service::~Service() = default;

int Service::start()
{
    // Ports, metrics and gateways all come before sayStarted(), so a failure in any of them
    // returns before a line is reported as started.
    for (const auto &line : lines_)
        if (!line->open())
            return exitcode::PortError;
    QString reason;
    if (metrics_ && !metrics_->listen(options_.metricsListen, &reason)) {
        log(tr("无法在 %1 上提供指标：%2").arg(options_.metricsListen, reason));
        return exitcode::ServiceUnavailable;
    }
    for (const auto &line : lines_)
        if (!line->listenGateway())
            return exitcode::ServiceUnavailable;
    for (const auto &line : lines_)
        line->sayStarted();
    if (metrics_)
        log(tr("Prometheus 指标: http://%1/metrics").arg(options_.metricsListen));
    if (mqtt_ &&
        !mqtt_->start(serviceStatusTopic(options_.mqtt.topicBase), OfflinePayload, &reason)) {
        log(tr("MQTT 无法启动：%1").arg(reason));
        return exitcode::ServiceUnavailable;
    }
    // In that case onBrokerAttemptFailed() has already run inside mqtt_->start(), stopped the
    // lines and emitted finished(); starting them now would set them going again. Success is still
    // returned, and the failure status travels with the signal.
    if (!stopping_) // the first attempt may have failed at once
        for (const auto &line : lines_)
            line->start();
    return exitcode::Success;
}

void Service::stop()
{
    if (stopping_)
        return;
    // Set before the client publishes "offline", so that onBrokerMessage() does not answer the
    // service's own message with "online".
    stopping_ = true;
    log(tr("停止"));
    stopLines();
    if (mqtt_) {
        mqtt_->stop(serviceStatusTopic(options_.mqtt.topicBase), OfflinePayload);
        return; // finished once it has said so
    }
    // Deferred to the event loop, so finished() is emitted after stop() has returned, not from
    // within it.
    QTimer::singleShot(0, this, [this] { emit finished(exitcode::Success); });
}

void Service::stopLines()
{
    for (const auto &line : lines_)
        line->stop();
}

QString Service::brokerName() const
{
    return QStringLiteral("%1:%2").arg(options_.mqtt.host).arg(options_.mqtt.brokerPort());
}

void Service::onBrokerConnected()
{
    brokerWasUp_ = true;
    // Forgotten on success, so the same reason is logged again if it returns in a later outage.
    brokerProblem_.clear();
    log(tr("MQTT 已连接 %1").arg(brokerName()));
    // The state retained again: the broker may have restarted without its store. A reading that
    // went out before is not sent again: a live subscriber would take it for a new one.
    const QString &base = options_.mqtt.topicBase;
    if (options_.mqtt.homeAssistant)
        publishDiscovery();
    mqtt_->publish(serviceStatusTopic(base), OnlinePayload);
    for (const auto &line : lines_)
        line->brokerConnected();
    // Listening to its own status topic lets onBrokerMessage() notice an "offline" that arrives
    // after the "online" above, and correct it.
    mqtt_->subscribe(serviceStatusTopic(base));
    if (options_.mqtt.homeAssistant)
        mqtt_->subscribe(homeAssistantStatusTopic(options_.mqtt.haPrefix));
}

void Service::onBrokerAttemptFailed(const QString &reason)
{
    // Before the first connection a failure ends the service; later ones are only logged and
    // polling goes on.
    if (!brokerWasUp_) {
        log(tr("MQTT 无法连接 %1：%2").arg(brokerName(), reason));
        stopping_ = true;
        stopLines();
        emit finished(exitcode::ServiceUnavailable);
        return;
    }
    // Retries that fail alike are logged once: reasons A, A, B give two lines. The reason of the
    // loss itself counts too, as onBrokerLost() stores it here.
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
    // The first line that takes the message ends the search; only what no line claims is compared
    // with the service-wide topics.
    for (const auto &line : lines_)
        if (line->takeMessage(topic, payload, retained))
            return;
    const MqttSettings &m = options_.mqtt;
    if (m.homeAssistant && topic == homeAssistantStatusTopic(m.haPrefix) &&
        payload == OnlinePayload)
        publishDiscovery(); // Home Assistant has started again
    else if (topic == serviceStatusTopic(m.topicBase) && payload == OfflinePayload && !stopping_)
        mqtt_->publish(topic, OnlinePayload); // the late will of an earlier connection
}

// The bridge and each line's sensors; in a site of several lines the bridge has the entities of
// each line.
void Service::publishDiscovery()
{
    // One description serves all passes; only the line name and interval change in the loop. Two
    // lines with three and two addresses give two bridge sets and five sensor sets.
    DiscoverySite site;
    site.prefix = options_.mqtt.haPrefix;
    site.base = options_.mqtt.topicBase;
    site.version = QStringLiteral(CO2SERVE_VERSION);
    site.jsonPayload = options_.mqtt.jsonPayload;
    std::vector<DiscoveryMessage> messages;
    for (const auto &line : lines_) {
        site.line = nameInSite(line->settings(), lines_.size());
        site.intervalMs = line->settings().intervalMs;
        for (DiscoveryMessage &m : bridgeDiscovery(site))
            messages.push_back(std::move(m));
        for (std::uint8_t address : line->settings().addresses)
            for (DiscoveryMessage &m : sensorDiscovery(site, address))
                messages.push_back(std::move(m));
    }
    for (const DiscoveryMessage &m : messages)
        mqtt_->publish(m.topic, m.payload);
}

void Service::log(const QString &line)
{
    printError(line);
}
