#pragma once

#include "options.h"
#include "protocol/frame.h"

// The requests of co2ctl from its options, built by the protocol's request builders. Which
// replies answer them is the reply matcher's to say, as for the window's.

// The measurement query: `registers` registers from `start`.
RequestFrame measurementRequest(const Options &options);
// The calibration register read: one register at start + the calibration row's offset.
RequestFrame calibrationReadRequest(const Options &options);
// The calibration write: function 6 to 0x0A09, answered by its echo.
RequestFrame calibrationWriteRequest(const Options &options);
// The address change from --address to the new address.
RequestFrame addressChangeRequest(const Options &options);

// The request of a command that sends one (every command but listen); the address read goes to
// the any-device address.
RequestFrame requestFor(const Options &options);
