#pragma once

#include "protocol/frame.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

// What a request expects back: the reply's address and function code, and for a read its byte
// count (two per register). A write (function 5, 6, 15, 16) is answered by an echo of 8 bytes.
struct ExpectedReply
{
    std::uint8_t address = 0;
    std::uint8_t function = 0;
    int byteCount = -1;      // -1: an 8-byte write echo
    bool anyAddress = false; // any device address 1-247 (the answer to an address read)
};

// The reply a request frame asks for. Nothing for a broadcast (address 0), which is not answered.
std::optional<ExpectedReply> expectedReplyFor(const RequestFrame &request);

// What an address read or an address change waits for: a 0x25 reply from any device address
// 1-247 carrying one data byte, the address.
ExpectedReply addressReply();

// Whether a frame with a correct CRC is a reading that the sensor sends unasked: function 3 or 4
// with a byte count of 6 (three registers), from any address.
bool isUploadReading(const QByteArray &frame);

// Whether an address byte may name one device (1-247): 0 is the broadcast, the rest reserved.
bool isDeviceAddress(std::uint8_t address);

// Whether the function code makes a device change something (5, 6, 15, 16, 22, 23).
bool isWriteFunction(std::uint8_t function);

enum class ReplyStatus {
    Incomplete, // not a whole frame yet
    Good,       // a whole frame with a correct CRC that answers the request
    CrcError,   // as long as a frame of its kind, but the CRC is wrong
    Exception,  // a correct exception reply from the device asked (exceptionCode says which)
    Mismatch,   // a correct frame that does not answer this request
};

struct ReplyCheck
{
    ReplyStatus status = ReplyStatus::Incomplete;
    qsizetype length = 0; // bytes of the frame judged (0 while incomplete)
    std::uint8_t exceptionCode = 0;
};

// The length of the reply frame at the start of the bytes, told by its function code: an
// exception is 5 bytes, a write echo 8, every other reply address, function, byte count, that
// many data bytes and the CRC. 0 while too few bytes have come to tell.
qsizetype replyFrameLength(const QByteArray &bytes);

// Whether the last two bytes are the CRC-16 of the others, low-order byte first.
bool hasValidCrc(const QByteArray &frame);

// Judges the bytes at the start of what came back after a request.
ReplyCheck checkReply(const QByteArray &bytes, const ExpectedReply &expected);

// The standard name of a Modbus exception code 1-11, in Chinese.
QString exceptionName(std::uint8_t code);

// Cuts the bytes that arrive from the line, in pieces of any size, into whole frames with a
// correct CRC. Bytes that cannot begin such a frame are skipped one at a time, so the stream
// finds its step again after noise or a spoiled frame; bytes that may still begin one are kept.
class ReplyStream
{
  public:
    void append(const QByteArray &bytes);
    // The next whole frame with a correct CRC, or nothing until more bytes come.
    std::optional<QByteArray> next();
    void clear() { pending_.clear(); }
    const QByteArray &pending() const { return pending_; }

  private:
    QByteArray pending_;
};
