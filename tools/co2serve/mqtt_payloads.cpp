#include "mqtt_payloads.h"

#include "protocol/reading_csv.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <mosquitto.h>

namespace {

constexpr int kNodeHashDigits = 8;
constexpr int kLongestMqttText = 65535; // an MQTT string's length is two bytes

} // namespace

QString defaultTopicBase(const QString &hostName)
{
    return QStringLiteral("co2panel/") +
           (hostName.isEmpty() ? QStringLiteral("localhost") : hostName);
}

QString nodeId(const QString &topicBase)
{
    QString node = topicBase;
    bool lossy = false;
    for (QChar &c : node) {
        const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (kept)
            continue;
        lossy = lossy || (c != '/' && c != '.');
        c = '_';
    }
    // Topics that differ only in letters written as _ would share one node: a short hash of the
    // topic tells them apart. A host name's dots and the topic's slashes keep the plain form.
    if (lossy)
        node += '_' + QString::fromLatin1(
                          QCryptographicHash::hash(topicBase.toUtf8(), QCryptographicHash::Sha1)
                              .toHex()
                              .left(kNodeHashDigits));
    return node;
}

QString topicBaseProblem(const QString &base)
{
    if (base.isEmpty())
        return QCoreApplication::translate("MqttPayloads", "主题不能为空");
    if (base.contains('+') || base.contains('#'))
        return QCoreApplication::translate("MqttPayloads", "发布的主题不能含通配符 + 或 #");
    if (base.startsWith('$'))
        return QCoreApplication::translate("MqttPayloads", "以 $ 开头的主题留给代理自己");
    if (base.contains(QChar(0)))
        return QCoreApplication::translate("MqttPayloads", "主题不能含 NUL 字符");
    return mqttTextProblem(base);
}

QString mqttTextProblem(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    if (bytes.size() > kLongestMqttText)
        return QCoreApplication::translate("MqttPayloads", "太长（最多 %1 字节）")
            .arg(kLongestMqttText);
    if (mosquitto_validate_utf8(bytes.constData(), int(bytes.size())) != MOSQ_ERR_SUCCESS)
        return QCoreApplication::translate("MqttPayloads", "含控制字符或 MQTT 不允许的字符");
    return {};
}

QString serviceStatusTopic(const QString &base)
{
    return base + QStringLiteral("/status");
}

QString sensorTopic(const QString &base, std::uint8_t address, const char *leaf)
{
    return QStringLiteral("%1/%2/%3").arg(base).arg(address).arg(QLatin1String(leaf));
}

QByteArray availabilityPayload(Availability availability)
{
    switch (availability) {
    case Availability::Online: return OnlinePayload;
    case Availability::Offline: return OfflinePayload;
    case Availability::Unknown: break;
    }
    return {};
}

QByteArray ppmPayload(std::uint16_t ppm)
{
    return QByteArray::number(ppm);
}

QByteArray diagnosticsPayload(const SensorState &state)
{
    QJsonObject o;
    o.insert(QStringLiteral("requests"), qint64(state.requests()));
    for (PollResult result : {PollResult::Good, PollResult::NoReply, PollResult::CrcError,
                              PollResult::Exception, PollResult::Mismatch})
        o.insert(QLatin1String(resultName(result)), qint64(state.count(result)));
    o.insert(QStringLiteral("last_good"),
             state.lastGood().isValid()
                 ? QJsonValue(isoTimeWithOffset(state.lastGood().toLocalTime()))
                 : QJsonValue(QJsonValue::Null));
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

QString discoveryTopic(const Discovery &d)
{
    return QStringLiteral("%1/sensor/%2/co2_%3/config")
        .arg(d.prefix, nodeId(d.base))
        .arg(d.address);
}

QByteArray discoveryPayload(const Discovery &d)
{
    const QString node = nodeId(d.base);
    const QString id = QStringLiteral("%1_co2_%2").arg(node).arg(d.address);
    QJsonObject device;
    device.insert(QStringLiteral("identifiers"), QJsonArray{id});
    device.insert(QStringLiteral("name"),
                  QStringLiteral("CO2 sensor %1 (%2)").arg(d.address).arg(node));
    device.insert(QStringLiteral("model"), QStringLiteral("Modbus RTU CO2 sensor"));
    device.insert(QStringLiteral("sw_version"), d.version);
    QJsonObject origin;
    origin.insert(QStringLiteral("name"), QStringLiteral("co2ctl"));
    origin.insert(QStringLiteral("sw_version"), d.version);
    const QJsonArray availability{
        QJsonObject{{QStringLiteral("topic"), serviceStatusTopic(d.base)}},
        QJsonObject{{QStringLiteral("topic"), sensorTopic(d.base, d.address, StatusLeaf)}}};

    QJsonObject o;
    o.insert(QStringLiteral("name"), QStringLiteral("CO2"));
    o.insert(QStringLiteral("unique_id"), id);
    o.insert(QStringLiteral("state_topic"), sensorTopic(d.base, d.address, PpmLeaf));
    o.insert(QStringLiteral("device_class"), QStringLiteral("carbon_dioxide"));
    o.insert(QStringLiteral("unit_of_measurement"), QStringLiteral("ppm"));
    o.insert(QStringLiteral("state_class"), QStringLiteral("measurement"));
    o.insert(QStringLiteral("availability"), availability);
    o.insert(QStringLiteral("availability_mode"), QStringLiteral("all"));
    o.insert(QStringLiteral("payload_available"), QLatin1String(OnlinePayload));
    o.insert(QStringLiteral("payload_not_available"), QLatin1String(OfflinePayload));
    o.insert(QStringLiteral("device"), device);
    o.insert(QStringLiteral("origin"), origin);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

QString homeAssistantStatusTopic(const QString &prefix)
{
    return prefix + QStringLiteral("/status");
}
