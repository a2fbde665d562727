#pragma once

#include "protocol/frame.h"

#include <QByteArray>

#include <cstdint>
#include <optional>

// Modbus TCP's framing (the MBAP header): a transaction id, the protocol 0, the length of what
// follows, the unit id, then the PDU without a CRC. A request goes out so; a reply is turned back
// into the frame the wire would carry, so that the one reply matcher judges it.
namespace mbap {

constexpr qsizetype HeaderLength = 7; // transaction, protocol, length, unit id
// The longest PDU Modbus allows, and so the longest length field (unit id + PDU).
constexpr int LongestPdu = 253;

// The request as its Modbus TCP frame: unit id = the device address, the PDU without the CRC.
QByteArray requestFrame(const RequestFrame &request, std::uint16_t transaction);

// A reply as its Modbus TCP frame: `unitAndPdu` is the frame the wire carries without its CRC.
QByteArray replyFrame(std::uint16_t transaction, const QByteArray &unitAndPdu);

// How long the frame at the start of the bytes is, its header told: 0 while the header is not
// whole yet, -1 when the bytes begin no Modbus TCP frame (another protocol, a length out of range).
qsizetype frameLength(const QByteArray &bytes);

// The exceptions a gateway answers with for a device it could not reach: the path to it is not
// there (0x0A), or the device did not answer (0x0B).
constexpr std::uint8_t PathUnavailable = 0x0A;
constexpr std::uint8_t TargetFailed = 0x0B;

// Whether a reply frame (as takeReply gives it) is such a gateway's word rather than the
// device's: for the device, no reply came.
bool isGatewayFailure(const QByteArray &frame);

// A whole reply frame taken apart.
struct Reply
{
    std::uint16_t transaction = 0;
    QByteArray frame; // unit id, PDU and the CRC-16 of both, as on the wire
};

// The frame at the start of the bytes, when it is whole and a Modbus TCP frame.
std::optional<Reply> takeReply(const QByteArray &bytes);

} // namespace mbap
