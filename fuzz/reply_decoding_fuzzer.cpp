// Any bytes as a reply, with any RecvLen, through the pure decoding functions: the frame is
// found exactly when its length and CRC are right (checked here by a second CRC), and registers
// are taken only from inside it.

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size >= kHeaderLength)
        checkPureDecoding(readInput(data, size));
    return 0;
}
