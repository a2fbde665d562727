#pragma once

#include "given_options.h"
#include "line_options.h"
#include "sensor_state.h"

#include <QHostAddress>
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
    bool allowWrite = false; // the calibration value may be written over MQTT
    QString haPrefix = QStringLiteral("homeassistant");
    bool jsonPayload = false; // --mqtt-payload json

    bool enabled() const { return !host.isEmpty(); }
    bool tls() const { return !caFile.isEmpty(); }
    int brokerPort() const { return port != 0 ? port : tls() ? 8883 : 1883; }
};

// One line the service polls, and how the readings of its sensors are judged. Before the first
// [line NAME] section of the configuration file, and on the command line, these are the defaults
// of every line.
struct ServeLine
{
    QString name;     // NAME of its [line NAME]; empty for the line of a file without sections
    LineOptions line; // port, baud, settings folder, function, time-out, retries, verbose
    std::vector<std::uint8_t> addresses{1};
    int intervalMs = 10000;
    ValueRules values;     // --valid-range, --warmup, --stuck-after
    QString gatewayListen; // "127.0.0.1:1502" or "[::1]:1502"; empty: the line is not shared
    int gatewayClients = 8;
    int gatewayIdleSeconds = 60;
    bool gatewayAllowWrite = false;
};

// co2serve's options, every value checked.
struct ServeOptions : ServeLine
{
    MqttSettings mqtt;
    QString metricsListen;           // "127.0.0.1:9101" or "[::1]:9101"; empty: no metrics
    QString configFile;              // --config; empty: none
    std::vector<ServeLine> sections; // the file's [line NAME] sections, in order; empty: none
};

// Where the service listens: "127.0.0.1:9101" or "[::1]:9101", an address (not a host name)
// and a port; nothing when the text is neither.
struct ListenAddress
{
    QHostAddress address;
    quint16 port = 0;
};
std::optional<ListenAddress> listenAddress(const QString &text);

// The lines the service polls: the sections, or else the one line of the options.
std::vector<ServeLine> servedLines(const ServeOptions &options);

struct ServeArguments
{
    std::optional<ServeOptions> options; // nothing with --help, --version or an error
    bool help = false;
    bool version = false;
    QString error; // one line that names the option at fault, and where it was given
    // --language; nothing when not given or not zh|en. Known also with --help or an error, so
    // that they can be said in it.
    std::optional<Language> language;
};

// Every option checked and taken by its one declaration: those of the configuration file first,
// then those of the command line, which win; then the rules between options, once. `hostName`
// makes the default topic base.
ServeArguments parseServeArguments(const QList<GivenOption> &fromFile,
                                   const QStringList &commandLine, const QString &hostName);

// The keys a configuration file may hold, and how each is written.
OptionKinds serveFileKinds();

// The value of --config on the command line; empty when there is none.
QString configFileArgument(const QStringList &commandLine);

QString serveHelpText();
