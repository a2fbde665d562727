/*
 * Keeps one file open for appending whole lines, with one implementation for Unix and one for
 * other systems. open() must succeed before append() can write through the writer, which borrows
 * the descriptor held here. Failures go through fail(), which keeps the reason and closes the
 * file, so later appends return false until open() is called again. On Unix, append() first checks
 * that the path still names the open file.
 */
#include "files/append_file.h"

#include "files/entry_kind.h"
#include "files/file_error.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool AppendFile::open(const QString &path)
{
    close();
    error_.clear();
    path_ = path;
    // Looked at before opening: opening a device may act on it, and a pipe would wait.
    const EntryKind kind = entryKindAt(path);
    if (kind != EntryKind::File && kind != EntryKind::Missing)
        return fail(notRegularFileText(kind));
    // entryKindAt() follows links, so a dangling link also comes out as Missing; entryKindOf()
    // looks at the link itself and tells the two apart.
    if (kind == EntryKind::Missing && entryKindOf(path) == EntryKind::Link)
        return fail(notRegularFileText(EntryKind::Missing)); // would make a file elsewhere

    // O_NONBLOCK keeps the open from waiting if a pipe has taken the file's place since the look
    // above, and O_APPEND puts each write at the current end.
    const int flags = O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    fd_ = ::open(QFile::encodeName(path).constData(),
                 kind == EntryKind::Missing ? flags | O_CREAT | O_EXCL : flags, 0666);
    struct stat info = {};
    if (fd_ < 0 || ::fstat(fd_, &info) != 0)
        return fail(fileErrorText(errno));
    if (!S_ISREG(info.st_mode)) // it changed since it was looked at
        return fail(notRegularFileText(entryKindAt(path)));
    device_ = info.st_dev;
    inode_ = info.st_ino;
    // Taken before endHalfLine(), which may write to the file.
    startedEmpty_ = info.st_size == 0;
    writer_.setDescriptor(fd_);
    if (!writer_.endHalfLine())
        return fail(writer_.error());
    return true;
}

// Can be called repeatedly. The writer must forget the descriptor too, since the system may reuse
// its number; error_ stays, so the reason outlives the closing.
void AppendFile::close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    writer_.setDescriptor(-1);
}

bool AppendFile::append(const QByteArray &lines)
{
    if (!isOpen())
        return false;
    if (!stillInPlace())
        return false;
    return writer_.write(lines) || fail(writer_.error());
}

bool AppendFile::fail(const QString &why)
{
    error_ = why;
    close();
    return false;
}

// Lines written to a file that is no longer where it was named would be lost to whoever reads
// there.
bool AppendFile::stillInPlace()
{
    struct stat own = {};
    struct stat named = {};
    if (::fstat(fd_, &own) != 0)
        return fail(fileErrorText(errno));
    // stat() follows links, so a path that is a link to the open file still matches.
    const bool there = ::stat(QFile::encodeName(path_).constData(), &named) == 0;
    if (there && named.st_dev == device_ && named.st_ino == inode_)
        return true;
    if (there)
        return fail(QCoreApplication::translate("AppendFile", "文件已被换成另一个文件"));
    if (!QFileInfo(QFileInfo(path_).absolutePath()).isDir())
        return fail(QCoreApplication::translate("AppendFile", "文件所在的文件夹已被删除"));
    // No names left means deleted; a file renamed elsewhere still has a link count of at least 1.
    return fail(own.st_nlink == 0 ? QCoreApplication::translate("AppendFile", "文件已被删除")
                                  : QCoreApplication::translate("AppendFile", "文件已被移走"));
}
#else
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

bool AppendFile::open(const QString &path)
{
    close();
    error_.clear();
    path_ = path;
    const EntryKind kind = entryKindAt(path);
    if (kind != EntryKind::File && kind != EntryKind::Missing)
        return fail(notRegularFileText(kind));
    // Asked before _O_CREAT can make the file.
    startedEmpty_ = kind == EntryKind::Missing || QFileInfo(path).size() == 0;
    // _O_BINARY keeps each '\n' from being written as "\r\n".
    fd_ = ::_wopen(reinterpret_cast<const wchar_t *>(path.utf16()),
                   _O_WRONLY | _O_APPEND | _O_CREAT | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd_ < 0)
        return fail(fileErrorText(errno));
    writer_.setDescriptor(fd_);
    return true;
}

void AppendFile::close()
{
    if (fd_ >= 0)
        ::_close(fd_);
    fd_ = -1;
    writer_.setDescriptor(-1);
}

bool AppendFile::append(const QByteArray &lines)
{
    return isOpen() && (writer_.write(lines) || fail(writer_.error()));
}

bool AppendFile::fail(const QString &why)
{
    error_ = why;
    close();
    return false;
}
#endif
