/*
 * Builds eight-byte request frames: address, function and two 16-bit words, high byte first, with
 * withCrc supplying the last two bytes. Reads put start and count in the two words, writes put
 * register and value. The narrower builders work out a register and pass it on, so the byte order
 * is settled in few places.
 */
#include "protocol/request_frames.h"

#include "protocol/modbus.h"

namespace {

std::uint8_t high(std::uint16_t value)
{
    return std::uint8_t(value >> 8);
}

std::uint8_t low(std::uint16_t value)
{
    return std::uint8_t(value & 0xFF);
}

} // namespace

RequestFrame readRequest(std::uint8_t address, std::uint8_t function, std::uint16_t start,
                         std::uint16_t count)
{
    return withCrc({address, function, high(start), low(start), high(count), low(count)});
}

// The sum is cut to a byte, so the start's high byte in the frame is 0; a sum of 260 would ask for
// register 4.
RequestFrame calibrationReadRequest(std::uint8_t address, std::uint8_t function, std::uint8_t start)
{
    // The register number stays one byte, as the window sends it.
    const auto reg = std::uint8_t(start + modbus::CalibrationRow + modbus::ParameterRowOffset);
    return readRequest(address, function, reg, 1);
}

RequestFrame writeRegisterRequest(std::uint8_t address, std::uint16_t reg, std::uint16_t value)
{
    return withCrc(
        {address, modbus::WriteSingleRegister, high(reg), low(reg), high(value), low(value)});
}

RequestFrame parameterWriteRequest(std::uint8_t address, int row, std::uint16_t value)
{
    return writeRegisterRequest(address, modbus::parameterRegister(row), value);
}

RequestFrame addressChangeRequest(std::uint8_t address, std::uint8_t newAddress)
{
    return writeRegisterRequest(address, modbus::AddressRegister, newAddress);
}

RequestFrame addressReadRequest()
{
    return withCrc({modbus::AnyDevice, modbus::ReadAddress, 0x02, 0, 0, 1});
}
