/*
 * Turns a reading's registers into text: a blank-separated line, or a CSV header as wide as the
 * reading.
 */
#include "output_format.h"

#include "protocol/reading_csv.h"

#include <QStringList>

QString plainLine(const std::vector<std::uint16_t> &registers)
{
    QStringList values;
    for (std::uint16_t value : registers)
        values << QString::number(value);
    return values.join(' ');
}

QString csvHeader(int registers)
{
    QString header = QString::fromLatin1(ReadingCsvHeader);
    // The fixed header already names the first register, so 3 registers add only register_2 and
    // register_3.
    for (int k = 2; k <= registers; ++k)
        header += QStringLiteral(",register_%1").arg(k);
    return header;
}
