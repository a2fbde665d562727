#pragma once

#include "options.h"
#include "protocol/frame.h"
#include "protocol/reply_check.h"

#include <vector>

// One request of co2ctl and the replies that answer it.
struct Ask
{
    RequestFrame frame{};
    std::vector<ExpectedReply> answers;
};

// The measurement query: address, function, 0, start, 0, registers.
Ask measurementAsk(const Options &options);
// The calibration register read: one register at start + 9.
Ask calibrationReadAsk(const Options &options);
// The calibration write: function 6 to 0x0A09, answered by its echo.
Ask calibrationWriteAsk(const Options &options);
// The address read to address 250, answered by the one sensor on the line.
Ask addressReadAsk();
// The address change from --address to the new address. The sensor answers as to an address
// read, from its new address; a plain Modbus slave echoes the write.
Ask addressChangeAsk(const Options &options);

// The request of a command that sends one (every command but listen).
Ask askFor(const Options &options);
