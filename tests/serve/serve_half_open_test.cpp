// A serial server that loses power without closing the connection: co2serve polls co2sim over
// the network in a network namespace of this test's own, whose loopback is then taken down, so
// that nothing answers and nothing says the connection is gone. The service must notice within
// 30 s.
#include "support/required_part.h"
#include "support/serve_support.h"
#include "support/sim_server.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QtTest>

#include <csignal>
#include <fstream>
#include <sched.h>
#include <unistd.h>

namespace {

constexpr int kNoticedWithinMs = 30000;

bool writeFile(const char *path, const std::string &text)
{
    std::ofstream file(path);
    file << text;
    return bool(file.flush());
}

// This process (and what it starts from now on) in a network namespace of its own: as root
// directly, otherwise inside a user namespace of its own. Empty when done, else why not.
QString ownNetwork()
{
    if (::unshare(CLONE_NEWNET) == 0)
        return {};
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0)
        return QStringLiteral("cannot make a network namespace: %1").arg(qt_error_string(errno));
    if (!writeFile("/proc/self/setgroups", "deny") ||
        !writeFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1\n") ||
        !writeFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1\n"))
        return QStringLiteral("cannot map this user into its own namespace");
    return {};
}

bool loopback(const char *state)
{
    return QProcess::execute(QStringLiteral("ip"), {"link", "set", "lo", state}) == 0;
}

} // namespace

class TestServeHalfOpen : public QObject
{
    Q_OBJECT

  private slots:
    void deadPeerNoticed();
};

void TestServeHalfOpen::deadPeerNoticed()
{
    REQUIRE_PART(ownNetwork());
    REQUIRE_PART(loopback("up") ? QString() : QStringLiteral("ip (iproute2) cannot set lo up"));
    SimServer sim;
    QVERIFY2(sim.start({"--fixed-ppm", "612", "--quiet"}), qPrintable(sim.errorOutput()));
    ServeProcess serve;
    QVERIFY(serve.start({"--port", sim.url(), "--interval", "200", "--timeout", "200",
                         "--metrics-listen", QStringLiteral("127.0.0.1:%1").arg(freePort())}));
    QVERIFY2(serve.waitForLine("地址 1 在线"), qPrintable(serve.lines().join('\n')));

    // Gone without a word: no FIN, no RST, the requests never acknowledged.
    QVERIFY(loopback("down"));
    QElapsedTimer since;
    since.start();
    QVERIFY2(serve.waitForLine("断开", kNoticedWithinMs + 5000),
             qPrintable(serve.lines().join('\n')));
    QVERIFY2(since.elapsed() < kNoticedWithinMs, qPrintable(QString::number(since.elapsed())));
    QCOMPARE(serve.stop(SIGTERM), 0);
}

QTEST_GUILESS_MAIN(TestServeHalfOpen)
#include "serve_half_open_test.moc"
