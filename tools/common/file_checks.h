#pragma once

#include <QByteArray>
#include <QString>

// What a file the service reads must be, beyond a readable regular file.
enum class FileRule {
    Readable, // a certificate
    // The configuration: it says which password file is read and where it is sent, so it must
    // belong to the user the program runs as (or to root), and only its owner may write it.
    Owned,
    // A password or a private key: as Owned, and others may not read it either; the group may
    // (root:co2 0640 or 0600 are both fine).
    Private,
};

// Why the file at `path` cannot be used as `what` ("配置文件", "密码文件"...); empty when it can.
QString fileProblem(const QString &path, const QString &what, FileRule rule);

struct CheckedFile
{
    QByteArray bytes; // at most limit + 1 bytes, so that a caller tells a file that is too large
    QString error;
};

// The file read through the very descriptor that was checked, so that what is read is what
// passed the rule.
CheckedFile readCheckedFile(const QString &path, const QString &what, FileRule rule, qint64 limit);

// The longest password file, and so the longest password.
constexpr qint64 LargestPasswordFile = 4096;

struct Secret
{
    QByteArray value;
    QString error;
};

// The password: the first line of a private file, without its line end; never empty, no NUL.
Secret readPasswordFile(const QString &path);
