#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <csignal>

// co2sim (path in the CO2SIM environment variable) serving its line on a loopback TCP port, as
// a serial server in transparent mode, or with --modbus-tcp among the arguments as a Modbus TCP
// gateway. start() returns once it listens; its trace lines are collected as they come.
class SimServer
{
  public:
    SimServer() = default;
    ~SimServer();
    SimServer(const SimServer &) = delete;
    SimServer &operator=(const SimServer &) = delete;

    // Starts co2sim --tcp-listen 127.0.0.1:port plus `args` (port 0: any free one) and waits
    // for the line that says where it listens.
    bool start(const QStringList &args = {}, int port = 0);
    // Ends it with the signal and waits; true when it ended by itself with status 0.
    bool stop(int signal = SIGTERM);
    bool isRunning() const { return process_.state() == QProcess::Running; }

    // Where it listens: "rtuovertcp://127.0.0.1:40123" or "tcp://127.0.0.1:40123".
    QString url() const { return url_; }
    QString host() const { return host_; }
    int port() const { return port_; }
    qint64 pid() const { return process_.processId(); }

    // Every line printed so far, the first one not included.
    QStringList lines();
    // True once a line holds `text`.
    bool waitForLine(const QString &text, int timeoutMs = 20000);
    QString errorOutput() { return QString::fromLocal8Bit(process_.readAllStandardError()); }

  private:
    void collect();

    QProcess process_;
    QByteArray partial_;
    QStringList lines_;
    QString url_;
    QString host_;
    int port_ = 0;
};
