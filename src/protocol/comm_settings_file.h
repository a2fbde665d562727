#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

// The stored port number and baud rate, as kept in comm.set in the settings folder.
struct StoredPortSettings
{
    std::int16_t port = 0;
    std::int16_t rate = 0;
};

// Reads the first two fields (a field ends at a comma or a line end) as 16-bit integers.
// Nothing when the text has fewer than two such numbers.
std::optional<StoredPortSettings> parseCommSet(const QByteArray &content);

// "port,rate" followed by CR LF.
QByteArray formatCommSet(const StoredPortSettings &settings);

QString commSetPath(const QString &settingsDir);

// Nothing when the file is missing, not a plain file, unreadable or garbled.
std::optional<StoredPortSettings> readCommSet(const QString &settingsDir);

// False when the whole line did not reach the disk, or comm.set is there but not a plain file
// (which is then left alone). A missing settings folder is made first. The content is replaced
// at once through a new file where the folder allows it, in place otherwise; either way a failed
// write leaves the previous content.
bool writeCommSet(const QString &settingsDir, const StoredPortSettings &settings);
