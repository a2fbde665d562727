#pragma once

#include "gateway_request.h"

#include <QObject>
#include <QString>
#include <QTcpServer>

#include <set>

class GatewayClient;
class Sweep;
struct ExchangeOutcome;

// How the line is shared over Modbus TCP.
struct GatewaySettings
{
    QString listen; // "127.0.0.1:1502" or "[::1]:1502"; empty: no gateway
    int clients = 8;
    int idleMs = 60000; // a connection with nothing asked for so long is closed
    bool allowWrite = false;
    int retries = 0; // a read's, as the polls'; a write goes once
    bool verbose = false;
};

// The line's Modbus TCP gateway: each client's checked request is put on the line by the sweep
// between its polls, and what the line answered goes back to that client alone, with the
// request's transaction id. A request the line could not answer is answered with an exception
// a client can act on: the sensor silent or its reply spoiled 0x0B, the line gone 0x0A.
class GatewayServer : public QObject
{
    Q_OBJECT

  public:
    GatewayServer(const GatewaySettings &settings, Sweep &sweep, QObject *parent = nullptr);
    ~GatewayServer() override;

    // The results a request can end with, as counted().
    static QStringList results();

    bool listen(QString *reason);
    // Every connection closed, nothing taken any more.
    void stop();

  signals:
    // A request ended so (the `result` label of co2_gateway_requests_total).
    void counted(const QString &result);
    void clientsChanged(int clients);
    void logLine(const QString &line);

  private:
    void onNewConnection();
    void onAsked(GatewayClient *client, const GatewayRequest &request);
    void forward(GatewayClient *client, const GatewayRequest &request);
    void finish(GatewayClient *client, const GatewayRequest &request,
                const ExchangeOutcome &outcome);
    void refuse(GatewayClient *client, const GatewayRequest &request, std::uint8_t code,
                const QString &result);
    void onClosed(GatewayClient *client);
    void trace(const GatewayClient *client, const GatewayRequest &request, const QString &result);

    GatewaySettings settings_;
    Sweep &sweep_;
    QTcpServer server_;
    std::set<GatewayClient *> clients_;
};
