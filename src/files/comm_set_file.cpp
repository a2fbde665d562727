#include "files/comm_set_file.h"

#include "files/whole_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// More than any line of port and rate can need; a larger file is not ours.
constexpr qint64 kMaxFileSize = 4096;

} // namespace

QString commSetPath(const QString &settingsDir)
{
    return QDir(settingsDir).filePath("comm.set");
}

std::optional<StoredPortSettings> readCommSet(const QString &settingsDir)
{
    // Only a plain file: opening a pipe or a device of that name could wait forever.
    if (!QFileInfo(commSetPath(settingsDir)).isFile())
        return std::nullopt;
    QFile file(commSetPath(settingsDir));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return parseCommSet(file.read(kMaxFileSize));
}

bool writeCommSet(const QString &settingsDir, const StoredPortSettings &settings, QString *error)
{
    if (!settingsDir.isEmpty() && !QDir().mkpath(settingsDir)) { // made on the first save
        if (error)
            *error =
                QCoreApplication::translate("CommSetFile", "无法建立文件夹 %1").arg(settingsDir);
        return false;
    }
    return replaceFile(commSetPath(settingsDir), formatCommSet(settings), error);
}
