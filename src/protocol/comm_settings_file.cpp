/*
 * Turns stored settings text into two 16-bit numbers and back; what formatCommSet writes,
 * parseCommSet reads to the same values.
 */
#include "protocol/comm_settings_file.h"

#include <QList>

#include <charconv>

namespace {

std::optional<std::int16_t> parseField(QByteArray field)
{
    field = field.trimmed();
    if (field.startsWith('+'))
        field.remove(0, 1);
    std::int16_t value = 0;
    const char *begin = field.constData();
    const char *end = begin + field.size();
    // A number outside 16 bits, such as 40000, sets ec, and a trailing letter leaves stop short of
    // end.
    const auto [stop, ec] = std::from_chars(begin, end, value);
    if (field.isEmpty() || ec != std::errc() || stop != end)
        return std::nullopt;
    return value;
}

} // namespace

std::optional<StoredPortSettings> parseCommSet(const QByteArray &content)
{
    QByteArray text = content;
    // CR LF goes first: taken as two ends, it would put an empty field between a port and a rate
    // on separate lines.
    text.replace("\r\n", "\n").replace('\r', '\n').replace(',', '\n');
    const QList<QByteArray> fields = text.split('\n');
    if (fields.size() < 2)
        return std::nullopt;
    const auto port = parseField(fields[0]);
    const auto rate = parseField(fields[1]);
    if (!port || !rate)
        return std::nullopt;
    return StoredPortSettings{*port, *rate};
}

QByteArray formatCommSet(const StoredPortSettings &settings)
{
    return QByteArray::number(settings.port) + ',' + QByteArray::number(settings.rate) + "\r\n";
}
