// The real peers the tests of a line on the network stand on, as tests/support starts them:
// Debian's ser2net in front of co2sim's pseudo-terminal, and pymodbus's Modbus TCP server.
#include "support/frames.h"
#include "support/pymodbus_server.h"
#include "support/required_part.h"
#include "support/ser2net_process.h"
#include "support/sim_process.h"
#include "support/tcp_client.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <modbus.h>

namespace {

constexpr int kWaitMs = 10000;

const QByteArray kReadAt1 = hex("01 03 00 00 00 01 84 0A");
const QByteArray kReplyFrom1 = hex("01 03 02 02 E6 38 AE"); // 742 ppm

// Reads `count` registers of the function at `unit` with libmodbus's TCP client; the values,
// or nothing and libmodbus's message.
QList<int> readOverTcp(int port, int unit, int function, int count, QString *error)
{
    modbus_t *context = modbus_new_tcp("127.0.0.1", port);
    QList<int> values;
    std::uint16_t registers[8] = {};
    int read = -1;
    if (context && modbus_set_slave(context, unit) == 0 && modbus_connect(context) == 0)
        read = function == 3 ? modbus_read_registers(context, 0, count, registers)
                             : modbus_read_input_registers(context, 0, count, registers);
    if (read < 0)
        *error = QString::fromLocal8Bit(modbus_strerror(errno));
    for (int i = 0; i < read; ++i)
        values << registers[i];
    if (context) {
        modbus_close(context);
        modbus_free(context);
    }
    return values;
}

} // namespace

class TestNetworkPeers : public QObject
{
    Q_OBJECT

  private slots:
    void ser2netCarriesTheLine();
    void ser2netGoesAwayAndComesBack();
    void pymodbusAnswersLibmodbus_data();
    void pymodbusAnswersLibmodbus();
    void pymodbusComesBackOnItsPort();
};

// Bytes from a raw socket reach co2sim's pseudo-terminal through ser2net, and its reply comes
// back the same way, as through a serial server in transparent mode.
void TestNetworkPeers::ser2netCarriesTheLine()
{
    REQUIRE_PART(Ser2netProcess::missing());
    Ser2netLine line;
    QVERIFY2(line.start({"--fixed-ppm", "742"}), qPrintable(line.output()));
    Ser2netProcess &server = line.server();
    QCOMPARE(server.url(), QStringLiteral("rtuovertcp://127.0.0.1:%1").arg(server.port()));

    TcpClient client;
    QVERIFY(client.connectTo("127.0.0.1", server.port()));
    QVERIFY(client.write(kReadAt1));
    QCOMPARE(hexText(client.read(7, kWaitMs)), hexText(kReplyFrom1));
    QTRY_VERIFY_WITH_TIMEOUT(line.sim().lines().contains("<- 01 03 00 00 00 01 84 0A"), kWaitMs);
}

// Stopped, it drops its client and refuses new ones; started again, it is back on its port.
void TestNetworkPeers::ser2netGoesAwayAndComesBack()
{
    REQUIRE_PART(Ser2netProcess::missing());
    QTemporaryDir dir;
    SimProcess sim;
    QVERIFY(sim.start(dir.path(), 1, {"--fixed-ppm", "742", "--quiet"}));
    Ser2netProcess server;
    QVERIFY2(server.start(sim.devicePath(), 19200), qPrintable(server.output()));
    TcpClient client;
    QVERIFY(client.connectTo("127.0.0.1", server.port()));
    QVERIFY(client.write(kReadAt1));
    QCOMPARE(client.read(7, kWaitMs), kReplyFrom1);

    server.stop();
    QVERIFY(client.waitForClose(kWaitMs));
    TcpClient meanwhile;
    QVERIFY(!meanwhile.connectTo("127.0.0.1", server.port()));

    QVERIFY2(server.startAgain(), qPrintable(server.output()));
    TcpClient again;
    QVERIFY(again.connectTo("127.0.0.1", server.port()));
    QVERIFY(again.write(kReadAt1));
    QCOMPARE(again.read(7, kWaitMs), kReplyFrom1);
}

void TestNetworkPeers::pymodbusAnswersLibmodbus_data()
{
    QTest::addColumn<int>("unit");
    QTest::addColumn<int>("function");
    QTest::addColumn<int>("count");
    QTest::addColumn<QList<int>>("values");
    QTest::newRow("holding registers") << 1 << 3 << 3 << QList<int>{742, 235, 450};
    QTest::newRow("input register") << 1 << 4 << 1 << QList<int>{812};
    QTest::newRow("another unit id") << 7 << 3 << 1 << QList<int>{1234};
}

void TestNetworkPeers::pymodbusAnswersLibmodbus()
{
    REQUIRE_PART(PymodbusServer::missing());
    QFETCH(int, unit);
    QFETCH(int, function);
    QFETCH(int, count);
    QFETCH(QList<int>, values);
    PymodbusServer server;
    QVERIFY2(server.start({{1, {742, 235, 450}, {812}}, {7, {1234}, {}}}),
             qPrintable(server.errorOutput()));
    QCOMPARE(server.url(), QStringLiteral("tcp://127.0.0.1:%1").arg(server.port()));
    QString error;
    QCOMPARE(readOverTcp(server.port(), unit, function, count, &error), values);
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

void TestNetworkPeers::pymodbusComesBackOnItsPort()
{
    REQUIRE_PART(PymodbusServer::missing());
    PymodbusServer server;
    QVERIFY2(server.start({{1, {742}, {}}}), qPrintable(server.errorOutput()));
    server.stop();
    QString error;
    QVERIFY(readOverTcp(server.port(), 1, 3, 1, &error).isEmpty());
    QVERIFY2(server.start({{1, {600}, {}}}), qPrintable(server.errorOutput()));
    error.clear();
    QCOMPARE(readOverTcp(server.port(), 1, 3, 1, &error), QList<int>{600});
}

QTEST_GUILESS_MAIN(TestNetworkPeers)
#include "network_peers_test.moc"
