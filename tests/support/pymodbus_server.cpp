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
        const QList<QByteArray> said = check.readAllStandardError().trimmed().split('\n');
        return QStringLiteral("pymodbus's server cannot be imported: ") +
               QString::fromLocal8Bit(said.last()) + install;
    }
    return {};
}

bool PymodbusServer::start(const QList<ModbusUnit> &units)
{
    if (isRunning())
        return false;
    QJsonObject table;
    for (const ModbusUnit &unit : units)
        table.insert(QString::number(unit.unit),
                     QJsonObject{{"holding", values(unit.holding)}, {"input", values(unit.input)}});
    process_.start(kPython,
                   {QStringLiteral(PYMODBUS_SERVER_SCRIPT), QString::number(port_),
                    QString::fromUtf8(QJsonDocument(table).toJson(QJsonDocument::Compact))});
    if (!process_.waitForStarted(kStartTimeoutMs))
        return false;
    const QByteArray ready = "listening on " + QByteArray::number(port_);
    const QDeadlineTimer deadline(kStartTimeoutMs);
    while (!process_.canReadLine()) {
        if (deadline.hasExpired() ||
            !process_.waitForReadyRead(int(qMax<qint64>(deadline.remainingTime(), 1))))
            return false;
    }
    return process_.readLine().trimmed() == ready;
}

void PymodbusServer::stop()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    ::kill(pid_t(process_.processId()), SIGTERM);
    if (!process_.waitForFinished(kStopTimeoutMs)) {
        process_.kill();
        process_.waitForFinished(kStopTimeoutMs);
    }
    said_ += QString::fromLocal8Bit(process_.readAllStandardError());
}

QString PymodbusServer::errorOutput()
{
    said_ += QString::fromLocal8Bit(process_.readAllStandardError());
    return said_;
}
