#pragma once

#include "protocol/frame.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <vector>

// Frames for tests, written as the traffic record shows them.

// "01 03 02 01 A4" -> the bytes; blanks are ignored.
inline QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

inline QByteArray hex(const QString &text)
{
    return QByteArray::fromHex(text.toLatin1());
}

// The bytes followed by their CRC-16, low-order byte first.
inline QByteArray withCrc(const QByteArray &payload)
{
    const std::uint16_t crc = crc16(reinterpret_cast<const std::uint8_t *>(payload.constData()),
                                    std::size_t(payload.size()));
    return payload + char(crc & 0xFF) + char(crc >> 8);
}

// A request from its six payload bytes (the CRC is added) or all eight.
inline RequestFrame request(const char *text)
{
    QByteArray bytes = hex(text);
    if (bytes.size() == 6)
        bytes = withCrc(bytes);
    RequestFrame frame{};
    std::copy_n(bytes.begin(), std::min<qsizetype>(bytes.size(), 8), frame.begin());
    return frame;
}

inline QByteArray bytesOf(const RequestFrame &frame)
{
    return QByteArray(reinterpret_cast<const char *>(frame.data()), qsizetype(frame.size()));
}

// A read reply: address, function, the byte count and the registers, high byte first, and the CRC.
inline QByteArray registerReply(std::uint8_t address, std::uint8_t function,
                                const std::vector<std::uint16_t> &registers)
{
    QByteArray payload;
    payload += char(address);
    payload += char(function);
    payload += char(registers.size() * 2);
    for (std::uint16_t value : registers)
        payload += QByteArray(1, char(value >> 8)) + char(value & 0xFF);
    return withCrc(payload);
}

// The bytes as upper-case pairs with one blank between them: "01 03 02".
inline QString hexText(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}
