#pragma once

#include <QByteArray>

#include <cstdint>

// How replies are cut from the bytes that come back, and what kind of frame one is.

// The length of the reply frame at the start of the bytes, told by its function code: an
// exception is 5 bytes, a write echo 8, every other reply address, function, byte count, that
// many data bytes and the CRC. 0 while too few bytes have come to tell.
qsizetype replyFrameLength(const QByteArray &bytes);

// Whether the last two bytes are the CRC-16 of the others, low-order byte first.
bool hasValidCrc(const QByteArray &frame);

// Where the first whole frame with a correct CRC lies among the bytes. Bytes before the first
// offset that may still begin a frame can begin none.
struct FrameSearch
{
    qsizetype offset = -1; // -1: no whole frame yet
    qsizetype length = 0;
    qsizetype firstOpen = 0; // the first offset that may still begin a frame
};
FrameSearch findFrame(const QByteArray &bytes);

// How many bytes of unjudged input are worth keeping: a few of the longest frames. Older ones
// can begin no frame that the newer ones would not also show.
constexpr qsizetype LongestBacklog = 4 * (3 + 255 + 2);

// Whether a frame with a correct CRC is a reading that the sensor sends unasked: function 3 or 4
// with a byte count of 6 (three registers), from any address.
bool isUploadReading(const QByteArray &frame);

// Whether an address byte may name one device (1-247): 0 is the broadcast, the rest reserved.
bool isDeviceAddress(std::uint8_t address);

// Whether the function code makes a device change something (5, 6, 15, 16, 22, 23).
bool isWriteFunction(std::uint8_t function);

// Whether the function code reads registers (3, 4).
bool isRegisterRead(std::uint8_t function);
