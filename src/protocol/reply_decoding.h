#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// The reply as the operator sees it: one blank before every byte's two hexadecimal digits.
QString replyText(const QByteArray &bytes);

// The whole Modbus frame at the start of the bytes: address, function, byte count, that many
// data bytes and a correct CRC-16 (low-order byte first). Nothing when the bytes are too short
// or the CRC is wrong.
std::optional<QByteArray> modbusFrame(const QByteArray &bytes);

// The registers a measurement reply carries: pairs from byte 3 on while the pair starts at or
// before expectedLength - 3, and never past the frame's data.
std::vector<std::uint16_t> measurementRegisters(const QByteArray &frame, int expectedLength);

// The one register of a parameter reply (bytes 3 and 4); nothing when the data is shorter.
std::optional<std::uint16_t> parameterRegister(const QByteArray &frame);

// How a parameter row shows its register: row 0 as value / 10000 with four decimals
// (using the given decimal separator), every other row as a whole number.
QString parameterText(int row, std::uint16_t value, QChar decimalPoint);

// The address of an address reply (byte 3); nothing when the reply is shorter.
std::optional<std::uint8_t> addressByte(const QByteArray &bytes);
