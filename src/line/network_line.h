#pragma once

#include "line.h"

#include <QAbstractSocket>
#include <QTcpSocket>
#include <QTimer>

// A line that ends at a serial server or a gateway on the network: one TCP connection, made in
// the background (at most ConnectTimeoutMs, then "timed out"). A peer gone without a word is
// noticed by TCP itself within about DeadPeerMs (keepalive probes while idle, and a limit on
// unacknowledged data while requests go out). Why it failed is kept in words.
//
// As it stands it passes the wire's bytes both ways (RTU over TCP); ModbusTcpLine frames them.
class NetworkLine : public Line
{
    Q_OBJECT

  public:
    static constexpr int ConnectTimeoutMs = 3000;
    static constexpr int DeadPeerMs = 25000;

    explicit NetworkLine(QObject *parent = nullptr);
    ~NetworkLine() override;

    bool open(const QString &name, qint32 baudRate) override;
    void close() override;
    bool isOpen() const override;
    bool isConnecting() const override;
    bool isNetwork() const override { return true; }
    bool send(const QByteArray &frame) override;
    void takeWaiting() override;
    std::chrono::microseconds untilQuiet() const override { return {}; }
    QString description() const override { return name_; }
    QString failureText(const QString &name) const override;

  protected:
    // Why a connection ended or was never made.
    enum class Failure {
        None,
        Malformed,
        HostNotFound,
        Refused,
        Unreachable,
        TimedOut,
        Closed,
        NotModbusTcp,
        Other,
    };

    // What goes on the network for a request's frame.
    virtual QByteArray outgoing(const QByteArray &frame) { return frame; }
    // What came on the network, handed on for the matcher.
    virtual void incoming(const QByteArray &bytes) { emit heard(bytes); }
    // A new connection begins: nothing of the last one is kept.
    virtual void restart() {}
    // Ends the connection for the reason and tells the line lost.
    void drop(Failure why);

  private:
    void onConnected();
    void onError(QAbstractSocket::SocketError error);
    void onDisconnected();
    void readAll();
    void watchForDeadPeer();

    QTcpSocket socket_;
    QTimer connectTimer_;
    QString name_;
    QString host_;
    Failure failure_ = Failure::None;
    QString detail_;      // the system's words for Other
    bool active_ = false; // opened and not yet closed or lost
};
