/*
 * Finds whole frames in received bytes and classifies them by function code and address.
 * frameLengthAt reads a length from the first bytes and crcMatches confirms it; replyFrameLength
 * and hasValidCrc apply these to the start of the bytes, while findFrame tries them at one offset
 * after another. Nothing is stored or removed here: dropping bytes by the offsets in FrameSearch
 * is left to the caller.
 */
#include "protocol/reply_frames.h"

#include "protocol/frame.h"
#include "protocol/modbus.h"

#include <algorithm>

namespace {

// The frame length told by the bytes at `data` (see replyFrameLength); 0 when too few to tell.
qsizetype frameLengthAt(const std::uint8_t *data, qsizetype available)
{
    if (available < 2)
        return 0;
    const std::uint8_t function = data[1];
    // Tested first, as the flag changes the function byte: 0x83 is an exception, not a read with a
    // byte count.
    if (function & modbus::ExceptionFlag)
        return modbus::ExceptionReplyLength;
    if (function == 5 || function == 6 || function == 15 || function == 16)
        return modbus::EchoReplyLength;
    if (available < modbus::HeaderLength)
        return 0;
    return modbus::HeaderLength + data[2] + modbus::CrcLength;
}

bool crcMatches(const std::uint8_t *frame, qsizetype length)
{
    if (length < 3)
        return false;
    const qsizetype body = length - modbus::CrcLength;
    const auto sent = std::uint16_t(frame[body] | (frame[body + 1] << 8));
    return crc16(frame, std::size_t(body)) == sent;
}

const std::uint8_t *dataOf(const QByteArray &bytes)
{
    return reinterpret_cast<const std::uint8_t *>(bytes.constData());
}

} // namespace

qsizetype replyFrameLength(const QByteArray &bytes)
{
    return frameLengthAt(dataOf(bytes), bytes.size());
}

bool hasValidCrc(const QByteArray &frame)
{
    return crcMatches(dataOf(frame), frame.size());
}

FrameSearch findFrame(const QByteArray &bytes)
{
    // The first offset where a whole frame with a correct CRC starts wins, so a noise byte that
    // announces a long frame cannot hold back the frames behind it.
    const std::uint8_t *data = dataOf(bytes);
    const qsizetype size = bytes.size();
    FrameSearch search;
    // Starts at -1 instead of the default 0, because 0 is itself a possible open offset.
    search.firstOpen = -1;
    for (qsizetype offset = 0; offset + 1 < size; ++offset) {
        const qsizetype length = frameLengthAt(data + offset, size - offset);
        if (length == 0 || offset + length > size) {
            if (search.firstOpen < 0)
                search.firstOpen = offset;
            continue;
        }
        // A failed CRC rules out this offset alone; the next try starts one byte on, as a real
        // frame may begin inside.
        if (crcMatches(data + offset, length)) {
            search.offset = offset;
            search.length = length;
            break;
        }
    }
    // With no open offset, the bytes before a found frame are ruled out, so the frame itself is
    // the first; without a frame the last byte may still be an address, and empty input gives 0.
    if (search.firstOpen < 0)
        search.firstOpen = search.offset >= 0 ? search.offset : std::max<qsizetype>(size - 1, 0);
    return search;
}

bool isDeviceAddress(std::uint8_t address)
{
    return address >= 1 && address <= modbus::HighestDeviceAddress;
}

bool isRegisterRead(std::uint8_t function)
{
    return function == modbus::ReadHoldingRegisters || function == modbus::ReadInputRegisters;
}

bool isUploadReading(const QByteArray &frame)
{
    constexpr int kUploadByteCount = modbus::UploadRegisters * 2;
    // The size and CRC tests come first, so bytes 1 and 2 exist when read.
    if (frame.size() != modbus::UploadReplyLength || !hasValidCrc(frame))
        return false;
    return isRegisterRead(std::uint8_t(frame[1])) && std::uint8_t(frame[2]) == kUploadByteCount;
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
