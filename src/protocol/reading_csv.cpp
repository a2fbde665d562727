/*
 * Builds the CSV line of a reading: readingCsvLine puts the time from isoTimeWithOffset first,
 * then port, address and registers, and leaves the joining to csvLine.
 */
#include "reading_csv.h"

#include "csv_line.h"

#include <cstdlib>

QString isoTimeWithOffset(const QDateTime &at)
{
    const int offset = at.offsetFromUtc();
    // The sign is written apart, so the magnitude is split: -12600 seconds gives 210 minutes,
    // written -03:30.
    const int minutes = std::abs(offset) / 60;
    return at.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz")) + (offset < 0 ? '-' : '+') +
           QStringLiteral("%1:%2")
               .arg(minutes / 60, 2, 10, QLatin1Char('0'))
               .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QString readingCsvLine(const QDateTime &at, const QString &port, int address,
                       const std::vector<std::uint16_t> &registers)
{
    QStringList fields{isoTimeWithOffset(at), port, QString::number(address)};
    for (std::uint16_t value : registers)
        fields << QString::number(value);
    return csvLine(fields);
}
