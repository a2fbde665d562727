#include "protocol/comm_settings_file.h"

#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QFileInfo>
#include <QSaveFile>

#include <charconv>

namespace {

// More than any line of port and rate can need; a larger file is not ours.
constexpr qint64 kMaxFileSize = 4096;

std::optional<std::int16_t> parseField(QByteArray field)
{
    field = field.trimmed();
    if (field.startsWith('+'))
        field.remove(0, 1);
    std::int16_t value = 0;
    const char *begin = field.constData();
    const char *end = begin + field.size();
    const auto [stop, ec] = std::from_chars(begin, end, value);
    if (field.isEmpty() || ec != std::errc() || stop != end)
        return std::nullopt;
    return value;
}

} // namespace

std::optional<StoredPortSettings> parseCommSet(const QByteArray &content)
{
    QByteArray text = content;
    text.replace("\r\n", "\n").replace('\r', '\n').replace(',', '\n');
    const QList<QByteArray> fields = text.split('\n');
    if (fields.size() < 2)
        return std::nullopt;
    const auto port = parseField(fields[0]);
    const auto rate = parseField(fields[1]);
    if (!port || !rate)
        return std::nullopt;
    return StoredPortSettings{*port, *rate};
}

QByteArray formatCommSet(const StoredPortSettings &settings)
{
    return QByteArray::number(settings.port) + ',' + QByteArray::number(settings.rate) + "\r\n";
}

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

namespace {

// Writes the whole line and hands it to the disk; false when any of it did not get there
// (a full disk or a file-size limit shows only when the buffered bytes are flushed).
bool writeWhole(QFileDevice &file, const QByteArray &line)
{
    return file.write(line) == line.size() && file.flush() && file.error() == QFile::NoError;
}

// In place, for a comm.set that may be written in a folder that takes no new files. A failed
// write puts the previous content back.
bool writeInPlace(const QString &path, const QByteArray &line)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    const QByteArray previous = file.read(kMaxFileSize);
    if (file.seek(0) && file.resize(0) && writeWhole(file, line))
        return true;
    file.unsetError();
    if (file.seek(0) && file.resize(0))
        writeWhole(file, previous);
    return false;
}

} // namespace

bool writeCommSet(const QString &settingsDir, const StoredPortSettings &settings)
{
    if (!settingsDir.isEmpty() && !QDir().mkpath(settingsDir)) // made on the first save
        return false;
    const QString path = commSetPath(settingsDir);
    // Only a plain file is replaced: a link to a device, a pipe, a folder or a dangling link
    // (which would create a file wherever it points) stay as they are.
    const QFileInfo existing(path);
    if ((existing.exists() || existing.isSymLink()) && !existing.isFile())
        return false;

    const QByteArray line = formatCommSet(settings);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return existing.exists() && writeInPlace(path, line);
    if (!writeWhole(file, line)) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
