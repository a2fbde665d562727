#pragma once

#include <QByteArray>
#include <QString>

// A plain TCP client on a socket of its own, to see exactly the bytes a server sends and when
// it closes. Every wait is bounded.
class TcpClient
{
  public:
    TcpClient() = default;
    ~TcpClient();
    TcpClient(const TcpClient &) = delete;
    TcpClient &operator=(const TcpClient &) = delete;

    // `host` is an IPv4 or IPv6 address.
    bool connectTo(const QString &host, int port, int timeoutMs = 10000);
    bool isConnected() const { return fd_ >= 0; }
    bool write(const QByteArray &bytes);
    // What arrives within the time, up to `expected` bytes; fewer when the time ran out or the
    // server closed.
    QByteArray read(int expected, int timeoutMs);
    // True once the server has closed the connection within the time; what it sent before is
    // dropped.
    bool waitForClose(int timeoutMs);
    void close();

  private:
    int fd_ = -1;
    bool closedByPeer_ = false;
};
