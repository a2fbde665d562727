/*
 * Wraps requests and replies in the Modbus TCP header and takes replies out of received bytes.
 * takeReply leans on frameLength, whose positive result means that the header fields are present
 * and in range, and then adds the CRC that TCP does not carry.
 */
#include "protocol/mbap.h"

#include "protocol/modbus.h"

namespace mbap {

namespace {

int word(const QByteArray &bytes, qsizetype at)
{
    return std::uint8_t(bytes[at]) * 256 + std::uint8_t(bytes[at + 1]);
}

void appendWord(QByteArray &bytes, int value)
{
    bytes.append(char(value >> 8));
    bytes.append(char(value & 0xFF));
}

} // namespace

QByteArray requestFrame(const RequestFrame &request, std::uint16_t transaction)
{
    constexpr int unitAndPdu = int(std::tuple_size_v<RequestFrame>) - 2; // the CRC stays behind
    QByteArray bytes;
    appendWord(bytes, transaction);
    appendWord(bytes, 0);
    // The length is 8 - 2 = 6, so transaction 1 gives 00 01 00 00 00 06 and the six request bytes.
    appendWord(bytes, unitAndPdu);
    bytes.append(reinterpret_cast<const char *>(request.data()), unitAndPdu);
    return bytes;
}

QByteArray replyFrame(std::uint16_t transaction, const QByteArray &unitAndPdu)
{
    QByteArray bytes;
    appendWord(bytes, transaction);
    appendWord(bytes, 0);
    appendWord(bytes, int(unitAndPdu.size()));
    return bytes + unitAndPdu;
}

qsizetype frameLength(const QByteArray &bytes)
{
    // Checked as soon as four bytes are there, so another protocol is refused without waiting for
    // the length.
    if (bytes.size() >= 4 && word(bytes, 2) != 0)
        return -1;
    if (bytes.size() < 6)
        return 0;
    const int length = word(bytes, 4);
    if (length < 2 || length > LongestPdu + 1)
        return -1;
    // The length field and HeaderLength both count the unit id, hence the - 1: length 6 makes a
    // frame of 12 bytes.
    return HeaderLength - 1 + length;
}

bool isGatewayFailure(const QByteArray &frame)
{
    // The size test comes first and keeps the indexes below in range.
    if (frame.size() != modbus::ExceptionReplyLength ||
        (std::uint8_t(frame[1]) & modbus::ExceptionFlag) == 0)
        return false;
    const auto code = std::uint8_t(frame[2]);
    return code == PathUnavailable || code == TargetFailed;
}

std::optional<Reply> takeReply(const QByteArray &bytes)
{
    const qsizetype length = frameLength(bytes);
    // Nothing is returned both for an unfinished frame and for a refused one; frameLength tells
    // them apart.
    if (length <= 0 || bytes.size() < length)
        return std::nullopt;
    Reply reply;
    reply.transaction = std::uint16_t(word(bytes, 0));
    reply.frame = bytes.mid(HeaderLength - 1, length - (HeaderLength - 1));
    const std::uint16_t crc = crc16(reinterpret_cast<const std::uint8_t *>(reply.frame.constData()),
                                    std::size_t(reply.frame.size()));
    reply.frame.append(char(crc & 0xFF));
    reply.frame.append(char(crc >> 8));
    return reply;
}

} // namespace mbap
