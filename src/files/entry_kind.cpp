/*
 * Tells what stands at a path and puts it into words for messages. entryKindAt() answers for what
 * the path leads to, entryKindOf() for the entry itself, so a link shows as Link only in the
 * second. On Unix both sort the mode bits through one helper; elsewhere QFileInfo tells just
 * folders, files and other things apart.
 */
#include "files/entry_kind.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <sys/stat.h>

namespace {

EntryKind kindOfMode(mode_t mode)
{
    if (S_ISREG(mode))
        return EntryKind::File;
    if (S_ISDIR(mode))
        return EntryKind::Folder;
    if (S_ISFIFO(mode))
        return EntryKind::Fifo;
    if (S_ISCHR(mode))
        return EntryKind::CharDevice;
    if (S_ISBLK(mode))
        return EntryKind::BlockDevice;
    if (S_ISSOCK(mode))
        return EntryKind::Socket;
    if (S_ISLNK(mode))
        return EntryKind::Link;
    return EntryKind::Other;
}

} // namespace

EntryKind entryKindAt(const QString &path)
{
    struct stat info = {};
    // Any failure of stat() counts as Missing, also a folder on the way that may not be searched.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return EntryKind::Missing;
    return kindOfMode(info.st_mode);
}

EntryKind entryKindOf(const QString &path)
{
    struct stat info = {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return EntryKind::Missing;
    return kindOfMode(info.st_mode);
}
#else
namespace {

EntryKind kindOfInfo(const QFileInfo &info)
{
    // exists() follows links, so a link that leads nowhere is Missing here.
    if (!info.exists())
        return EntryKind::Missing;
    if (info.isDir())
        return EntryKind::Folder;
    return info.isFile() ? EntryKind::File : EntryKind::Other;
}

} // namespace

EntryKind entryKindAt(const QString &path)
{
    return kindOfInfo(QFileInfo(path));
}

EntryKind entryKindOf(const QString &path)
{
    const QFileInfo info(path);
    // The link test comes first, because kindOfInfo() would describe the target.
    return info.isSymLink() ? EntryKind::Link : kindOfInfo(info);
}
#endif

QString entryKindName(EntryKind kind)
{
    switch (kind) {
    case EntryKind::Missing: return QCoreApplication::translate("EntryKind", "不存在");
    case EntryKind::File: return QCoreApplication::translate("EntryKind", "文件");
    case EntryKind::Folder: return QCoreApplication::translate("EntryKind", "文件夹");
    case EntryKind::Fifo: return QCoreApplication::translate("EntryKind", "管道");
    case EntryKind::CharDevice: return QCoreApplication::translate("EntryKind", "字符设备");
    case EntryKind::BlockDevice: return QCoreApplication::translate("EntryKind", "块设备");
    case EntryKind::Socket: return QCoreApplication::translate("EntryKind", "套接字");
    case EntryKind::Link: return QCoreApplication::translate("EntryKind", "链接");
    // Leaves the switch for the text below; without a default, compilers can warn when a new kind
    // has no case.
    case EntryKind::Other: break;
    }
    return QCoreApplication::translate("EntryKind", "其他");
}

QString notRegularFileText(EntryKind kind)
{
    // Missing gets the wording for a dangling link, as a plain missing file is no reason for
    // AppendFile::open() to refuse.
    if (kind == EntryKind::Missing)
        return QCoreApplication::translate("EntryKind", "链接指向的文件不存在");
    return QCoreApplication::translate("EntryKind", "不是普通文件（是%1）")
        .arg(entryKindName(kind));
}
