/*
 * Starts the real programs the service's tests need, each as a child process, and collects what
 * they print. Ports come from freePort() and program paths from programPath(). Broker writes its
 * configuration, launches mosquitto and polls until a connection succeeds, so a Subscriber or the
 * service can be started once Broker::start() has returned true. Subscriber and ServeProcess
 * gather output only when asked: their accessors call collect(), which cuts the bytes read so far
 * into whole lines.
 */
#include "support/serve_support.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <csignal>
#include <unistd.h>

namespace {

constexpr int kStartMs = 20000;

bool writeFile(const QString &path, const QByteArray &text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

bool run(const QString &program, const QStringList &args)
{
    QProcess process;
    process.start(program, args);
    // This also returns false when the program could not be started, so a missing program is
    // reported as a failed run.
    if (!process.waitForFinished(kStartMs)) {
        process.kill();
        process.waitForFinished();
        return false;
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool accepts(int port)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(port));
    return socket.waitForConnected(1000);
}

// Does nothing for a process that has already ended, so a destructor can call it after an explicit
// stop. SIGKILL follows when the given signal has not ended the process in time.
void endProcess(QProcess &process, int signal)
{
    if (process.state() == QProcess::NotRunning)
        return;
    ::kill(pid_t(process.processId()), signal);
    if (!process.waitForFinished(kServeWaitMs)) {
        process.kill();
        process.waitForFinished(kServeWaitMs);
    }
}

} // namespace

int freePort()
{
    QTcpServer server;
    // Port 0 lets the kernel choose. The listener closes on return, so the port is free for the
    // caller's program but not reserved for it; 0 means that listening failed.
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 0;
    return server.serverPort();
}

QString programPath(const QString &name)
{
    const QString found = QStandardPaths::findExecutable(name);
    // /usr/sbin is often not in an ordinary user's PATH, hence the second search.
    return found.isEmpty() ? QStandardPaths::findExecutable(name, {"/usr/sbin", "/usr/bin"})
                           : found;
}

Broker::Broker() : port_(freePort()) {}

Broker::~Broker()
{
    kill();
}

bool Broker::start(const QStringList &settings)
{
    QByteArray config = QStringLiteral("listener %1 127.0.0.1\n").arg(port_).toUtf8();
    config += "persistence false\n";
    // mosquitto 2 refuses anonymous clients on a configured listener unless told otherwise. With a
    // password_file among the settings the line is left out, so that a login stays necessary.
    if (!settings.join('\n').contains("password_file"))
        config += "allow_anonymous true\n";
    // Run as root, mosquitto would become the user "mosquitto", who may not read the test's files.
    if (::geteuid() == 0)
        config += "user root\n";
    config += settings.join('\n').toUtf8() + '\n';
    const QString file = dir_.filePath("mosquitto.conf");
    if (!writeFile(file, config))
        return false;
    process_.setProcessChannelMode(QProcess::MergedChannels);
    // Append keeps the log of earlier runs when the broker is restarted; log() reads this file, as
    // the output no longer passes through the process object.
    process_.setStandardOutputFile(dir_.filePath("mosquitto.log"), QIODevice::Append);
    process_.start(programPath("mosquitto"), {"-c", file});
    if (!process_.waitForStarted(kStartMs))
        return false;
    const QDeadlineTimer deadline(kStartMs);
    while (!deadline.hasExpired()) {
        if (accepts(port_))
            return true;
        if (process_.state() == QProcess::NotRunning)
            return false;
        QThread::msleep(20);
    }
    return false;
}

void Broker::stop()
{
    endProcess(process_, SIGTERM);
}

void Broker::kill()
{
    endProcess(process_, SIGKILL);
}

QString Broker::log()
{
    QFile file(dir_.filePath("mosquitto.log"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

Subscriber::~Subscriber()
{
    stop();
}

bool Subscriber::start(int port, const QStringList &topics, const QStringList &extra)
{
    // The format prints the retained flag, the topic and the payload, separated by tabs; collect()
    // depends on this order.
    QStringList args{"-h", "127.0.0.1", "-p", QString::number(port), "-F", "%r\t%t\t%p"};
    for (const QString &topic : topics)
        args << "-t" << topic;
    process_.start(programPath("mosquitto_sub"), args + extra);
    // mosquitto_sub says nothing once subscribed: give it the time a subscription takes.
    if (!process_.waitForStarted(kStartMs))
        return false;
    QThread::msleep(300);
    // mosquitto_sub exits when it cannot connect, so still running after the pause is taken as
    // success.
    return process_.state() == QProcess::Running;
}

void Subscriber::stop()
{
    endProcess(process_, SIGTERM);
}

void Subscriber::collect()
{
    // A read can end in the middle of a line; the rest stays in partial_ until its newline
    // arrives.
    partial_ += process_.readAllStandardOutput();
    qsizetype end;
    while ((end = partial_.indexOf('\n')) >= 0) {
        const QByteArray line = partial_.left(end);
        partial_.remove(0, end + 1);
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() < 3)
            continue;
        Message m;
        m.retained = fields[0] == "1";
        m.topic = QString::fromUtf8(fields[1]);
        // Cut from the whole line and not from fields[2], since a payload may itself contain tabs.
        // For "1\tco2/a\tx\ty" the offset is 1 + 5 + 2 = 8, which gives "x\ty".
        m.payload = line.mid(fields[0].size() + fields[1].size() + 2);
        messages_ << m;
    }
}

QList<Message> Subscriber::messages()
{
    collect();
    return messages_;
}

QList<QByteArray> Subscriber::payloads(const QString &topic)
{
    QList<QByteArray> list;
    for (const Message &m : messages())
        if (m.topic == topic)
            list << m.payload;
    return list;
}

QByteArray Subscriber::last(const QString &topic)
{
    const QList<QByteArray> list = payloads(topic);
    return list.isEmpty() ? QByteArray() : list.last();
}

QByteArray Subscriber::retained(int port, const QString &topic, const QStringList &extra)
{
    QProcess process;
    // Ends after one retained message or after two seconds without one, in which case the result
    // is empty. The trimming below removes the newline mosquitto_sub adds, and also any white
    // space at the payload's ends.
    process.start(programPath("mosquitto_sub"),
                  QStringList{"-h", "127.0.0.1", "-p", QString::number(port), "-t", topic,
                              "--retained-only", "-C", "1", "-W", "2"} +
                      extra);
    if (!process.waitForFinished(kStartMs)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return process.readAllStandardOutput().trimmed();
}

ServeProcess::~ServeProcess()
{
    endProcess(process_, SIGKILL);
}

namespace {

// The program and its arguments.
QStringList serveCommandLine(ServeCommand command, const QStringList &args)
{
    // The first element is the program and the rest its arguments; callers split the list there.
    if (command == ServeCommand::Co2ctlServe)
        return QStringList{qEnvironmentVariable("CO2CTL"), "serve"} + args;
    return QStringList{qEnvironmentVariable("CO2SERVE")} + args;
}

} // namespace

bool ServeProcess::start(const QStringList &args, ServeCommand command)
{
    const QStringList line = serveCommandLine(command, args);
    process_.start(line.first(), line.mid(1));
    return process_.waitForStarted(kStartMs);
}

void ServeProcess::collect()
{
    partial_ += process_.readAllStandardError();
    qsizetype end;
    while ((end = partial_.indexOf('\n')) >= 0) {
        lines_ << QString::fromUtf8(partial_.left(end));
        partial_.remove(0, end + 1);
    }
}

QStringList ServeProcess::lines()
{
    collect();
    return lines_;
}

bool ServeProcess::waitForLine(const QString &text, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    // The lines are searched before the deadline and the process state are checked, so a timeout
    // of 0 still looks once, and the last words of a process that has ended are still found. Lines
    // from before the call count too.
    while (true) {
        for (const QString &line : lines())
            if (line.contains(text))
                return true;
        if (deadline.hasExpired() || process_.state() == QProcess::NotRunning)
            return false;
        // Waits in steps of at most 200 ms, or less near the deadline: with 50 ms left it waits
        // 50.
        process_.waitForReadyRead(int(qBound(qint64(1), deadline.remainingTime(), qint64(200))));
    }
}

int ServeProcess::stop(int signal)
{
    if (process_.state() == QProcess::NotRunning)
        return waitForExit(0);
    ::kill(pid_t(process_.processId()), signal);
    return waitForExit();
}

int ServeProcess::waitForExit(int timeoutMs)
{
    if (process_.state() != QProcess::NotRunning && !process_.waitForFinished(timeoutMs)) {
        process_.kill();
        process_.waitForFinished();
        collect();
        return -1;
    }
    collect();
    return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
}

ServiceRun runService(const QStringList &args, const QStringList &runAs, ServeCommand command)
{
    QProcess process;
    // `runAs` comes first, so its command becomes the program started and the service's command
    // line its arguments.
    const QStringList line = runAs + serveCommandLine(command, args);
    process.start(line.first(), line.mid(1));
    ServiceRun result;
    if (!process.waitForFinished(kServeWaitMs)) {
        process.kill();
        process.waitForFinished();
        // On a timeout the result keeps its defaults: exit code -1 and no output.
        return result;
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

bool makeTlsFiles(const QString &dir, TlsFiles *files)
{
    const QString openssl = programPath("openssl");
    // -nodes leaves the private keys unencrypted, so the programs can load them without asking for
    // a passphrase.
    const QStringList ec{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
    files->ca = dir + "/ca.pem";
    const QString caKey = dir + "/ca.key";
    if (!run(openssl, QStringList{"req", "-x509"} + ec +
                          QStringList{"-keyout", caKey, "-out", files->ca, "-days", "2", "-subj",
                                      "/CN=co2 test CA"}))
        return false;
    const QString extensions = dir + "/server.ext";
    // Clients check the host against these names, so the server certificate holds for both
    // localhost and 127.0.0.1.
    if (!writeFile(extensions, "subjectAltName=DNS:localhost,IP:127.0.0.1\n"))
        return false;
    const auto signedPair = [&](const QString &name, const QString &cn, const QStringList &ext,
                                QString *cert, QString *key) {
        *cert = QStringLiteral("%1/%2.pem").arg(dir, name);
        *key = QStringLiteral("%1/%2.key").arg(dir, name);
        const QString request = QStringLiteral("%1/%2.csr").arg(dir, name);
        // Makes a key and a signing request, then has the authority sign it; the authority's files
        // must exist by now. The extensions are passed at signing, because that is where the
        // certificate's content is settled.
        return run(openssl, QStringList{"req"} + ec +
                                QStringList{"-keyout", *key, "-out", request, "-subj", cn}) &&
               run(openssl, QStringList{"x509", "-req", "-in", request, "-CA", files->ca, "-CAkey",
                                        caKey, "-CAcreateserial", "-out", *cert, "-days", "2"} +
                                ext) &&
               QFile::setPermissions(*key, QFile::ReadOwner | QFile::WriteOwner);
    };
    return signedPair("server", "/CN=localhost", {"-extfile", extensions}, &files->serverCert,
                      &files->serverKey) &&
           signedPair("client", "/CN=co2ctl", {}, &files->clientCert, &files->clientKey);
}

QByteArray httpGet(int port, const QString &path)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(port));
    if (!socket.waitForConnected(kStartMs))
        return {};
    // An HTTP/1.0 request without keep-alive has the server close the connection after its answer,
    // which is what ends the loop below.
    socket.write(QStringLiteral("GET %1 HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n").arg(path).toUtf8());
    QByteArray response;
    const QDeadlineTimer deadline(kStartMs);
    while (socket.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
        socket.waitForReadyRead(int(qBound(qint64(1), deadline.remainingTime(), qint64(1000))));
        response += socket.readAll();
    }
    response += socket.readAll();
    const qsizetype body = response.indexOf("\r\n\r\n");
    // In "HTTP/1.1 200 OK" the three characters from index 9 are the status code.
    if (!response.startsWith("HTTP/1.") || response.mid(9, 3) != "200" || body < 0)
        return {};
    return response.mid(body + 4);
}
