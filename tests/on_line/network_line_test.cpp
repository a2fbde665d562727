// The real window on a line over the network: its COM1 entry is a link whose text is the
// address of co2sim serving the line on loopback, as a serial server in transparent mode or as
// a Modbus TCP gateway.
#include "line/reconnect_backoff.h"
#include "panel/status_light.h"
#include "support/frames.h"
#include "support/loop_watch.h"
#include "support/message_recorder.h"
#include "support/program_dir.h"
#include "support/pymodbus_server.h"
#include "support/required_part.h"
#include "support/ser2net_process.h"
#include "support/serve_support.h"
#include "support/silent_host.h"
#include "support/sim_process.h"
#include "support/sim_server.h"

#include <QLabel>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <arpa/inet.h>
#include <csignal>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int kWaitMs = 15000;

QString labelText(MainWindow &window, const char *name)
{
    auto *label = window.findChild<QLabel *>(name);
    return label ? label->text() : QString("(no %1)").arg(name);
}

// A program folder whose COM1 leads to `address`, and the real window started there.
struct WindowOnNetwork
{
    bool start(const QString &address)
    {
        if (!dir.writeCommSet("1,9600\r\n") || !dir.linkDevice(address, 1))
            return false;
        running = std::make_unique<RunningWindow>(dir.path());
        running->window->show();
        return true;
    }
    MainWindow &window() { return *running->window; }
    Controls &ui() { return running->ui(); }
    QString portText() { return labelText(window(), "statusPort"); }

    ProgramDir dir;
    std::unique_ptr<RunningWindow> running;
};

// The record's lines of requests sent and replies received, bytes and meaning, without the time.
QStringList recordedFrames(MainWindow &window)
{
    QStringList frames;
    for (const QString &line : window.diagnostics().log().lines())
        if (line.mid(13).startsWith(QStringLiteral("发")) ||
            line.mid(13).startsWith(QStringLiteral("收")))
            frames << line.mid(13);
    return frames;
}

// The newest lines of the record, for a failure's message.
QString recordedLines(MainWindow &window, int count)
{
    return window.diagnostics().log().newest(count).join('\n');
}

QString connectedText(const QString &url)
{
    return QString("COM1 → %1 已连接（波特率由串口服务器设定）").arg(url);
}

} // namespace

class NetworkLineTest : public QObject
{
    Q_OBJECT

  private slots:
    void readsOnceAndPolls_data();
    void readsOnceAndPolls();
    void spoiledCrcIsACrcError();
    void throughSer2net();
    void ser2netStoppedAndStartedAgain();
    void fromPymodbus();
    void throughTheServicesGateway();
    void serverGoneAndBack();
    void pollingGoesOnOnceConnected();
    void failureToldInWords_data();
    void failureToldInWords();
};

void NetworkLineTest::readsOnceAndPolls_data()
{
    QTest::addColumn<QStringList>("kind");
    QTest::newRow("RTU over TCP") << QStringList{};
    QTest::newRow("Modbus TCP") << QStringList{"--modbus-tcp"};
}

void NetworkLineTest::readsOnceAndPolls()
{
    QFETCH(QStringList, kind);
    SimServer sim;
    QVERIFY2(sim.start(QStringList{"--fixed-ppm", "742", "--quiet"} + kind),
             qPrintable(sim.errorOutput()));
    WindowOnNetwork on;
    QVERIFY(on.start(sim.url()));
    QTRY_VERIFY_WITH_TIMEOUT(on.window().comm().PortOpen(), kWaitMs);
    QCOMPARE(on.portText(), connectedText(sim.url()));

    on.ui().comDoOnce->click();
    QTRY_COMPARE_WITH_TIMEOUT(on.ui().txtValue(0)->text(), QString("742"), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(labelText(on.window(), "statusOutcome").startsWith("应答"), kWaitMs);
    QCOMPARE(frontLight(on.ui()), Light::Green);

    on.ui().txtValue(0)->clear();
    on.ui().txtTimerSet->setText("50");
    on.ui().cmdOneM->click();
    QTRY_VERIFY_WITH_TIMEOUT(on.ui().lblCounter->text().toInt() >= 5, kWaitMs);
    on.ui().cmdStopOnce->click();
    QCOMPARE(on.ui().txtValue(0)->text(), QString("742"));
    QVERIFY(labelText(on.window(), "statusCounts").contains("无应答 0"));
    QCOMPARE(on.running->messages->texts(), QStringList());
}

void NetworkLineTest::spoiledCrcIsACrcError()
{
    // The serial server passes the wire's bytes through: a spoiled reply is judged as on a wire.
    SimServer sim;
    QVERIFY2(sim.start({"--fixed-ppm", "742", "--corrupt-every", "1", "--quiet"}),
             qPrintable(sim.errorOutput()));
    WindowOnNetwork on;
    QVERIFY(on.start(sim.url()));
    QTRY_VERIFY_WITH_TIMEOUT(on.window().comm().PortOpen(), kWaitMs);
    on.ui().comDoOnce->click();
    QTRY_COMPARE_WITH_TIMEOUT(labelText(on.window(), "statusOutcome"), QString("CRC错误"), kWaitMs);
    QVERIFY(labelText(on.window(), "statusCounts").contains("CRC错误 1"));
    QCOMPARE(on.ui().txtValue(0)->text(), QString("0"));
}

// Debian's ser2net, a real serial server, in front of co2sim's pseudo-terminal: a reading, the
// polling, and a spoiled reply judged as on a wire.
void NetworkLineTest::throughSer2net()
{
    REQUIRE_PART(Ser2netProcess::missing());
    Ser2netLine line;
    QVERIFY2(line.start({"--fixed-ppm", "742", "--corrupt-every", "3"}), qPrintable(line.output()));
    Ser2netProcess &server = line.server();
    WindowOnNetwork on;
    QVERIFY(on.start(server.url()));
    QTRY_VERIFY_WITH_TIMEOUT(on.window().comm().PortOpen(), kWaitMs);
    QCOMPARE(on.portText(), connectedText(server.url()));

    on.ui().comDoOnce->click();
    QTRY_COMPARE_WITH_TIMEOUT(on.ui().txtValue(0)->text(), QString("742"), kWaitMs);
    on.ui().txtTimerSet->setText("100");
    on.ui().cmdOneM->click();
    QTRY_VERIFY_WITH_TIMEOUT(labelText(on.window(), "statusCounts").contains("CRC错误 1"), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(on.ui().lblCounter->text().toInt() >= 4, kWaitMs);
    on.ui().cmdStopOnce->click();
    QCOMPARE(on.running->messages->texts(), QStringList());
}

// The serial server goes away under the polling window and comes back on its port: a lost
// device, then the polling resumes by itself.
void NetworkLineTest::ser2netStoppedAndStartedAgain()
{
    REQUIRE_PART(Ser2netProcess::missing());
    Ser2netLine line;
    QVERIFY2(line.start({"--fixed-ppm", "742", "--quiet"}), qPrintable(line.output()));
    Ser2netProcess &server = line.server();
    WindowOnNetwork on;
    QVERIFY(on.start(server.url()));
    QTRY_VERIFY_WITH_TIMEOUT(on.window().comm().PortOpen(), kWaitMs);
    on.ui().txtTimerSet->setText("100");
    on.ui().cmdOneM->click();
    QTRY_COMPARE_WITH_TIMEOUT(on.ui().txtValue(0)->text(), QString("742"), kWaitMs);

    server.stop();
    QTRY_COMPARE_WITH_TIMEOUT(labelText(on.window(), "statusOutcome"), QString("设备已断开"),
                              kWaitMs);
    QVERIFY2(server.startAgain(), qPrintable(server.output()));
    on.ui().txtValue(0)->clear();
    QTRY_COMPARE_WITH_TIMEOUT(on.ui().txtValue(0)->text(), QString("742"),
                              kWaitMs + 8 * ReconnectBackoff::FirstMs);
    QTRY_COMPARE_WITH_TIMEOUT(frontLight(on.ui()), Light::Green, kWaitMs);
    QCOMPARE(on.portText(), connectedText(server.url()));
    on.ui().cmdStopOnce->click();
    // As for a pulled adapter: the first tick after the loss finds the port closed, once.
    QCOMPARE(on.running->messages->texts(), QStringList{"打开串口出错，请确定串口是否已被占用"});
}

// pymodbus, a Modbus TCP server that is not ours, asked by the window through tcp://.
void NetworkLineTest::fromPymodbus()
{
    REQUIRE_PART(PymodbusServer::missing());
    PymodbusServer server;
    QVERIFY2(
        server.start({{1, {815, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {815, 0, 0, 0, 0, 0, 0, 0, 0, 0}}}),
        qPrintable(server.errorOutput()));
    WindowOnNetwork on;
    QVERIFY(on.start(server.url()));
    QTRY_VERIFY_WITH_TIMEOUT(on.window().comm().PortOpen(), kWaitMs);
    on.ui().comDoOnce->click();
    QTRY_COMPARE_WITH_TIMEOUT(on.ui().txtValue(0)->text(), QString("815"), kWaitMs);
    QCOMPARE(frontLight(on.ui()), Light::Green);
    QCOMPARE(on.running->messages->texts(), QStringList());

    // The record shows the bytes as they went on the network: MBAP frames under one
    // transaction id, no CRC. The window's hex boxes keep the RTU frames.
    QTRY_COMPARE_WITH_TIMEOUT(recordedFrames(on.window()).size(), 2, kWaitMs);
    const QStringList frames = recordedFrames(on.window());
    const QRegularExpression request("^发 (\\S\\S \\S\\S) 00 00 00 06 01 0[34] 00 00 00 01  ");
    const QRegularExpression reply("^收 (\\S\\S \\S\\S) 00 00 00 05 01 0[34] 02 03 2F  ");
    const auto sent = request.match(frames[0]);
    const auto heard = reply.match(frames[1]);
    QVERIFY2(sent.hasMatch() && heard.hasMatch(), qPrintable(frames.join('\n')));
    QCOMPARE(heard.captured(1), sent.captured(1));
    QVERIFY2(on.ui().txtState->toPlainText().simplified().startsWith("01 0"),
             qPrintable(on.ui().txtState->toPlainText()));
}

// The service holds co2sim's line and shares it through its gateway: the window reads, polls,
// calibrates and counts the traffic through it while the service goes on publishing to a real
// mosquitto.
void NetworkLineTest::throughTheServicesGateway()
{
    Broker broker;
    QVERIFY(broker.start());
    Subscriber readings;
    QVERIFY(readings.start(broker.port(), {"gw/1/co2_ppm"}));
    QTemporaryDir simDir;
    SimProcess sim;
    QVERIFY(sim.start(simDir.path(), 1, {"--fixed-ppm", "742", "--quiet"}));
    const QString gateway = QStringLiteral("127.0.0.1:%1").arg(freePort());
    ServeProcess serve;
    QVERIFY(serve.start({"--settings-dir", simDir.path(), "--port", "COM1", "--interval", "200",
                         "--timeout", "200", "--mqtt-host", "127.0.0.1", "--mqtt-port",
                         QString::number(broker.port()), "--mqtt-topic", "gw", "--no-ha",
                         "--gateway-listen", gateway, "--gateway-allow-write"}));
    QVERIFY2(serve.waitForLine("地址 1 在线"), qPrintable(serve.lines().join('\n')));

    WindowOnNetwork on;
    QVERIFY(on.start("tcp://" + gateway));
    QTRY_VERIFY_WITH_TIMEOUT(on.window().comm().PortOpen(), kWaitMs);
    on.ui().comDoOnce->click();
    QTRY_COMPARE_WITH_TIMEOUT(on.ui().txtValue(0)->text(), QString("742"), kWaitMs);
    const qsizetype published = readings.payloads("gw/1/co2_ppm").size();

    on.ui().txtValue(0)->clear();
    on.ui().txtTimerSet->setText("50");
    on.ui().cmdOneM->click();
    QTRY_VERIFY_WITH_TIMEOUT(on.ui().lblCounter->text().toInt() >= 5, kWaitMs);
    on.ui().cmdStopOnce->click();
    QCOMPARE(on.ui().txtValue(0)->text(), QString("742"));
    QVERIFY(labelText(on.window(), "statusCounts").contains("无应答 0"));

    on.ui().txtsetValue(4)->setText("750");
    on.ui().cmdSet(4)->click();
    QTRY_VERIFY_WITH_TIMEOUT(on.ui().txtState->toPlainText().startsWith(" 01 06 0A 09 02 EE"),
                             kWaitMs);
    on.ui().txtsetValue(4)->setText("1");
    on.ui().cmdREAD(4)->click();
    QTRY_COMPARE_WITH_TIMEOUT(on.ui().txtsetValue(4)->text(), QString("750"), kWaitMs);
    QCOMPARE(frontLight(on.ui()), Light::Green);
    QCOMPARE(on.running->messages->texts(), QStringList());

    QTRY_VERIFY_WITH_TIMEOUT(readings.payloads("gw/1/co2_ppm").size() >= published + 3, kWaitMs);
    QCOMPARE(serve.stop(SIGTERM), 0);
}

void NetworkLineTest::serverGoneAndBack()
{
    SimServer sim;
    QVERIFY2(sim.start({"--fixed-ppm", "612", "--quiet"}), qPrintable(sim.errorOutput()));
    const int port = sim.port();
    WindowOnNetwork on;
    QVERIFY(on.start(sim.url()));
    QTRY_VERIFY_WITH_TIMEOUT(on.window().comm().PortOpen(), kWaitMs);
    on.ui().txtTimerSet->setText("50");
    on.ui().cmdOneM->click();
    QTRY_COMPARE_WITH_TIMEOUT(on.ui().txtValue(0)->text(), QString("612"), kWaitMs);

    // Gone: a lost device, said so, and tried again later.
    QVERIFY(sim.stop(SIGKILL) || !sim.isRunning());
    QTRY_COMPARE_WITH_TIMEOUT(labelText(on.window(), "statusOutcome"), QString("设备已断开"),
                              kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(on.portText().contains("等待重新连接"), kWaitMs);
    QCOMPARE(frontLight(on.ui()), Light::Red);

    // A server that takes every connection and drops it: each attempt is one connection here,
    // and they come further and further apart.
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
    QTest::qWait(2 * ReconnectBackoff::FirstMs + ReconnectBackoff::FirstMs / 2);
    // Waits of 1 s, then 2 s: two attempts at most so far.
    QVERIFY2(attempts >= 1 && attempts <= 2, qPrintable(QString::number(attempts)));
    QVERIFY(on.ui().Timer2->isActive());
    dropper.close();

    // Back: connected again within the back-off's next wait, and the polling goes on by itself.
    SimServer again;
    QVERIFY2(again.start({"--fixed-ppm", "700", "--quiet"}, port), qPrintable(again.errorOutput()));
    // The next wait is 4 s; on a loaded machine an attempt may still find the port shut before
    // co2sim listens, and the one after comes 8 s later.
    const auto state = [&] {
        return QStringList{on.portText(), labelText(on.window(), "statusOutcome"),
                           labelText(on.window(), "statusCounts"),
                           QString("attempts %1, timer %2, messages: %3")
                               .arg(attempts)
                               .arg(on.ui().Timer2->isActive())
                               .arg(on.running->messages->texts().join(" | ")),
                           recordedLines(on.window(), 12)}
            .join('\n');
    };
    QTRY_VERIFY2_WITH_TIMEOUT(on.ui().txtValue(0)->text() == QString("700"), qPrintable(state()),
                              kWaitMs + 8 * ReconnectBackoff::FirstMs);
    QTRY_COMPARE_WITH_TIMEOUT(frontLight(on.ui()), Light::Green, kWaitMs);
    QCOMPARE(on.portText(), connectedText(again.url()));
    QVERIFY(attempts <= 2);
    on.ui().cmdStopOnce->click();
}

// A server that is slow to take the connection (its queue full, so the first SYNs are dropped):
// a poll while the window connects finds the port closed and says so, once; connected, the
// polling goes on by itself.
void NetworkLineTest::pollingGoesOnOnceConnected()
{
    SilentHost host;
    QVERIFY(host.port() != 0);

    WindowOnNetwork on;
    QVERIFY(on.start(QStringLiteral("rtuovertcp://127.0.0.1:%1").arg(host.port())));
    on.ui().txtTimerSet->setText("50");
    on.ui().cmdOneM->click();
    QTRY_VERIFY_WITH_TIMEOUT(!on.running->messages->texts().isEmpty(), kWaitMs);
    QVERIFY(!on.window().comm().PortOpen());

    // The queue frees: the window's next SYN gets through, and the test serves the connection.
    host.letIn();
    const int connection = host.acceptNext(kWaitMs);
    QVERIFY(connection >= 0);
    QTcpSocket served;
    QVERIFY(served.setSocketDescriptor(connection));
    connect(&served, &QTcpSocket::readyRead, &served, [&served] {
        while (served.bytesAvailable() >= 8) {
            const QByteArray request = served.read(8);
            served.write(withCrc(request.left(2) + QByteArray::fromHex("0202BC")));
        }
    });
    QTRY_COMPARE_WITH_TIMEOUT(on.ui().txtValue(0)->text(), QString("700"), kWaitMs);
    on.ui().cmdStopOnce->click();
    QCOMPARE(on.running->messages->texts(), QStringList{"打开串口出错，请确定串口是否已被占用"});
}

void NetworkLineTest::failureToldInWords_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("words");
    const QString refused = QString("rtuovertcp://127.0.0.1:%1").arg(freePort());
    QTest::newRow("nothing serves the port") << refused << "连接被拒绝";
    QTest::newRow("no such host") << "tcp://no-such-host.invalid:502"
                                  << "找不到主机 no-such-host.invalid";
}

void NetworkLineTest::failureToldInWords()
{
    QFETCH(QString, address);
    QFETCH(QString, words);
    WindowOnNetwork on;
    QVERIFY(on.start(address));
    LoopWatch watch; // from here: the connecting and the failure
    QTRY_VERIFY_WITH_TIMEOUT(on.portText().contains(words), kWaitMs);
    QVERIFY2(on.portText().startsWith(QString("COM1 (%1)：").arg(address)),
             qPrintable(on.portText()));
    QVERIFY(!on.window().comm().PortOpen());

    // A query meanwhile is refused as on a closed port, at once.
    on.ui().comDoOnce->click();
    QCOMPARE(on.running->messages->texts(), QStringList{"打开串口出错，请确定串口是否已被占用"});
    QCOMPARE(frontLight(on.ui()), Light::Red);
    QVERIFY2(watch.longestWallMs() < 1000, qPrintable(QString::number(watch.longestWallMs())));
}

QTEST_MAIN(NetworkLineTest)
#include "network_line_test.moc"
