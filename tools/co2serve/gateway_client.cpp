/*
 * Cuts the byte stream of one TCP connection into requests and writes the replies back to the same
 * socket. Bytes gather in buffer_ until a whole request is there. waiting_ counts the answers
 * still owed and keeps the idle timer from closing the connection; every ending goes through
 * close(), which takes effect once.
 */
#include "gateway_client.h"

#include <QHostAddress>
#include <QTcpSocket>

GatewayClient::GatewayClient(QTcpSocket *socket, bool allowWrite, int idleMs, QObject *parent)
    : QObject(parent), socket_(socket), allowWrite_(allowWrite), idleMs_(idleMs)
{
    socket_->setParent(this);
    socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1); // an answer goes out at once
    const QHostAddress address = socket_->peerAddress();
    const QString host = address.protocol() == QAbstractSocket::IPv6Protocol
                             ? QStringLiteral("[%1]").arg(address.toString())
                             : address.toString();
    peer_ = QStringLiteral("%1:%2").arg(host).arg(socket_->peerPort());
    idle_.setSingleShot(true);
    connect(&idle_, &QTimer::timeout, this, &GatewayClient::onIdle);
    connect(socket_, &QTcpSocket::readyRead, this, &GatewayClient::onReadyRead);
    connect(socket_, &QTcpSocket::disconnected, this, &GatewayClient::close);
    idle_.start(idleMs_);
}

void GatewayClient::onReadyRead()
{
    idle_.start(idleMs_);
    buffer_.append(socket_->readAll());
    // One read may bring several requests or part of one. A slot of asked() may close this client,
    // so closing_ is tested again each round.
    while (!closing_) {
        const GatewayRequest request = takeGatewayRequest(buffer_, allowWrite_);
        if (request.kind == GatewayRequest::Kind::Incomplete)
            return;
        if (request.kind == GatewayRequest::Kind::Malformed) {
            emit malformed();
            close();
            return;
        }
        buffer_.remove(0, request.length);
        emit asked(request);
    }
}

void GatewayClient::answer(const QByteArray &frame, bool owed)
{
    // The debt is settled even if there is nothing to send.
    if (owed && waiting_ > 0)
        --waiting_;
    if (closing_ || frame.isEmpty())
        return;
    socket_->write(frame);
}

// A client that waits for its answers is not idle.
void GatewayClient::onIdle()
{
    if (waiting_ > 0)
        idle_.start(idleMs_);
    else
        close();
}

void GatewayClient::close()
{
    if (closing_)
        return;
    // Set before abort(), whose disconnected signal leads back here.
    closing_ = true;
    idle_.stop();
    socket_->abort();
    emit closed();
}
