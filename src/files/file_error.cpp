#include "files/file_error.h"

#include <cerrno>
#include <cstring>

QString fileErrorText(int errorNumber)
{
    switch (errorNumber) {
    case ENOSPC: return QStringLiteral("磁盘已满");
#ifdef EDQUOT
    case EDQUOT: return QStringLiteral("超出磁盘配额");
#endif
    case EFBIG: return QStringLiteral("文件超过允许的大小");
    case EACCES:
    case EPERM: return QStringLiteral("没有权限");
    case EROFS: return QStringLiteral("文件系统只读");
    case ENOENT: return QStringLiteral("文件或文件夹不存在");
    case ENOTDIR: return QStringLiteral("路径中有一项不是文件夹");
    case EISDIR: return QStringLiteral("是文件夹，不是文件");
    case EIO: return QStringLiteral("磁盘读写出错");
    case EPIPE: return QStringLiteral("读取方已关闭");
    case ENXIO: return QStringLiteral("另一端没有程序读取");
    case ENAMETOOLONG: return QStringLiteral("文件名太长");
    case ELOOP: return QStringLiteral("链接层数太多");
    case EMFILE:
    case ENFILE: return QStringLiteral("打开的文件太多");
    case EBUSY: return QStringLiteral("文件正被占用");
    case EEXIST: return QStringLiteral("文件已存在");
    case EBADF: return QStringLiteral("没有打开以供写入");
    default: break;
    }
    const QString system = QString::fromLocal8Bit(std::strerror(errorNumber));
    if (system.isEmpty() || system.startsWith(QLatin1String("Unknown")))
        return QStringLiteral("系统错误 %1").arg(errorNumber);
    return QStringLiteral("系统错误 %1（%2）").arg(errorNumber).arg(system);
}
