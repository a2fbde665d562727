#pragma once

#include "protocol/frame.h"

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

// Sends the eight bytes; a refusal is skipped. Which reply answers a frame that went out is the
// reply matcher's to say.
void sendFrame(Panel &p, const RequestFrame &frame);

// The refusal of a request that finds the port closed: tells the operator, shows red and clears
// CommReady. True when the port is open and the request may go on.
bool portOpenOrRefuse(Panel &p);

// A request that turns the light green when it sends: green and send when the port is open,
// red and nothing sent otherwise.
void sendOrShowRed(Panel &p, const RequestFrame &frame);
