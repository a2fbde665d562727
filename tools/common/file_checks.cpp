/*
 * Checks a file's type, owner and permissions before its contents are used, and reads passwords
 * under the strictest of these rules. fileProblem() and readCheckedFile() both go through
 * openChecked(), which hands over a descriptor only when the opened file has passed.
 * readPasswordFile() builds on readCheckedFile() and overwrites its buffer before it returns.
 * Problems come back as message texts, where an empty one means success.
 */
#include "file_checks.h"

#include <QCoreApplication>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Why a file with this status cannot be used as `what`; empty when it can.
QString statusProblem(const struct stat &status, const QString &path, const QString &what,
                      FileRule rule)
{
    if (!S_ISREG(status.st_mode))
        return QCoreApplication::translate("FileChecks", "%1 %2 不是普通文件").arg(what, path);
    if (rule == FileRule::Readable)
        return {};
    // The effective user counts, since that is whose rights the program uses to open the file.
    if (status.st_uid != ::geteuid() && status.st_uid != 0)
        return QCoreApplication::translate(
                   "FileChecks", "%1 %2 属于另一个用户（uid %3），应属于运行本程序的用户或 root")
            .arg(what, path)
            .arg(status.st_uid);
    // Tested before the group bit, because its advice clears both: mode 0666 is told go-w, mode
    // 0664 only g-w.
    if (status.st_mode & S_IWOTH)
        return QCoreApplication::translate("FileChecks", "%1 %2 其他用户可写，请 chmod go-w")
            .arg(what, path);
    if (status.st_mode & S_IWGRP)
        return QCoreApplication::translate("FileChecks", "%1 %2 同组可写，请 chmod g-w")
            .arg(what, path);
    // Reading by the group is allowed: 0640 passes and 0644 does not.
    if (rule == FileRule::Private && (status.st_mode & S_IROTH))
        return QCoreApplication::translate("FileChecks", "%1 %2 其他用户可读，请 chmod 600 或 640")
            .arg(what, path);
    return {};
}

QString openProblem(int error, const QString &path, const QString &what)
{
    if (error == ENOENT || error == ENOTDIR)
        return QCoreApplication::translate("FileChecks", "%1 %2 不存在").arg(what, path);
    if (error == EACCES)
        return QCoreApplication::translate("FileChecks", "%1 %2 没有读权限").arg(what, path);
    return QCoreApplication::translate("FileChecks", "%1 %2 无法读取：%3")
        .arg(what, path, QString::fromLocal8Bit(std::strerror(error)));
}

// The file opened for reading once it has passed the rule; -1 with a problem otherwise. It is
// looked at before it is opened, so that no device or FIFO is ever opened, and again after.
int openChecked(const QString &path, const QString &what, FileRule rule, QString *problem)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat status = {};
    // stat() follows symbolic links, so the rule applies to the file a link leads to.
    if (::stat(name.constData(), &status) != 0) {
        *problem = openProblem(errno, path, what);
        return -1;
    }
    if (*problem = statusProblem(status, path, what, rule); !problem->isEmpty())
        return -1;
    // The path may lead to something else by now. O_NONBLOCK keeps the open from waiting for a
    // FIFO's writer, and O_NOCTTY keeps a terminal from becoming the controlling one.
    const int fd = ::open(name.constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *problem = openProblem(errno, path, what);
        return -1;
    }
    // Asks about the open descriptor and not the path, so the answer is about the very file that
    // will be read. Success here leaves the problem empty.
    if (::fstat(fd, &status) != 0)
        *problem = openProblem(errno, path, what);
    else
        *problem = statusProblem(status, path, what, rule);
    if (problem->isEmpty())
        return fd;
    ::close(fd);
    return -1;
}

} // namespace

QString fileProblem(const QString &path, const QString &what, FileRule rule)
{
    QString problem;
    // Opening the file also shows whether it can be read, which the status check does not test.
    const int fd = openChecked(path, what, rule, &problem);
    if (fd >= 0)
        ::close(fd);
    return problem;
}

CheckedFile readCheckedFile(const QString &path, const QString &what, FileRule rule, qint64 limit)
{
    CheckedFile checked;
    const int fd = openChecked(path, what, rule, &checked.error);
    if (fd < 0)
        return checked;
    QFile file;
    // With AutoCloseHandle the QFile closes the descriptor once the open has succeeded; until then
    // it must be closed here.
    if (!file.open(fd, QIODevice::ReadOnly, QFile::AutoCloseHandle)) {
        ::close(fd);
        checked.error = QCoreApplication::translate("FileChecks", "%1 %2 无法读取：%3")
                            .arg(what, path, file.errorString());
        return checked;
    }
    checked.bytes = file.read(limit + 1);
    if (file.error() != QFile::NoError) {
        // What was read before the error is dropped, so that a partial file is not taken for a
        // whole one.
        checked.bytes.clear();
        checked.error = QCoreApplication::translate("FileChecks", "%1 %2 无法读取：%3")
                            .arg(what, path, file.errorString());
    }
    return checked;
}

Secret readPasswordFile(const QString &path)
{
    Secret secret;
    const QString what = QCoreApplication::translate("FileChecks", "密码文件");
    CheckedFile file = readCheckedFile(path, what, FileRule::Private, LargestPasswordFile);
    secret.error = file.error;
    if (!secret.error.isEmpty())
        return secret;
    QByteArray &bytes = file.bytes;
    // The limit is for the whole file: a short first line does not help if too much follows it.
    if (bytes.size() > LargestPasswordFile) {
        bytes.fill('\0');
        secret.error =
            QCoreApplication::translate("FileChecks", "%1 %2 太大（超过 %3 字节）：第一行应为密码")
                .arg(what, path)
                .arg(LargestPasswordFile);
        return secret;
    }
    const qsizetype end = bytes.indexOf('\n');
    if (end >= 0) {
        // Zeroed first, because truncate() only shortens the array and leaves the bytes in memory.
        // "abc\r\nnote" has its line end at 4, is cut to "abc\r" and then loses the '\r'. Without
        // a '\n' the whole file is the password.
        std::fill(bytes.begin() + end, bytes.end(), '\0');
        bytes.truncate(end);
    }
    if (bytes.endsWith('\r'))
        bytes.chop(1);
    if (bytes.isEmpty())
        secret.error =
            QCoreApplication::translate("FileChecks", "%1 %2 的第一行是空的").arg(what, path);
    else if (bytes.contains('\0'))
        secret.error =
            QCoreApplication::translate("FileChecks", "%1 %2 的第一行含 NUL 字节").arg(what, path);
    else
        secret.value = bytes;
    // QByteArray copies on write, so a password just stored in secret.value stays as it is; after
    // a refusal this overwrites the bytes that were read.
    bytes.fill('\0');
    return secret;
}
