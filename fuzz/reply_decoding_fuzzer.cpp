// Any bytes as a reply, with any RecvLen, through the pure decoding functions: the frame is
// found exactly when its length and CRC are right (checked here by a second CRC), and registers
// are taken only from inside it. The same bytes are judged against a request made of the header
// (address from ParamIndex, function from CmdType, count from RecvLen; an address read or change
// by the selector's bits): a frame answers only as the one reply matcher's rules say.

#include "protocol/reply_decoding.h"
#include "protocol/reply_frames.h"
#include "protocol/reply_matcher.h"
#include "reply_input.h"

namespace {

void checkPureDecoding(const Input &in)
{
    require(replyText(in.bytes).size() == in.bytes.size() * 3, "three characters per byte");

    const qsizetype length = checkedFrameLength(in.bytes);
    const auto frame = modbusFrame(in.bytes);
    require(frame.has_value() == (length > 0), "a frame exactly when length and CRC are right");
    if (!frame)
        return;
    require(*frame == in.bytes.left(length), "the frame is the start of the bytes");

    const auto registers = measurementRegisters(*frame, in.recvLen);
    for (std::size_t k = 0; k < registers.size(); ++k) {
        const qsizetype i = 3 + 2 * qsizetype(k);
        require(i + 1 < length - 2, "registers lie inside the frame's data");
        require(i <= in.recvLen - 3, "registers lie within the expected length");
        require(registers[k] == byteAt(*frame, i) * 256 + byteAt(*frame, i + 1),
                "a register is its two bytes, high first");
    }
    if (const auto value = parameterRegister(*frame)) {
        require(length >= 7, "a parameter needs two data bytes");
        const QString text = parameterText(0, *value, QLatin1Char('.'));
        require(qAbs(text.toDouble() - *value / 10000.0) < 0.00005, "row 0 shows value / 10000");
    }
}

// The request the header stands for: a read from ParamIndex with CmdType's function and RecvLen
// as its count, or (by the selector's bits) an address read or an address change to RecvLen.
RequestFrame requestOf(const Input &in)
{
    const auto address = std::uint8_t(in.paramIndex);
    const auto low = std::uint8_t(in.recvLen & 0xFF);
    if (in.selector & 1)
        return withCrc({0xFA, 0x25, 2, 0, 0, 1});
    if (in.selector & 2)
        return withCrc({address, 6, 0x0B, 0, 0, low});
    return withCrc(
        {address, std::uint8_t(in.cmdType & 0x7F), 0, 0, std::uint8_t(in.recvLen >> 8), low});
}

bool hasReferenceCrc(const QByteArray &frame)
{
    if (frame.size() < 3)
        return false;
    const auto *data = reinterpret_cast<const unsigned char *>(frame.constData());
    const unsigned sent = byteAt(frame, frame.size() - 2) | byteAt(frame, frame.size() - 1) << 8;
    return referenceCrc(data, std::size_t(frame.size() - 2)) == sent;
}

bool isDevice(unsigned address)
{
    return address >= 1 && address <= 247;
}

void checkMatching(const Input &in)
{
    const RequestFrame r = requestOf(in);
    const QByteArray &frame = in.bytes;
    const QByteArray sent(reinterpret_cast<const char *>(r.data()), qsizetype(r.size()));
    const bool answered = answers(r, frame);
    const bool refused = refuses(r, frame);
    require(!(answered && refused), "a frame answers or refuses, never both");
    if (answered || refused)
        require(hasReferenceCrc(frame) && r[0] != 0,
                "only a whole frame answers, never a broadcast");
    if (answered) {
        if (r[1] == 0x25)
            require(frame.size() == 6 && byteAt(frame, 1) == 0x25 && isDevice(byteAt(frame, 0)) &&
                        isDevice(byteAt(frame, 3)),
                    "an address read is answered by a device naming a device address");
        else if (r[1] == 6)
            require(frame == sent || (r[2] == 0x0B && byteAt(frame, 0) == r[5] &&
                                      byteAt(frame, 1) == 0x25 && frame.size() == 6),
                    "a write is answered by its echo, an address change also from its new address");
        else if (r[1] != 5 && r[1] != 15 && r[1] != 16)
            require(byteAt(frame, 0) == r[0] && byteAt(frame, 1) == r[1] &&
                        frame.size() == 5 + qsizetype(byteAt(frame, 2)),
                    "a read is answered by the device asked, with its function and byte count");
    }
    if (refused)
        require(frame.size() == 5 && byteAt(frame, 1) == (r[1] | 0x80u) &&
                    (r[0] == 0xFA ? isDevice(byteAt(frame, 0)) : byteAt(frame, 0) == r[0]),
                "an exception names the function asked and comes from the device asked");

    if (isUploadReading(in.bytes)) {
        require(in.bytes.size() == 11 && byteAt(in.bytes, 2) == 6 &&
                    (byteAt(in.bytes, 1) == 3 || byteAt(in.bytes, 1) == 4),
                "an upload is three registers read by function 3 or 4");
        require(checkedFrameLength(in.bytes) == 11, "an upload has its CRC");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size >= kHeaderLength) {
        const Input in = readInput(data, size);
        checkPureDecoding(in);
        checkMatching(in);
    }
    return 0;
}
