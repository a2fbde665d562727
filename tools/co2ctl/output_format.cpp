#include "output_format.h"

#include "protocol/reply_decoding.h"

#include <QStringList>

#include <cstdlib>

QString plainLine(const std::vector<std::uint16_t> &registers)
{
    QStringList values;
    for (std::uint16_t value : registers)
        values << QString::number(value);
    return values.join(' ');
}

QString csvHeader(int registers)
{
    QString header = QStringLiteral("time,port,address,co2_ppm");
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
    QStringList fields{isoTime(time), csvField(port), QString::number(address)};
    for (std::uint16_t value : registers)
        fields << QString::number(value);
    return fields.join(',');
}

QString isoTime(const QDateTime &time)
{
    // The offset written out also at UTC (+00:00, not Z), as the window's CSV log has it.
    const int offset = time.offsetFromUtc();
    const int minutes = std::abs(offset) / 60;
    return time.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz")) + (offset < 0 ? '-' : '+') +
           QStringLiteral("%1:%2")
               .arg(minutes / 60, 2, 10, QLatin1Char('0'))
               .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QString traceLine(const QDateTime &time, bool sent, const QByteArray &bytes)
{
    return time.toString(QStringLiteral("HH:mm:ss.zzz")) +
           (sent ? QStringLiteral(" 发送") : QStringLiteral(" 接收")) + replyText(bytes);
}
