#include "port_names.h"

#include <QDir>
#include <QFileInfo>

QString portDeviceName(int port, const QString &portDirectory)
{
#ifdef Q_OS_WIN
    Q_UNUSED(portDirectory);
    return QStringLiteral("COM%1").arg(port);
#else
    const QFileInfo entry(portEntryPath(port, portDirectory));
    if (entry.exists()) {
        // Open the device by its own path so that two names for it share one lock file.
        return entry.canonicalFilePath();
    }
    if (entry.isSymLink())
        return entry.absoluteFilePath(); // a dangling link: opening it fails
    return QStringLiteral("/dev/ttyS%1").arg(port - 1);
#endif
}

QString portEntryPath(int port, const QString &portDirectory)
{
#ifdef Q_OS_WIN
    Q_UNUSED(portDirectory);
    return QStringLiteral("COM%1").arg(port);
#else
    return QDir(portDirectory).filePath(QStringLiteral("COM%1").arg(port));
#endif
}
