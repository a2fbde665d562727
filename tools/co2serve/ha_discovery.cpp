/*
 * Builds the MQTT discovery messages from which Home Assistant creates its entities, one set for a
 * line's bridge entities and one for a sensor address. Small helpers each add a layer of JSON:
 * entity() the common fields, diagnostic() and counter() their own, and message() the config topic
 * around the finished object. Ids come from the site's base, line and address, so the same site
 * yields the same ids on each run and Home Assistant recognises its entities again. Nothing is
 * published or stored here.
 */
#include "ha_discovery.h"

#include "mqtt_payloads.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace {

// The line is left out on purpose of identity: the lines of one site share a single bridge device.
QString bridgeId(const DiscoverySite &site)
{
    return nodeId(site.base) + QStringLiteral("_bridge");
}

// BASE, or BASE/<line> in a site of several lines: where the line's topics are.
QString topicBase(const DiscoverySite &site)
{
    return lineTopicBase(site.base, site.line);
}

// "", or "<line>_" in a site of several lines: before what names a part of one line.
QString linePart(const DiscoverySite &site)
{
    return site.line.isEmpty() ? QString() : site.line + '_';
}

// Address 5 gives "co2_5" in a site of one line and "north_co2_5" on a line named "north", which
// keeps equal addresses on different lines apart.
QString sensorObject(const DiscoverySite &site, std::uint8_t address)
{
    return QStringLiteral("%1co2_%2").arg(linePart(site)).arg(address);
}

// Serves as the device's identifier and as the unique_id of its CO2 entity; the sensor's other
// entities append a suffix. Home Assistant would take a changed form for a new device.
QString sensorId(const DiscoverySite &site, std::uint8_t address)
{
    return nodeId(site.base) + '_' + sensorObject(site, address);
}

QJsonObject origin(const DiscoverySite &site)
{
    return QJsonObject{{QStringLiteral("name"), QStringLiteral("co2ctl")},
                       {QStringLiteral("sw_version"), site.version}};
}

QJsonObject bridgeDevice(const DiscoverySite &site)
{
    return QJsonObject{
        {QStringLiteral("identifiers"), QJsonArray{bridgeId(site)}},
        {QStringLiteral("name"), QStringLiteral("CO2 bridge (%1)").arg(nodeId(site.base))},
        {QStringLiteral("model"), QStringLiteral("co2serve")},
        {QStringLiteral("sw_version"), site.version}};
}

// via_device has to equal the identifier in bridgeDevice(), or Home Assistant cannot link the
// sensor to its bridge.
QJsonObject sensorDevice(const DiscoverySite &site, std::uint8_t address)
{
    return QJsonObject{
        {QStringLiteral("identifiers"), QJsonArray{sensorId(site, address)}},
        {QStringLiteral("name"), QStringLiteral("CO2 sensor %1%2 (%3)")
                                     .arg(site.line.isEmpty() ? QString() : site.line + '/')
                                     .arg(address)
                                     .arg(nodeId(site.base))},
        {QStringLiteral("model"), QStringLiteral("Modbus RTU CO2 sensor")},
        {QStringLiteral("sw_version"), site.version},
        {QStringLiteral("via_device"), bridgeId(site)}};
}

QJsonObject availabilityOf(const QString &topic)
{
    return QJsonObject{{QStringLiteral("topic"), topic}};
}

// What every entity carries: its name and id, the device it belongs to, where it was found.
QJsonObject entity(const QString &name, const QString &uniqueId, const QJsonObject &device,
                   const DiscoverySite &site)
{
    QJsonObject o;
    o.insert(QStringLiteral("name"), name);
    o.insert(QStringLiteral("unique_id"), uniqueId);
    o.insert(QStringLiteral("device"), device);
    o.insert(QStringLiteral("origin"), origin(site));
    o.insert(QStringLiteral("payload_available"), QLatin1String(OnlinePayload));
    o.insert(QStringLiteral("payload_not_available"), QLatin1String(OfflinePayload));
    return o;
}

// A diagnostic entity, available while the service runs.
QJsonObject diagnostic(QJsonObject o, const DiscoverySite &site, const QString &stateTopic,
                       const QString &field)
{
    o.insert(QStringLiteral("entity_category"), QStringLiteral("diagnostic"));
    o.insert(QStringLiteral("state_topic"), stateTopic);
    // Several entities read one JSON topic and pick their own field: "requests" gives "{{
    // value_json.requests }}".
    o.insert(QStringLiteral("value_template"), QStringLiteral("{{ value_json.%1 }}").arg(field));
    // Neither the line's nor the sensor's status is listed, so the counters can still be seen
    // while a sensor is silent.
    o.insert(QStringLiteral("availability"),
             QJsonArray{availabilityOf(serviceStatusTopic(site.base))});
    return o;
}

// With total_increasing Home Assistant takes a drop in the value for a counter that started over,
// not for a negative amount.
QJsonObject counter(QJsonObject o)
{
    o.insert(QStringLiteral("state_class"), QStringLiteral("total_increasing"));
    return o;
}

// The prefix "homeassistant", component "sensor", node id "co2" and object "co2_5" give the topic
// "homeassistant/sensor/co2/co2_5/config".
DiscoveryMessage message(const DiscoverySite &site, const char *component, const QString &objectId,
                         const QJsonObject &config)
{
    return {QStringLiteral("%1/%2/%3/%4/config")
                .arg(site.prefix, QLatin1String(component), nodeId(site.base), objectId),
            QJsonDocument(config).toJson(QJsonDocument::Compact)};
}

} // namespace

// Three intervals, rounded up to whole seconds, but at least 60: 10000 ms gives 30 and so 60,
// while 25500 ms gives 77. The product is formed in 64 bits, as three times a large int could
// overflow.
int expireAfterSeconds(int intervalMs)
{
    const int threeIntervals = int((3LL * intervalMs + 999) / 1000);
    return std::max(60, threeIntervals);
}

std::vector<DiscoveryMessage> bridgeDiscovery(const DiscoverySite &site)
{
    // linePart() brings its own trailing underscore, so the ids end in "_bridge_line" for a single
    // line and "_bridge_north_line" for a line named "north".
    const QString id = bridgeId(site) + '_' + linePart(site);
    const QString object = QStringLiteral("bridge_") + linePart(site);
    // Entities of several lines sit on the same device, so their names must tell the lines apart.
    const QString named = site.line.isEmpty() ? QString() : ' ' + site.line;
    const QJsonObject device = bridgeDevice(site);

    QJsonObject line =
        entity(QStringLiteral("Line") + named, id + QStringLiteral("line"), device, site);
    line.insert(QStringLiteral("device_class"), QStringLiteral("connectivity"));
    line.insert(QStringLiteral("entity_category"), QStringLiteral("diagnostic"));
    line.insert(QStringLiteral("state_topic"), lineStatusTopic(topicBase(site)));
    // A binary_sensor expects ON and OFF by default, while the status topic carries the online and
    // offline words.
    line.insert(QStringLiteral("payload_on"), QLatin1String(OnlinePayload));
    line.insert(QStringLiteral("payload_off"), QLatin1String(OfflinePayload));
    // Availability follows the service alone: a line that is down should read as disconnected, not
    // as unavailable.
    line.insert(QStringLiteral("availability"),
                QJsonArray{availabilityOf(serviceStatusTopic(site.base))});

    const QString topic = serviceDiagnosticsTopic(topicBase(site));
    const QJsonObject requests = counter(diagnostic(
        entity(QStringLiteral("Requests") + named, id + QStringLiteral("requests"), device, site),
        site, topic, QStringLiteral("requests")));
    const QJsonObject noReply = counter(diagnostic(
        entity(QStringLiteral("No reply") + named, id + QStringLiteral("no_reply"), device, site),
        site, topic, QStringLiteral("no_reply")));

    return {message(site, "binary_sensor", object + QStringLiteral("line"), line),
            message(site, "sensor", object + QStringLiteral("requests"), requests),
            message(site, "sensor", object + QStringLiteral("no_reply"), noReply)};
}

std::vector<DiscoveryMessage> sensorDiscovery(const DiscoverySite &site, std::uint8_t address)
{
    const QString id = sensorId(site, address);
    const QJsonObject device = sensorDevice(site, address);

    QJsonObject co2 = entity(QStringLiteral("CO2"), id, device, site);
    co2.insert(QStringLiteral("state_topic"), sensorTopic(topicBase(site), address, PpmLeaf));
    // A plain payload is the number itself and needs no template.
    if (site.jsonPayload)
        co2.insert(QStringLiteral("value_template"), QStringLiteral("{{ value_json.co2_ppm }}"));
    co2.insert(QStringLiteral("device_class"), QStringLiteral("carbon_dioxide"));
    co2.insert(QStringLiteral("unit_of_measurement"), QStringLiteral("ppm"));
    co2.insert(QStringLiteral("state_class"), QStringLiteral("measurement"));
    co2.insert(QStringLiteral("suggested_display_precision"), 0);
    // Without new readings for this long Home Assistant shows the entity as unavailable, so an old
    // value does not pass for a current one even while both status topics say online.
    co2.insert(QStringLiteral("expire_after"), expireAfterSeconds(site.intervalMs));
    co2.insert(QStringLiteral("availability"),
               QJsonArray{availabilityOf(serviceStatusTopic(site.base)),
                          availabilityOf(sensorTopic(topicBase(site), address, StatusLeaf))});
    // By default the latest message on either topic would decide; "all" requires the service and
    // the sensor to be online together.
    co2.insert(QStringLiteral("availability_mode"), QStringLiteral("all"));

    const QString topic = sensorTopic(topicBase(site), address, DiagnosticsLeaf);
    const QJsonObject noReply = counter(diagnostic(
        entity(QStringLiteral("No reply"), id + QStringLiteral("_no_reply"), device, site), site,
        topic, QStringLiteral("no_reply")));
    QJsonObject lastGood = diagnostic(entity(QStringLiteral("Last good reading"),
                                             id + QStringLiteral("_last_good"), device, site),
                                      site, topic, QStringLiteral("last_good"));
    // Home Assistant parses a timestamp entity's value as a date and time, so last_good has to be
    // in ISO 8601 form.
    lastGood.insert(QStringLiteral("device_class"), QStringLiteral("timestamp"));

    const QString object = sensorObject(site, address);
    return {message(site, "sensor", object, co2),
            message(site, "sensor", object + QStringLiteral("_no_reply"), noReply),
            message(site, "sensor", object + QStringLiteral("_last_good"), lastGood)};
}

// For the prefix "homeassistant" this is the topic on which Home Assistant by default announces
// that it has started or gone, which tells a subscriber when discovery is worth sending again.
QString homeAssistantStatusTopic(const QString &prefix)
{
    return prefix + QStringLiteral("/status");
}
