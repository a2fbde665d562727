/*
 * Turns an error number into a short translated text. A switch holds the numbers that have wording
 * of their own; the others get the C library's text together with the number. The number is a
 * parameter and errno is not read here, so callers must save errno before another call changes it.
 */
#include "files/file_error.h"

#include <QCoreApplication>

#include <cerrno>
#include <cstring>

QString fileErrorText(int errorNumber)
{
    switch (errorNumber) {
    case ENOSPC: return QCoreApplication::translate("FileError", "磁盘已满");
#ifdef EDQUOT
    // Not every platform's errno.h defines EDQUOT, and without the guard this case would not
    // compile there.
    case EDQUOT: return QCoreApplication::translate("FileError", "超出磁盘配额");
#endif
    case EFBIG: return QCoreApplication::translate("FileError", "文件超过允许的大小");
    case EACCES:
    case EPERM: return QCoreApplication::translate("FileError", "没有权限");
    case EROFS: return QCoreApplication::translate("FileError", "文件系统只读");
    case ENOENT: return QCoreApplication::translate("FileError", "文件或文件夹不存在");
    case ENOTDIR: return QCoreApplication::translate("FileError", "路径中有一项不是文件夹");
    case EISDIR: return QCoreApplication::translate("FileError", "是文件夹，不是文件");
    case EIO: return QCoreApplication::translate("FileError", "磁盘读写出错");
    case EPIPE: return QCoreApplication::translate("FileError", "读取方已关闭");
    case ENXIO: return QCoreApplication::translate("FileError", "另一端没有程序读取");
    case ENAMETOOLONG: return QCoreApplication::translate("FileError", "文件名太长");
    case ELOOP: return QCoreApplication::translate("FileError", "链接层数太多");
    case EMFILE:
    case ENFILE: return QCoreApplication::translate("FileError", "打开的文件太多");
    case EBUSY: return QCoreApplication::translate("FileError", "文件正被占用");
    case EEXIST: return QCoreApplication::translate("FileError", "文件已存在");
    case EBADF: return QCoreApplication::translate("FileError", "没有打开以供写入");
    default: break;
    }
    // strerror() answers in the locale's encoding. For a number the C library does not know, glibc
    // gives text like "Unknown error 9999"; that is dropped and only "系统错误 9999" is said.
    const QString system = QString::fromLocal8Bit(std::strerror(errorNumber));
    if (system.isEmpty() || system.startsWith(QLatin1String("Unknown")))
        return QCoreApplication::translate("FileError", "系统错误 %1").arg(errorNumber);
    // The system's text goes in last, so a percent sign in it is not taken for a place marker.
    return QCoreApplication::translate("FileError", "系统错误 %1（%2）")
        .arg(errorNumber)
        .arg(system);
}
