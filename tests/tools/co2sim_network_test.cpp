// co2sim serving its line on TCP as a serial server in transparent mode: where it listens, the
// same bytes as on its pseudo-terminal, its faults, one client at a time, and nothing of a
// client that left reaching the next.
#include "support/frames.h"
#include "support/port_end.h"
#include "support/process_cpu.h"
#include "support/sim_process.h"
#include "support/sim_server.h"
#include "support/tcp_client.h"

#include <QDir>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr int kWaitMs = 10000;
constexpr int kSilenceMs = 500; // a muted sensor has had its chance to answer by then

const QByteArray kReadAt1 = hex("01 03 00 00 00 01 84 0A");
const QByteArray kReplyFrom1 = hex("01 03 02 02 E6 38 AE"); // 742 ppm

// co2sim run with the arguments until it prints its first line or ends.
struct Started
{
    QString firstLine;
    int exitCode = -1; // -1: still running
    QString errors;
};

Started startSim(QProcess &sim, const QStringList &args)
{
    sim.start(qEnvironmentVariable("CO2SIM"), args);
    Started started;
    if (!sim.waitForStarted(kWaitMs))
        return started;
    while (!sim.canReadLine() && sim.state() == QProcess::Running)
        sim.waitForReadyRead(kWaitMs);
    started.firstLine = QString::fromLocal8Bit(sim.readLine()).trimmed();
    if (sim.state() != QProcess::Running || sim.waitForFinished(100)) {
        started.exitCode = sim.exitCode();
        started.errors = QString::fromLocal8Bit(sim.readAllStandardError());
    }
    return started;
}

bool hasIpv6Loopback()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHostIPv6, 0);
}

} // namespace

class TestCo2simNetwork : public QObject
{
    Q_OBJECT

  private slots:
    void listensWhereAsked_data();
    void listensWhereAsked();
    void cannotListen_data();
    void cannotListen();
    void sameBytesAsOnThePseudoTerminal_data();
    void sameBytesAsOnThePseudoTerminal();
    void faultsApply_data();
    void faultsApply();
    void oneClientAtATime();
    void halfRequestOfALeavingClientIsDropped();
    void sleepsBetweenClients();
    void startedAgainOnItsPort();
};

void TestCo2simNetwork::listensWhereAsked_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("url"); // a pattern
    QTest::newRow("a port alone: loopback")
        << QStringList{"--tcp-listen", "0"} << R"(rtuovertcp://127\.0\.0\.1:\d+)";
    QTest::newRow("IPv4") << QStringList{"--tcp-listen=127.0.0.1:0"}
                          << R"(rtuovertcp://127\.0\.0\.1:\d+)";
    QTest::newRow("IPv6") << QStringList{"--tcp-listen", "[::1]:0"}
                          << R"(rtuovertcp://\[::1\]:\d+)";
    QTest::newRow("a name") << QStringList{"--tcp-listen", "localhost:0"}
                            << R"(rtuovertcp://(127\.0\.0\.1|\[::1\]):\d+)";
    QTest::newRow("Modbus TCP") << QStringList{"--tcp-listen", "0", "--modbus-tcp"}
                                << R"(tcp://127\.0\.0\.1:\d+)";
}

// The first line says where the line is, and the line is there.
void TestCo2simNetwork::listensWhereAsked()
{
    QFETCH(QStringList, args);
    QFETCH(QString, url);
    if (url.contains("::1") && !hasIpv6Loopback())
        QSKIP("this machine has no IPv6 loopback");
    QProcess sim;
    const Started started = startSim(sim, args + QStringList{"--fixed-ppm", "742", "--quiet"});
    const QRegularExpressionMatch match =
        QRegularExpression("^co2sim: (" + url + ")$").match(started.firstLine);
    QVERIFY2(match.hasMatch(), qPrintable(started.firstLine + started.errors));

    const QString address = match.captured(1).section("://", 1);
    const int colon = int(address.lastIndexOf(':'));
    const QString host = address.left(colon).remove('[').remove(']');
    TcpClient client;
    QVERIFY(client.connectTo(host, address.mid(colon + 1).toInt()));
    const bool modbusTcp = args.contains("--modbus-tcp");
    QVERIFY(client.write(modbusTcp ? hex("00 01 00 00 00 06 01 03 00 00 00 01") : kReadAt1));
    QCOMPARE(hexText(client.read(modbusTcp ? 11 : 7, kWaitMs)),
             modbusTcp ? "00 01 00 00 00 05 01 03 02 02 E6" : hexText(kReplyFrom1));
    sim.terminate();
    QVERIFY(sim.waitForFinished(kWaitMs));
    QCOMPARE(sim.exitCode(), 0);
}

void TestCo2simNetwork::cannotListen_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("message");
    QTest::newRow("a port in use") << "127.0.0.1:%1"
                                   << "co2sim: 无法在 127.0.0.1:%1 上监听: ";
    QTest::newRow("an address of another machine") << "192.0.2.1:4001"
                                                   << "co2sim: 无法在 192.0.2.1:4001 上监听: ";
    QTest::newRow("a name that does not resolve") << "no-such-host.invalid:4001"
                                                  << "co2sim: 无法解析 no-such-host.invalid: ";
}

// Status 1 and why, as when the pseudo-terminal cannot be made.
void TestCo2simNetwork::cannotListen()
{
    QFETCH(QString, address);
    QFETCH(QString, message);
    QTcpServer taken;
    QVERIFY(taken.listen(QHostAddress::LocalHost, 0));
    address = address.arg(taken.serverPort());
    message = message.arg(taken.serverPort());
    QProcess sim;
    const Started started = startSim(sim, {"--tcp-listen", address});
    QCOMPARE(started.exitCode, 1);
    QVERIFY2(started.errors.startsWith(message), qPrintable(started.errors));
    QVERIFY(started.firstLine.isEmpty());
}

void TestCo2simNetwork::sameBytesAsOnThePseudoTerminal_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("request");
    QTest::addColumn<int>("replyLength");
    const QStringList one{"--fixed-ppm", "742"};
    QTest::newRow("a read") << one << "01 03 00 00 00 01 84 0A" << 7;
    QTest::newRow("three input registers")
        << one << hexText(withCrc(hex("01 04 00 00 00 03"))) << 11;
    QTest::newRow("the correction written, echoed")
        << one << hexText(withCrc(hex("01 06 0A 09 02 EE"))) << 8;
    QTest::newRow("noise, then a read") << one << "FF 00 01 03 00 00 00 01 84 0A" << 7;
    QTest::newRow("an exception") << one + QStringList{"--exception", "4"}
                                  << "01 03 00 00 00 01 84 0A" << 5;
    QTest::newRow("two sensors answering the address read at once")
        << QStringList{"--address", "1-2"} << "FA 25 02 00 00 01 99 FE" << 6;
}

void TestCo2simNetwork::sameBytesAsOnThePseudoTerminal()
{
    QFETCH(QStringList, args);
    QFETCH(QString, request);
    QFETCH(int, replyLength);
    QTemporaryDir dir;
    SimProcess onPty;
    QVERIFY(onPty.start(dir.path(), 1, args + QStringList{"--quiet"}));
    SimServer onTcp;
    QVERIFY(onTcp.start(args + QStringList{"--quiet"}));

    PortEnd port(QDir(dir.path()).filePath("COM1"));
    QVERIFY(port.isOpen());
    QVERIFY(port.write(hex(request)));
    const QByteArray onTheWire = port.read(replyLength, kWaitMs);
    QCOMPARE(onTheWire.size(), replyLength);

    TcpClient client;
    QVERIFY(client.connectTo(onTcp.host(), onTcp.port()));
    QVERIFY(client.write(hex(request)));
    QCOMPARE(hexText(client.read(replyLength, kWaitMs)), hexText(onTheWire));
    QCOMPARE(client.read(1, kSilenceMs), QByteArray()); // and nothing more
}

void TestCo2simNetwork::faultsApply_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("reply"); // without its CRC; empty: none
    QTest::addColumn<bool>("crcRight");
    // Each on a line of three sensors at 742 ppm, asked at address 2.
    QTest::newRow("muted") << QStringList{"--mute-address", "2"} << "" << false;
    QTest::newRow("exception") << QStringList{"--exception-address", "2"} << "02 83 02" << true;
    QTest::newRow("spoiled") << QStringList{"--spoil-address", "2"} << "02 03 02 02 E6" << false;
    QTest::newRow("every frame spoiled")
        << QStringList{"--corrupt-every", "1"} << "02 03 02 02 E6" << false;
    QTest::newRow("twins") << QStringList{"--twin-address", "2"} << "02 03 02 02 42" << false;
    QTest::newRow("from another address")
        << QStringList{"--reply-address", "9"} << "09 03 02 02 E6" << true;
    QTest::newRow("late") << QStringList{"--delay-ms", "200"} << "02 03 02 02 E6" << true;
    QTest::newRow("paced") << QStringList{"--paced", "--baud", "19200"} << "02 03 02 02 E6" << true;
}

void TestCo2simNetwork::faultsApply()
{
    QFETCH(QStringList, args);
    QFETCH(QString, reply);
    QFETCH(bool, crcRight);
    SimServer sim;
    QVERIFY(sim.start(QStringList{"--address", "1-3", "--fixed-ppm", "742"} + args));
    TcpClient client;
    QVERIFY(client.connectTo(sim.host(), sim.port()));
    QVERIFY(client.write(hex("02 03 00 00 00 01 84 39")));
    if (reply.isEmpty()) {
        QCOMPARE(client.read(1, kSilenceMs), QByteArray());
        QVERIFY(sim.waitForLine("<- 02 03 00 00 00 01 84 39")); // taken in, not answered
        return;
    }
    const QByteArray got = client.read(int(hex(reply).size()) + 2, kWaitMs);
    QCOMPARE(hexText(got.chopped(2)), reply);
    QCOMPARE(got == withCrc(hex(reply)), crcRight);
}

// As a serial server by default: a second connection while one is served is closed at once;
// once the first client has gone, the next one is served.
void TestCo2simNetwork::oneClientAtATime()
{
    SimServer sim;
    QVERIFY(sim.start({"--fixed-ppm", "742"}));
    TcpClient first;
    QVERIFY(first.connectTo(sim.host(), sim.port()));
    QVERIFY(first.write(kReadAt1));
    QCOMPARE(first.read(7, kWaitMs), kReplyFrom1);

    TcpClient second;
    QVERIFY(second.connectTo(sim.host(), sim.port()));
    QVERIFY(second.waitForClose(kWaitMs));
    QVERIFY2(sim.waitForLine(QStringLiteral("-- 拒绝客户端 127.0.0.1:")),
             qPrintable(sim.lines().join('\n')));
    QVERIFY(sim.lines().filter("一次只服务一个客户端").size() == 1);

    QVERIFY(first.write(kReadAt1)); // still served
    QCOMPARE(first.read(7, kWaitMs), kReplyFrom1);
    first.close();
    QVERIFY(sim.waitForLine(QStringLiteral("已断开")));

    TcpClient third;
    QVERIFY(third.connectTo(sim.host(), sim.port()));
    QVERIFY(third.write(kReadAt1));
    QCOMPARE(third.read(7, kWaitMs), kReplyFrom1);
    QTRY_COMPARE_WITH_TIMEOUT(
        sim.lines().filter(QRegularExpression("^-- 客户端 127.0.0.1:\\d+ 已连接$")).size(), 2,
        kWaitMs);
}

// A client leaves after half a request (the correction write 01 06 0A 09 | 02 EE + CRC); the
// next one's bytes are its rest. Joined, they would be a write the sensor acts on; each on its
// own, neither is a request, and the correction stays 500 (01 F4).
void TestCo2simNetwork::halfRequestOfALeavingClientIsDropped()
{
    SimServer sim;
    QVERIFY(sim.start({"--fixed-ppm", "742"}));
    const QByteArray write = withCrc(hex("01 06 0A 09 02 EE"));
    {
        TcpClient leaving;
        QVERIFY(leaving.connectTo(sim.host(), sim.port()));
        QVERIFY(leaving.write(write.left(4)));
        QVERIFY(sim.waitForLine(QStringLiteral("已连接")));
    }
    QVERIFY(sim.waitForLine(QStringLiteral("?? 01 06 0A 09  (丢弃: 连接已关闭)")));

    TcpClient next;
    QVERIFY(next.connectTo(sim.host(), sim.port()));
    QVERIFY(next.write(write.mid(4)));
    QVERIFY(next.write(withCrc(hex("01 03 00 09 00 01"))));
    QCOMPARE(hexText(next.read(7, kWaitMs)), hexText(withCrc(hex("01 03 02 01 F4"))));
}

// Clients that come and go, and one that stays without a word, must leave co2sim asleep.
void TestCo2simNetwork::sleepsBetweenClients()
{
    SimServer sim;
    QVERIFY(sim.start({"--quiet"}));
    for (int i = 0; i < 3; ++i) {
        TcpClient client;
        QVERIFY(client.connectTo(sim.host(), sim.port()));
        QVERIFY(client.write(kReadAt1));
        QCOMPARE(client.read(7, kWaitMs).size(), 7);
    }
    TcpClient staying;
    QVERIFY(staying.connectTo(sim.host(), sim.port()));
    QVERIFY(sim.waitForLine(QStringLiteral("已连接")));
    const long before = cpuTicks(sim.pid());
    QVERIFY(before >= 0);
    QTest::qWait(1500);
    const long used = cpuTicks(sim.pid()) - before;
    // A spinning process burns most of 150 ticks here even on a busy machine; a sleeping one none.
    QVERIFY2(used < 20, qPrintable(QString("%1 ticks").arg(used)));
    QVERIFY(sim.isRunning());
}

// Stopped while a client is connected, it leaves the port in TIME_WAIT; started again at once on
// that port, as a serial server comes back, it takes it and serves.
void TestCo2simNetwork::startedAgainOnItsPort()
{
    SimServer sim;
    QVERIFY(sim.start({"--fixed-ppm", "742", "--quiet"}));
    const int port = sim.port();
    TcpClient client;
    QVERIFY(client.connectTo(sim.host(), port));
    QVERIFY(client.write(kReadAt1));
    QCOMPARE(client.read(7, kWaitMs), kReplyFrom1);
    QVERIFY(sim.stop());
    QVERIFY(client.waitForClose(kWaitMs));

    QVERIFY2(sim.start({"--fixed-ppm", "742", "--quiet"}, port), qPrintable(sim.errorOutput()));
    QCOMPARE(sim.port(), port);
    TcpClient again;
    QVERIFY(again.connectTo(sim.host(), port));
    QVERIFY(again.write(kReadAt1));
    QCOMPARE(again.read(7, kWaitMs), kReplyFrom1);
}

QTEST_GUILESS_MAIN(TestCo2simNetwork)
#include "co2sim_network_test.moc"
