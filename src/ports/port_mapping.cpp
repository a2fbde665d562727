/*
 * Makes and removes the COMn symbolic links of the settings folder on Unix; elsewhere both
 * operations only return a refusal. Each one first refuses an entry that is not a link, then
 * removes the link found; mapping also makes the folder and creates the new link last. Failures
 * travel as text for the operator, an empty string meaning success.
 */
#include "port_mapping.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_UNIX
#include <unistd.h>

namespace {

QString systemReason(int error)
{
    switch (error) {
    case EACCES:
    case EPERM: return QCoreApplication::translate("PortMapping", "没有写入权限");
    case EROFS: return QCoreApplication::translate("PortMapping", "文件系统只读");
    case ENOSPC: return QCoreApplication::translate("PortMapping", "磁盘已满");
    case ENOTDIR:
    case ENOENT: return QCoreApplication::translate("PortMapping", "文件夹不存在");
    default: return QString::fromLocal8Bit(std::strerror(error));
    }
}

QString linkPath(const QString &settingsDir, int port)
{
    return QDir(settingsDir).filePath(QStringLiteral("COM%1").arg(port));
}

// Empty when `path` is free or a link; otherwise why it must stay.
QString refuseNonLink(const QString &path)
{
    const QFileInfo entry(path);
    // exists() follows links, so a link to a present device counts as existing; isSymLink() is
    // what lets such an entry through to be replaced.
    if (entry.isSymLink() || !entry.exists())
        return {};
    return QCoreApplication::translate("PortMapping", "%1 不是链接，未改动")
        .arg(QDir::toNativeSeparators(path));
}

QString removeLink(const QString &path)
{
    // unlink() takes away the link itself, not the device it leads to. An entry that is already
    // absent counts as removed.
    if (::unlink(QFile::encodeName(path).constData()) == 0 || errno == ENOENT)
        return {};
    return QCoreApplication::translate("PortMapping", "无法删除 %1：%2")
        .arg(QDir::toNativeSeparators(path), systemReason(errno));
}

} // namespace

QString mapComPort(const QString &settingsDir, int port, const QString &devicePath)
{
    const QString path = linkPath(settingsDir, port);
    if (QString refused = refuseNonLink(path); !refused.isEmpty())
        return refused;
    if (!QDir().mkpath(settingsDir))
        return QCoreApplication::translate("PortMapping", "无法创建文件夹 %1")
            .arg(QDir::toNativeSeparators(settingsDir));
    // symlink() does not overwrite an existing name, so the earlier link has to go first.
    if (QString failed = removeLink(path); !failed.isEmpty())
        return failed;
    // The target is stored as plain text without being looked up, so an unplugged device or a
    // network address can be mapped too.
    if (::symlink(QFile::encodeName(devicePath).constData(), QFile::encodeName(path).constData()) !=
        0)
        return QCoreApplication::translate("PortMapping", "无法创建 %1：%2")
            .arg(QDir::toNativeSeparators(path), systemReason(errno));
    return {};
}

QString unmapComPort(const QString &settingsDir, int port)
{
    const QString path = linkPath(settingsDir, port);
    if (QString refused = refuseNonLink(path); !refused.isEmpty())
        return refused;
    return removeLink(path);
}

#else // COMn names a port of the system itself there; there is nothing to link.

QString mapComPort(const QString &, int, const QString &)
{
    return QCoreApplication::translate("PortMapping", "此系统上 COM 端口不能映射");
}

QString unmapComPort(const QString &, int)
{
    return QCoreApplication::translate("PortMapping", "此系统上 COM 端口不能映射");
}

#endif
