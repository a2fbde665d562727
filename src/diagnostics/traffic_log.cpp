/*
 * Keeps the latest lines in memory and counts each append in total_, which neither the cap nor a
 * clear lowers, so readers can keep comparing against it.
 */
#include "traffic_log.h"

#include "files/whole_file.h"

void TrafficLog::append(const QString &line)
{
    lines_.push_back(line);
    if (lines_.size() > std::size_t(MaxLines))
        lines_.pop_front();
    ++total_;
    emit appended();
}

void TrafficLog::clear()
{
    lines_.clear();
    emit cleared();
}

QStringList TrafficLog::newest(qint64 count) const
{
    const auto kept = qint64(lines_.size());
    QStringList lines;
    // With 100 lines kept, a count of 3 starts at index 97; a count above 100 starts at 0.
    for (auto i = std::max<qint64>(kept - count, 0); i < kept; ++i)
        lines << lines_[std::size_t(i)];
    return lines;
}

bool TrafficLog::save(const QString &path, QString *error) const
{
    QByteArray text;
    for (const QString &line : lines_)
        text += line.toUtf8() + '\n';
    return replaceFile(path, text, error);
}
