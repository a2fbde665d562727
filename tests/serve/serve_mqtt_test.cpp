// co2ctl serve against a real mosquitto broker on loopback, with co2sim on the line and
// mosquitto_sub as an independent client: what is retained, availability, the last will,
// a broker that restarts, Home Assistant's discovery, a login and TLS.
#include "support/serve_support.h"
#include "support/sim_process.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

namespace {

const QString kBase = QStringLiteral("co2panel/test");

QString topic(const QString &leaf)
{
    return kBase + '/' + leaf;
}

} // namespace

class TestServeMqtt : public QObject
{
    Q_OBJECT

  private slots:
    void init();
    void cleanup();
    void retainedStateAndAvailability();
    void discoveryConfigs();
    void lastWillAfterKill();
    void cleanStopSaysOffline();
    void brokerRestartedIsServedAgain();
    void readingIsNotSentAgainAfterAReconnect();
    void oneClientIdTwiceBacksOff();
    void stalledBrokerGetsNoPileOfReadings();
    void homeAssistantStartingGetsTheConfigsAgain();
    void lateWillOfAnEarlierConnectionIsAnswered();
    void loginWithAPasswordFile();
    void wrongPasswordEndsTheStart();
    void tlsWithClientCertificate();
    void tlsWithAnotherCaEndsTheStart();
    void calibrationFromAfar();
    void calibrationIsOffByDefault();

  private:
    bool publish(const QString &topic, const QByteArray &payload, bool retain = false);
    QStringList serveArgs(const QStringList &extra = {}) const;
    bool startLine();

    QTemporaryDir dir_;
    std::unique_ptr<Broker> broker_;
    std::unique_ptr<SimProcess> sim_;
    std::unique_ptr<Subscriber> subscriber_;
    std::unique_ptr<ServeProcess> serve_;
};

void TestServeMqtt::init()
{
    if (programPath("mosquitto").isEmpty() || programPath("mosquitto_sub").isEmpty())
        QSKIP("mosquitto is not installed (scripts/install-deps.sh installs it)");
    broker_ = std::make_unique<Broker>();
    sim_ = std::make_unique<SimProcess>();
    subscriber_ = std::make_unique<Subscriber>();
    serve_ = std::make_unique<ServeProcess>();
}

void TestServeMqtt::cleanup()
{
    serve_.reset();
    subscriber_.reset();
    sim_.reset();
    broker_.reset();
}

// Three sensors on one line at 612 ppm; sensor 2 does not answer.
bool TestServeMqtt::startLine()
{
    return sim_->start(
        dir_.path(), 1,
        {"--address", "1-3", "--mute-address", "2", "--fixed-ppm", "612", "--quiet"});
}

QStringList TestServeMqtt::serveArgs(const QStringList &extra) const
{
    return QStringList{"--settings-dir", dir_.path(),   "--port",
                       "COM1",           "--address",   "1-3",
                       "--interval",     "400", // fits three time-outs: nothing said of it
                       "--timeout",      "100",         "--mqtt-host",
                       "127.0.0.1",      "--mqtt-port", QString::number(broker_->port()),
                       "--mqtt-topic",   kBase} +
           extra;
}

void TestServeMqtt::retainedStateAndAvailability()
{
    QVERIFY(broker_->start());
    QVERIFY(startLine());
    QVERIFY(subscriber_->start(broker_->port(), {kBase + "/#"}));
    QVERIFY(serve_->start(serveArgs()));
    QVERIFY2(serve_->waitForLine("MQTT 已连接"), qPrintable(serve_->lines().join('\n')));

    // The silent sensor goes offline after three sweeps; the others keep their readings coming.
    QTRY_COMPARE_WITH_TIMEOUT(subscriber_->last(topic("2/status")), "offline", kServeWaitMs);
    const qsizetype first = subscriber_->payloads(topic("1/co2_ppm")).size();
    const qsizetype third = subscriber_->payloads(topic("3/co2_ppm")).size();
    QTRY_VERIFY_WITH_TIMEOUT(subscriber_->payloads(topic("1/co2_ppm")).size() >= first + 3 &&
                                 subscriber_->payloads(topic("3/co2_ppm")).size() >= third + 3,
                             kServeWaitMs);
    for (const QString address : {"1", "3"}) {
        QCOMPARE(subscriber_->payloads(topic(address + "/status")), QList<QByteArray>{"online"});
        QCOMPARE(subscriber_->last(topic(address + "/co2_ppm")), "612");
    }
    QCOMPARE(subscriber_->payloads(topic("2/status")), QList<QByteArray>{"offline"});
    QVERIFY(subscriber_->payloads(topic("2/co2_ppm")).isEmpty());

    // What a client that comes later is given.
    QCOMPARE(Subscriber::retained(broker_->port(), topic("status")), "online");
    QCOMPARE(Subscriber::retained(broker_->port(), topic("1/co2_ppm")), "612");
    QCOMPARE(Subscriber::retained(broker_->port(), topic("1/status")), "online");
    QCOMPARE(Subscriber::retained(broker_->port(), topic("2/status")), "offline");
    QCOMPARE(Subscriber::retained(broker_->port(), topic("3/co2_ppm")), "612");
    QCOMPARE(Subscriber::retained(broker_->port(), topic("3/status")), "online");
    const QJsonObject silent =
        QJsonDocument::fromJson(Subscriber::retained(broker_->port(), topic("2/diagnostics")))
            .object();
    QVERIFY(silent.value("no_reply").toInt() >= 3);
    QCOMPARE(silent.value("good").toInt(), 0);
    QCOMPARE(silent.value("requests").toInt(), silent.value("no_reply").toInt());
    QCOMPARE(silent.value("last_good").type(), QJsonValue::Null);
    const QJsonObject answering =
        QJsonDocument::fromJson(Subscriber::retained(broker_->port(), topic("1/diagnostics")))
            .object();
    QVERIFY(answering.value("good").toInt() >= 1); // sent at most every 10 s when polled faster
    QCOMPARE(answering.value("requests").toInt(), answering.value("good").toInt());
    QVERIFY(answering.value("last_good")
                .toString()
                .startsWith(QDate::currentDate().toString(Qt::ISODate)));

    // One line per change, none per reading.
    const QStringList lines = serve_->lines();
    QVERIFY2(lines.filter("地址 1 在线（612 ppm）").size() == 1, qPrintable(lines.join('\n')));
    QVERIFY(lines.filter("地址 3 在线（612 ppm）").size() == 1);
    QVERIFY(lines.filter("地址 2 离线：连续 3 次没有正常应答（最近一次：无应答）").size() == 1);
    QVERIFY2(lines.size() == 5, qPrintable(lines.join('\n'))); // and the port, the broker
}

void TestServeMqtt::discoveryConfigs()
{
    QVERIFY(broker_->start());
    QVERIFY(startLine());
    QVERIFY(serve_->start(serveArgs({"--ha-prefix", "ha"})));
    QVERIFY(serve_->waitForLine("MQTT 已连接"));
    for (const QString address : {"1", "2", "3"}) {
        const QString configTopic =
            QStringLiteral("ha/sensor/co2panel_test/co2_%1/config").arg(address);
        QByteArray payload;
        QTRY_VERIFY_WITH_TIMEOUT(
            !(payload = Subscriber::retained(broker_->port(), configTopic)).isEmpty(),
            kServeWaitMs);
        const QJsonObject config = QJsonDocument::fromJson(payload).object();
        QCOMPARE(config.value("state_topic").toString(), topic(address + "/co2_ppm"));
        QCOMPARE(config.value("unique_id").toString(), "co2panel_test_co2_" + address);
        QCOMPARE(config.value("device_class").toString(), "carbon_dioxide");
        QCOMPARE(config.value("availability_mode").toString(), "all");
        QCOMPARE(config.value("device").toObject().value("via_device").toString(),
                 "co2panel_test_bridge");
    }
    // The bridge above them, with its line's connectivity and its requests.
    QTRY_VERIFY_WITH_TIMEOUT(
        !Subscriber::retained(broker_->port(), "ha/binary_sensor/co2panel_test/bridge_line/config")
             .isEmpty(),
        kServeWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(Subscriber::retained(broker_->port(), topic("line")), "online",
                              kServeWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(
        QJsonDocument::fromJson(Subscriber::retained(broker_->port(), topic("diagnostics")))
                .object()
                .value("requests")
                .toInt() > 0,
        kServeWaitMs);
    QVERIFY(Subscriber::retained(broker_->port(), "homeassistant/#").isEmpty());

    // --no-ha: none.
    serve_->stop(SIGTERM);
    broker_->kill();
    QVERIFY(broker_->start());
    serve_ = std::make_unique<ServeProcess>();
    QVERIFY(serve_->start(serveArgs({"--no-ha"})));
    QVERIFY(serve_->waitForLine("MQTT 已连接"));
    QTRY_COMPARE_WITH_TIMEOUT(Subscriber::retained(broker_->port(), topic("1/co2_ppm")), "612",
                              kServeWaitMs);
    QVERIFY(Subscriber::retained(broker_->port(), "homeassistant/#").isEmpty());
}

void TestServeMqtt::lastWillAfterKill()
{
    QVERIFY(broker_->start());
    QVERIFY(startLine());
    QVERIFY(subscriber_->start(broker_->port(), {topic("status")}));
    QVERIFY(serve_->start(serveArgs()));
    QTRY_COMPARE_WITH_TIMEOUT(subscriber_->last(topic("status")), "online", kServeWaitMs);
    QCOMPARE(serve_->stop(SIGKILL), -1);
    QTRY_COMPARE_WITH_TIMEOUT(subscriber_->last(topic("status")), "offline", kServeWaitMs);
    QCOMPARE(Subscriber::retained(broker_->port(), topic("status")), "offline");

    // The next start takes the name over and says online again.
    serve_ = std::make_unique<ServeProcess>();
    QVERIFY(serve_->start(serveArgs()));
    QTRY_COMPARE_WITH_TIMEOUT(subscriber_->last(topic("status")), "online", kServeWaitMs);
}

void TestServeMqtt::cleanStopSaysOffline()
{
    QVERIFY(broker_->start());
    QVERIFY(startLine());
    QVERIFY(subscriber_->start(broker_->port(), {topic("status")}));
    QVERIFY(serve_->start(serveArgs()));
    QTRY_COMPARE_WITH_TIMEOUT(subscriber_->last(topic("status")), "online", kServeWaitMs);
    QCOMPARE(serve_->stop(SIGTERM), 0);
    QTRY_COMPARE_WITH_TIMEOUT(subscriber_->last(topic("status")), "offline", kServeWaitMs);
    QCOMPARE(Subscriber::retained(broker_->port(), topic("status")), "offline");
    // Said by the service, not by the broker for it: the log has the clean disconnection.
    QTRY_VERIFY_WITH_TIMEOUT(broker_->log().contains("co2ctl-co2panel_test disconnected."),
                             kServeWaitMs);
}

void TestServeMqtt::brokerRestartedIsServedAgain()
{
    QVERIFY(broker_->start());
    QVERIFY(startLine());
    QVERIFY(serve_->start(serveArgs()));
    QTRY_COMPARE_WITH_TIMEOUT(Subscriber::retained(broker_->port(), topic("2/status")), "offline",
                              kServeWaitMs);
    broker_->kill();
    QVERIFY(serve_->waitForLine("MQTT 与 127.0.0.1"));
    QThread::msleep(1500);     // a failed attempt or two
    QVERIFY(broker_->start()); // without the retained messages of before
    QTRY_COMPARE_WITH_TIMEOUT(serve_->lines().filter("MQTT 已连接").size(), 2, kServeWaitMs);
    QCOMPARE(Subscriber::retained(broker_->port(), topic("status")), "online");
    QCOMPARE(Subscriber::retained(broker_->port(), topic("1/status")), "online");
    QCOMPARE(Subscriber::retained(broker_->port(), topic("2/status")), "offline");
    QCOMPARE(Subscriber::retained(broker_->port(), topic("1/co2_ppm")), "612");
    QVERIFY(
        !Subscriber::retained(broker_->port(), "homeassistant/sensor/co2panel_test/co2_2/config")
             .isEmpty());
    // Polling went on meanwhile: nothing about the sensors changed, the service stayed up.
    QCOMPARE(serve_->lines().filter("地址 1 在线").size(), 1);
}

// A reading goes out once: after the broker restarted, the service restores what the broker
// lost of the sensors' state, but a live subscriber gets no old reading as a new one.
void TestServeMqtt::readingIsNotSentAgainAfterAReconnect()
{
    QVERIFY(broker_->start());
    QVERIFY(startLine());
    QStringList args = serveArgs();
    args[args.indexOf("--interval") + 1] = "600000"; // one sweep
    QVERIFY(serve_->start(args));
    QTRY_COMPARE_WITH_TIMEOUT(Subscriber::retained(broker_->port(), topic("1/co2_ppm")), "612",
                              kServeWaitMs);
    broker_->kill();
    QVERIFY(serve_->waitForLine("MQTT 与 127.0.0.1"));
    QThread::msleep(1500); // a failed attempt: the next one comes 2 s later
    QVERIFY(broker_->start());
    QVERIFY(subscriber_->start(broker_->port(), {kBase + "/#"}));
    QTRY_COMPARE_WITH_TIMEOUT(serve_->lines().filter("MQTT 已连接").size(), 2, kServeWaitMs);
    // The diagnostics come after what else of the sensor is sent again.
    QTRY_VERIFY_WITH_TIMEOUT(!subscriber_->last(topic("1/diagnostics")).isEmpty(), kServeWaitMs);
    QCOMPARE(subscriber_->last(topic("1/status")), "online");
    QCOMPARE(subscriber_->last(topic("status")), "online");
    QCOMPARE(subscriber_->payloads(topic("1/co2_ppm")), QList<QByteArray>());
}

// Two services with one client id take the connection from each other: each waits longer every
// time instead of coming back every second, and says what may be wrong.
void TestServeMqtt::oneClientIdTwiceBacksOff()
{
    QVERIFY(broker_->start());
    QVERIFY(startLine());
    SimProcess otherSim;
    QVERIFY(otherSim.start(dir_.path(), 2, {"--fixed-ppm", "612", "--quiet"}));
    const QStringList sameId{"--mqtt-client-id", "twin"};
    QVERIFY(serve_->start(serveArgs(sameId)));
    QVERIFY(serve_->waitForLine("MQTT 已连接"));
    ServeProcess other;
    QVERIFY(other.start(serveArgs(sameId).replaceInStrings("COM1", "COM2")));
    QVERIFY(other.waitForLine("MQTT 已连接"));
    QTest::qWait(10000);
    // Every second, each would have connected about ten times.
    for (ServeProcess *serve : {serve_.get(), &other}) {
        const QStringList lines = serve->lines();
        QVERIFY2(lines.filter("MQTT 已连接").size() <= 5, qPrintable(lines.join('\n')));
        QVERIFY2(!lines.filter("同一客户端标识（twin）").isEmpty(), qPrintable(lines.join('\n')));
    }
}

// A broker that stalls for seconds gets, once it goes on, the newest reading of each sensor, not
// every reading of the stall in a burst.
void TestServeMqtt::stalledBrokerGetsNoPileOfReadings()
{
    QVERIFY(broker_->start());
    QVERIFY(startLine());
    const QString ppm = topic("1/co2_ppm");
    QVERIFY(subscriber_->start(broker_->port(), {ppm}));
    QStringList args = serveArgs();
    args[args.indexOf("--interval") + 1] = "100";
    QVERIFY(serve_->start(args));
    QTRY_VERIFY_WITH_TIMEOUT(subscriber_->payloads(ppm).size() >= 3, kServeWaitMs);
    QCOMPARE(::kill(pid_t(broker_->pid()), SIGSTOP), 0);
    QTest::qWait(300); // what the broker sent before
    const qsizetype before = subscriber_->payloads(ppm).size();
    QTest::qWait(4000); // some 40 readings
    QCOMPARE(::kill(pid_t(broker_->pid()), SIGCONT), 0);
    QTest::qWait(1000); // and some 10 new ones
    const qsizetype after = subscriber_->payloads(ppm).size();
    QVERIFY2(after - before <= 15, qPrintable(QString::number(after - before)));
    QVERIFY2(after - before >= 2, qPrintable(QString::number(after - before)));
}

void TestServeMqtt::homeAssistantStartingGetsTheConfigsAgain()
{
    QVERIFY(broker_->start());
    QVERIFY(startLine());
    const QString config = "homeassistant/sensor/co2panel_test/co2_1/config";
    QVERIFY(subscriber_->start(broker_->port(), {config}));
    QVERIFY(serve_->start(serveArgs()));
    QTRY_COMPARE_WITH_TIMEOUT(subscriber_->payloads(config).size(), 1, kServeWaitMs);
    QProcess publish;
    publish.start(programPath("mosquitto_pub"),
                  {"-h", "127.0.0.1", "-p", QString::number(broker_->port()), "-t",
                   "homeassistant/status", "-m", "online"});
    QVERIFY(publish.waitForFinished(kServeWaitMs));
    QTRY_COMPARE_WITH_TIMEOUT(subscriber_->payloads(config).size(), 2, kServeWaitMs);
    QCOMPARE(subscriber_->payloads(config)[1], subscriber_->payloads(config)[0]);
}

// A will from a connection of before (its keep-alive ran out only now) says offline while the
// service runs: it says online again.
void TestServeMqtt::lateWillOfAnEarlierConnectionIsAnswered()
{
    QVERIFY(broker_->start());
    QVERIFY(startLine());
    QVERIFY(subscriber_->start(broker_->port(), {topic("status")}));
    QVERIFY(serve_->start(serveArgs()));
    QTRY_COMPARE_WITH_TIMEOUT(subscriber_->last(topic("status")), "online", kServeWaitMs);
    QProcess publish;
    publish.start(programPath("mosquitto_pub"),
                  {"-h", "127.0.0.1", "-p", QString::number(broker_->port()), "-t", topic("status"),
                   "-m", "offline", "-r"});
    QVERIFY(publish.waitForFinished(kServeWaitMs));
    QTRY_COMPARE_WITH_TIMEOUT(subscriber_->payloads(topic("status")),
                              QList<QByteArray>({"online", "offline", "online"}), kServeWaitMs);
    QCOMPARE(Subscriber::retained(broker_->port(), topic("status")), "online");
}

void TestServeMqtt::loginWithAPasswordFile()
{
    const QString users = broker_->dir() + "/users";
    QProcess passwd;
    passwd.start(programPath("mosquitto_passwd"), {"-c", "-b", users, "co2", "sesame 42"});
    QVERIFY(passwd.waitForFinished(kServeWaitMs) && passwd.exitCode() == 0);
    QVERIFY(broker_->start({"password_file " + users}));
    QVERIFY(startLine());
    const QString passwordFile = dir_.filePath("password");
    QFile file(passwordFile);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("sesame 42\n");
    file.close();
    QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner));

    QVERIFY(serve_->start(
        serveArgs({"--mqtt-user", "co2", "--mqtt-password-file", passwordFile, "--verbose"})));
    QVERIFY2(serve_->waitForLine("MQTT 已连接"), qPrintable(serve_->lines().join('\n')));
    const QStringList login{"-u", "co2", "-P", "sesame 42"};
    QTRY_COMPARE_WITH_TIMEOUT(Subscriber::retained(broker_->port(), topic("1/co2_ppm"), login),
                              "612", kServeWaitMs);
    QCOMPARE(serve_->stop(SIGTERM), 0);
    // Not even --verbose tells the password.
    QVERIFY(!serve_->lines().join('\n').contains("sesame"));
    QVERIFY(serve_->lines().filter(" MQTT -> " + topic("1/co2_ppm") + " 612").size() >= 1);
}

void TestServeMqtt::wrongPasswordEndsTheStart()
{
    const QString users = broker_->dir() + "/users";
    QProcess passwd;
    passwd.start(programPath("mosquitto_passwd"), {"-c", "-b", users, "co2", "right"});
    QVERIFY(passwd.waitForFinished(kServeWaitMs) && passwd.exitCode() == 0);
    QVERIFY(broker_->start({"password_file " + users}));
    QVERIFY(startLine());
    const QString passwordFile = dir_.filePath("wrong");
    QFile file(passwordFile);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("wrong\n");
    file.close();
    QVERIFY(file.setPermissions(QFile::ReadOwner));
    const ServiceRun run =
        runService(serveArgs({"--mqtt-user", "co2", "--mqtt-password-file", passwordFile}));
    QCOMPARE(run.exitCode, 7);
    QVERIFY2(run.err.contains("MQTT 无法连接 127.0.0.1:") && run.err.contains("not authorised"),
             qPrintable(run.err));
    QVERIFY(!run.err.contains("wrong\n"));
}

void TestServeMqtt::tlsWithClientCertificate()
{
    TlsFiles tls;
    QVERIFY(makeTlsFiles(broker_->dir(), &tls));
    QVERIFY(broker_->start({"cafile " + tls.ca, "certfile " + tls.serverCert,
                            "keyfile " + tls.serverKey, "require_certificate true"}));
    QVERIFY(startLine());
    QStringList args = serveArgs({"--mqtt-cafile", tls.ca, "--mqtt-cert", tls.clientCert,
                                  "--mqtt-key", tls.clientKey, "--mqtt-qos", "0"});
    args[args.indexOf("127.0.0.1")] = "localhost"; // the name in the server's certificate
    QVERIFY(serve_->start(args));
    QVERIFY2(serve_->waitForLine("MQTT 已连接 localhost:"), qPrintable(serve_->lines().join('\n')));
    const QStringList client{"--cafile", tls.ca, "--cert", tls.clientCert, "--key", tls.clientKey};
    QTRY_COMPARE_WITH_TIMEOUT(Subscriber::retained(broker_->port(), topic("1/co2_ppm"), client),
                              "612", kServeWaitMs);
    QCOMPARE(serve_->stop(SIGTERM), 0);
    QCOMPARE(Subscriber::retained(broker_->port(), topic("status"), client), "offline");
}

// The start ends with status 7, and the log says why the broker's certificate was refused.
void TestServeMqtt::tlsWithAnotherCaEndsTheStart()
{
    TlsFiles tls;
    QVERIFY(makeTlsFiles(broker_->dir(), &tls));
    QTemporaryDir other;
    TlsFiles stranger;
    QVERIFY(makeTlsFiles(other.path(), &stranger));
    QVERIFY(broker_->start(
        {"cafile " + tls.ca, "certfile " + tls.serverCert, "keyfile " + tls.serverKey}));
    QVERIFY(startLine());
    QStringList args = serveArgs({"--mqtt-cafile", stranger.ca});
    args[args.indexOf("127.0.0.1")] = "localhost";
    const ServiceRun run = runService(args);
    QCOMPARE(run.exitCode, 7);
    QVERIFY2(run.err.contains("代理的证书未通过校验：self-signed certificate in certificate chain"),
             qPrintable(run.err));
}

bool TestServeMqtt::publish(const QString &topic, const QByteArray &payload, bool retain)
{
    QStringList args{"-h", "127.0.0.1", "-p", QString::number(broker_->port()),
                     "-t", topic,       "-m", QString::fromUtf8(payload)};
    if (retain)
        args << "-r";
    QProcess pub;
    pub.start(programPath("mosquitto_pub"), args);
    return pub.waitForFinished(kServeWaitMs) && pub.exitCode() == 0;
}

// Armed, confirmed, written between the polls and read back from the sensor; a confirm without
// a set and a second confirm write nothing; a sensor that does not answer is told; a command
// left retained is ignored.
void TestServeMqtt::calibrationFromAfar()
{
    QVERIFY(broker_->start());
    QVERIFY(startLine());
    const QString state = topic("1/calibration/state");
    QVERIFY(subscriber_->start(broker_->port(),
                               {state, topic("2/calibration/state"), topic("1/co2_ppm")}));
    QVERIFY(publish(topic("3/calibration/set"), "470", true));
    QVERIFY(serve_->start(serveArgs({"--mqtt-allow-write"})));
    QTRY_VERIFY_WITH_TIMEOUT(!subscriber_->payloads(topic("1/co2_ppm")).isEmpty(), kServeWaitMs);

    QVERIFY(publish(topic("1/calibration/confirm"), "450"));
    QTRY_COMPARE_WITH_TIMEOUT(subscriber_->last(state), "refused: not armed", kServeWaitMs);
    QVERIFY(publish(topic("1/calibration/set"), "450"));
    QTRY_COMPARE_WITH_TIMEOUT(subscriber_->last(state), "armed 450", kServeWaitMs);
    QVERIFY(publish(topic("1/calibration/confirm"), "450"));
    QTRY_COMPARE_WITH_TIMEOUT(subscriber_->last(state), "written 450", kServeWaitMs);
    QVERIFY(publish(topic("1/calibration/confirm"), "450")); // never twice
    QTRY_COMPARE_WITH_TIMEOUT(subscriber_->payloads(state).size(), 4, kServeWaitMs);
    QCOMPARE(subscriber_->last(state), "refused: not armed");

    // The muted sensor: armed, but no answer to the write.
    QVERIFY(publish(topic("2/calibration/set"), "480"));
    QVERIFY(publish(topic("2/calibration/confirm"), "480"));
    QTRY_COMPARE_WITH_TIMEOUT(subscriber_->last(topic("2/calibration/state")), "no answer",
                              kServeWaitMs);

    // A command left retained from before is ignored, and said so; the answers are not kept.
    QVERIFY(!serve_->lines().filter("忽略保留的校准命令").isEmpty());
    QVERIFY(Subscriber::retained(broker_->port(), state).isEmpty());

    // The value is in the sensor: co2ctl reads it back once the service has let go of the line.
    QCOMPARE(serve_->stop(SIGTERM), 0);
    QProcess cal;
    cal.start(qEnvironmentVariable("CO2CTL"),
              {"cal", "get", "--settings-dir", dir_.path(), "--port", "COM1", "--address", "1"});
    QVERIFY(cal.waitForFinished(kServeWaitMs));
    QCOMPARE(cal.readAllStandardOutput(), "450\n");
}

void TestServeMqtt::calibrationIsOffByDefault()
{
    QVERIFY(broker_->start());
    QVERIFY(startLine());
    const QString state = topic("1/calibration/state");
    QVERIFY(subscriber_->start(broker_->port(), {state, topic("1/co2_ppm")}));
    QVERIFY(serve_->start(serveArgs()));
    QTRY_VERIFY_WITH_TIMEOUT(!subscriber_->payloads(topic("1/co2_ppm")).isEmpty(), kServeWaitMs);
    QVERIFY(publish(topic("1/calibration/set"), "450"));
    QVERIFY(publish(topic("1/calibration/confirm"), "450"));
    QTest::qWait(500);
    QVERIFY(subscriber_->payloads(state).isEmpty());
    QVERIFY(serve_->lines().filter("校准").isEmpty());
}

QTEST_GUILESS_MAIN(TestServeMqtt)
#include "serve_mqtt_test.moc"
