#pragma once

#include <QByteArray>
#include <QHash>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// What the tests of the service (co2serve) run it against, every one a real program on loopback,
// started by the test in a folder of its own: a mosquitto broker, mosquitto_sub as an independent
// client, the service itself. Every wait is bounded.

constexpr int kServeWaitMs = 20000;

// A TCP port on 127.0.0.1 that nothing listens on right now.
int freePort();

// The program's path; empty when it is not installed (/usr/sbin included).
QString programPath(const QString &name);

// A mosquitto broker on 127.0.0.1 with its own configuration file; no persistence, so a
// restart forgets every retained message.
class Broker
{
  public:
    Broker();
    ~Broker();
    Broker(const Broker &) = delete;
    Broker &operator=(const Broker &) = delete;

    // Starts with these lines added to the listener's configuration ("password_file ..."),
    // on the same port every time.
    bool start(const QStringList &settings = {});
    void stop();
    void kill();
    int port() const { return port_; }
    qint64 pid() const { return process_.processId(); }
    QString dir() const { return dir_.path(); }
    QString log();

  private:
    QTemporaryDir dir_;
    QProcess process_;
    int port_ = 0;
};

// One message as mosquitto_sub saw it.
struct Message
{
    QString topic;
    QByteArray payload;
    bool retained = false;
};

// mosquitto_sub on the broker, collecting every message of the topics.
class Subscriber
{
  public:
    Subscriber() = default;
    ~Subscriber();
    Subscriber(const Subscriber &) = delete;
    Subscriber &operator=(const Subscriber &) = delete;

    // `extra` are further mosquitto_sub options (login, TLS).
    bool start(int port, const QStringList &topics, const QStringList &extra = {});
    void stop();

    QList<Message> messages(); // all so far, in order
    // The payloads received for the topic, in order.
    QList<QByteArray> payloads(const QString &topic);
    // The last payload received for the topic; empty when none came.
    QByteArray last(const QString &topic);
    // The retained payload of the topic as the broker holds it now (a subscriber of its own).
    static QByteArray retained(int port, const QString &topic, const QStringList &extra = {});

  private:
    void collect();

    QProcess process_;
    QByteArray partial_;
    QList<Message> messages_;
};

// How the service is started: co2serve itself ($CO2SERVE), or `co2ctl serve` ($CO2CTL), which
// runs the co2serve beside it in its place.
enum class ServeCommand { Co2serve, Co2ctlServe };

// The service as a process; standard error collected line by line.
class ServeProcess
{
  public:
    ServeProcess() = default;
    ~ServeProcess();
    ServeProcess(const ServeProcess &) = delete;
    ServeProcess &operator=(const ServeProcess &) = delete;

    bool start(const QStringList &args, ServeCommand command = ServeCommand::Co2serve);
    // True once a line of standard error holds `text`.
    bool waitForLine(const QString &text, int timeoutMs = kServeWaitMs);
    // Sends the signal and waits for the end; the exit code, -1 when it crashed or hung.
    int stop(int signal);
    // Waits for an end it comes to by itself; the exit code, -1 when it crashed or hung.
    int waitForExit(int timeoutMs = kServeWaitMs);
    QStringList lines();
    qint64 pid() const { return process_.processId(); }

  private:
    void collect();

    QProcess process_;
    QByteArray partial_;
    QStringList lines_;
};

// The whole run of the service with the arguments, for a run that ends by itself; `runAs` is a
// command the service is run under (setpriv …).
struct ServiceRun
{
    int exitCode = -1; // -1: crashed or hung
    QString out;
    QString err;
};
ServiceRun runService(const QStringList &args, const QStringList &runAs = {},
                      ServeCommand command = ServeCommand::Co2serve);

// The body of an HTTP GET of `path` from 127.0.0.1:port; empty when there was no answer 200.
QByteArray httpGet(int port, const QString &path);

// A certificate authority, and certificates it signed, made with openssl in `dir`.
struct TlsFiles
{
    QString ca, serverCert, serverKey, clientCert, clientKey;
};
bool makeTlsFiles(const QString &dir, TlsFiles *files);
