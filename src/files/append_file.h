#pragma once

#include "files/line_writer.h"

#include <QByteArray>
#include <QString>

// Lines appended to a regular file, as a log takes them. Only a regular file is opened: a new
// one is made as such; a folder, pipe, device, socket or a link that leads nowhere is refused at
// once, never opened and waited on. A half line at the end of the file gets its line end first.
// Every line goes out whole or not at all (see LineWriter). A file that was removed or moved
// away, or whose folder was, is noticed before the next line is written. Any failure closes the
// file and says why.
class AppendFile
{
  public:
    AppendFile() = default;
    ~AppendFile() { close(); }
    AppendFile(const AppendFile &) = delete;
    AppendFile &operator=(const AppendFile &) = delete;

    // False and error() when the file cannot be written.
    bool open(const QString &path);
    void close();
    bool isOpen() const { return fd_ >= 0; }
    QString path() const { return path_; }
    // The file held nothing when it was opened: the place for a header line.
    bool startedEmpty() const { return startedEmpty_; }

    // `lines` each end in '\n'. False and error() when they did not all go; the file is closed.
    bool append(const QByteArray &lines);
    // Why the file could not be opened or written, in words.
    QString error() const { return error_; }

  private:
    bool fail(const QString &why);
    bool stillInPlace();

    QString path_;
    int fd_ = -1;
    quint64 device_ = 0;
    quint64 inode_ = 0;
    bool startedEmpty_ = false;
    LineWriter writer_;
    QString error_;
};
