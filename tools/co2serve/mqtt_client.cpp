#include "mqtt_client.h"

#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <cstring>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#endif
#include <mosquitto.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

namespace {

constexpr int kHousekeepingMs = 1000;
constexpr int kStopTimeoutMs = 3000;

MqttClient *self(void *userData)
{
    return static_cast<MqttClient *>(userData);
}

// A key with a passphrase is refused rather than asked for on a terminal nobody watches.
int noPassphrase(char *, int, int, void *)
{
    return 0;
}

QByteArray orNull(const QString &text)
{
    return text.isEmpty() ? QByteArray() : text.toUtf8();
}

const char *nullIfEmpty(const QByteArray &bytes)
{
    return bytes.isEmpty() ? nullptr : bytes.constData();
}

// Why a connection still being made has failed or been closed; empty while it may go on.
QString failedConnection(int socket)
{
#ifdef Q_OS_UNIX
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error != 0)
        return QString::fromLocal8Bit(std::strerror(error));
    char byte = 0;
    const ssize_t n = ::recv(socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n == 0)
        return MqttClient::tr("代理关闭了连接");
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
        return QString::fromLocal8Bit(std::strerror(errno));
#else
    Q_UNUSED(socket);
#endif
    return {};
}

// Why the broker's certificate was refused (an unknown CA, another host name, expired ...), while
// a failed handshake is still at hand; empty when it was not.
QString certificateProblem(mosquitto *client)
{
    const auto *ssl = static_cast<const SSL *>(mosquitto_ssl_get(client));
    if (!ssl)
        return {};
    const long result = SSL_get_verify_result(ssl);
    return result == X509_V_OK ? QString()
                               : QString::fromUtf8(X509_verify_cert_error_string(result));
}

} // namespace

MqttClient::MqttClient(const MqttSettings &settings, const QByteArray &password, QObject *parent)
    : QObject(parent), settings_(settings), password_(password)
{
    mosquitto_lib_init();
    housekeeping_.setInterval(kHousekeepingMs);
    retry_.setSingleShot(true);
    connectTimeout_.setSingleShot(true);
    connectTimeout_.setInterval(ConnectTimeoutMs);
    stopTimeout_.setSingleShot(true);
    stopTimeout_.setInterval(kStopTimeoutMs);
    connect(&housekeeping_, &QTimer::timeout, this, &MqttClient::housekeeping);
    connect(&retry_, &QTimer::timeout, this, &MqttClient::attempt);
    connect(&connectTimeout_, &QTimer::timeout, this, &MqttClient::giveUpAttempt);
    connect(&stopTimeout_, &QTimer::timeout, this, &MqttClient::finishStop);
}

MqttClient::~MqttClient()
{
    unwatch();
    if (client_)
        mosquitto_destroy(client_);
    password_.fill('\0');
    mosquitto_lib_cleanup();
}

bool MqttClient::start(const QString &willTopic, const QByteArray &willPayload, QString *reason)
{
    client_ = mosquitto_new(settings_.clientId.toUtf8().constData(), true, this);
    if (!client_) {
        *reason = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    mosquitto_connect_callback_set(client_, onConnect);
    mosquitto_disconnect_callback_set(client_, onDisconnect);
    mosquitto_publish_callback_set(client_, onPublish);
    mosquitto_message_callback_set(client_, onMessage);

    int code = MOSQ_ERR_SUCCESS;
    if (!settings_.user.isEmpty())
        code = mosquitto_username_pw_set(client_, settings_.user.toUtf8().constData(),
                                         nullIfEmpty(password_));
    password_.fill('\0'); // libmosquitto keeps its own copy for every attempt
    if (code == MOSQ_ERR_SUCCESS && settings_.tls()) {
        const QByteArray ca = orNull(settings_.caFile);
        const QByteArray cert = orNull(settings_.certFile);
        const QByteArray key = orNull(settings_.keyFile);
        code = mosquitto_tls_set(client_, ca.constData(), nullptr, nullIfEmpty(cert),
                                 nullIfEmpty(key), noPassphrase);
    }
    if (code == MOSQ_ERR_SUCCESS) {
        const QByteArray topic = willTopic.toUtf8();
        code = mosquitto_will_set(client_, topic.constData(), int(willPayload.size()),
                                  willPayload.constData(), settings_.qos, true);
    }
    if (code != MOSQ_ERR_SUCCESS) {
        *reason = reasonFor(code, errno);
        return false;
    }
    housekeeping_.start();
    attempt();
    return true;
}

void MqttClient::attempt()
{
    unwatch();
    refusal_.clear();
    lastError_.clear();
    abandoned_ = false;
    // libmosquitto's log tells why a TLS handshake failed; it is listened to only while
    // connecting, since it formats a line for every packet while it is listened to.
    mosquitto_log_callback_set(client_, onLog);
    const int code = mosquitto_connect_async(client_, settings_.host.toUtf8().constData(),
                                             settings_.brokerPort(), KeepAliveSeconds);
    const int error = errno;
    if (code != MOSQ_ERR_SUCCESS) {
        scheduleRetry();
        emit attemptFailed(reasonFor(code, error));
        return;
    }
    connectTimeout_.start();
    watchSocket();
}

void MqttClient::giveUpAttempt()
{
    abandon(tr("%1 秒内没有建立连接").arg(ConnectTimeoutMs / 1000));
}

void MqttClient::abandon(const QString &reason)
{
    // The socket is left to libmosquitto, which closes it at the next attempt; until then
    // nothing on it is looked at.
    abandoned_ = true;
    connectTimeout_.stop();
    unwatch();
    scheduleRetry();
    emit attemptFailed(reason);
}

int MqttClient::scheduleRetry()
{
    const int wait = retryMs_;
    retry_.start(wait);
    retryMs_ = std::min(retryMs_ * 2, LongestRetryMs);
    return wait;
}

void MqttClient::ended(int code, int error)
{
    ++endings_;
    const bool wasConnected = connected_;
    connected_ = false;
    unacknowledged_.clear();
    outstanding_.clear();
    held_.clear(); // the state is sent again on the next connection
    connectTimeout_.stop();
    if (stopping_) {
        finishStop();
        return;
    }
    const QString reason = refusal_.isEmpty() ? reasonFor(code, error) : refusal_;
    const qint64 lived = wasConnected ? connectedSince_.elapsed() : 0;
    if (lived >= StableConnectionMs)
        retryMs_ = FirstRetryMs;
    const int wait = scheduleRetry();
    if (wasConnected)
        emit connectionLost(reason, lived, wait);
    else
        emit attemptFailed(reason);
}

int MqttClient::send(const QString &topic, const QByteArray &payload, int *mid, bool retain)
{
    const QByteArray name = topic.toUtf8();
    if (trace_)
        trace_(true, topic, payload);
    const int code = mosquitto_publish(client_, mid, name.constData(), int(payload.size()),
                                       payload.constData(), settings_.qos, retain);
    watchSocket();
    return code;
}

bool MqttClient::publish(const QString &topic, const QByteArray &payload, bool retain)
{
    if (!connected_ || stopping_)
        return false;
    if (retain && outstanding_.value(topic) > 0) {
        held_.insert(topic, payload);
        return true;
    }
    int mid = 0;
    if (const int code = send(topic, payload, &mid, retain); code != MOSQ_ERR_SUCCESS) {
        emit publishFailed(topic, reasonFor(code, errno));
        return false;
    }
    unacknowledged_[mid] = topic;
    ++outstanding_[topic];
    return true;
}

void MqttClient::through(int mid)
{
    const auto sent = unacknowledged_.find(mid);
    if (sent == unacknowledged_.end())
        return; // sent again by libmosquitto after a reconnection, or the last word
    const QString topic = sent->second;
    unacknowledged_.erase(sent);
    if (--outstanding_[topic] > 0)
        return;
    outstanding_.remove(topic);
    if (held_.contains(topic))
        publish(topic, held_.take(topic));
}

void MqttClient::subscribe(const QString &topic)
{
    if (!connected_ || stopping_)
        return;
    mosquitto_subscribe(client_, nullptr, topic.toUtf8().constData(), settings_.qos);
    watchSocket();
}

void MqttClient::stop(const QString &topic, const QByteArray &payload)
{
    if (stopping_)
        return;
    stopping_ = true;
    retry_.stop();
    connectTimeout_.stop();
    housekeeping_.stop();
    if (!connected_) {
        QTimer::singleShot(0, this, &MqttClient::finishStop);
        return;
    }
    stopTimeout_.start();
    // Disconnects once the last word is out (onPublish), so that the broker keeps no will.
    if (send(topic, payload, &lastWordMid_) != MOSQ_ERR_SUCCESS)
        finishStop();
}

void MqttClient::finishStop()
{
    if (stoppedSaid_)
        return;
    stoppedSaid_ = true;
    stopTimeout_.stop();
    emit stopped();
}

void MqttClient::readable()
{
    // libmosquitto 2.0 waits on a TLS handshake whose connection has failed; the socket then
    // stays readable and the wait would spin. So while connecting, the socket is looked at first.
    if (!connected_) {
        if (const QString failure = failedConnection(socket_); !failure.isEmpty()) {
            abandon(failure);
            return;
        }
    }
    const int endings = endings_;
    settle(mosquitto_loop_read(client_, 1), endings);
}

void MqttClient::writable()
{
    const int endings = endings_;
    settle(mosquitto_loop_write(client_, 1), endings);
}

void MqttClient::housekeeping()
{
    if (!connected_)
        return; // an attempt is watched by its own time-out
    const int endings = endings_;
    settle(mosquitto_loop_misc(client_), endings);
}

void MqttClient::settle(int code, int endingsBefore)
{
    // A failed TLS handshake closes the socket without a word to onDisconnect.
    const int error = errno;
    if (code != MOSQ_ERR_SUCCESS && endings_ == endingsBefore && mosquitto_socket(client_) < 0)
        ended(code, error);
    watchSocket();
}

void MqttClient::watchSocket()
{
    const int socket = abandoned_ ? -1 : mosquitto_socket(client_);
    if (socket != socket_) {
        unwatch();
        if (socket >= 0) {
            reader_ = new QSocketNotifier(socket, QSocketNotifier::Read, this);
            writer_ = new QSocketNotifier(socket, QSocketNotifier::Write, this);
            connect(reader_, &QSocketNotifier::activated, this, &MqttClient::readable);
            connect(writer_, &QSocketNotifier::activated, this, &MqttClient::writable);
        }
        socket_ = socket;
    }
    if (writer_)
        writer_->setEnabled(mosquitto_want_write(client_));
}

void MqttClient::unwatch()
{
    // Possibly called from a notifier's own signal: let it go once that is over.
    for (QSocketNotifier **notifier : {&reader_, &writer_}) {
        if (!*notifier)
            continue;
        (*notifier)->setEnabled(false);
        (*notifier)->deleteLater();
        *notifier = nullptr;
    }
    socket_ = -1;
}

QString MqttClient::reasonFor(int code, int error) const
{
    if (code == MOSQ_ERR_ERRNO)
        return QString::fromLocal8Bit(std::strerror(error));
    if (code == MOSQ_ERR_EAI)
        return tr("无法解析主机名 %1").arg(settings_.host);
    if ((code == MOSQ_ERR_TLS || code == MOSQ_ERR_TLS_HANDSHAKE || code == MOSQ_ERR_CONN_LOST) &&
        !lastError_.isEmpty())
        return lastError_;
    return QString::fromUtf8(mosquitto_strerror(code));
}

void MqttClient::onConnect(mosquitto *, void *userData, int code)
{
    MqttClient *client = self(userData);
    if (code != 0) {
        client->refusal_ = QString::fromUtf8(mosquitto_connack_string(code));
        return; // libmosquitto closes the connection and says so through onDisconnect
    }
    client->connected_ = true;
    mosquitto_log_callback_set(client->client_, nullptr);
    client->connectedSince_.start();
    client->connectTimeout_.stop();
    emit client->connected();
}

void MqttClient::onDisconnect(mosquitto *, void *userData, int code)
{
    const int error = errno;
    self(userData)->ended(code, error);
}

void MqttClient::onPublish(mosquitto *client, void *userData, int mid)
{
    MqttClient *c = self(userData);
    if (c->stopping_ && mid == c->lastWordMid_)
        mosquitto_disconnect(client);
    else
        c->through(mid);
}

void MqttClient::onMessage(mosquitto *, void *userData, const mosquitto_message *message)
{
    MqttClient *client = self(userData);
    const QString topic = QString::fromUtf8(message->topic);
    const QByteArray payload(static_cast<const char *>(message->payload), message->payloadlen);
    if (client->trace_)
        client->trace_(false, topic, payload);
    emit client->messageReceived(topic, payload, message->retain);
}

void MqttClient::onLog(mosquitto *client, void *userData, int level, const char *text)
{
    if (!(level & (MOSQ_LOG_ERR | MOSQ_LOG_WARNING)))
        return;
    // OpenSSL's line says only that the verification failed; the handshake still knows why.
    const QString why = certificateProblem(client);
    self(userData)->lastError_ =
        why.isEmpty() ? QString::fromUtf8(text) : tr("代理的证书未通过校验：%1").arg(why);
}
