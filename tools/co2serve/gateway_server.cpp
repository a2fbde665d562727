/*
 * Accepts Modbus TCP connections and shares one line among them through the sweep. Each accepted
 * connection becomes a GatewayClient, whose requests arrive in onAsked() to be refused, broadcast
 * or forwarded; finish() later turns the line's outcome into a reply. clients_ records who is
 * still connected: onClosed() takes a client out before its deferred deletion, and finish() looks
 * there before it answers.
 */
#include "gateway_server.h"

#include "gateway_client.h"
#include "line/exchange.h"
#include "protocol/frame.h"
#include "protocol/mbap.h"
#include "protocol/modbus.h"
#include "serve_options.h"
#include "sweep.h"

#include <QPointer>
#include <QTcpSocket>

namespace {

// What the line's verdict means to a client: its result label and, unless the line answered,
// the exception it is told.
struct Ending
{
    QString result;
    std::uint8_t exception = 0;
};

// An exception sent by the sensor is an answer from the line, so `exception` stays 0 and finish()
// passes the reply on as it came.
Ending endingOf(const ExchangeOutcome &outcome)
{
    switch (outcome.verdict) {
    case Verdict::Answer: return {QStringLiteral("answer")};
    case Verdict::Exception: return {QStringLiteral("exception")};
    default: break;
    }
    // No attempt made: the line was not there, or was lost before the request's turn.
    if (outcome.attempts == 0)
        return {QStringLiteral("line_unavailable"), gatewayexception::PathUnavailable};
    return {QStringLiteral("no_reply"), gatewayexception::TargetFailed};
}

// Modbus TCP carries no CRC; without it the RTU frame is just the unit id and PDU that the reply
// frame is built from.
QByteArray withoutCrc(const QByteArray &frame)
{
    return frame.left(frame.size() - modbus::CrcLength);
}

} // namespace

GatewayServer::GatewayServer(const GatewaySettings &settings, Sweep &sweep, QObject *parent)
    : QObject(parent), settings_(settings), sweep_(sweep)
{
    connect(&server_, &QTcpServer::newConnection, this, &GatewayServer::onNewConnection);
}

// Each string given to counted() appears here, so a new result has to be added in both places.
QStringList GatewayServer::results()
{
    return {QStringLiteral("answer"),    QStringLiteral("exception"),
            QStringLiteral("no_reply"),  QStringLiteral("line_unavailable"),
            QStringLiteral("refused"),   QStringLiteral("busy"),
            QStringLiteral("broadcast"), QStringLiteral("malformed")};
}

GatewayServer::~GatewayServer()
{
    stop();
}

bool GatewayServer::listen(QString *reason)
{
    const auto address = listenAddress(settings_.listen); // checked with the options
    if (address && server_.listen(address->address, address->port))
        return true;
    *reason = server_.errorString();
    return false;
}

void GatewayServer::stop()
{
    server_.close();
    // close() leads to onClosed(), which erases from clients_; walking the set itself would
    // invalidate the iterator.
    const std::set<GatewayClient *> clients = clients_;
    for (GatewayClient *client : clients)
        client->close();
}

void GatewayServer::onNewConnection()
{
    // One newConnection signal may stand for several pending connections, so the queue is emptied.
    while (QTcpSocket *socket = server_.nextPendingConnection()) {
        if (int(clients_.size()) >= settings_.clients) {
            if (settings_.verbose)
                emit logLine(tr("网关：已有 %1 个连接，拒绝 %2")
                                 .arg(clients_.size())
                                 .arg(socket->peerAddress().toString()));
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto *client = new GatewayClient(socket, settings_.allowWrite, settings_.idleMs, this);
        clients_.insert(client);
        connect(client, &GatewayClient::asked, this,
                [this, client](const GatewayRequest &r) { onAsked(client, r); });
        // This comes before the client closes itself, so it is still in clients_ here; onClosed()
        // follows.
        connect(client, &GatewayClient::malformed, this, [this, client] {
            emit counted(QStringLiteral("malformed"));
            if (settings_.verbose)
                emit logLine(tr("网关：%1 发来的不是可接受的请求，断开").arg(client->peerName()));
        });
        connect(client, &GatewayClient::closed, this, [this, client] { onClosed(client); });
        emit clientsChanged(int(clients_.size()));
    }
}

void GatewayServer::onClosed(GatewayClient *client)
{
    if (clients_.erase(client) == 0)
        return;
    // The same pointer that forward() gave the sweep along with the request.
    sweep_.forget(client);
    // Deletion is deferred because this runs inside the client's own closed signal, with its
    // close() still on the stack.
    client->deleteLater();
    emit clientsChanged(int(clients_.size()));
}

void GatewayServer::onAsked(GatewayClient *client, const GatewayRequest &request)
{
    switch (request.kind) {
    case GatewayRequest::Kind::Refuse:
        refuse(client, request, request.exception, QStringLiteral("refused"));
        return;
    // A broadcast has no reply, so it is counted as it is handed over, its outcome is ignored, and
    // it takes no place among the waiting requests.
    case GatewayRequest::Kind::Broadcast:
        trace(client, request, QStringLiteral("broadcast"));
        emit counted(QStringLiteral("broadcast"));
        sweep_.ask(request.frame, [](const ExchangeOutcome &) {});
        return;
    // What remains is Forward, as GatewayClient emits asked() for neither Incomplete nor
    // Malformed.
    default: break;
    }
    // With 16 requests waiting, the next one is told Busy at once and leaves the count at 16.
    if (client->waiting() >= GatewayClient::MostWaiting) {
        refuse(client, request, gatewayexception::Busy, QStringLiteral("busy"));
        return;
    }
    forward(client, request);
}

void GatewayServer::forward(GatewayClient *client, const GatewayRequest &request)
{
    // A write whose reply was lost may still have been carried out, so only the two register reads
    // are given retries.
    const bool read = request.function == modbus::ReadHoldingRegisters ||
                      request.function == modbus::ReadInputRegisters;
    client->owe();
    // The outcome may come after the client or the server is gone; the QPointers are null then,
    // where plain pointers would dangle.
    QPointer<GatewayClient> asker(client);
    QPointer<GatewayServer> self(this);
    sweep_.ask(
        request.frame,
        [self, asker, request](const ExchangeOutcome &outcome) {
            if (self)
                self->finish(asker.data(), request, outcome);
        },
        read ? settings_.retries : 0, client);
}

// The answer goes to the client that asked, if it is still there; else it is dropped.
void GatewayServer::finish(GatewayClient *client, const GatewayRequest &request,
                           const ExchangeOutcome &outcome)
{
    const Ending ending = endingOf(outcome);
    // Counted before the check below, so an outcome that arrives after its client has left still
    // shows in the totals.
    emit counted(ending.result);
    // A closed client exists until its deferred deletion, so a pointer that is not null does not
    // prove it is still connected.
    if (client == nullptr || clients_.count(client) == 0)
        return;
    trace(client, request, ending.result);
    client->answer(ending.exception != 0
                       ? gatewayException(request, ending.exception)
                       : mbap::replyFrame(request.transaction, withoutCrc(outcome.reply)),
                   true);
}

// forward() was not reached, so owe() was not called; passing false keeps the count of waiting
// requests right.
void GatewayServer::refuse(GatewayClient *client, const GatewayRequest &request, std::uint8_t code,
                           const QString &result)
{
    trace(client, request, result);
    emit counted(result);
    client->answer(gatewayException(request, code), false);
}

void GatewayServer::trace(const GatewayClient *client, const GatewayRequest &request,
                          const QString &result)
{
    if (!settings_.verbose)
        return;
    emit logLine(tr("网关：%1 事务 %2 地址 %3 功能 %4：%5")
                     .arg(client->peerName())
                     .arg(request.transaction)
                     .arg(request.unit)
                     .arg(request.function)
                     .arg(result));
}
