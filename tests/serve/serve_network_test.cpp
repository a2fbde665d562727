// co2serve polling through a line on the network: co2sim as the serial server, killed and
// started again on the same port, with a server in between that takes each connection and drops
// it at once; polling comes back by itself, and the attempts meanwhile back off. Then Debian's
// ser2net as the serial server, stopped and started again.
#include "support/required_part.h"
#include "support/ser2net_process.h"
#include "support/serve_support.h"
#include "support/sim_server.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <csignal>

class TestServeNetwork : public QObject
{
    Q_OBJECT

  private slots:
    void serverGoneAndBack_data();
    void serverGoneAndBack();
    void ser2netStoppedAndStartedAgain();
};

void TestServeNetwork::serverGoneAndBack_data()
{
    QTest::addColumn<QStringList>("kind");
    QTest::newRow("RTU over TCP") << QStringList{};
    QTest::newRow("Modbus TCP") << QStringList{"--modbus-tcp"};
}

void TestServeNetwork::serverGoneAndBack()
{
    QFETCH(QStringList, kind);

    SimServer sim;
    QVERIFY2(sim.start(QStringList{"--fixed-ppm", "612", "--quiet"} + kind),
             qPrintable(sim.errorOutput()));
    const int port = sim.port();
    const QString url = sim.url();
    ServeProcess serve;
    QVERIFY(serve.start({"--port", url, "--interval", "200", "--timeout", "200", "--metrics-listen",
                         QStringLiteral("127.0.0.1:%1").arg(freePort())}));
    QVERIFY2(serve.waitForLine("地址 1 在线"), qPrintable(serve.lines().join('\n')));

    QVERIFY(sim.stop(SIGKILL) || !sim.isRunning());
    QVERIFY2(serve.waitForLine("断开"), qPrintable(serve.lines().join('\n')));

    // A server that drops every connection at once: each attempt is one connection here.
    QTcpServer dropper;
    QVERIFY(dropper.listen(QHostAddress::LocalHost, quint16(port)));
    int attempts = 0;
    connect(&dropper, &QTcpServer::newConnection, &dropper, [&] {
        while (QTcpSocket *socket = dropper.nextPendingConnection()) {
            ++attempts;
            socket->abort();
            socket->deleteLater();
        }
    });
    QElapsedTimer watched;
    watched.start();
    QTest::qWait(6500);
    // Waits of 1, 2, 4 s: three attempts at most within 6.5 s, never one a second or faster.
    QVERIFY2(attempts >= 1 && attempts <= 3, qPrintable(QString::number(attempts)));
    dropper.close();

    SimServer again;
    QVERIFY2(again.start(QStringList{"--fixed-ppm", "700", "--quiet"} + kind, port),
             qPrintable(again.errorOutput()));
    QTRY_COMPARE_WITH_TIMEOUT(serve.lines().filter("地址 1 在线").size(), 2, 40000);
    QCOMPARE(serve.stop(SIGTERM), 0);
}

// A real serial server goes away under the service and comes back on its port: the polls resume
// by themselves within the back-off.
void TestServeNetwork::ser2netStoppedAndStartedAgain()
{
    REQUIRE_PART(Ser2netProcess::missing());
    Ser2netLine line;
    QVERIFY2(line.start({"--fixed-ppm", "612", "--quiet"}), qPrintable(line.output()));
    Ser2netProcess &server = line.server();
    ServeProcess serve;
    QVERIFY(serve.start({"--port", server.url(), "--interval", "200", "--timeout", "200",
                         "--metrics-listen", QStringLiteral("127.0.0.1:%1").arg(freePort())}));
    QVERIFY2(serve.waitForLine("地址 1 在线"), qPrintable(serve.lines().join('\n')));

    server.stop();
    QVERIFY2(serve.waitForLine("断开"), qPrintable(serve.lines().join('\n')));
    QTest::qWait(1500); // an attempt or two find nothing there
    QVERIFY2(server.startAgain(), qPrintable(server.output()));
    QTRY_COMPARE_WITH_TIMEOUT(serve.lines().filter("地址 1 在线").size(), 2, 40000);
    QCOMPARE(serve.stop(SIGTERM), 0);
}

QTEST_GUILESS_MAIN(TestServeNetwork)
#include "serve_network_test.moc"
