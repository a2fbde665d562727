#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <deque>

// The lines of the traffic record, the newest last; the oldest drop off beyond the cap.
class TrafficLog : public QObject
{
    Q_OBJECT

  public:
    static constexpr int MaxLines = 10000;

    using QObject::QObject;

    void append(const QString &line);
    void clear();

    int size() const { return int(lines_.size()); }
    const std::deque<QString> &lines() const { return lines_; }
    // How many lines were ever appended; a reader that remembers it knows what is new.
    qint64 total() const { return total_; }
    // The newest `count` lines (at most the ones kept), oldest first.
    QStringList newest(qint64 count) const;

    // Writes every kept line to the file, UTF-8, one a line, all or nothing: on failure the file
    // stays as it was and `error` says why.
    bool save(const QString &path, QString *error) const;

  signals:
    void appended();
    void cleared();

  private:
    std::deque<QString> lines_;
    qint64 total_ = 0;
};
