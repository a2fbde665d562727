#pragma once

#include "serve_options.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <map>

struct mosquitto;
struct mosquitto_message;
class QSocketNotifier;

// A connection to an MQTT broker through libmosquitto, driven by the Qt event loop: the
// client's socket is watched with socket notifiers, a timer runs its keep-alive. A connection
// that is lost, or an attempt that fails, is tried again after 1 s, then 2, 4 ... up to 60 s;
// only a connection that lasted StableConnectionMs starts that again at 1 s, so that a broker
// that accepts and then drops every connection is not asked once a second for ever.
class MqttClient : public QObject
{
    Q_OBJECT

  public:
    static constexpr int FirstRetryMs = 1000;
    static constexpr int LongestRetryMs = 60000;
    static constexpr int ConnectTimeoutMs = 10000;
    static constexpr int KeepAliveSeconds = 30;
    static constexpr qint64 StableConnectionMs = 30000;

    // The password, if any, is kept only to log in.
    MqttClient(const MqttSettings &settings, const QByteArray &password, QObject *parent = nullptr);
    ~MqttClient() override;
    MqttClient(const MqttClient &) = delete;
    MqttClient &operator=(const MqttClient &) = delete;

    // Sets the login, TLS and the last will (retained, at the chosen QoS) and makes the first
    // attempt, whose end comes as connected() or attemptFailed(). False with a reason when the
    // settings are refused at once.
    bool start(const QString &willTopic, const QByteArray &willPayload, QString *reason);
    bool isConnected() const { return connected_; }

    // Dropped while not connected (false): whoever uses the client sends its state again on
    // connected(). While a topic's message is not through, only its newest one is held back to
    // follow it, so that a broker that stalls gets no pile of old values.
    // Retained unless told otherwise; a message not retained is never held back.
    bool publish(const QString &topic, const QByteArray &payload, bool retain = true);
    void subscribe(const QString &topic);
    // Publishes the last word, disconnects and then says stopped(); also when no broker is there,
    // or after a few seconds without an answer.
    void stop(const QString &topic, const QByteArray &payload);

    // Every message sent (true) or received (false), for --verbose.
    void
    setTrace(std::function<void(bool sent, const QString &topic, const QByteArray &payload)> trace)
    {
        trace_ = std::move(trace);
    }

  signals:
    void connected();
    void attemptFailed(const QString &reason); // no connection came of an attempt
    // After a connection of `livedMs`; the next attempt comes in `retryMs`.
    void connectionLost(const QString &reason, qint64 livedMs, int retryMs);
    // `retained`: the broker kept it from before, rather than someone sending it now.
    void messageReceived(const QString &topic, const QByteArray &payload, bool retained);
    void publishFailed(const QString &topic, const QString &reason); // libmosquitto refused it
    void stopped();

  private:
    static void onConnect(mosquitto *, void *self, int code);
    static void onDisconnect(mosquitto *, void *self, int code);
    static void onPublish(mosquitto *, void *self, int mid);
    static void onMessage(mosquitto *, void *self, const mosquitto_message *message);
    static void onLog(mosquitto *, void *self, int level, const char *text);

    void attempt();
    int send(const QString &topic, const QByteArray &payload, int *mid, bool retain = true);
    void through(int mid);
    void ended(int code, int error);
    void giveUpAttempt();
    void abandon(const QString &reason);
    int scheduleRetry(); // the wait until the next attempt
    void readable();
    void writable();
    void housekeeping();
    void settle(int code, int endingsBefore);
    void finishStop();
    void watchSocket();
    void unwatch();
    QString reasonFor(int code, int error) const;

    MqttSettings settings_;
    QByteArray password_;
    mosquitto *client_ = nullptr;
    bool connected_ = false;
    bool stopping_ = false;
    bool stoppedSaid_ = false;
    bool abandoned_ = false; // the attempt's time ran out: its socket is no longer watched
    int socket_ = -1;
    QSocketNotifier *reader_ = nullptr;
    QSocketNotifier *writer_ = nullptr;
    QTimer housekeeping_;
    QTimer retry_;
    QTimer connectTimeout_;
    QTimer stopTimeout_;
    QElapsedTimer connectedSince_;
    int retryMs_ = FirstRetryMs;
    int endings_ = 0; // connections and attempts that have ended
    int lastWordMid_ = -1;
    std::map<int, QString> unacknowledged_; // message id -> its topic
    QHash<QString, int> outstanding_;       // topic -> its messages not yet through
    QHash<QString, QByteArray> held_;       // topic -> its newest message, to send once through
    QString refusal_;                       // what the broker answered to the attempt
    QString lastError_;                     // libmosquitto's last error line (TLS says why there)
    std::function<void(bool, const QString &, const QByteArray &)> trace_;
};
