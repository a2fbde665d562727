/*
 * Computes the CRC of request frames, stores it in their last two bytes and writes bytes as
 * hexadecimal text. The table is built at compile time, so crc16 needs one lookup per byte;
 * withCrc reaches it through Crc16, which keeps the index inside the frame.
 */
#include "protocol/frame.h"

#include <algorithm>

namespace {

// The CRC of every byte value, one bit at a time, worked out once.
constexpr std::array<std::uint16_t, 256> kCrcTable = [] {
    std::array<std::uint16_t, 256> table{};
    for (unsigned value = 0; value < 256; ++value) {
        auto crc = std::uint16_t(value);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? std::uint16_t((crc >> 1) ^ 0xA001) : std::uint16_t(crc >> 1);
        table[value] = crc;
    }
    return table;
}();

} // namespace

std::uint16_t crc16(const std::uint8_t *data, std::size_t length)
{
    std::uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i < length; ++i)
        crc = std::uint16_t((crc >> 8) ^ kCrcTable[(crc ^ data[i]) & 0xFF]);
    return crc;
}

std::uint16_t Crc16(const RequestFrame &frame, int lastIndex)
{
    const int last = std::min(lastIndex, int(frame.size()) - 1);
    // A negative index covers no bytes and gives the start value, as crc16 does for length 0.
    return last < 0 ? 0xFFFF : crc16(frame.data(), std::size_t(last) + 1);
}

QString FormatHex(std::uint8_t byte)
{
    static const char digits[] = "0123456789ABCDEF";
    const QChar pair[2] = {QLatin1Char(digits[byte >> 4]), QLatin1Char(digits[byte & 0x0F])};
    return QString(pair, 2);
}

QString echoText(const RequestFrame &frame)
{
    QString text;
    text.reserve(qsizetype(frame.size()) * 3);
    for (std::uint8_t byte : frame)
        text += FormatHex(byte) + QLatin1Char(' ');
    return text;
}

RequestFrame withCrc(RequestFrame frame)
{
    // Bytes 6 and 7 stay out of the sum, so a frame that already has its CRC gets the same one
    // again.
    const std::uint16_t crc = Crc16(frame, 5);
    frame[6] = std::uint8_t(crc & 0xFF);
    frame[7] = std::uint8_t(crc >> 8);
    return frame;
}
