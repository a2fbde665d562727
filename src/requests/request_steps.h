#pragma once

#include "protocol/frame.h"
#include "protocol/reply_check.h"

#include <optional>

struct Panel;

// The steps every request handler shares, each acting on the window's state and serial component.

// Discards what was received and arms the receive event at `threshold` bytes (0: no events).
// Ends active-upload mode.
void receiveReset(Panel &p, int threshold);

// Computes the CRC over bytes 0..5 into HiByte and LoByte, then puts them in bytes 6 and 7.
void appendCrc(Panel &p, RequestFrame &frame);

// Appends the frame's echo to CmdText.
void buildEcho(Panel &p, const RequestFrame &frame);

// Shows CmdText in the command box.
void showEcho(Panel &p);

// Sends the eight bytes; a refusal is skipped. A frame that went out makes `reply` (by default
// the one its address and function ask for) the only reply decoded from now on.
void sendFrame(Panel &p, const RequestFrame &frame);
void sendFrame(Panel &p, const RequestFrame &frame, std::optional<ExpectedReply> reply);

// The refusal of a request that finds the port closed: tells the operator, shows red and clears
// CommReady. True when the port is open and the request may go on.
bool portOpenOrRefuse(Panel &p);

// A request that turns the light green when it sends: green and send when the port is open,
// red and nothing sent otherwise.
void sendOrShowRed(Panel &p, const RequestFrame &frame);
void sendOrShowRed(Panel &p, const RequestFrame &frame, std::optional<ExpectedReply> reply);
