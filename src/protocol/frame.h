#pragma once

#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>

// One request on the wire: six payload bytes and the CRC-16 of those six, low-order byte first.
using RequestFrame = std::array<std::uint8_t, 8>;

// CRC-16/MODBUS (reflected polynomial 0xA001, start 0xFFFF, no final XOR).
std::uint16_t crc16(const std::uint8_t *data, std::size_t length);

// The CRC of bytes 0..lastIndex of a request frame.
std::uint16_t Crc16(const RequestFrame &frame, int lastIndex);

// Two upper-case hexadecimal digits, high-order digit first.
QString FormatHex(std::uint8_t byte);

// The echo shown in the command box: every byte as two digits followed by one blank.
QString echoText(const RequestFrame &frame);

// The frame with the CRC of bytes 0..5 in bytes 6 (low-order) and 7 (high-order).
RequestFrame withCrc(RequestFrame frame);
