#pragma once

#include "protocol/frame.h"
#include "protocol/mbap.h"

#include <QByteArray>

#include <cstdint>

// What the gateway does with the first Modbus TCP request in the bytes a client sent. Every
// request is checked here, whole, before anything of it reaches the line.
struct GatewayRequest
{
    enum class Kind {
        Incomplete, // not whole yet: wait for more
        Malformed,  // not a request we take (protocol id, length, unit id): close the connection
        Forward,    // put `frame` on the line and answer with what comes back
        Broadcast,  // put `frame` on the line, answer nothing
        Refuse,     // answer with `exception`, nothing goes on the line
    };

    Kind kind = Kind::Incomplete;
    qsizetype length = 0; // bytes of the request, header included (not for Incomplete, Malformed)
    std::uint16_t transaction = 0;
    std::uint8_t unit = 0;
    std::uint8_t function = 0;
    RequestFrame frame{}; // the RTU frame with its CRC (Forward, Broadcast)
    std::uint8_t exception = 0;
};

// Modbus exception codes the gateway answers with.
namespace gatewayexception {
constexpr std::uint8_t IllegalFunction = 0x01;
constexpr std::uint8_t IllegalDataValue = 0x03;
constexpr std::uint8_t Busy = 0x06;
constexpr std::uint8_t PathUnavailable = mbap::PathUnavailable;
constexpr std::uint8_t TargetFailed = mbap::TargetFailed;
} // namespace gatewayexception

// The longest Modbus TCP frame: the header's 7 bytes and a PDU of 253.
constexpr qsizetype LongestGatewayFrame = 260;

// Reads (functions 3 and 4) of 1-125 registers from a device address 1-247 pass. A write
// (function 6, the address change with it), the address read (0x25, to 250 alone) and a write
// to every device (unit 0) pass only with `allowWrite`; any other function is refused.
GatewayRequest takeGatewayRequest(const QByteArray &bytes, bool allowWrite);

// The exception reply to a request, as its Modbus TCP frame.
QByteArray gatewayException(const GatewayRequest &request, std::uint8_t code);
