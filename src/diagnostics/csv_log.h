#pragma once

#include <QDateTime>
#include <QFile>
#include <QString>

// Concentration readings appended to a CSV file, one line each, flushed as it is written:
// time,port,address,co2_ppm. A new or empty file gets the header line first.
class CsvLog
{
  public:
    // Opens the file for appending; false and error() when it cannot be written.
    bool start(const QString &path);
    void stop();
    bool active() const { return file_.isOpen(); }
    QString path() const { return file_.fileName(); }
    QString error() const { return error_; }

    // False and error() when the line could not be written; the file is closed then.
    bool append(const QDateTime &at, int port, int address, int ppm);

  private:
    bool write(const QByteArray &line);

    QFile file_;
    QString error_;
};
