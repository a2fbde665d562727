#pragma once

// The input of the reply fuzzers: CmdType (2 bytes, little-endian), RecvLen (2), ParamIndex (2),
// an event code selector (1), then the received bytes.

#include "fuzz_check.h"
#include "line/comm_control.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

inline constexpr std::size_t kHeaderLength = 7;

struct Input
{
    std::int16_t cmdType;
    std::int16_t recvLen;
    std::int16_t paramIndex;
    int event;
    std::uint8_t selector; // the raw event selector byte
    QByteArray bytes;
};

inline std::int16_t int16At(const std::uint8_t *data)
{
    return std::int16_t(data[0] | data[1] << 8);
}

inline Input readInput(const std::uint8_t *data, std::size_t size)
{
    // A selector of 0xF0 and above stands for an event other than "bytes received".
    const int event = data[6] < 0xF0 ? CommControl::EvReceive : CommControl::EvDeviceLost + data[6];
    return {int16At(data),
            int16At(data + 2),
            int16At(data + 4),
            event,
            data[6],
            QByteArray(reinterpret_cast<const char *>(data + kHeaderLength),
                       qsizetype(size - kHeaderLength))};
}

inline unsigned byteAt(const QByteArray &bytes, qsizetype i)
{
    return std::uint8_t(bytes[i]);
}

// The length of the whole frame at the start of the bytes when its CRC is right; 0 otherwise.
inline qsizetype checkedFrameLength(const QByteArray &bytes)
{
    if (bytes.size() < 3)
        return 0;
    const qsizetype length = 5 + qsizetype(byteAt(bytes, 2));
    if (bytes.size() < length)
        return 0;
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.constData());
    const unsigned sent = byteAt(bytes, length - 2) | byteAt(bytes, length - 1) << 8;
    return referenceCrc(data, std::size_t(length - 2)) == sent ? length : 0;
}
