#pragma once

#include "options.h"
#include "protocol/frame.h"

// The requests of co2ctl, each a whole frame with its CRC. Which replies answer them is the
// reply matcher's to say, as for the window's.

// The measurement query: address, function, 0, start, 0, registers.
RequestFrame measurementRequest(const Options &options);
// The calibration register read: one register at start + the calibration row's offset.
RequestFrame calibrationReadRequest(const Options &options);
// The calibration write: function 6 to 0x0A09, answered by its echo.
RequestFrame calibrationWriteRequest(const Options &options);
// The address read to the any-device address 250, answered by the one sensor on the line.
RequestFrame addressReadRequest();
// The address change from --address to the new address. The sensor answers as to an address
// read, from its new address; a plain Modbus slave echoes the write.
RequestFrame addressChangeRequest(const Options &options);

// The request of a command that sends one (every command but listen).
RequestFrame requestFor(const Options &options);
