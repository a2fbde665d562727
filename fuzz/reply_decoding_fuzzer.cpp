// Any bytes as a reply, with any RecvLen, through the pure decoding functions: the frame is
// found exactly when its length and CRC are right (checked here by a second CRC), and registers
// are taken only from inside it. The same bytes are judged against a request made of the header
// (address from ParamIndex, function from CmdType, byte count from RecvLen, any device address
// when bit 0 of the selector is set): a frame counts as the reply only for the request it answers.

#include "protocol/reply_check.h"
#include "protocol/reply_decoding.h"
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

bool fromAsked(unsigned address, const ExpectedReply &expected)
{
    return expected.anyAddress ? address >= 1 && address <= 247 : address == expected.address;
}

void checkMatching(const Input &in)
{
    ExpectedReply expected;
    expected.address = std::uint8_t(in.paramIndex);
    expected.function = std::uint8_t(in.cmdType & 0x7F);
    expected.byteCount = in.recvLen < 0 ? -1 : in.recvLen;
    expected.anyAddress = in.selector & 1;

    const ReplyCheck check = checkReply(in.bytes, expected);
    if (check.status == ReplyStatus::Good || check.status == ReplyStatus::Exception) {
        const QByteArray frame = in.bytes.left(check.length);
        require(frame.size() == check.length, "a judged frame has come whole");
        const auto *data = reinterpret_cast<const unsigned char *>(frame.constData());
        const unsigned sent = byteAt(frame, frame.size() - 2) | byteAt(frame, frame.size() - 1)
                                                                    << 8;
        require(referenceCrc(data, std::size_t(frame.size() - 2)) == sent, "a reply has its CRC");
        require(fromAsked(byteAt(frame, 0), expected), "a reply comes from the device asked");
    }
    if (check.status == ReplyStatus::Good) {
        require(byteAt(in.bytes, 1) == expected.function, "a reply has the function asked");
        if (expected.byteCount < 0)
            require(check.length == 8, "a write is answered by its 8-byte echo");
        else
            require(byteAt(in.bytes, 2) == unsigned(expected.byteCount) &&
                        check.length == 5 + expected.byteCount,
                    "a read is answered with the byte count asked");
    }
    if (check.status == ReplyStatus::Exception)
        require(byteAt(in.bytes, 1) == (expected.function | 0x80u) && check.length == 5,
                "an exception names the function asked");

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
