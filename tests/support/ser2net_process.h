#pragma once

#include "support/sim_process.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// Debian's ser2net as a real Ethernet serial server in front of a serial device (co2sim's
// pseudo-terminal, say): raw TCP on 127.0.0.1 and a port of its own, the device at a baud rate,
// 8N1, one user at a time. It is the test's own process, in the foreground, with its own
// configuration and pid file in a temporary folder, never the system's service. It can be
// stopped and started again on the same port, as a serial server that goes away and comes back.
class Ser2netProcess
{
  public:
    Ser2netProcess();
    ~Ser2netProcess();
    Ser2netProcess(const Ser2netProcess &) = delete;
    Ser2netProcess &operator=(const Ser2netProcess &) = delete;

    // Why it cannot run here, with what installs it; empty when it can.
    static QString missing();

    // Serves `device`; `options` are further lines of the connection's options ("chardelay:
    // false"). Returns once it accepts connections.
    bool start(const QString &device, int baud = 9600, const QStringList &options = {});
    // Starts it again after stop(), with the same device, settings and port.
    bool startAgain();
    void stop();
    bool isRunning() const { return process_.state() == QProcess::Running; }

    int port() const { return port_; }
    QString url() const { return QStringLiteral("rtuovertcp://127.0.0.1:%1").arg(port_); }
    // What it said on its standard error and output.
    QString output();

  private:
    QTemporaryDir dir_;
    QProcess process_;
    int port_ = 0;
    QString said_;
};

// A line behind a real serial server: co2sim on a pseudo-terminal of its own, and ser2net in
// front of it passing each byte on as it comes (chardelay off), at 9600 baud.
class Ser2netLine
{
  public:
    // Returns once both run; `simArguments` go to co2sim.
    bool start(const QStringList &simArguments);
    Ser2netProcess &server() { return server_; }
    SimProcess &sim() { return sim_; }
    QString url() const { return server_.url(); }
    // What went wrong at the start: ser2net's output.
    QString output() { return server_.output(); }

  private:
    QTemporaryDir dir_;
    SimProcess sim_;
    Ser2netProcess server_;
};
