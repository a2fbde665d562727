// co2serve and its line: the adapter pulled and plugged in again, what it logs, and bad
// input at the start (files, the broker, ports), each a one-line message and an exit status.
#include "support/port_holder.h"
#include "support/serve_support.h"
#include "support/sim_process.h"

#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/stat.h>

namespace {

// The value of a sample in the metrics text, as written there; empty when it is not there.
QString sample(const QByteArray &metrics, const QString &series)
{
    // The space after the series makes this a whole-series match: for the line
    // co2_ppm{address="1",port="COM1"} 612, the text after that space is 612.
    for (const QByteArray &line : metrics.split('\n'))
        if (line.startsWith(series.toUtf8() + ' '))
            return QString::fromUtf8(line.mid(series.size() + 1));
    // This null string compares equal to "", which is how adapterGoneAndBack checks that a series
    // has gone.
    return {};
}

// True only when the whole text was accepted and the mode was set. The mode is set explicitly
// because the umask shapes the one a new file gets, and these tests depend on exact permission
// bits. Existing content is truncated.
bool writeFile(const QString &path, const QByteArray &text, QFile::Permissions permissions)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size() &&
           file.setPermissions(permissions);
}

// Mode 0600.
const QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner;
// Mode 0644. The bad-input cases add one write bit to it: WriteGroup makes 0664, WriteOther makes
// 0646.
const QFile::Permissions kAllRead = kOwnerOnly | QFile::ReadGroup | QFile::ReadOther;

} // namespace

// Each test builds the directory, simulator and service it needs as locals, so nothing carries
// over and any of them can run alone. A slot ending in _data supplies the rows for the slot with
// the rest of its name.
class TestServeLine : public QObject
{
    Q_OBJECT

  private slots:
    void adapterGoneAndBack();
    void co2ctlServeBecomesTheService_data();
    void co2ctlServeBecomesTheService();
    void verboseAddsTheTraffic();
    void optionsFromAConfigFile();
    void badInputAtTheStart_data();
    void badInputAtTheStart();
    void unreadableFilesForAnotherUser();
};

void TestServeLine::adapterGoneAndBack()
{
    // Declared before the processes so that it is destroyed after them; the simulator and the
    // service both use this directory.
    QTemporaryDir dir;
    SimProcess sim;
    QVERIFY(sim.start(dir.path(), 1, {"--fixed-ppm", "612", "--quiet"}));
    const int port = freePort();
    ServeProcess serve;
    QVERIFY(serve.start({"--settings-dir", dir.path(), "--port", "COM1", "--interval", "200",
                         "--timeout", "100", "--metrics-listen",
                         QStringLiteral("127.0.0.1:%1").arg(port)}));
    // The scrape below is made once, without a retry, so the sensor has to be online first.
    QVERIFY2(serve.waitForLine("地址 1 在线"), qPrintable(serve.lines().join('\n')));
    const QString up = "co2_sensor_up{address=\"1\",port=\"COM1\"}";
    const QString ppm = "co2_ppm{address=\"1\",port=\"COM1\"}";
    QCOMPARE(sample(httpGet(port, "/metrics"), up), "1");

    sim.kill(); // the link stays, leading nowhere, as a pulled adapter's by-id link does
    QVERIFY2(serve.waitForLine("串口 COM1 断开"), qPrintable(serve.lines().join('\n')));
    // Polled, because the log line and the gauge need not change at the same instant. Once this
    // reads 0, a single look at the ppm series is enough.
    QTRY_COMPARE_WITH_TIMEOUT(sample(httpGet(port, "/metrics"), up), "0", kServeWaitMs);
    QCOMPARE(sample(httpGet(port, "/metrics"), ppm), ""); // no reading passed off as current

    // 700 instead of 612, so that a value kept from before the break cannot pass for a new
    // reading.
    QVERIFY(sim.start(dir.path(), 1, {"--fixed-ppm", "700", "--quiet"})); // plugged in again
    QVERIFY2(serve.waitForLine("串口 COM1 已恢复"), qPrintable(serve.lines().join('\n')));
    QTRY_COMPARE_WITH_TIMEOUT(sample(httpGet(port, "/metrics"), ppm), "700", kServeWaitMs);
    QCOMPARE(sample(httpGet(port, "/metrics"), up), "1");
    QCOMPARE(serve.stop(SIGTERM), 0);
    const QStringList lines = serve.lines();
    QCOMPARE(lines.filter("断开").size(), 1); // said once, however many attempts it took
    // Once at the start and once after the port came back.
    QCOMPARE(lines.filter("地址 1 在线").size(), 2);
}

void TestServeLine::co2ctlServeBecomesTheService_data()
{
    // The default action of all six signals is to end the process, so exit status 0, or still
    // serving, shows that the service deals with them itself.
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("stops"); // or is ignored
    QTest::newRow("SIGTERM") << SIGTERM << true;
    QTest::newRow("SIGINT") << SIGINT << true;
    QTest::newRow("SIGHUP") << SIGHUP << true;
    QTest::newRow("SIGQUIT") << SIGQUIT << true;
    QTest::newRow("SIGUSR1") << SIGUSR1 << false;
    QTest::newRow("SIGALRM") << SIGALRM << false;
}

// `co2ctl serve` is co2serve in co2ctl's place: the same process, stopped by a signal as the
// service is, with the service's status; no signal one may send it is a death.
void TestServeLine::co2ctlServeBecomesTheService()
{
    QFETCH(int, signal);
    QFETCH(bool, stops);
    QTemporaryDir dir;
    SimProcess sim;
    QVERIFY(sim.start(dir.path(), 1, {"--fixed-ppm", "612", "--quiet"}));
    ServeProcess serve;
    const int port = freePort();
    QVERIFY(serve.start({"--settings-dir", dir.path(), "--port", "COM1", "--interval", "200",
                         "--timeout", "100", "--metrics-listen",
                         QStringLiteral("127.0.0.1:%1").arg(port)},
                        ServeCommand::Co2ctlServe));
    QVERIFY2(serve.waitForLine("地址 1 在线"), qPrintable(serve.lines().join('\n')));
    // On Linux this link names the program that the process is running now. It leads to co2serve
    // only if co2ctl replaced itself under the same pid; a co2serve started as a child would leave
    // co2ctl here.
    const QFileInfo running(QStringLiteral("/proc/%1/exe").arg(serve.pid()));
    // The kernel's link is already resolved, so the path from the environment is made canonical
    // before the two are compared.
    QCOMPARE(running.symLinkTarget(),
             QFileInfo(qEnvironmentVariable("CO2SERVE")).canonicalFilePath());
    // For a signal to be ignored, kill returning 0 proves only that it was sent. The pause gives
    // it time to act, and the scrape then shows the service alive. SIGTERM takes its place so that
    // both kinds of row share the clean stop below.
    if (!stops) {
        QCOMPARE(::kill(pid_t(serve.pid()), signal), 0);
        QTest::qWait(300);
        QVERIFY(!httpGet(port, "/metrics").isEmpty()); // still serving
        signal = SIGTERM;
    }
    QCOMPARE(serve.stop(signal), 0);
    QVERIFY2(serve.lines().last().contains("停止"), qPrintable(serve.lines().join('\n')));
}

void TestServeLine::verboseAddsTheTraffic()
{
    QTemporaryDir dir;
    SimProcess sim;
    QVERIFY(sim.start(dir.path(), 1, {"--fixed-ppm", "612", "--quiet"}));
    // Both runs use the same arguments, metrics port included, so the first service must have
    // stopped before the second starts. The only difference between them is --verbose.
    const QStringList args{"--settings-dir",   dir.path(),
                           "--port",           "COM1",
                           "--interval",       "150",
                           "--timeout",        "100",
                           "--metrics-listen", QStringLiteral("127.0.0.1:%1").arg(freePort())};
    ServeProcess quiet;
    QVERIFY(quiet.start(args));
    QVERIFY(quiet.waitForLine("地址 1 在线"));
    QThread::msleep(500); // a few readings
    QCOMPARE(quiet.stop(SIGTERM), 0);
    // An exact count: if the quiet run logged readings or frames, the pause above would have added
    // lines to these four.
    QCOMPARE(quiet.lines().size(), 4); // port, metrics, online, stop

    ServeProcess verbose;
    QVERIFY(verbose.start(args + QStringList{"--verbose"}));
    QVERIFY(verbose.waitForLine("01 03 00 00 00 01 84 0A"));
    // 02 64 is the reading in hexadecimal: 2 × 256 + 100 = 612, the value fixed in the simulator.
    QVERIFY(verbose.waitForLine("01 03 02 02 64"));
    QCOMPARE(verbose.stop(SIGTERM), 0);
}

void TestServeLine::optionsFromAConfigFile()
{
    QTemporaryDir dir;
    SimProcess sim;
    QVERIFY(sim.start(dir.path(), 1, {"--fixed-ppm", "612", "--quiet"}));
    const int port = freePort();
    const QString config = dir.filePath("serve.conf");
    // Keys are the long option names without their dashes. The metrics address here differs from
    // the one on the command line, so the scrape at the end can succeed only if the command line's
    // address was used.
    QVERIFY(writeFile(config,
                      QStringLiteral("# co2ctl serve\n[serve]\nsettings-dir = %1\nport = COM1\n"
                                     "address = 1\ninterval = 200\ntimeout = 100\n"
                                     "metrics-listen = 127.0.0.1:1\n")
                          .arg(dir.path())
                          .toUtf8(),
                      kAllRead));
    // The command line wins over the file.
    ServeProcess serve;
    // The settings directory and the serial port are given in the file alone, so coming online on
    // COM1 shows that the file was read.
    QVERIFY(serve.start(
        {"--config", config, "--metrics-listen", QStringLiteral("127.0.0.1:%1").arg(port)}));
    QVERIFY2(serve.waitForLine("地址 1 在线"), qPrintable(serve.lines().join('\n')));
    QVERIFY(!httpGet(port, "/metrics").isEmpty());
}

void TestServeLine::badInputAtTheStart_data()
{
    QTest::addColumn<QString>("setup"); // what the test prepares
    QTest::addColumn<QStringList>("args");
    // In these rows 1 stands for bad options or files, 2 for the serial port, and 7 for a network
    // address that cannot be reached or bound.
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message"); // a part of the last line, which says why

    const QStringList metrics{"--metrics-listen", "127.0.0.1:@free"};
    // Nothing listens on @free in the rows that use this, so a row expecting 1 and not 7 also
    // shows that the bad option or file is reported ahead of the failed connection.
    const QStringList broker{"--mqtt-host", "127.0.0.1", "--mqtt-port", "@free"};
    QTest::newRow("config file missing")
        << "" << QStringList{"--config", "@dir/none.conf"} << 1 << "配置文件 @dir/none.conf 不存在";
    QTest::newRow("config file is a folder")
        << "" << QStringList{"--config", "@dir"} << 1 << "不是普通文件";
    QTest::newRow("config file others may write")
        << "config 0666" << QStringList{"--config", "@dir/serve.conf"} << 1 << "其他用户可写";
    QTest::newRow("config file the group may write")
        << "config 0664" << QStringList{"--config", "@dir/serve.conf"} << 1 << "同组可写";
    // The setup writes a good first line and "baud rate = 9600" as the second, so the message has
    // to give the right line number as well as the reason.
    QTest::newRow("config file with a bad line")
        << "config bad" << QStringList{"--config", "@dir/serve.conf"} << 1 << "第 2 行: 未知的键";
    QTest::newRow("password file missing")
        << "" << broker + QStringList{"--mqtt-user", "u", "--mqtt-password-file", "@dir/pw"} << 1
        << "密码文件 @dir/pw 不存在";
    QTest::newRow("password file others may read")
        << "password 0644"
        << broker + QStringList{"--mqtt-user", "u", "--mqtt-password-file", "@dir/pw"} << 1
        << "其他用户可读";
    QTest::newRow("password file is a device")
        << "" << broker + QStringList{"--mqtt-user", "u", "--mqtt-password-file", "/dev/null"} << 1
        << "密码文件 /dev/null 不是普通文件";
    QTest::newRow("CA file missing") << "" << broker + QStringList{"--mqtt-cafile", "@dir/ca.pem"}
                                     << 1 << "CA 证书 @dir/ca.pem 不存在";
    // Borrows the password setup: the file exists and can be read, but its text is no PEM block.
    QTest::newRow("CA file without a certificate")
        << "password 0644" << broker + QStringList{"--mqtt-cafile", "@dir/pw"} << 1
        << "CA 证书 @dir/pw 中没有 PEM 格式的证书";
    const QStringList tls = broker + QStringList{"--mqtt-cafile", "@dir/ca.pem"};
    // A key file is PEM too, so this asks for a certificate block and not just for any PEM text.
    QTest::newRow("client certificate without a certificate")
        << "tls"
        << tls + QStringList{"--mqtt-cert", "@dir/client.key", "--mqtt-key", "@dir/client.key"} << 1
        << "客户端证书 @dir/client.key 中没有 PEM 格式的证书";
    QTest::newRow("key that is no key")
        << "tls" << tls + QStringList{"--mqtt-cert", "@dir/client.pem", "--mqtt-key", "@dir/ca.pem"}
        << 1 << "私钥文件 @dir/ca.pem";
    // Both files are well formed here; the fault lies only in the pairing, so the message has to
    // name the two of them.
    QTest::newRow("key of another certificate")
        << "tls"
        << tls + QStringList{"--mqtt-cert", "@dir/client.pem", "--mqtt-key", "@dir/server.key"} << 1
        << "私钥文件 @dir/server.key 与客户端证书 @dir/client.pem 不配对";
    QTest::newRow("client id with a control character")
        << "" << broker + QStringList{"--mqtt-client-id", "a\x01"} << 1 << "--mqtt-client-id";
    QTest::newRow("nobody at the broker's port") << "" << broker << 7 << "MQTT 无法连接 127.0.0.1:";
    QTest::newRow("serial port held by another program")
        << "hold" << metrics << 2 << "被其他程序占用";
    // The row's arguments follow the common ones, so this --port comes after --port COM1 and has
    // to override it.
    QTest::newRow("serial port missing")
        << "" << metrics + QStringList{"--port", "@dir/ttyNone"} << 2 << "不存在";
    QTest::newRow("metrics port in use") << "listen" << metrics << 7 << "无法在 127.0.0.1:";
}

void TestServeLine::badInputAtTheStart()
{
    QFETCH(QString, setup);
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, message);

    QTemporaryDir dir;
    SimProcess sim;
    // Started for every row, so that COM1 works and the row's own fault is the one left to report.
    QVERIFY(sim.start(dir.path(), 1, {"--fixed-ppm", "612", "--quiet"}));
    const QString conf = dir.filePath("serve.conf");
    if (setup == "config 0666")
        QVERIFY(writeFile(conf, "port = COM1\n", kAllRead | QFile::WriteOther));
    if (setup == "config 0664")
        QVERIFY(writeFile(conf, "port = COM1\n", kAllRead | QFile::WriteGroup));
    if (setup == "config bad")
        QVERIFY(writeFile(conf, "port = COM1\nbaud rate = 9600\n", kAllRead));
    if (setup == "password 0644")
        QVERIFY(writeFile(dir.filePath("pw"), "secret\n", kAllRead));
    if (setup == "tls") {
        TlsFiles files;
        QVERIFY(makeTlsFiles(dir.path(), &files));
        // With wider permissions the row that passes this file as a key could fail over its mode,
        // before its content is looked at.
        QVERIFY(QFile::setPermissions(files.ca, kOwnerOnly)); // also passed as a key
    }
    // Declared out here because the port must stay held until runService has returned.
    std::unique_ptr<PortHolder> holder;
    if (setup == "hold") {
        holder = std::make_unique<PortHolder>(QStringList{sim.devicePath()});
        QCOMPARE(holder->result(), "opened");
    }
    QTcpServer listener;
    // The same number fills @free, so in the "listen" row the listener occupies exactly the port
    // the service asks for. In the other rows the listener stays closed.
    const int port = freePort();
    if (setup == "listen")
        QVERIFY(listener.listen(QHostAddress::LocalHost, quint16(port)));

    QStringList all{"--settings-dir", dir.path(), "--port", "COM1", "--timeout", "100"};
    for (const QString &arg : args)
        all << QString(arg).replace("@dir", dir.path()).replace("@free", QString::number(port));
    const ServiceRun run = runService(all);
    QCOMPARE(run.exitCode, exitCode);
    QStringList lines = run.err.split('\n', Qt::SkipEmptyParts);
    // Status 1 adds a closing pointer to the help. It is taken off so that the line with the
    // reason is last, as it is for the other statuses.
    if (exitCode == 1)
        QCOMPARE(lines.takeLast(), "完整说明: co2serve --help");
    QVERIFY2(!lines.isEmpty() && lines.last().startsWith("co2serve: ") &&
                 lines.last().contains(QString(message).replace("@dir", dir.path())),
             qPrintable(run.err));
    // The setups write this word as the password file's content, which must not turn up in an
    // error message.
    QVERIFY(!run.err.contains("secret"));
}

// Run as another user, the files the service needs cannot be read: it says which one.
void TestServeLine::unreadableFilesForAnotherUser()
{
    const QString setpriv = programPath("setpriv");
    // Changing the user takes root, and root itself can read a file whatever its mode, so the case
    // cannot be shown without the change.
    if (::geteuid() != 0 || setpriv.isEmpty())
        QSKIP("needs root and setpriv to run co2serve as another user");
    QTemporaryDir dir;
    // QTemporaryDir makes its directory for the owner alone. Without search permission on it, the
    // other user could not reach the files, and their own modes would not be what is tested.
    QVERIFY(QFile::setPermissions(dir.path(),
                                  kAllRead | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther));
    const QString conf = dir.filePath("serve.conf");
    // The values hardly matter, since the service is expected to stop before it can read them.
    QVERIFY(writeFile(conf, "port = /dev/null\nmetrics-listen = 127.0.0.1:1\n", kOwnerOnly));
    const QString pw = dir.filePath("pw");
    QVERIFY(writeFile(pw, "secret\n", kOwnerOnly));
    // Put in front of the service's command. Root's supplementary groups are dropped too, as they
    // could still give access.
    const QStringList nobody{setpriv, "--reuid=nobody", "--regid=nogroup", "--clear-groups"};

    ServiceRun run = runService({"--config", conf}, nobody);
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains("配置文件 " + conf + " 没有读权限"), qPrintable(run.err));

    // Given on the command line this time, so that no unreadable config file comes before the
    // password file.
    run = runService({"--port", "/dev/null", "--mqtt-host", "127.0.0.1", "--mqtt-user", "u",
                      "--mqtt-password-file", pw},
                     nobody);
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains("密码文件 " + pw + " 没有读权限"), qPrintable(run.err));
}

QTEST_GUILESS_MAIN(TestServeLine)
#include "serve_line_test.moc"
