#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

// Files as the tests read and write them, whole.

// The file's bytes; empty when it cannot be read.
inline QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes the file anew with `content`; false when not every byte went.
inline bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(content) == content.size();
}

// The readings of a CSV log (the fourth field of each line after the header), in order.
inline QStringList csvReadings(const QString &path)
{
    QStringList readings;
    const QList<QByteArray> lines = contentOf(path).split('\n');
    for (const QByteArray &line : lines.mid(1))
        if (!line.isEmpty())
            readings << QString::fromUtf8(line).section(',', 3, 3);
    return readings;
}
