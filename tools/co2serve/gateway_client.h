#pragma once

#include "gateway_request.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

class QTcpSocket;

// One connection to the gateway: takes the requests out of what the client sends, each checked
// whole, and writes the answers back on this connection alone. Closed when idle for `idleMs`
// with nothing waiting, or at the first request that is not one we take.
class GatewayClient : public QObject
{
    Q_OBJECT

  public:
    // The requests a client may have waiting for the line; one more is answered "busy".
    static constexpr int MostWaiting = 16;

    GatewayClient(QTcpSocket *socket, bool allowWrite, int idleMs, QObject *parent = nullptr);

    // "127.0.0.1:40123", "[::1]:40123"
    QString peerName() const { return peer_; }
    int waiting() const { return waiting_; }
    // A request goes to the line; its answer is owed.
    void owe() { ++waiting_; }
    // The answer to a request of this client (owed or not); nothing for a broadcast.
    void answer(const QByteArray &frame, bool owed);
    void close();

  signals:
    void asked(const GatewayRequest &request);
    void malformed();
    void closed();

  private:
    void onReadyRead();
    void onIdle();

    QTcpSocket *socket_;
    bool allowWrite_;
    int idleMs_;
    QString peer_;
    QByteArray buffer_;
    int waiting_ = 0;
    bool closing_ = false;
    QTimer idle_;
};
