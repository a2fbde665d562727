#pragma once

#include <QByteArray>
#include <QString>

// What a file the service reads must be, beyond a readable regular file.
enum class FileRule {
    Readable,            // a certificate
    NotWritableByOthers, // the configuration: no other user may change what it says
    Private,             // a password or a private key: others may neither read nor write it,
                         // the group may read it (root:co2 0640 or 0600 are both fine)
};

// Why the file at `path` cannot be used as `what` ("配置文件", "密码文件"...); empty when it can.
QString fileProblem(const QString &path, const QString &what, FileRule rule);

struct Secret
{
    QByteArray value;
    QString error;
};

// The password: the first line of a private file, without its line end; never empty.
Secret readPasswordFile(const QString &path);
