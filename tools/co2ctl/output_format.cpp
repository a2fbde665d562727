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
    for (int k = 2; k <= registers; ++k)
        header += QStringLiteral(",register_%1").arg(k);
    return header;
}

namespace {

QString csvField(const QString &text)
{
    if (!text.contains(',') && !text.contains('"') && !text.contains('\n'))
        return text;
    QString quoted = text;
    quoted.replace('"', QLatin1String("\"\""));
    return '"' + quoted + '"';
}

} // namespace

QString csvLine(const QDateTime &time, const QString &port, std::uint8_t address,
                const std::vector<std::uint16_t> &registers)
{
    QStringList fields{isoTimeWithOffset(time), csvField(port), QString::number(address)};
    for (std::uint16_t value : registers)
        fields << QString::number(value);
    return fields.join(',');
}
