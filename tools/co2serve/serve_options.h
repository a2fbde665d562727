#pragma once

#include "options.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

// Where and how the service publishes to an MQTT broker. The password itself is not here: it
// is read from passwordFile when the service starts.
struct MqttSettings
{
    QString host; // empty: no MQTT
    int port = 0; // 0: 1883, or 8883 with TLS
    QString clientId;
    QString user;
    QString passwordFile;
    QString caFile; // given: TLS
    QString certFile;
    QString keyFile;
    int qos = 1;
    QString topicBase; // without a trailing slash
    bool homeAssistant = true;
    QString haPrefix = QStringLiteral("homeassistant");

    bool enabled() const { return !host.isEmpty(); }
    bool tls() const { return !caFile.isEmpty(); }
    int brokerPort() const { return port != 0 ? port : tls() ? 8883 : 1883; }
};

// co2serve's options, every value checked.
struct ServeOptions
{
    Options line; // port, baud, settings folder, function, time-out, retries, verbose
    std::vector<std::uint8_t> addresses{1};
    int intervalMs = 10000;
    MqttSettings mqtt;
    QString metricsListen; // "127.0.0.1:9101" or "[::1]:9101"; empty: no metrics
};

struct ServeArguments
{
    std::optional<ServeOptions> options; // nothing with --help, --version or an error
    bool help = false;
    bool version = false;
    QString error; // one line that names the option at fault
};

// Parses serve's options: those of the configuration file first, as "--key=value", then those
// of the command line, which win. `hostName` makes the default topic base.
ServeArguments parseServeArguments(const QStringList &fromConfig, const QStringList &commandLine,
                                   const QString &hostName);

// The value of --config on the command line; empty when there is none. A --config without a
// value is left for the parser to report.
QString configFileArgument(const QStringList &commandLine);

// Whether `key` names an option that takes a value, or a flag, in a configuration file.
bool isServeValueOption(const QString &key);
bool isServeFlag(const QString &key);

// "1,2,5", "1-10" or both mixed: the addresses 1-247 in rising order, each once.
std::optional<std::vector<std::uint8_t>> parseAddressList(const QString &text);

QString serveHelpText();
