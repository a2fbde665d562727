#pragma once

#include "sensor_state.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <map>

// The service's MQTT topics and payloads. Everything here is documented in docs/service.md and
// co2serve's manual page: scripts and Home Assistant depend on it. The names stay as they were
// when the service was `co2ctl serve` (the client id co2ctl-<node>, the origin "co2ctl").

// co2panel/<host name>.
QString defaultTopicBase(const QString &hostName);
// The topic base with every character but ASCII letters, digits, '_' and '-' made '_', and when
// other characters than '/' and '.' were among them, '_' and 8 hex digits of the topic's SHA-1
// after it: the node id of Home Assistant's discovery topics, and a part of the default client id.
QString nodeId(const QString &topicBase);
// Why a topic base or discovery prefix cannot be used; empty when it can.
QString topicBaseProblem(const QString &base);
// Why libmosquitto would refuse the text as a topic, client id or user name (too long, a control
// character, no valid UTF-8); empty when it would not.
QString mqttTextProblem(const QString &text);

// BASE/status, the service's availability; BASE/line, whether its line is open ("online",
// "offline"); BASE/diagnostics, its requests by result over all sensors; BASE/<address>/<leaf>
// for a sensor.
QString serviceStatusTopic(const QString &base);
QString lineStatusTopic(const QString &base);
QString serviceDiagnosticsTopic(const QString &base);
QString sensorTopic(const QString &base, std::uint8_t address, const char *leaf);
inline constexpr const char *PpmLeaf = "co2_ppm";
inline constexpr const char *StatusLeaf = "status";
inline constexpr const char *DiagnosticsLeaf = "diagnostics";

inline constexpr const char *OnlinePayload = "online";
inline constexpr const char *OfflinePayload = "offline";

// "online" or "offline"; empty while the sensor has not been judged yet.
QByteArray availabilityPayload(Availability availability);
// The concentration as a plain decimal: "612".
QByteArray ppmPayload(std::uint16_t ppm);
// A reading as --mqtt-payload asks: plain "612", or json
// {"co2_ppm":612,"time":"2026-12-18T01:02:03Z"} with the UTC time it was read.
QByteArray readingPayload(std::uint16_t ppm, const QDateTime &time, bool json);
// {"requests":..,"good":..,"no_reply":..,"crc_error":..,"exception":..,"mismatch":..,
//  "implausible":..,"last_good":"2026-12-15T10:00:00.123+08:00" or null,
//  "state":"online|suspect|offline|unknown","last_result":"good",..,
//  "implausible_value":65535 or null,"warming_up":false,"stuck":false}
QByteArray diagnosticsPayload(const SensorState &state);
// {"requests":..,"good":..,"no_reply":..,...}: every sensor's polls added up.
QByteArray serviceDiagnosticsPayload(const std::map<std::uint8_t, SensorState> &sensors);
