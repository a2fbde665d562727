#pragma once

#include "protocol/line_timing.h"

#include <QString>

#include <cstdint>

// The kinds of request a reply is decoded for: the values that CmdType holds.
enum class CmdKind : std::int16_t {
    None = 0,
    Measurement = 1, // measurement query and active upload
    ParameterRead = 2,
    ParameterWrite = 3,
    Address = 5, // address read and change
};

// The variables that the handlers share. The window owns the one instance.
struct WindowState
{
    std::int16_t CommNum = 0;
    std::int16_t CommRate = 0;
    std::int32_t HiByte = 0; // low-order CRC byte of the request being built (sent first)
    std::uint8_t LoByte = 0; // high-order CRC byte (sent second)
    bool CommReady = false;
    QString CmdText;
    std::int16_t CmdType = 0;
    std::int16_t RecvLen = 0;
    std::int16_t ParamIndex = 0;
    std::int32_t RecvCount = 0;

    void setCmdType(CmdKind kind) { CmdType = std::int16_t(kind); }
    bool cmdTypeIs(CmdKind kind) const { return CmdType == std::int16_t(kind); }

    // True while a message box is open: polling ticks do nothing then, so that a port that has
    // gone brings one message and not one per tick.
    bool holdTicks = false;

    // How long a request waits for its reply before it counts as unanswered.
    int replyTimeoutMs = linetiming::DefaultReplyTimeoutMs;
};
