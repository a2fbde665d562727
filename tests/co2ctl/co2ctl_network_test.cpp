// co2ctl on a line over the network, as a script runs it: through co2sim serving its line on a
// TCP port (RTU over TCP, and as a Modbus TCP gateway), through Debian's ser2net in front of
// co2sim's pseudo-terminal, against ports where nothing serves or nothing answers, and against a
// peer that misbehaves once connected.
#include "support/required_part.h"
#include "support/ser2net_process.h"
#include "support/silent_host.h"
#include "support/sim_process.h"
#include "support/sim_server.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <arpa/inet.h>
#include <atomic>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int kRunTimeoutMs = 20000;

struct Run
{
    int exitCode = -1; // -1: crashed or hung
    QString out;
    QString err;
};

Run co2ctl(const QStringList &args)
{
    QProcess process;
    process.start(qEnvironmentVariable("CO2CTL"), args + QStringList{"--language", "zh"});
    if (!process.waitForFinished(kRunTimeoutMs)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    Run run;
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// A loopback port nobody listens on: one that was free a moment ago.
int closedPort()
{
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost))
        return 0;
    return server.serverPort();
}

int loopbackListener(int backlog, int &port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    auto *any = reinterpret_cast<sockaddr *>(&address);
    if (fd < 0 || ::bind(fd, any, length) != 0 || ::listen(fd, backlog) != 0 ||
        ::getsockname(fd, any, &length) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    port = ntohs(address.sin_port);
    return fd;
}

// A peer that takes one connection, waits for a request and then misbehaves, on a thread of its
// own while co2ctl runs.
class BadPeer
{
  public:
    enum class Kind { ResetMidReply, Garbage, Flood };

    explicit BadPeer(Kind kind) : kind_(kind) { listener_ = loopbackListener(1, port_); }
    ~BadPeer()
    {
        stop_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        if (thread_.joinable())
            thread_.join();
        ::close(listener_);
    }
    BadPeer(const BadPeer &) = delete;
    BadPeer &operator=(const BadPeer &) = delete;

    int port() const { return port_; }
    void start()
    {
        thread_ = std::thread([this] { serve(); });
    }

  private:
    void serve()
    {
        const int fd = ::accept(listener_, nullptr, nullptr);
        if (fd < 0)
            return;
        char request[64];
        if (::recv(fd, request, sizeof request, 0) > 0)
            misbehave(fd);
        ::close(fd);
    }
    void misbehave(int fd)
    {
        switch (kind_) {
        case Kind::ResetMidReply: {
            const char half[] = {0x01, 0x03, 0x02};
            ::send(fd, half, sizeof half, MSG_NOSIGNAL);
            const linger reset{1, 0}; // closed with an RST
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
            return;
        }
        case Kind::Garbage: {
            const QByteArray garbage(40, '\x5A');
            ::send(fd, garbage.constData(), size_t(garbage.size()), MSG_NOSIGNAL);
            for (int i = 0; i < 40 && !stop_; ++i) // holds the connection, says nothing more
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            return;
        }
        case Kind::Flood: {
            const QByteArray chunk(4096, '\xA5');
            while (!stop_ &&
                   ::send(fd, chunk.constData(), size_t(chunk.size()), MSG_NOSIGNAL) > 0) {
            }
            return;
        }
        }
    }

    Kind kind_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace

class TestCo2ctlNetwork : public QObject
{
    Q_OBJECT

  private slots:
    void commandsThroughTheNetwork_data();
    void commandsThroughTheNetwork();
    void modbusTcpTraceShowsTheNetworkBytes();
    void readThroughSer2net();
    void unreachableToldInWords_data();
    void unreachableToldInWords();
    void hostThatDoesNotAnswer();
    void peerMisbehavesOnceConnected_data();
    void peerMisbehavesOnceConnected();
};

// Each command through co2sim on its TCP port, both kinds of line: the same output and exit
// status as on a serial device; a spoiled CRC through RTU over TCP is a CRC error, and through
// Modbus TCP (where co2sim sends it under another transaction id) a reply that answers nothing.
void TestCo2ctlNetwork::commandsThroughTheNetwork_data()
{
    QTest::addColumn<bool>("modbusTcp");
    QTest::addColumn<QStringList>("simArgs");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err"); // a part of standard error

    const QStringList good{"--fixed-ppm", "612"};
    const QStringList spoiled{"--fixed-ppm", "612", "--spoil-address", "1"};
    const QStringList fast{"--timeout", "200"};
    for (const bool tcp : {false, true}) {
        const char *kind = tcp ? "Modbus TCP" : "RTU over TCP";
        QTest::addRow("%s: read", kind) << tcp << good << QStringList{"read"} << 0 << "612\n"
                                        << "";
        QTest::addRow("%s: cal get", kind)
            << tcp << good << QStringList{"cal", "get"} << 0 << "500\n"
            << "";
        QTest::addRow("%s: addr get", kind)
            << tcp << QStringList{"--address", "7"} << QStringList{"addr", "get"} << 0 << "7\n"
            << "";
        QTest::addRow("%s: scan", kind) << tcp << QStringList{"--address", "2,5"}
                                        << QStringList{"scan", "--from", "1", "--to", "6", "--csv"}
                                        << 0 << "address,result,co2_ppm,detail\n2,"
                                        << "";
        QTest::addRow("%s: nobody at the address", kind)
            << tcp << QStringList{"--address", "2"} << QStringList{"read"} + fast << 3 << ""
            << "200 毫秒内没有应答";
    }
    QTest::newRow("RTU over TCP: a spoiled CRC")
        << false << spoiled << QStringList{"read"} + fast << 4 << ""
        << "应答损坏";
    QTest::newRow("Modbus TCP: another transaction id")
        << true << spoiled << QStringList{"read"} + fast << 4 << ""
        << "应答与请求不符";
}

void TestCo2ctlNetwork::commandsThroughTheNetwork()
{
    QFETCH(bool, modbusTcp);
    QFETCH(QStringList, simArgs);
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);

    SimServer sim;
    QVERIFY2(sim.start(simArgs + (modbusTcp ? QStringList{"--modbus-tcp"} : QStringList{})),
             qPrintable(sim.errorOutput()));
    const Run run = co2ctl(args + QStringList{"--port", sim.url()});
    QCOMPARE(run.out.left(out.size()), out);
    QVERIFY2(run.err.contains(err), qPrintable(run.err));
    QCOMPARE(run.exitCode, exitCode);
}

// --verbose shows the bytes as they went on the network: the MBAP frame, not the RTU one.
void TestCo2ctlNetwork::modbusTcpTraceShowsTheNetworkBytes()
{
    SimServer sim;
    QVERIFY2(sim.start({"--fixed-ppm", "612", "--modbus-tcp"}), qPrintable(sim.errorOutput()));
    const Run run = co2ctl({"read", "--port", sim.url(), "--verbose"});
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.err.contains("00 01 00 00 00 06 01 03 00 00 00 01"), qPrintable(run.err));
    QVERIFY2(run.err.contains("00 01 00 00 00 05 01 03 02 02 64"), qPrintable(run.err));
}

// Debian's ser2net as a Linux serial server in front of co2sim's pseudo-terminal.
void TestCo2ctlNetwork::readThroughSer2net()
{
    REQUIRE_PART(Ser2netProcess::missing());
    Ser2netLine line;
    QVERIFY2(line.start({"--fixed-ppm", "742"}), qPrintable(line.output()));
    const Run run = co2ctl({"read", "--port", line.url()});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QCOMPARE(run.out, QStringLiteral("742\n"));
}

// Why a network line cannot be had, in words, with the status of a port that cannot be opened;
// a malformed address is a usage error that names it.
void TestCo2ctlNetwork::unreachableToldInWords_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("err");

    const QString refused = QStringLiteral("rtuovertcp://127.0.0.1:%1").arg(closedPort());
    QTest::newRow("refused") << refused << 2 << refused + "：连接被拒绝";
    QTest::newRow("refused, Modbus TCP")
        << QStringLiteral("tcp://127.0.0.1:%1").arg(closedPort()) << 2 << "连接被拒绝";
    QTest::newRow("host not found")
        << "tcp://no-such-host.invalid:502" << 2 << "找不到主机 no-such-host.invalid";
    QTest::newRow("malformed: no port") << "rtuovertcp://10.0.0.5" << 1 << "rtuovertcp://10.0.0.5";
    QTest::newRow("malformed: port 0") << "tcp://10.0.0.5:0" << 1 << "tcp://10.0.0.5:0";
}

void TestCo2ctlNetwork::unreachableToldInWords()
{
    QFETCH(QString, port);
    QFETCH(int, exitCode);
    QFETCH(QString, err);

    const Run run = co2ctl({"read", "--port", port});
    QVERIFY2(run.err.contains(err), qPrintable(run.err));
    QCOMPARE(run.exitCode, exitCode);
    QCOMPARE(run.out, QString());
}

// A connection that is never accepted (the SYN dropped): told as a time-out after 3 s, not a
// freeze.
void TestCo2ctlNetwork::hostThatDoesNotAnswer()
{
    SilentHost host;
    QVERIFY(host.port() != 0);
    const QString port = QStringLiteral("rtuovertcp://127.0.0.1:%1").arg(host.port());
    QElapsedTimer took;
    took.start();
    const Run run = co2ctl({"read", "--port", port});
    QVERIFY2(run.err.contains(port + "：连接超时（3 秒内未连上）"), qPrintable(run.err));
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(took.elapsed() >= 2500 && took.elapsed() < 10000,
             qPrintable(QString::number(took.elapsed())));
}

// Once connected, the far end resets the connection in the middle of a reply, sends garbage, or
// never stops sending: each ends the run with its status and a message, within the time-out.
void TestCo2ctlNetwork::peerMisbehavesOnceConnected_data()
{
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("err");
    const auto reset = int(BadPeer::Kind::ResetMidReply);
    const auto garbage = int(BadPeer::Kind::Garbage);
    const auto flood = int(BadPeer::Kind::Flood);
    QTest::newRow("RTU over TCP: reset mid-reply") << "rtuovertcp" << reset << 2 << "已断开";
    QTest::newRow("RTU over TCP: garbage") << "rtuovertcp" << garbage << 4 << "应答损坏";
    QTest::newRow("RTU over TCP: never stops") << "rtuovertcp" << flood << 4 << "应答损坏";
    QTest::newRow("Modbus TCP: reset mid-reply") << "tcp" << reset << 2 << "已断开";
    QTest::newRow("Modbus TCP: garbage") << "tcp" << garbage << 2 << "Modbus TCP";
    QTest::newRow("Modbus TCP: never stops") << "tcp" << flood << 2 << "Modbus TCP";
}

void TestCo2ctlNetwork::peerMisbehavesOnceConnected()
{
    QFETCH(QString, scheme);
    QFETCH(int, kind);
    QFETCH(int, exitCode);
    QFETCH(QString, err);
    BadPeer peer{BadPeer::Kind(kind)};
    QVERIFY(peer.port() != 0);
    peer.start();
    const Run run =
        co2ctl({"read", "--port", QStringLiteral("%1://127.0.0.1:%2").arg(scheme).arg(peer.port()),
                "--timeout", "500"});
    QVERIFY2(run.err.contains(err), qPrintable(run.err));
    QCOMPARE(run.exitCode, exitCode);
    QCOMPARE(run.out, QString());
    // What is said of a flood is bounded, as is what co2ctl holds of it.
    QVERIFY2(run.err.size() < 4096, qPrintable(QString::number(run.err.size())));
}

QTEST_GUILESS_MAIN(TestCo2ctlNetwork)
#include "co2ctl_network_test.moc"
