#pragma once

#include <QtGlobal>

#include <algorithm>
#include <chrono>

// The timing of a Modbus RTU line: how long its characters take at a baud rate, the silence that
// ends a frame, and how long a request waits for its reply unless told otherwise. Pure values:
// the line keeps the clock.
namespace linetiming {

// How long a request waits for its reply, and a scan's, which asks many addresses that do not
// answer.
constexpr int DefaultReplyTimeoutMs = 1000;
constexpr int DefaultScanTimeoutMs = 100;

// A character on the wire: a start bit, eight data bits and a stop bit.
constexpr int BitsPerCharacter = 10;

// Above 19200 baud Modbus fixes the silence instead of counting characters.
constexpr std::chrono::microseconds ShortestSilence{1750};

// The time `characters` characters take at the baud rate, rounded up to the microsecond.
constexpr std::chrono::microseconds charactersTime(qint32 baud, double characters)
{
    const double us = characters * BitsPerCharacter * 1e6 / std::max<qint32>(baud, 1);
    const auto whole = static_cast<std::chrono::microseconds::rep>(us);
    return std::chrono::microseconds(double(whole) < us ? whole + 1 : whole);
}

// The silence between two frames: 3.5 characters at the baud rate, at least ShortestSilence.
constexpr std::chrono::microseconds frameSilence(qint32 baud)
{
    return std::max(charactersTime(baud, 3.5), ShortestSilence);
}

} // namespace linetiming
