/*
 * Runs a Python script as a child process on a port chosen at construction. start() and
 * startForwarder() only build the arguments; both go through launch(), which succeeds once the
 * script has printed the expected ready line. stop() ends the process and keeps its error output
 * for errorOutput().
 */
#include "support/pymodbus_server.h"

#include "support/serve_support.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <signal.h>

namespace {

constexpr int kStartTimeoutMs = 20000;
constexpr int kStopTimeoutMs = 20000;
// Debian's, with its packages: the python3 first on PATH may be another one without them.
const QString kPython = QStringLiteral("/usr/bin/python3");

QJsonArray values(const QList<quint16> &registers)
{
    QJsonArray array;
    for (quint16 value : registers)
        array.append(int(value));
    return array;
}

} // namespace

PymodbusServer::PymodbusServer() : port_(freePort()) {}

PymodbusServer::~PymodbusServer()
{
    stop();
}

// Returns an empty string when the server can be used, otherwise a reason to show. The import is
// really tried, because the interpreter can be there without the packages.
QString PymodbusServer::missing()
{
    const QString install = QStringLiteral(
        " (scripts/install-deps.sh installs python3-pymodbus and python3-serial-asyncio)");
    if (!QFileInfo(kPython).isExecutable())
        return kPython + QStringLiteral(" is not installed") + install;
    QProcess check;
    check.start(kPython, {"-c", "import pymodbus.server"});
    if (!check.waitForFinished(kStartTimeoutMs) || check.exitStatus() != QProcess::NormalExit ||
        check.exitCode() != 0) {
        // Python ends a traceback with the error itself, so the last line is the useful one.
        // Splitting empty output still gives one empty element, so last() has something to return.
        const QList<QByteArray> said = check.readAllStandardError().trimmed().split('\n');
        return QStringLiteral("pymodbus's server cannot be imported: ") +
               QString::fromLocal8Bit(said.last()) + install;
    }
    return {};
}

QString PymodbusServer::version()
{
    QProcess ask;
    ask.start(kPython, {"-c", "import pymodbus; print(pymodbus.__version__)"});
    if (!ask.waitForFinished(kStartTimeoutMs))
        return {};
    // A failed import prints nothing on standard output, so it gives an empty version as well.
    return QString::fromLocal8Bit(ask.readAllStandardOutput()).trimmed();
}

bool PymodbusServer::start(const QList<ModbusUnit> &units)
{
    // Unit 1 with holding registers 5 and 7 and no input registers becomes
    // {"1":{"holding":[5,7],"input":[]}}. The unit number is the key, so a later entry with the
    // same number replaces the earlier one.
    QJsonObject table;
    for (const ModbusUnit &unit : units)
        table.insert(QString::number(unit.unit),
                     QJsonObject{{"holding", values(unit.holding)}, {"input", values(unit.input)}});
    return launch(QStringLiteral(PYMODBUS_SERVER_SCRIPT),
                  {QString::fromUtf8(QJsonDocument(table).toJson(QJsonDocument::Compact))});
}

bool PymodbusServer::startForwarder(const QString &device, int baud, const QList<int> &units)
{
    QStringList list;
    for (int unit : units)
        list << QString::number(unit);
    return launch(QStringLiteral(PYMODBUS_FORWARDER_SCRIPT),
                  {device, QString::number(baud), list.join(',')});
}

// Runs the script on our port; returns once it accepts connections.
bool PymodbusServer::launch(const QString &script, const QStringList &arguments)
{
    if (isRunning())
        return false;
    process_.start(kPython, QStringList{script, QString::number(port_)} + arguments);
    if (!process_.waitForStarted(kStartTimeoutMs))
        return false;
    const QByteArray ready = "listening on " + QByteArray::number(port_);
    const QDeadlineTimer deadline(kStartTimeoutMs);
    // One deadline covers the whole wait, so output without a line end cannot prolong it. A script
    // that exits early makes waitForReadyRead() return false, which ends the wait at once.
    while (!process_.canReadLine()) {
        if (deadline.hasExpired() ||
            !process_.waitForReadyRead(int(qMax<qint64>(deadline.remainingTime(), 1))))
            return false;
    }
    // The first line must match exactly, port number included; any other text counts as a failed
    // start.
    return process_.readLine().trimmed() == ready;
}

void PymodbusServer::stop()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    ::kill(pid_t(process_.processId()), SIGTERM);
    // SIGTERM gets 20 seconds to take effect before the process is killed.
    if (!process_.waitForFinished(kStopTimeoutMs)) {
        process_.kill();
        process_.waitForFinished(kStopTimeoutMs);
    }
    said_ += QString::fromLocal8Bit(process_.readAllStandardError());
}

QString PymodbusServer::errorOutput()
{
    // Reading removes the text from the process's buffer, so it is gathered in said_ and each call
    // returns everything so far.
    said_ += QString::fromLocal8Bit(process_.readAllStandardError());
    return said_;
}
