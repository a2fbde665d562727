#pragma once

#include <cstdint>

// The sensor's Modbus RTU vocabulary: function codes, addresses, registers and reply lengths.
namespace modbus {

// Function codes.
constexpr std::uint8_t ReadHoldingRegisters = 3;
constexpr std::uint8_t ReadInputRegisters = 4;
constexpr std::uint8_t WriteSingleRegister = 6;
constexpr std::uint8_t ReadAddress = 0x25;
// Set in the function code of a reply that reports an exception.
constexpr std::uint8_t ExceptionFlag = 0x80;

// The address every sensor answers, whatever its own (only one sensor may be on the line).
constexpr std::uint8_t AnyDevice = 0xFA;
// Device addresses run from 1 to this; 0 is the broadcast, the ones above are reserved.
constexpr int HighestDeviceAddress = 247;

// Written registers: the parameter block (high byte 0x0A, the row + 5 as low byte, so the
// calibration row 4 is 0x0A09) and the device address.
constexpr std::uint8_t ParameterBlock = 0x0A;
constexpr int ParameterRowOffset = 5;
constexpr int CalibrationRow = 4;
constexpr std::uint16_t parameterRegister(int row)
{
    return std::uint16_t(ParameterBlock << 8 | std::uint8_t(row + ParameterRowOffset));
}
constexpr std::uint16_t CalibrationRegister = parameterRegister(CalibrationRow); // 0x0A09
constexpr std::uint16_t AddressRegister = 0x0B00;

// Reply lengths in bytes: address, function, byte count, the data, two CRC bytes.
constexpr int HeaderLength = 3;
constexpr int CrcLength = 2;
constexpr int readReplyLength(int registers)
{
    return registers * 2 + HeaderLength + CrcLength;
}
constexpr int ParameterReadReplyLength = readReplyLength(1); // 7
constexpr int ParameterWriteReplyLength = 6;                 // the receive threshold of a write
constexpr int AddressReplyLength = 7;
constexpr int AddressReplyThreshold = 6;
constexpr int ExceptionReplyLength = 5; // address, function | 0x80, exception code, CRC
constexpr int EchoReplyLength = 8;      // a single write's echo
constexpr int UploadRegisters = 3;
constexpr int UploadReplyLength = readReplyLength(UploadRegisters); // 11

// The highest address an address change may give.
constexpr int HighestNewAddress = 35;

} // namespace modbus
