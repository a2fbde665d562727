/*
 * Writes readings as whole CSV lines through an AppendFile, keeping that file's error text
 * whenever opening or writing fails.
 */
#include "csv_log.h"

#include "protocol/reading_csv.h"

bool CsvLog::start(const QString &path)
{
    stop();
    error_.clear();
    if (!file_.open(path)) {
        error_ = file_.error();
        return false;
    }
    // Only a file that started empty gets the header; if writing it fails, the start fails too.
    return !file_.startedEmpty() || write(QByteArray(ReadingCsvHeader) + '\n');
}

void CsvLog::stop()
{
    file_.close();
}

bool CsvLog::append(const QDateTime &at, const QString &port, int address, int ppm)
{
    if (!file_.isOpen())
        return false;
    return write((readingCsvLine(at, port, address, {std::uint16_t(ppm)}) + '\n').toUtf8());
}

bool CsvLog::write(const QByteArray &line)
{
    if (file_.append(line))
        return true;
    error_ = file_.error();
    return false;
}
