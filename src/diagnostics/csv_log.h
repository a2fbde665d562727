#pragma once

#include "files/append_file.h"

#include <QDateTime>
#include <QString>

// Concentration readings appended to a CSV file, one whole line each, written as it comes:
// time,port,address,co2_ppm. A new or empty file gets the header line first. Only a regular file
// is written (see AppendFile).
class CsvLog
{
  public:
    // Opens the file for appending; false and error() when it cannot be written.
    bool start(const QString &path);
    void stop();
    bool active() const { return file_.isOpen(); }
    QString path() const { return file_.path(); }
    QString error() const { return error_; }

    // False and error() when the line could not be written; the file is closed then. `port` is
    // the port's name ("COM1"), quoted in the line where it must be.
    bool append(const QDateTime &at, const QString &port, int address, int ppm);

  private:
    bool write(const QByteArray &line);

    AppendFile file_;
    QString error_;
};
