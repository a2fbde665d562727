#include "gateway_note.h"

#include "files/whole_file.h"
#include "ports/line_address.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {

constexpr qint64 kLongestNote = 300;

// Where the serial port's lock files are: the first of these folders the program may write, as
// Qt's serial port chooses it.
QString lockDirectory()
{
    static const char *const folders[] = {"/var/lock",         "/etc/locks", "/var/spool/locks",
                                          "/var/spool/uucp",   "/tmp",       "/var/tmp",
                                          "/var/lock/lockdev", "/run/lock"};
    for (const char *folder : folders) {
        const QFileInfo info(QString::fromLatin1(folder));
        if (info.isDir() && info.isWritable())
            return info.filePath();
    }
    return QStringLiteral("/run/lock");
}

// The lock file's name as Qt's serial port makes it: LCK.. and the device's path under /dev
// with every '/' made '_'.
QString lockName(const QString &devicePath)
{
    QString name = devicePath;
    if (name.startsWith(QLatin1String("/dev/")))
        name.remove(0, 5);
    return QStringLiteral("LCK..") + name.replace('/', '_');
}

#ifdef Q_OS_UNIX
bool notOlder(const timespec &a, const timespec &b)
{
    return a.tv_sec > b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec >= b.tv_nsec);
}

// Only the owner of the device's lock may speak for it, in a file no one else may change,
// written since that lock was taken: a note left by a service that was killed is older than the
// lock of whoever holds the device now.
bool trusted(const QString &note, const QString &lock)
{
    struct stat noteInfo = {};
    struct stat lockInfo = {};
    return ::lstat(QFile::encodeName(note).constData(), &noteInfo) == 0 &&
           ::stat(QFile::encodeName(lock).constData(), &lockInfo) == 0 &&
           S_ISREG(noteInfo.st_mode) && noteInfo.st_uid == lockInfo.st_uid &&
           (noteInfo.st_mode & (S_IWGRP | S_IWOTH)) == 0 &&
           notOlder(noteInfo.st_mtim, lockInfo.st_mtim);
}
#else
bool trusted(const QString &, const QString &)
{
    return false;
}
#endif

} // namespace

QString gatewayNotePath(const QString &devicePath)
{
    return QDir(lockDirectory()).filePath(lockName(devicePath) + QStringLiteral(".gateway"));
}

bool writeGatewayNote(const QString &devicePath, const QString &portName, QString *error)
{
    const QString path = gatewayNotePath(devicePath);
    if (!replaceFile(path, portName.toUtf8() + '\n', error))
        return false;
    // Readable by every user whatever the service's umask; writable by the service alone.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                    QFile::ReadOther);
    return true;
}

void removeGatewayNote(const QString &devicePath)
{
    QFile::remove(gatewayNotePath(devicePath));
}

QString notedGateway(const QString &devicePath)
{
    const QString path = gatewayNotePath(devicePath);
    if (!trusted(path, QDir(lockDirectory()).filePath(lockName(devicePath))))
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(file.read(kLongestNote)).trimmed();
    const auto address = lineAddress(text);
    return address && address->kind == LineKind::ModbusTcp ? text : QString();
}
