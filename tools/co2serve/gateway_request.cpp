/*
 * Takes the first Modbus TCP request in a buffer and decides what becomes of it. Checks go from
 * framing to meaning: length, unit id and PDU size first, then function, write permission and
 * register count. The first group ends in Malformed, the second in Refuse with an exception code,
 * and what passes is rebuilt as an RTU frame. No state is kept, and removing the bytes is left to
 * the caller.
 */
#include "gateway_request.h"

#include "protocol/mbap.h"
#include "protocol/modbus.h"

namespace {

using Kind = GatewayRequest::Kind;

constexpr int kMostRegisters = 125;
constexpr std::uint8_t kWriteMultipleRegisters = 16;
// Unit id and the PDU of every request the sensors take: function and two words.
constexpr qsizetype kRtuRequestLength = 6;

// Modbus words are big-endian: 0x01 0x2C gives 1 * 256 + 44 = 300. The casts matter where char is
// signed; both bytes must exist.
int word(const QByteArray &bytes, qsizetype at)
{
    return std::uint8_t(bytes[at]) * 256 + std::uint8_t(bytes[at + 1]);
}

GatewayRequest refused(GatewayRequest request, std::uint8_t code)
{
    request.kind = Kind::Refuse;
    request.exception = code;
    return request;
}

// The address read is grouped with the writes, so it too needs allowWrite.
bool isWrite(std::uint8_t function)
{
    return function == modbus::WriteSingleRegister || function == kWriteMultipleRegisters ||
           function == modbus::ReadAddress;
}

// A whole frame of a known function: what becomes of it.
GatewayRequest judged(GatewayRequest request, const QByteArray &unitAndPdu, bool allowWrite)
{
    const std::uint8_t f = request.function;
    const bool read = f == modbus::ReadHoldingRegisters || f == modbus::ReadInputRegisters;
    if (!read && !isWrite(f))
        return refused(request, gatewayexception::IllegalFunction);
    // The sensors know no write of several registers.
    if (f == kWriteMultipleRegisters || (isWrite(f) && !allowWrite))
        return refused(request, gatewayexception::IllegalFunction);
    // A broadcast gets no reply, so a read sent to unit 0 could return nothing.
    if (read && request.unit == 0)
        return refused(request, gatewayexception::IllegalFunction);
    // The register count follows the unit id, the function and the two-byte start address, hence
    // offset 4.
    if (read && (word(unitAndPdu, 4) < 1 || word(unitAndPdu, 4) > kMostRegisters))
        return refused(request, gatewayexception::IllegalDataValue);
    RequestFrame frame{};
    for (qsizetype i = 0; i < kRtuRequestLength; ++i)
        frame[std::size_t(i)] = std::uint8_t(unitAndPdu[i]);
    request.frame = withCrc(frame);
    request.kind = request.unit == 0 ? Kind::Broadcast : Kind::Forward;
    return request;
}

// The unit ids a request may go to: a device address, the broadcast, 250 for the address read.
bool unitTaken(std::uint8_t unit, std::uint8_t function)
{
    return unit <= modbus::HighestDeviceAddress ||
           (unit == modbus::AnyDevice && function == modbus::ReadAddress);
}

} // namespace

GatewayRequest takeGatewayRequest(const QByteArray &bytes, bool allowWrite)
{
    GatewayRequest request;
    const qsizetype length = mbap::frameLength(bytes);
    if (length < 0 || length > LongestGatewayFrame) {
        request.kind = Kind::Malformed;
        return request;
    }
    if (length == 0 || bytes.size() < length)
        return request; // Incomplete
    request.length = length;
    request.transaction = std::uint16_t(word(bytes, 0));
    // The unit id is the last byte of the 7-byte header, so the slice starts at offset 6; a
    // 12-byte read request leaves six bytes.
    const QByteArray unitAndPdu =
        bytes.mid(mbap::HeaderLength - 1, length - (mbap::HeaderLength - 1));
    request.unit = std::uint8_t(unitAndPdu[0]);
    request.function = std::uint8_t(unitAndPdu[1]);
    // Function 16 is left out, so its longer PDU reaches judged() and earns an exception instead
    // of a closed connection.
    const bool known = request.function == modbus::ReadHoldingRegisters ||
                       request.function == modbus::ReadInputRegisters ||
                       request.function == modbus::WriteSingleRegister ||
                       request.function == modbus::ReadAddress;
    if (!unitTaken(request.unit, request.function) ||
        (known && unitAndPdu.size() != kRtuRequestLength)) {
        request.kind = Kind::Malformed;
        return request;
    }
    return judged(request, unitAndPdu, allowWrite);
}

QByteArray gatewayException(const GatewayRequest &request, std::uint8_t code)
{
    QByteArray unitAndPdu;
    unitAndPdu.append(char(request.unit));
    // Modbus marks an exception by the function's high bit: a refused 0x03 returns as 0x83.
    unitAndPdu.append(char(request.function | modbus::ExceptionFlag));
    unitAndPdu.append(char(code));
    return mbap::replyFrame(request.transaction, unitAndPdu);
}
