#include "csv_log.h"

#include "protocol/reading_csv.h"

bool CsvLog::start(const QString &path)
{
    stop();
    error_.clear();
    file_.setFileName(path);
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
        error_ = file_.errorString();
        return false;
    }
    return file_.size() > 0 || write(QByteArray(ReadingCsvHeader) + '\n');
}

void CsvLog::stop()
{
    if (file_.isOpen())
        file_.close();
}

bool CsvLog::append(const QDateTime &at, int port, int address, int ppm)
{
    if (!file_.isOpen())
        return false;
    return write(QStringLiteral("%1,COM%2,%3,%4\n")
                     .arg(isoTimeWithOffset(at))
                     .arg(port)
                     .arg(address)
                     .arg(ppm)
                     .toUtf8());
}

bool CsvLog::write(const QByteArray &line)
{
    if (file_.write(line) == line.size() && file_.flush())
        return true;
    error_ = file_.errorString();
    file_.close();
    return false;
}
