/*
 * Turns the bytes of a reply into registers, an address or display text. modbusFrame cuts the
 * checked frame from the front, and measurementRegisters and parameterRegister read pairs, high
 * byte first, from such a frame; they look at its length but not at its CRC. replyText and
 * addressByte take the bytes as they came.
 */
#include "protocol/reply_decoding.h"

#include "protocol/frame.h"
#include "protocol/modbus.h"

namespace {

std::uint8_t at(const QByteArray &bytes, qsizetype i)
{
    return std::uint8_t(bytes[i]);
}

constexpr int kHeaderLength = modbus::HeaderLength; // address, function, byte count
constexpr int kCrcLength = modbus::CrcLength;

} // namespace

QString replyText(const QByteArray &bytes)
{
    QString text;
    text.reserve(bytes.size() * 3);
    for (char byte : bytes)
        text += QLatin1Char(' ') + FormatHex(std::uint8_t(byte));
    return text;
}

std::optional<QByteArray> modbusFrame(const QByteArray &bytes)
{
    if (bytes.size() < kHeaderLength)
        return std::nullopt;
    const qsizetype length = kHeaderLength + at(bytes, 2) + kCrcLength;
    if (bytes.size() < length)
        return std::nullopt;
    const auto *data = reinterpret_cast<const std::uint8_t *>(bytes.constData());
    const std::uint16_t crc = crc16(data, std::size_t(length - kCrcLength));
    const std::uint16_t sent = std::uint16_t(at(bytes, length - 2) | (at(bytes, length - 1) << 8));
    if (crc != sent)
        return std::nullopt;
    // Trailing bytes are dropped, because measurementRegisters counts the end of the data back
    // from the frame's size.
    return bytes.left(length);
}

std::vector<std::uint16_t> measurementRegisters(const QByteArray &frame, int expectedLength)
{
    std::vector<std::uint16_t> registers;
    const qsizetype dataEnd = frame.size() - kCrcLength;
    // For an 11-byte frame and expectedLength 11, dataEnd is 9 and pairs start at 3, 5 and 7; with
    // expectedLength 9 the bound 6 stops after two.
    const int bound = expectedLength - 3;
    for (qsizetype i = kHeaderLength; i <= bound && i + 1 < dataEnd; i += 2)
        registers.push_back(std::uint16_t(at(frame, i) * 256 + at(frame, i + 1)));
    return registers;
}

std::optional<std::uint16_t> parameterRegister(const QByteArray &frame)
{
    if (frame.size() < kHeaderLength + 2 + kCrcLength)
        return std::nullopt;
    return std::uint16_t(at(frame, 3) * 256 + at(frame, 4));
}

QString parameterText(int row, std::uint16_t value, QChar decimalPoint)
{
    if (row != 0)
        return QString::number(value);
    // QString::number writes a point in any locale, so the replacement finds it: 12345 gives
    // 1.2345, or 1,2345 with a comma.
    QString text = QString::number(value / 10000.0, 'f', 4);
    text.replace(QLatin1Char('.'), decimalPoint);
    return text;
}

std::optional<std::uint8_t> addressByte(const QByteArray &bytes)
{
    if (bytes.size() <= 3)
        return std::nullopt;
    return at(bytes, 3);
}
