/*
 * Builds the text that goes to MQTT: topic names by appending to a base, and payloads from a
 * SensorState or a single reading. The functions work from their arguments alone and keep nothing
 * between calls. The two checks return a translated reason, or an empty string for a usable text;
 * topicBaseProblem() applies its own rules first and then those of mqttTextProblem(). The
 * diagnostics payloads are compact JSON whose count keys come from resultName(), so a renamed
 * result changes the published keys.
 */
#include "mqtt_payloads.h"

#include "protocol/reading_csv.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <array>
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
    // The loop changes a copy, since the hash below needs the topic as it was given.
    QString node = topicBase;
    bool lossy = false;
    for (QChar &c : node) {
        const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (kept)
            continue;
        // A / or . also becomes _ but does not count as lossy: co2panel/pi.local gives
        // co2panel_pi_local, while co2panel/my pi gives co2panel_my_pi_ and 8 hex digits.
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
    // The limit counts UTF-8 bytes, not characters: 30000 Chinese characters of three bytes each
    // make 90000 bytes and are refused.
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

QString lineStatusTopic(const QString &base)
{
    return base + QStringLiteral("/line");
}

QString serviceDiagnosticsTopic(const QString &base)
{
    return base + QStringLiteral("/diagnostics");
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

namespace {

// Every result, in the order of its counts.
std::array<PollResult, PollResultCount> allResults()
{
    std::array<PollResult, PollResultCount> results{};
    // Casting the index relies on PollResult counting up from 0 without gaps, and on
    // PollResultCount matching it: a result added without raising the count would be missing from
    // the payloads.
    for (std::size_t i = 0; i < PollResultCount; ++i)
        results[i] = PollResult(i);
    return results;
}

} // namespace

QByteArray readingPayload(std::uint16_t ppm, const QDateTime &time, bool json)
{
    if (!json)
        return ppmPayload(ppm);
    QJsonObject o;
    o.insert(QStringLiteral("co2_ppm"), ppm);
    // toUTC() makes the text end in Z, and ISODate leaves out the milliseconds.
    o.insert(QStringLiteral("time"), time.toUTC().toString(Qt::ISODate));
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

QByteArray diagnosticsPayload(const SensorState &state)
{
    QJsonObject o;
    // QJsonValue has no constructor for unsigned 64-bit numbers, so the counts are cast to qint64.
    o.insert(QStringLiteral("requests"), qint64(state.requests()));
    for (PollResult result : allResults())
        o.insert(QLatin1String(resultName(result)), qint64(state.count(result)));
    o.insert(QStringLiteral("last_good"),
             state.lastGood().isValid()
                 ? QJsonValue(isoTimeWithOffset(state.lastGood().toLocalTime()))
                 : QJsonValue(QJsonValue::Null));
    o.insert(QStringLiteral("state"), QLatin1String(healthName(state.health())));
    // lastResult() starts as NoReply, so before the first poll null is sent instead of a failure
    // that did not happen.
    o.insert(QStringLiteral("last_result"),
             state.requests() > 0 ? QJsonValue(QLatin1String(resultName(state.lastResult())))
                                  : QJsonValue(QJsonValue::Null));
    // This value stays after later good readings; SensorState does not clear it.
    const auto implausible = state.implausibleValue();
    o.insert(QStringLiteral("implausible_value"),
             implausible ? QJsonValue(*implausible) : QJsonValue(QJsonValue::Null));
    o.insert(QStringLiteral("warming_up"), state.warmingUp());
    o.insert(QStringLiteral("stuck"), state.stuck());
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

QByteArray serviceDiagnosticsPayload(const std::map<std::uint8_t, SensorState> &sensors)
{
    std::uint64_t requests = 0;
    // The braces set all counts to 0, so a result that no sensor had, or an empty map, still gives
    // its key with 0.
    std::array<std::uint64_t, PollResultCount> counts{};
    for (const auto &[address, state] : sensors) {
        requests += state.requests();
        for (PollResult result : allResults())
            counts[std::size_t(result)] += state.count(result);
    }
    QJsonObject o;
    o.insert(QStringLiteral("requests"), qint64(requests));
    for (PollResult result : allResults())
        o.insert(QLatin1String(resultName(result)), qint64(counts[std::size_t(result)]));
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}
