#pragma once

#include "frame.h"

struct Panel;

// The steps every request handler shares, each acting on the window's state and serial component.

// Discards what was received and arms the receive event at `threshold` bytes (0: no events).
void receiveReset(Panel &p, int threshold);

// Computes the CRC over bytes 0..5 into HiByte and LoByte, then puts them in bytes 6 and 7.
void appendCrc(Panel &p, RequestFrame &frame);

// Appends the frame's echo to CmdText.
void buildEcho(Panel &p, const RequestFrame &frame);

// Shows CmdText in the command box.
void showEcho(Panel &p);

// Sends the eight bytes; a refusal is skipped.
void sendFrame(Panel &p, const RequestFrame &frame);
