#pragma once

#include "protocol/frame.h"

#include <cstdint>

// Every request this program sends, built from plain values, each a whole frame with its CRC.
// Which replies answer them is the reply matcher's to say.

// A read of `count` registers from `start` with a read function (3 or 4).
RequestFrame readRequest(std::uint8_t address, std::uint8_t function, std::uint16_t start,
                         std::uint16_t count);

// The calibration value's read: one register at `start` + the calibration row's offset.
RequestFrame calibrationReadRequest(std::uint8_t address, std::uint8_t function,
                                    std::uint8_t start);

// A write of `value` to one register (function 6), answered by its echo.
RequestFrame writeRegisterRequest(std::uint8_t address, std::uint16_t reg, std::uint16_t value);

// The write of a parameter row's register (0x0A, row + 5); the calibration value is row 4.
RequestFrame parameterWriteRequest(std::uint8_t address, int row, std::uint16_t value);

// The address change: the new address written to the address register. The sensor answers as
// to an address read, from its new address; a plain Modbus slave echoes the write.
RequestFrame addressChangeRequest(std::uint8_t address, std::uint8_t newAddress);

// The address read to the any-device address 250, answered by the one sensor on the line.
RequestFrame addressReadRequest();
