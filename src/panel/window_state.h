#pragma once

#include "panel/awaited_replies.h"
#include "protocol/reply_check.h"

#include <QString>

#include <cstdint>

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

    // True while a message box is open: polling ticks do nothing then, so that a port that has
    // gone brings one message and not one per tick.
    bool holdTicks = false;

    // How long a request waits for its reply before it counts as unanswered.
    int replyTimeoutMs = 1000;

    // The replies still owed to the requests sent; a reply is decoded only for the newest.
    AwaitedReplies replies;

    // Active-upload mode: the sensor sends readings unasked. The bytes of a reading that has not
    // fully come yet wait here for the rest.
    bool uploading = false;
    ReplyStream uploadStream;
};
