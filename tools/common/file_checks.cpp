#include "file_checks.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

namespace {

constexpr qint64 kLargestPasswordFile = 4096;

} // namespace

QString fileProblem(const QString &path, const QString &what, FileRule rule)
{
    const QFileInfo info(path);
    if (!info.exists())
        return QCoreApplication::translate("FileChecks", "%1 %2 不存在").arg(what, path);
    if (!info.isFile())
        return QCoreApplication::translate("FileChecks", "%1 %2 不是普通文件").arg(what, path);
    if (!info.isReadable())
        return QCoreApplication::translate("FileChecks", "%1 %2 没有读权限").arg(what, path);
    const QFile::Permissions p = info.permissions();
    if (rule != FileRule::Readable && (p & QFile::WriteOther))
        return QCoreApplication::translate("FileChecks", "%1 %2 其他用户可写，请 chmod o-w")
            .arg(what, path);
    if (rule == FileRule::Private && (p & (QFile::ReadOther | QFile::WriteGroup)))
        return QCoreApplication::translate("FileChecks",
                                           "%1 %2 其他用户可读或同组可写，请 chmod 600 或 640")
            .arg(what, path);
    return {};
}

Secret readPasswordFile(const QString &path)
{
    Secret secret;
    const QString what = QCoreApplication::translate("FileChecks", "密码文件");
    secret.error = fileProblem(path, what, FileRule::Private);
    if (!secret.error.isEmpty())
        return secret;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        secret.error = QCoreApplication::translate("FileChecks", "%1 %2 无法读取：%3")
                           .arg(what, path, file.errorString());
        return secret;
    }
    QByteArray bytes = file.read(kLargestPasswordFile + 1);
    if (bytes.size() > kLargestPasswordFile) {
        secret.error =
            QCoreApplication::translate("FileChecks", "%1 %2 太大：第一行应为密码").arg(what, path);
        return secret;
    }
    const qsizetype end = bytes.indexOf('\n');
    if (end >= 0)
        bytes.truncate(end);
    if (bytes.endsWith('\r'))
        bytes.chop(1);
    if (bytes.isEmpty()) {
        secret.error =
            QCoreApplication::translate("FileChecks", "%1 %2 的第一行是空的").arg(what, path);
        return secret;
    }
    secret.value = bytes;
    return secret;
}
