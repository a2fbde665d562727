#pragma once

#include <QList>
#include <QProcess>
#include <QString>

// The registers of one unit id of a Modbus TCP server, from address 0.
struct ModbusUnit
{
    int unit = 1;
    QList<quint16> holding;
    QList<quint16> input;
};

// pymodbus (Debian's python3-pymodbus, run by /usr/bin/python3) as a real Modbus TCP server
// that is not ours, on 127.0.0.1 and a port of its own, holding the given registers
// (tests/support/pymodbus_server.py); or, as pymodbus's own examples make one, a forwarder to
// the sensors of a serial line (tests/support/pymodbus_forwarder.py): a peer of our gateway.
// It can be stopped and started again on the same port.
class PymodbusServer
{
  public:
    PymodbusServer();
    ~PymodbusServer();
    PymodbusServer(const PymodbusServer &) = delete;
    PymodbusServer &operator=(const PymodbusServer &) = delete;

    // Why it cannot run here, with what installs it; empty when it can.
    static QString missing();
    // pymodbus's version, as it says it.
    static QString version();

    // Returns once it accepts connections.
    bool start(const QList<ModbusUnit> &units);
    bool startForwarder(const QString &device, int baud, const QList<int> &units);
    void stop();
    bool isRunning() const { return process_.state() == QProcess::Running; }

    int port() const { return port_; }
    QString url() const { return QStringLiteral("tcp://127.0.0.1:%1").arg(port_); }
    // What it said on its standard error.
    QString errorOutput();

  private:
    bool launch(const QString &script, const QStringList &arguments);

    QProcess process_;
    int port_ = 0;
    QString said_;
};
