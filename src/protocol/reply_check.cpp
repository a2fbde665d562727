/*
 * Works out which reply a request should get and judges what came back against it.
 * expectedReplyFor turns a request into an ExpectedReply, and checkReply takes the length of the
 * frame at the start of the bytes, tests its CRC and then compares address, function and byte
 * count. ReplyStream needs no request: append collects bytes and next cuts out one frame per call,
 * so it is called again until it returns nothing. Both paths rest on frameLengthAt and crcMatches,
 * so they agree on where a frame ends.
 */
#include "protocol/reply_check.h"

#include "protocol/modbus.h"

#include <algorithm>

namespace {

std::uint8_t at(const QByteArray &bytes, qsizetype i)
{
    return std::uint8_t(bytes[i]);
}

constexpr qsizetype kExceptionLength = 5;
constexpr qsizetype kEchoLength = 8;
constexpr std::uint8_t kHighestDeviceAddress = 247;
// A frame longer than the byte count field allows cannot start here.
constexpr qsizetype kLongestFrame = modbus::HeaderLength + 255 + modbus::CrcLength;
// How many unjudged bytes a stream keeps: a few of the longest frames.
constexpr qsizetype kLongestBacklog = 4 * kLongestFrame;

// The frame length told by the bytes at `data` (see replyFrameLength); 0 when too few to tell.
qsizetype frameLengthAt(const std::uint8_t *data, qsizetype available)
{
    if (available < 2)
        return 0;
    const std::uint8_t function = data[1];
    // The flag is tested before the function codes, because a refused write 6 comes back as 0x86
    // and is 5 bytes long, not 8.
    if (function & modbus::ExceptionFlag)
        return kExceptionLength;
    if (function == 5 || function == 6 || function == 15 || function == 16)
        return kEchoLength;
    if (available < modbus::HeaderLength)
        return 0;
    // A byte count of 6 gives 3 + 6 + 2 = 11 bytes.
    return modbus::HeaderLength + data[2] + modbus::CrcLength;
}

bool crcMatches(const std::uint8_t *frame, qsizetype length)
{
    // Keeps body at 1 or more, so the two CRC bytes are read inside the frame.
    if (length < 3)
        return false;
    const qsizetype body = length - modbus::CrcLength;
    const auto sent = std::uint16_t(frame[body] | (frame[body + 1] << 8));
    return crc16(frame, std::size_t(body)) == sent;
}

bool addressAnswers(std::uint8_t address, const ExpectedReply &expected)
{
    if (expected.anyAddress)
        return isDeviceAddress(address);
    return address == expected.address;
}

} // namespace

bool isDeviceAddress(std::uint8_t address)
{
    return address >= 1 && address <= kHighestDeviceAddress;
}

ExpectedReply addressReply()
{
    // The address 0 is a placeholder: with anyAddress set, addressAnswers does not compare it.
    return ExpectedReply{0, modbus::ReadAddress, 1, true};
}

bool isUploadReading(const QByteArray &frame)
{
    constexpr int kUploadByteCount = modbus::UploadRegisters * 2;
    if (frame.size() != modbus::UploadReplyLength || !hasValidCrc(frame))
        return false;
    const std::uint8_t function = at(frame, 1);
    return (function == modbus::ReadHoldingRegisters || function == modbus::ReadInputRegisters) &&
           at(frame, 2) == kUploadByteCount;
}

std::optional<ExpectedReply> expectedReplyFor(const RequestFrame &request)
{
    const std::uint8_t address = request[0];
    const std::uint8_t function = request[1];
    // Comes before the address read, so a broadcast expects nothing whatever its function.
    if (address == 0)
        return std::nullopt;
    if (function == modbus::ReadAddress)
        return addressReply();
    if (isWriteFunction(function))
        return ExpectedReply{address, function, -1, false};
    // The count is sent high byte first: 0 and 3 mean three registers, so 6 data bytes.
    const int registers = request[4] * 256 + request[5];
    return ExpectedReply{address, function, registers * 2, false};
}

bool isWriteFunction(std::uint8_t function)
{
    switch (function) {
    case 5:
    case 6:
    case 15:
    case 16:
    case 22:
    case 23: return true;
    default: return false;
    }
}

qsizetype replyFrameLength(const QByteArray &bytes)
{
    return frameLengthAt(reinterpret_cast<const std::uint8_t *>(bytes.constData()), bytes.size());
}

bool hasValidCrc(const QByteArray &frame)
{
    return crcMatches(reinterpret_cast<const std::uint8_t *>(frame.constData()), frame.size());
}

ReplyCheck checkReply(const QByteArray &bytes, const ExpectedReply &expected)
{
    const qsizetype length = replyFrameLength(bytes);
    if (length == 0 || bytes.size() < length)
        return {};
    const QByteArray frame = bytes.left(length);
    if (!hasValidCrc(frame))
        return {ReplyStatus::CrcError, length, 0};

    const std::uint8_t function = at(frame, 1);
    const bool fromAsked = addressAnswers(at(frame, 0), expected);
    if (function & modbus::ExceptionFlag) {
        // Clearing the flag gives back the function asked for: 0x83 answers a request with
        // function 3.
        const bool answers = fromAsked && (function & ~modbus::ExceptionFlag) == expected.function;
        return {answers ? ReplyStatus::Exception : ReplyStatus::Mismatch, length, at(frame, 2)};
    }
    if (!fromAsked || function != expected.function)
        return {ReplyStatus::Mismatch, length, 0};
    // In an echo, byte 2 is not a byte count, so a negative expected count selects the length test
    // instead.
    const bool echo = length == kEchoLength && expected.byteCount < 0;
    const bool read = expected.byteCount >= 0 && at(frame, 2) == expected.byteCount;
    return {echo || read ? ReplyStatus::Good : ReplyStatus::Mismatch, length, 0};
}

QString exceptionName(std::uint8_t code)
{
    switch (code) {
    case 1: return QStringLiteral("非法功能");
    case 2: return QStringLiteral("非法数据地址");
    case 3: return QStringLiteral("非法数据值");
    case 4: return QStringLiteral("从站设备故障");
    case 5: return QStringLiteral("确认");
    case 6: return QStringLiteral("从站设备忙");
    case 7: return QStringLiteral("否定确认");
    case 8: return QStringLiteral("存储奇偶性差错");
    case 10: return QStringLiteral("网关路径不可用");
    case 11: return QStringLiteral("网关目标设备响应失败");
    default: return QStringLiteral("未定义的异常");
    }
}

void ReplyStream::append(const QByteArray &bytes)
{
    // Not trimmed here; next cuts the backlog before it searches.
    pending_.append(bytes);
}

std::optional<QByteArray> ReplyStream::next()
{
    // A flood of noise is looked at only as far back as a burst of real frames can reach.
    if (pending_.size() > kLongestBacklog)
        pending_.remove(0, pending_.size() - kLongestBacklog);

    // The first offset where a whole frame with a correct CRC starts wins, so a noise byte that
    // announces a long frame cannot hold back the frames behind it.
    const auto *data = reinterpret_cast<const std::uint8_t *>(pending_.constData());
    const qsizetype size = pending_.size();
    qsizetype firstOpen = -1; // the first offset that may still begin a frame
    // Stops before the last byte, since a length needs at least address and function.
    for (qsizetype offset = 0; offset + 1 < size; ++offset) {
        const qsizetype length = frameLengthAt(data + offset, size - offset);
        if (length == 0 || offset + length > size) {
            if (firstOpen < 0)
                firstOpen = offset;
            continue;
        }
        if (crcMatches(data + offset, length)) {
            // Copied out before the removal, which also drops the bytes in front of the frame,
            // even those that were still open.
            QByteArray frame = pending_.mid(offset, length);
            pending_.remove(0, offset + length);
            return frame;
        }
    }
    // No offset is open, so each candidate was whole and failed its CRC; the last byte stays, as
    // it may be an address whose function has yet to come.
    if (firstOpen < 0)
        firstOpen = std::max<qsizetype>(size - 1, 0);
    pending_.remove(0, firstOpen);
    return std::nullopt;
}
