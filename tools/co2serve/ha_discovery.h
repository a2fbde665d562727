#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

// Home Assistant's MQTT discovery of the service and its sensors. Each sensor is a device of its
// own (its concentration, and as diagnostic entities its no-reply count and the time of its last
// good reading) reached through the bridge, the service's own device (the line's connectivity and
// the requests it made). No entity id is named: Home Assistant makes them from the names.
// Topics and payloads are documented in docs/service.md; Home Assistant keeps entities by their
// unique_id, so those never change.

struct DiscoverySite
{
    QString prefix;  // homeassistant
    QString base;    // the topic base
    QString line;    // a line of a site of several; empty for the one line of a service
    QString version; // the service's
    int intervalMs = 10000;
    bool jsonPayload = false; // the reading's payload is {"co2_ppm":…,"time":…}
};

struct DiscoveryMessage
{
    QString topic;
    QByteArray payload;
};

// A value older than this many seconds is shown as unavailable: three intervals, at least 60 s.
int expireAfterSeconds(int intervalMs);

// The bridge's configurations for a line: its connectivity, the requests made on it. In a site of
// several lines the bridge, one device, has these of each line, named and identified by the line.
std::vector<DiscoveryMessage> bridgeDiscovery(const DiscoverySite &site);
// One sensor's configurations: the concentration first, then its diagnostic entities. In a site
// of several lines its device and ids carry the line as well as the address.
std::vector<DiscoveryMessage> sensorDiscovery(const DiscoverySite &site, std::uint8_t address);

// <prefix>/status, where Home Assistant says "online" when it starts.
QString homeAssistantStatusTopic(const QString &prefix);
