// co2serve sharing its line as a Modbus TCP gateway: co2sim on a pseudo-terminal with three
// sensors (the third muted) under the service, and clients that are not ours reading and writing
// through it (mbpoll, pymodbus, libmodbus); then clients that misbehave, and many at once while
// the service goes on publishing to a real mosquitto.
#include "line/gateway_note.h"
#include "protocol/mbap.h"
#include "protocol/request_frames.h"
#include "support/loop_watch.h"
#include "support/pymodbus_server.h"
#include "support/required_part.h"
#include "support/serve_support.h"
#include "support/sim_process.h"
#include "support/sim_server.h"
#include "support/tcp_client.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <csignal>
#include <functional>
#include <map>
#include <memory>
#include <modbus.h>
#include <set>

namespace {

constexpr int kPpm = 612;
constexpr int kMutedUnit = 3;
constexpr std::uint16_t kCalibrationWrite = 0x0A09; // the sensor's register 9 is written there
constexpr int kCalibrationRead = 9;
constexpr int kMbapAnswerLength = 11;   // header, function, byte count, one register
constexpr int kMbapExceptionLength = 9; // header, function | 0x80, code

// How a request through the gateway ended for a client: the value read or written, or the
// exception it was answered with; neither when nothing came.
struct Outcome
{
    int value = -1;
    int exception = 0;
};

// A read of one register (function 3), or a write of one (function 6).
struct Ask
{
    int port = 0;
    int unit = 1;
    int function = 3;
    int reg = 0;
    int value = 0;
};

// mbpoll says an exception in words.
int exceptionNamed(const QString &said)
{
    if (said.contains("Illegal function", Qt::CaseInsensitive))
        return 0x01;
    if (said.contains("Slave device or server is busy", Qt::CaseInsensitive))
        return 0x06;
    if (said.contains("Gateway path unavailable", Qt::CaseInsensitive))
        return 0x0A;
    if (said.contains("Target device failed to respond", Qt::CaseInsensitive))
        return 0x0B;
    return 0;
}

Outcome throughMbpoll(const Ask &a)
{
    QStringList args{"-m",       "tcp",
                     "-p",       QString::number(a.port),
                     "-a",       QString::number(a.unit),
                     "-r",       QString::number(a.reg),
                     "-0",       "-1",
                     "-o",       "3",
                     "127.0.0.1"};
    if (a.function == 6)
        args << QString::number(a.value);
    QProcess mbpoll;
    mbpoll.start(QStringLiteral("mbpoll"), args);
    if (!mbpoll.waitForFinished(kServeWaitMs))
        return {};
    const QString out = QString::fromLocal8Bit(mbpoll.readAllStandardOutput());
    if (mbpoll.exitCode() != 0)
        return {-1, exceptionNamed(QString::fromLocal8Bit(mbpoll.readAllStandardError()))};
    if (a.function == 6)
        return {a.value, 0};
    const auto match =
        QRegularExpression(QStringLiteral("\\[%1\\]:\\s+(\\d+)").arg(a.reg)).match(out);
    return {match.hasMatch() ? match.captured(1).toInt() : -1, 0};
}

Outcome throughPymodbus(const Ask &a)
{
    static const char *script = R"(
import sys
from pymodbus.client import ModbusTcpClient
port, unit, function, reg, value = map(int, sys.argv[1:6])
client = ModbusTcpClient('127.0.0.1', port=port, timeout=3, retries=0)
client.connect()
if function == 3:
    reply = client.read_holding_registers(reg, 1, slave=unit)
else:
    reply = client.write_register(reg, value, slave=unit)
if reply.isError():
    print('exception', getattr(reply, 'exception_code', 0))
else:
    print('value', reply.registers[0] if function == 3 else reply.value)
)";
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {"-c", script, QString::number(a.port), QString::number(a.unit),
                  QString::number(a.function), QString::number(a.reg), QString::number(a.value)});
    if (!python.waitForFinished(kServeWaitMs))
        return {};
    const QStringList said =
        QString::fromLocal8Bit(python.readAllStandardOutput()).trimmed().split(' ');
    if (said.size() != 2)
        return {};
    if (said[0] == QLatin1String("exception"))
        return {-1, said[1].toInt()};
    return {said[1].toInt(), 0};
}

Outcome throughLibmodbus(const Ask &a)
{
    modbus_t *context = modbus_new_tcp("127.0.0.1", a.port);
    if (context == nullptr)
        return {};
    modbus_set_slave(context, a.unit);
    modbus_set_response_timeout(context, 3, 0);
    Outcome outcome;
    if (modbus_connect(context) == 0) {
        std::uint16_t value = 0;
        const int done = a.function == 3 ? modbus_read_registers(context, a.reg, 1, &value)
                                         : modbus_write_register(context, a.reg, a.value);
        if (done == -1 && errno > MODBUS_ENOBASE && errno < MODBUS_ENOBASE + 0x20)
            outcome.exception = errno - MODBUS_ENOBASE;
        else if (done != -1)
            outcome.value = a.function == 3 ? value : a.value;
        modbus_close(context);
    }
    modbus_free(context);
    return outcome;
}

const std::map<QString, std::function<Outcome(const Ask &)>> &clients()
{
    static const std::map<QString, std::function<Outcome(const Ask &)>> table{
        {QStringLiteral("mbpoll"), throughMbpoll},
        {QStringLiteral("pymodbus"), throughPymodbus},
        {QStringLiteral("libmodbus"), throughLibmodbus},
    };
    return table;
}

QString missingClient(const QString &name)
{
    if (name == QLatin1String("mbpoll") && programPath(QStringLiteral("mbpoll")).isEmpty())
        return QStringLiteral("mbpoll is not installed (apt install mbpoll)");
    if (name == QLatin1String("pymodbus"))
        return PymodbusServer::missing();
    return {};
}

// A read of register 0 as its Modbus TCP frame.
QByteArray readFrame(std::uint16_t transaction, std::uint8_t unit)
{
    return mbap::requestFrame(readRequest(unit, 3, 0, 1), transaction);
}

// The transaction id and the exception code (0: an answer) of each reply in the bytes.
std::map<int, int> repliesIn(QByteArray bytes)
{
    std::map<int, int> replies;
    while (const auto reply = mbap::takeReply(bytes)) {
        const bool exception = (std::uint8_t(reply->frame[1]) & 0x80) != 0;
        replies[reply->transaction] = exception ? std::uint8_t(reply->frame[2]) : 0;
        bytes.remove(0, mbap::frameLength(bytes));
    }
    return replies;
}

// co2_gateway_clients as the metrics show it; -1 when it is not there.
int gatewayClients(int metricsPort)
{
    for (const QByteArray &line : httpGet(metricsPort, QStringLiteral("/metrics")).split('\n'))
        if (line.startsWith("co2_gateway_clients{"))
            return line.mid(line.lastIndexOf(' ') + 1).toInt();
    return -1;
}

// The resident memory of a process, in kB; -1 when it cannot be read.
long residentKb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

} // namespace

// The service on co2sim's line, with its gateway on a free port of 127.0.0.1: a pseudo-terminal,
// or co2sim serving its line on the network (no silence between frames: many requests fast).
class GatewayRig
{
  public:
    GatewayRig() = default;
    GatewayRig(const GatewayRig &) = delete;
    GatewayRig &operator=(const GatewayRig &) = delete;
    // Stopped as a service is stopped, so that it leaves nothing behind.
    ~GatewayRig()
    {
        if (serve_.pid() > 0)
            serve_.stop(SIGTERM);
    }

    int intervalMs = 200;

    bool start(const QStringList &extra, bool network = false)
    {
        const QStringList sensors{"--address",      "1-3",
                                  "--mute-address", QString::number(kMutedUnit),
                                  "--fixed-ppm",    QString::number(kPpm),
                                  "--quiet"};
        QStringList line{"--settings-dir", dir_.path(), "--port", "COM1"};
        if (network) {
            if (!simServer_.start(sensors))
                return false;
            line = QStringList{"--port", simServer_.url()};
        } else if (!sim_.start(dir_.path(), 1, sensors)) {
            return false;
        }
        return serve_.start(
                   line +
                   QStringList{"--address", "1-3", "--interval", QString::number(intervalMs),
                               "--timeout", "100", "--metrics-listen",
                               QStringLiteral("127.0.0.1:%1").arg(metricsPort_), "--gateway-listen",
                               QStringLiteral("127.0.0.1:%1").arg(gatewayPort_)} +
                   extra) &&
               serve_.waitForLine("地址 1 在线");
    }
    QString dir() const { return dir_.path(); }
    QString url() const { return QStringLiteral("tcp://127.0.0.1:%1").arg(gatewayPort_); }
    int port() const { return gatewayPort_; }
    int metricsPort() const { return metricsPort_; }
    ServeProcess &serve() { return serve_; }
    QString log() { return serve_.lines().join('\n'); }

  private:
    QTemporaryDir dir_;
    SimProcess sim_;
    SimServer simServer_;
    ServeProcess serve_;
    int gatewayPort_ = freePort();
    int metricsPort_ = freePort();
};

class TestServeGateway : public QObject
{
    Q_OBJECT

  private slots:
    void initTestCase();
    void clientsNotOurs_data();
    void clientsNotOurs();
    void broadcastAnsweredWithNothing();
    void misbehavingClients_data();
    void misbehavingClients();
    void connectionsBeyondTheLimit();
    void idleConnectionsAreClosed();
    void queueOfOneClientIsBounded();
    void clientGoneWhileItsRequestIsOnTheLine();
    void requestsFillTheLineBetweenSweeps();
    void manyClientsAtOnceWhileThePollsGoOn();
    void co2ctlThroughTheGateway();
    void gatewayAddressTaken();

  private:
    // A read of register 0 of unit 1 on a connection of its own: the line still serves.
    void verifyStillServing();

    std::unique_ptr<GatewayRig> shared_; // limit 8, reads only
};

void TestServeGateway::initTestCase()
{
    shared_ = std::make_unique<GatewayRig>();
    QVERIFY2(shared_->start({"--gateway-clients", "8"}), qPrintable(shared_->log()));
}

void TestServeGateway::verifyStillServing()
{
    TcpClient client;
    QVERIFY(client.connectTo("127.0.0.1", shared_->port()));
    QVERIFY(client.write(readFrame(42, 1)));
    const QByteArray reply = client.read(kMbapAnswerLength, 5000);
    QCOMPARE(repliesIn(reply), (std::map<int, int>{{42, 0}}));
    QCOMPARE(int(std::uint8_t(reply[9])) * 256 + std::uint8_t(reply[10]), kPpm);
}

void TestServeGateway::clientsNotOurs_data()
{
    QTest::addColumn<QString>("client");
    for (const auto &[name, ask] : clients())
        QTest::newRow(qPrintable(name)) << name;
}

void TestServeGateway::clientsNotOurs()
{
    QFETCH(QString, client);
    REQUIRE_PART(missingClient(client));
    const auto &ask = clients().at(client);
    const int port = shared_->port();

    const Outcome read = ask({port, 1, 3, 0, 0});
    QCOMPARE(read.value, kPpm);
    QCOMPARE(ask({port, kMutedUnit, 3, 0, 0}).exception, 0x0B);
    QCOMPARE(ask({port, 2, 6, kCalibrationWrite, 450}).exception, 0x01);
    QCOMPARE(ask({port, 2, 3, kCalibrationRead, 0}).value, 500); // nothing was written

    GatewayRig writable;
    QVERIFY2(writable.start({"--gateway-allow-write"}), qPrintable(writable.log()));
    QCOMPARE(ask({writable.port(), 2, 6, kCalibrationWrite, 450}).value, 450);
    QCOMPARE(ask({writable.port(), 2, 3, kCalibrationRead, 0}).value, 450);
    QCOMPARE(writable.serve().stop(SIGTERM), 0);
}

// A write to every sensor (unit 0): refused unless writes are allowed; then done on each sensor
// and answered with nothing.
void TestServeGateway::broadcastAnsweredWithNothing()
{
    const QByteArray broadcast =
        mbap::requestFrame(writeRegisterRequest(0, kCalibrationWrite, 470), 4);
    TcpClient refused;
    QVERIFY(refused.connectTo("127.0.0.1", shared_->port()));
    QVERIFY(refused.write(broadcast));
    QCOMPARE(repliesIn(refused.read(kMbapExceptionLength, 5000)), (std::map<int, int>{{4, 0x01}}));

    GatewayRig rig;
    QVERIFY2(rig.start({"--gateway-allow-write"}), qPrintable(rig.log()));
    TcpClient client;
    QVERIFY(client.connectTo("127.0.0.1", rig.port()));
    QVERIFY(client.write(broadcast));
    QCOMPARE(client.read(1, 500), QByteArray());
    for (std::uint8_t unit : {1, 2}) {
        QVERIFY(client.write(mbap::requestFrame(readRequest(unit, 3, kCalibrationRead, 1), unit)));
        const QByteArray bytes = client.read(kMbapAnswerLength, 5000);
        const auto reply = mbap::takeReply(bytes);
        QVERIFY2(reply && reply->transaction == unit && reply->frame.size() == 7,
                 bytes.toHex(' ').constData());
        QCOMPARE(std::uint8_t(reply->frame[3]) * 256 + std::uint8_t(reply->frame[4]), 470);
    }
}

void TestServeGateway::misbehavingClients_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("closed");
    const QByteArray read = readFrame(7, 1);
    QTest::newRow("half a request, then silence") << read.left(5) << false;
    QTest::newRow("garbage") << QByteArray("GET /metrics HTTP/1.1\r\n\r\n") << true;
    QTest::newRow("protocol id 1") << QByteArray(read).replace(3, 1, "\x01") << true;
    QTest::newRow("MBAP length 65535") << QByteArray(read).replace(4, 2, "\xFF\xFF") << true;
    QTest::newRow("length that does not match")
        << QByteArray(read).replace(5, 1, "\x07").append('\0') << true;
    QTest::newRow("unit id 255") << readFrame(7, 255) << true;
}

void TestServeGateway::misbehavingClients()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, closed);

    TcpClient client;
    QVERIFY(client.connectTo("127.0.0.1", shared_->port()));
    QVERIFY(client.write(bytes));
    QCOMPARE(client.waitForClose(500), closed);
    verifyStillServing();
}

// With --gateway-idle-timeout 1: a connection that asks nothing is closed after a second; one
// that asks now and then, or that waits for its answers, is not.
void TestServeGateway::idleConnectionsAreClosed()
{
    GatewayRig rig;
    QVERIFY2(rig.start({"--gateway-idle-timeout", "1"}), qPrintable(rig.log()));
    TcpClient silent;
    QVERIFY(silent.connectTo("127.0.0.1", rig.port()));
    QElapsedTimer opened;
    opened.start();
    TcpClient asking;
    QVERIFY(asking.connectTo("127.0.0.1", rig.port()));
    for (std::uint16_t t = 1; t <= 4; ++t) { // one read every 600 ms
        QVERIFY(asking.write(readFrame(t, 1)));
        QCOMPARE(repliesIn(asking.read(kMbapAnswerLength, 5000)), (std::map<int, int>{{t, 0}}));
        QTest::qWait(600);
    }
    QVERIFY(silent.waitForClose(1000));
    QVERIFY2(opened.elapsed() >= 900, qPrintable(QString::number(opened.elapsed())));

    // 16 requests to the muted sensor: 1.6 s of time-outs with answers owed, then silence.
    TcpClient waiting;
    QVERIFY(waiting.connectTo("127.0.0.1", rig.port()));
    QByteArray requests;
    for (int t = 1; t <= 16; ++t)
        requests += readFrame(std::uint16_t(t), kMutedUnit);
    QVERIFY(waiting.write(requests));
    const std::map<int, int> answers = repliesIn(waiting.read(16 * kMbapExceptionLength, 10000));
    QCOMPARE(answers.size(), std::size_t(16));
    QCOMPARE(answers.at(16), 0x0B);
    QVERIFY(waiting.waitForClose(3000));
}

void TestServeGateway::connectionsBeyondTheLimit()
{
    std::vector<std::unique_ptr<TcpClient>> held;
    for (int i = 0; i < 8; ++i) {
        held.push_back(std::make_unique<TcpClient>());
        QVERIFY(held.back()->connectTo("127.0.0.1", shared_->port()));
        QVERIFY(held.back()->write(readFrame(std::uint16_t(i), 1)));
        QCOMPARE(held.back()->read(kMbapAnswerLength, 5000).size(), kMbapAnswerLength);
    }
    TcpClient ninth;
    QVERIFY(ninth.connectTo("127.0.0.1", shared_->port()));
    QVERIFY(ninth.waitForClose(2000));
    // One leaves: its place is free once the service has seen it go.
    held.pop_back();
    QDeadlineTimer deadline(5000);
    bool served = false;
    while (!served && !deadline.hasExpired()) {
        TcpClient again;
        served = again.connectTo("127.0.0.1", shared_->port()) && again.write(readFrame(9, 1)) &&
                 again.read(kMbapAnswerLength, 2000).size() == kMbapAnswerLength;
        if (!served)
            QTest::qWait(50);
    }
    QVERIFY(served);
    held.clear();
    ninth.close();
    QTRY_COMPARE_WITH_TIMEOUT(gatewayClients(shared_->metricsPort()), 0, 5000);
}

void TestServeGateway::queueOfOneClientIsBounded()
{
    TcpClient client;
    QVERIFY(client.connectTo("127.0.0.1", shared_->port()));
    QByteArray burst;
    for (int t = 1; t <= 17; ++t)
        burst += readFrame(std::uint16_t(t), kMutedUnit);
    QVERIFY(client.write(burst));
    const std::map<int, int> replies = repliesIn(client.read(17 * kMbapExceptionLength, 10000));
    std::map<int, int> expected;
    for (int t = 1; t <= 16; ++t)
        expected[t] = 0x0B;
    expected[17] = 0x06;
    QCOMPARE(replies, expected);
}

// A client gone with its requests waiting: the one on the line is answered to no one, the others
// never reach the line, and the line goes on at once.
void TestServeGateway::clientGoneWhileItsRequestIsOnTheLine()
{
    {
        TcpClient client;
        QVERIFY(client.connectTo("127.0.0.1", shared_->port()));
        QByteArray waiting;
        for (int t = 1; t <= 16; ++t)
            waiting += readFrame(std::uint16_t(t), kMutedUnit); // 100 ms each on the line
        QVERIFY(client.write(waiting));
        QTest::qWait(50);
    }
    QElapsedTimer took;
    took.start();
    verifyStillServing();
    QVERIFY2(took.elapsed() < 1000, qPrintable(QString::number(took.elapsed())));
    QTRY_COMPARE_WITH_TIMEOUT(gatewayClients(shared_->metricsPort()), 0, 5000);
}

// Between sweeps the line is the clients': a request asked while the sweep's last poll is on the
// line (the muted sensor's, a whole time-out) goes once that poll ends, not at the next sweep.
void TestServeGateway::requestsFillTheLineBetweenSweeps()
{
    GatewayRig rig;
    rig.intervalMs = 3000;
    QVERIFY2(rig.start({}), qPrintable(rig.log()));
    TcpClient client;
    QVERIFY(client.connectTo("127.0.0.1", rig.port()));
    QElapsedTimer running;
    running.start();
    qint64 longestMs = 0;
    int answers = 0;
    for (std::uint16_t t = 1; running.elapsed() < 4000; ++t) { // across a sweep's end or two
        QElapsedTimer asked;
        asked.start();
        QVERIFY(client.write(readFrame(t, 1)));
        const QByteArray reply = client.read(kMbapAnswerLength, 5000);
        QCOMPARE(repliesIn(reply), (std::map<int, int>{{t, 0}}));
        longestMs = std::max(longestMs, asked.elapsed());
        ++answers;
    }
    // A sweep takes a few hundred ms (the muted sensor's time-out); the next is 3 s away.
    QVERIFY2(longestMs < 1500,
             qPrintable(QStringLiteral("%1 ms for one answer of %2").arg(longestMs).arg(answers)));
}

// 20 clients, each 200 reads with two on the way at a time: every answer to its own client and
// transaction, while the polls go on, published to a real broker.
void TestServeGateway::manyClientsAtOnceWhileThePollsGoOn()
{
    Broker broker;
    QVERIFY(broker.start());
    Subscriber readings;
    QVERIFY(readings.start(broker.port(), {"gw/1/co2_ppm"}));
    GatewayRig rig;
    QVERIFY2(rig.start({"--gateway-clients", "20", "--mqtt-host", "127.0.0.1", "--mqtt-port",
                        QString::number(broker.port()), "--mqtt-topic", "gw", "--no-ha"},
                       true),
             qPrintable(rig.log()));
    QTRY_VERIFY_WITH_TIMEOUT(!readings.payloads("gw/1/co2_ppm").isEmpty(), kServeWaitMs);

    constexpr int kClients = 20;
    constexpr int kEach = 200;
    struct Client
    {
        QTcpSocket socket;
        QByteArray heard;
        std::set<int> waiting;
        int sent = 0;
        int answered = 0;
        int wrong = 0;
    };
    std::vector<std::unique_ptr<Client>> all;
    auto sendNext = [](Client &c) {
        const auto t = std::uint16_t(++c.sent);
        c.waiting.insert(t);
        c.socket.write(readFrame(t, std::uint8_t(1 + t % 2)));
    };
    for (int i = 0; i < kClients; ++i) {
        all.push_back(std::make_unique<Client>());
        Client &c = *all.back();
        connect(&c.socket, &QTcpSocket::readyRead, this, [&c, sendNext] {
            c.heard += c.socket.readAll();
            while (const auto reply = mbap::takeReply(c.heard)) {
                c.heard.remove(0, mbap::frameLength(c.heard));
                const bool good =
                    c.waiting.erase(reply->transaction) == 1 && reply->frame.size() == 7 &&
                    std::uint8_t(reply->frame[0]) == 1 + reply->transaction % 2 &&
                    std::uint8_t(reply->frame[3]) * 256 + std::uint8_t(reply->frame[4]) == kPpm;
                c.wrong += good ? 0 : 1;
                ++c.answered;
                if (c.sent < kEach)
                    sendNext(c);
            }
        });
        c.socket.connectToHost(QHostAddress::LocalHost, quint16(rig.port()));
        QVERIFY(c.socket.waitForConnected(5000));
    }
    const qsizetype readingsBefore = readings.payloads("gw/1/co2_ppm").size();
    QElapsedTimer took;
    took.start();
    for (auto &c : all) {
        sendNext(*c);
        sendNext(*c);
    }
    const auto answered = [&all] {
        int sum = 0;
        for (const auto &c : all)
            sum += c->answered;
        return sum;
    };
    // Memory taken once half the requests are through stays as it is for the other half.
    QTRY_VERIFY_WITH_TIMEOUT(answered() >= kClients * kEach / 2, 120000);
    const long halfwayKb = residentKb(rig.serve().pid());
    QTRY_COMPARE_WITH_TIMEOUT(answered(), kClients * kEach, 120000);
    const qint64 ms = took.elapsed();
    for (const auto &c : all)
        QCOMPARE(c->wrong, 0);
    const long endKb = residentKb(rig.serve().pid());
    // The sanitizers' build holds freed memory back on purpose; the normal build holds the bound.
    if (!sanitizedBuild())
        QVERIFY2(halfwayKb > 0 && endKb - halfwayKb < 1024,
                 qPrintable(
                     QStringLiteral("%1 kB halfway, %2 kB at the end").arg(halfwayKb).arg(endKb)));
    // A poll waits for at most the 40 requests on the way when it fell due, so a sweep of the
    // three takes at most the interval, the muted one's time-out and 3 x 41 requests; half of
    // what that allows is asked for. A client asking without pause must not hold them back.
    const double perRequestMs = double(ms) / (kClients * kEach);
    const double longestSweepMs = 200 + 100 + 3 * 41 * perRequestMs;
    const qsizetype polled = readings.payloads("gw/1/co2_ppm").size() - readingsBefore;
    QVERIFY2(polled >= qsizetype(double(ms) / longestSweepMs / 2),
             qPrintable(QStringLiteral("%1 readings in %2 ms").arg(polled).arg(ms)));
    QCOMPARE(rig.serve().stop(SIGTERM), 0);
}

// co2ctl's commands with the gateway as their port, one after the other, while the service
// polls; and co2ctl refused the serial port itself is told where the gateway is.
void TestServeGateway::co2ctlThroughTheGateway()
{
    GatewayRig rig;
    QVERIFY2(rig.start({"--gateway-allow-write", "--verbose"}), qPrintable(rig.log()));
    struct Step
    {
        QStringList args;
        int exitCode;
        QString said; // a part of standard output, or of standard error when it failed
    };
    const QString url = rig.url();
    const QList<Step> steps{
        {{"read", "--address", "1"}, 0, QString::number(kPpm)},
        {{"cal", "get", "--address", "2"}, 0, "500"},
        {{"cal", "set", "480", "--address", "2"}, 0, "480"},
        {{"cal", "get", "--address", "2"}, 0, "480"},
        {{"read", "--address", "3", "--timeout", "300"}, 3, "300 毫秒内没有应答"},
        {{"scan", "--from", "1", "--to", "4", "--timeout", "300"}, 0, "   2  读数"},
        {{"addr", "set", "5", "--address", "2"}, 0, "5"},
        {{"read", "--address", "5"}, 0, QString::number(kPpm)},
        {{"read", "--settings-dir", rig.dir(), "--port", "COM1"}, 2, url},
    };
    for (const Step &step : steps) {
        QStringList args = step.args;
        if (!args.contains("--port"))
            args << "--port" << url;
        QProcess co2ctl;
        co2ctl.start(qEnvironmentVariable("CO2CTL"), args);
        QVERIFY(co2ctl.waitForFinished(kServeWaitMs));
        const QString out = QString::fromLocal8Bit(co2ctl.readAllStandardOutput());
        const QString err = QString::fromLocal8Bit(co2ctl.readAllStandardError());
        const QString what = args.join(' ') + QStringLiteral(": ") + out + err;
        QVERIFY2(co2ctl.exitCode() == step.exitCode, qPrintable(what));
        QVERIFY2((step.exitCode == 0 ? out : err).contains(step.said), qPrintable(what));
    }
    // --verbose: each request with the client's address.
    QVERIFY(rig.serve().waitForLine("地址 2 功能 6：answer"));
    QVERIFY(!rig.serve()
                 .lines()
                 .filter(QRegularExpression("网关：127.0.0.1:\\d+ 事务 \\d+ 地址 2 功能 6：answer"))
                 .isEmpty());
    const QString note = gatewayNotePath(QFileInfo(rig.dir() + "/COM1").canonicalFilePath());
    QVERIFY(QFile::exists(note));
    QCOMPARE(rig.serve().stop(SIGTERM), 0);
    QVERIFY(!QFile::exists(note));
}

// A gateway address another program listens on ends the start with 7, named, as the metrics'.
void TestServeGateway::gatewayAddressTaken()
{
    QTcpServer other;
    QVERIFY(other.listen(QHostAddress::LocalHost));
    const QString taken = QStringLiteral("127.0.0.1:%1").arg(other.serverPort());
    QTemporaryDir dir;
    SimProcess sim;
    QVERIFY(sim.start(dir.path(), 1, {"--quiet"}));
    const ServiceRun run =
        runService({"--settings-dir", dir.path(), "--port", "COM1", "--metrics-listen",
                    QStringLiteral("127.0.0.1:%1").arg(freePort()), "--gateway-listen", taken});
    QCOMPARE(run.exitCode, 7);
    QVERIFY2(run.err.contains("无法在 " + taken + " 上提供 Modbus TCP 网关"), qPrintable(run.err));
}

QTEST_GUILESS_MAIN(TestServeGateway)
#include "serve_gateway_test.moc"
