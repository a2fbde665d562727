#include "port_names.h"

#include "line_address.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

// A link's own target text, not resolved: a network address is no path.
QString linkText(const QString &path)
{
#ifdef Q_OS_UNIX
    char target[1024];
    const QByteArray encoded = QFile::encodeName(path);
    const auto length = ::readlink(encoded.constData(), target, sizeof target);
    if (length > 0 && std::size_t(length) < sizeof target)
        return QFile::decodeName(QByteArray(target, length));
#else
    Q_UNUSED(path);
#endif
    return {};
}

} // namespace

QString portDeviceName(int port, const QString &portDirectory)
{
#ifdef Q_OS_WIN
    Q_UNUSED(portDirectory);
    return QStringLiteral("COM%1").arg(port);
#else
    const QFileInfo entry(portEntryPath(port, portDirectory));
    if (entry.isSymLink()) {
        if (QString target = linkText(entry.absoluteFilePath()); isNetworkName(target))
            return target;
    }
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
