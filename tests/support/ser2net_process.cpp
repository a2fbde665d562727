/*
 * Runs ser2net as a child process on a loopback port picked once in the constructor. start()
 * writes the YAML configuration into the object's temporary folder and hands over to startAgain(),
 * which launches the program and polls until the port listens. stop() leaves port and file in
 * place, so startAgain() can follow it, but it needs an earlier start() to have written that file.
 * Ser2netLine chains the simulator and ser2net in that order, because ser2net is given the
 * simulator's device path.
 */
#include "support/ser2net_process.h"

#include "support/serve_support.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <signal.h>

namespace {

constexpr int kStartTimeoutMs = 20000;
constexpr int kStopTimeoutMs = 20000;

// True when something listens on 127.0.0.1:port. Read from the kernel's table rather than by
// connecting, since a connection would take ser2net's one user and open the device.
bool listensOn(int port)
{
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly))
        return false;
    // The table shows the address bytes reversed on a little-endian machine and the port as four
    // upper-case hex digits: port 8080 becomes "0100007F:1F90".
    const QByteArray local =
        QStringLiteral("0100007F:%1").arg(port, 4, 16, QLatin1Char('0')).toUpper().toLatin1();
    // 0A is the kernel's code for a listening socket; established connections on the same port
    // carry another code.
    constexpr QByteArrayView kListen = "0A";
    for (const QByteArray &line : table.readAll().split('\n')) {
        // simplified() drops the padding, so field 1 is the local address and field 3 the state.
        // The heading line and the empty last piece match neither.
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() > 3 && fields[1] == local && fields[3] == kListen)
            return true;
    }
    return false;
}

} // namespace

Ser2netProcess::Ser2netProcess() : port_(freePort())
{
    process_.setProcessChannelMode(QProcess::MergedChannels);
}

Ser2netProcess::~Ser2netProcess()
{
    stop();
}

QString Ser2netProcess::missing()
{
    if (programPath(QStringLiteral("ser2net")).isEmpty())
        return QStringLiteral("ser2net is not installed (scripts/install-deps.sh installs it)");
    return {};
}

bool Ser2netProcess::start(const QString &device, int baud, const QStringList &options)
{
    QString config = QStringLiteral("%YAML 1.1\n---\n"
                                    "connection: &co2line\n"
                                    "  accepter: tcp,127.0.0.1,%1\n"
                                    "  connector: serialdev,%2,%3n81,local\n"
                                    "  options:\n"
                                    "    kickolduser: false\n"
                                    "    max-connections: 1\n")
                         .arg(port_)
                         .arg(device)
                         .arg(baud);
    for (const QString &option : options)
        config += "    " + option + '\n';
    QFile file(dir_.filePath(QStringLiteral("ser2net.yaml")));
    const QByteArray bytes = config.toUtf8();
    // A short write counts as a failure, so ser2net is not launched on a truncated configuration.
    if (!dir_.isValid() || !file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes) != bytes.size())
        return false;
    file.close();
    return startAgain();
}

bool Ser2netProcess::startAgain()
{
    const QString program = programPath(QStringLiteral("ser2net"));
    if (program.isEmpty() || isRunning())
        return false;
    // -n: in the foreground; -u: no UUCP lock files in the system's lock folder.
    process_.start(program, {"-n", "-u", "-c", dir_.filePath(QStringLiteral("ser2net.yaml")), "-P",
                             dir_.filePath(QStringLiteral("ser2net.pid"))});
    if (!process_.waitForStarted(kStartTimeoutMs))
        return false;
    const QDeadlineTimer deadline(kStartTimeoutMs);
    while (!deadline.hasExpired()) {
        if (listensOn(port_))
            return true;
        // An early exit, on a refused configuration for instance, ends the wait without using up
        // the timeout.
        if (process_.state() == QProcess::NotRunning)
            return false;
        QThread::msleep(10);
    }
    return false;
}

void Ser2netProcess::stop()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    ::kill(pid_t(process_.processId()), SIGTERM);
    if (!process_.waitForFinished(kStopTimeoutMs)) {
        process_.kill();
        process_.waitForFinished(kStopTimeoutMs);
    }
    // Reading drains the process's buffer, so the text is gathered in said_ and output() still
    // returns what came before a stop.
    said_ += QString::fromLocal8Bit(process_.readAll());
}

QString Ser2netProcess::output()
{
    said_ += QString::fromLocal8Bit(process_.readAll());
    return said_;
}

bool Ser2netLine::start(const QStringList &simArguments)
{
    return sim_.start(dir_.path(), 1, simArguments) &&
           server_.start(sim_.devicePath(), 9600, {"chardelay: false"});
}
