/*
 * Puts requests, replies and judged exchanges into words, and picks the concentration out of those
 * that carry one. judgementMeaning and outcomeText choose by verdict; the first passes on to
 * requestMeaning, answerMeaning or timeoutMeaning, the second gives a shorter text for the newest
 * request. A reply is explained with the help of its request, because a register read's reply does
 * not say which registers it holds. Nothing here checks a CRC or keeps state: the verdict is taken
 * as given.
 */
#include "protocol/frame_meaning.h"

#include "protocol/modbus.h"
#include "protocol/reply_frames.h"

#include <QCoreApplication>
#include <QStringList>

namespace {

std::uint8_t at(const QByteArray &bytes, qsizetype i)
{
    // The cast keeps bytes from 0x80 up positive where char is signed; word would otherwise add a
    // negative number.
    return std::uint8_t(bytes[i]);
}

int word(std::uint8_t high, std::uint8_t low)
{
    return high * 256 + low;
}

int startOf(const RequestFrame &request)
{
    return word(request[2], request[3]);
}

// The calibration value is read as one register at the calibration register's low byte, the row
// of the window's parameter block plus its offset, with start address 0.
constexpr int kCalibrationReadStart = modbus::CalibrationRegister & 0xFF;

// Stops at the declared byte count or at the end of the frame, whichever comes first, and drops an
// odd last byte. For 01 03 02 01 A4 and two CRC bytes, end is 3 + 2 = 5, so the one value is
// 0x01A4 = 420 and the CRC is not taken for a register. The frame must have at least 3 bytes,
// since byte 2 is read unasked.
QList<int> registersOf(const QByteArray &frame)
{
    QList<int> values;
    const qsizetype end = modbus::HeaderLength + at(frame, 2);
    for (qsizetype i = modbus::HeaderLength; i + 1 < end && i + 1 < frame.size(); i += 2)
        values << word(at(frame, i), at(frame, i + 1));
    return values;
}

QString deviceText(std::uint8_t address)
{
    return address == 0 ? QCoreApplication::translate("FrameMeaning", "广播")
                        : QCoreApplication::translate("FrameMeaning", "地址 %1").arg(address);
}

QString readMeaning(const RequestFrame &r)
{
    const int start = startOf(r);
    const int count = word(r[4], r[5]);
    // Start 0 means the concentration whatever the count; the calibration value below also needs a
    // count of 1.
    if (start == 0)
        return QCoreApplication::translate("FrameMeaning", "查询浓度 %1").arg(deviceText(r[0]));
    if (start == kCalibrationReadStart && count == 1)
        return QCoreApplication::translate("FrameMeaning", "读校正值 %1").arg(deviceText(r[0]));
    return QCoreApplication::translate("FrameMeaning", "读寄存器 %1 起 %2 个 %3")
        .arg(start)
        .arg(count)
        .arg(deviceText(r[0]));
}

QString writeMeaning(const RequestFrame &r)
{
    const int reg = startOf(r);
    const int value = word(r[4], r[5]);
    if (reg == modbus::CalibrationRegister)
        return QCoreApplication::translate("FrameMeaning", "写校正值 %1 %2")
            .arg(value)
            .arg(deviceText(r[0]));
    // The device named first is the address the request goes to, and the value is the new one: 01
    // 06 0B 00 00 02 reads as address 1 changed to 2.
    if (reg == modbus::AddressRegister)
        return QCoreApplication::translate("FrameMeaning", "%1 改为 %2")
            .arg(deviceText(r[0]))
            .arg(value);
    return QCoreApplication::translate("FrameMeaning", "写寄存器 %1 = %2 %3")
        .arg(reg)
        .arg(value)
        .arg(deviceText(r[0]));
}

QString elapsedText(const Judgement &j)
{
    return QStringLiteral(" (%1 ms)").arg(j.elapsedMs);
}

// Without a request the meaning stays empty and the elapsed time still appears.
QString answerMeaning(const Judgement &j)
{
    const QString meaning = j.request ? replyMeaning(j.bytes, *j.request) : QString();
    // Tested before late, so an answer to a superseded request is reported as such even when it is
    // late too.
    if (j.verdict == Verdict::OlderAnswer)
        return QCoreApplication::translate("FrameMeaning", "较早请求的应答 %1%2，不显示")
            .arg(meaning, elapsedText(j));
    if (j.late)
        return QCoreApplication::translate("FrameMeaning", "迟到应答 %1")
            .arg(meaning + elapsedText(j));
    return meaning + elapsedText(j);
}

// Shared by the verdicts that end in a timeout; Spoiled comes here just when judgementMeaning
// finds atTimeout set.
QString timeoutMeaning(const Judgement &j)
{
    switch (j.verdict) {
    case Verdict::Mismatch:
        return QCoreApplication::translate("FrameMeaning", "无应答 (只收到非本请求的帧)");
    case Verdict::Spoiled:
        return QCoreApplication::translate("FrameMeaning", "应答不完整 (只收到 %1 字节)")
            .arg(j.bytes.size());
    default: return QCoreApplication::translate("FrameMeaning", "无应答");
    }
}

// QT_TRANSLATE_NOOP marks a text for the translation tools and returns it unchanged; exceptionName
// looks it up at call time, so both must use the context "ModbusException". Code 9 has no case and
// gets the default name.
const char *exceptionNameSource(std::uint8_t code)
{
    switch (code) {
    case 1: return QT_TRANSLATE_NOOP("ModbusException", "非法功能");
    case 2: return QT_TRANSLATE_NOOP("ModbusException", "非法数据地址");
    case 3: return QT_TRANSLATE_NOOP("ModbusException", "非法数据值");
    case 4: return QT_TRANSLATE_NOOP("ModbusException", "从站设备故障");
    case 5: return QT_TRANSLATE_NOOP("ModbusException", "确认");
    case 6: return QT_TRANSLATE_NOOP("ModbusException", "从站设备忙");
    case 7: return QT_TRANSLATE_NOOP("ModbusException", "否定确认");
    case 8: return QT_TRANSLATE_NOOP("ModbusException", "存储奇偶性差错");
    case 10: return QT_TRANSLATE_NOOP("ModbusException", "网关路径不可用");
    case 11: return QT_TRANSLATE_NOOP("ModbusException", "网关目标设备响应失败");
    default: return QT_TRANSLATE_NOOP("ModbusException", "未定义的异常");
    }
}

} // namespace

QString requestMeaning(const RequestFrame &r)
{
    if (isRegisterRead(r[1]))
        return readMeaning(r);
    if (r[1] == modbus::WriteSingleRegister)
        return writeMeaning(r);
    if (r[1] == modbus::ReadAddress)
        return QCoreApplication::translate("FrameMeaning", "读地址");
    return QCoreApplication::translate("FrameMeaning", "功能码 %1 %2")
        .arg(r[1])
        .arg(deviceText(r[0]));
}

// The frame must have at least 2 bytes. The function code comes from the reply, the register from
// the request.
QString replyMeaning(const QByteArray &frame, const RequestFrame &r)
{
    const std::uint8_t function = at(frame, 1);
    if (function == modbus::ReadAddress && frame.size() > 3)
        return QCoreApplication::translate("FrameMeaning", "地址 %1",
                                           "the address a sensor answered")
            .arg(at(frame, 3));
    if (isRegisterRead(function)) {
        const QList<int> values = registersOf(frame);
        // With start 0 but no register in the reply, control falls through to the plain register
        // list, which is then empty.
        if (startOf(r) == 0 && !values.isEmpty())
            return QCoreApplication::translate("FrameMeaning", "浓度 %1 ppm").arg(values.first());
        if (startOf(r) == kCalibrationReadStart && values.size() == 1)
            return QCoreApplication::translate("FrameMeaning", "校正值 %1").arg(values.first());
        QStringList texts;
        for (int value : values)
            texts << QString::number(value);
        return QCoreApplication::translate("FrameMeaning", "寄存器 %1").arg(texts.join(' '));
    }
    // What is left is read as a single write's echo: the value sits in bytes 4 and 5, so a shorter
    // frame gives an empty text.
    if (frame.size() < 6)
        return {};
    const int value = word(at(frame, 4), at(frame, 5));
    if (startOf(r) == modbus::CalibrationRegister)
        return QCoreApplication::translate("FrameMeaning", "已写入校正值 %1").arg(value);
    if (startOf(r) == modbus::AddressRegister)
        return QCoreApplication::translate("FrameMeaning", "已改为地址 %1").arg(value);
    return QCoreApplication::translate("FrameMeaning", "已写入 %1").arg(value);
}

QString exceptionName(std::uint8_t code)
{
    return QCoreApplication::translate("ModbusException", exceptionNameSource(code));
}

QString exceptionText(std::uint8_t code)
{
    return QCoreApplication::translate("FrameMeaning", "异常应答 %1 %2")
        .arg(FormatHex(code), exceptionName(code));
}

QString judgementMeaning(const Judgement &j)
{
    switch (j.verdict) {
    case Verdict::Sent: return j.request ? requestMeaning(*j.request) : QString();
    case Verdict::Answer:
    case Verdict::OlderAnswer: return answerMeaning(j);
    case Verdict::Exception: return exceptionText(j.exceptionCode);
    case Verdict::Spoiled:
        // The same verdict has two readings: at the timeout the reply is called incomplete, with
        // its size in bytes; before that it is a CRC error.
        return j.atTimeout ? timeoutMeaning(j)
                           : QCoreApplication::translate("FrameMeaning", "CRC错误");
    case Verdict::Unasked: return QCoreApplication::translate("FrameMeaning", "未请求的帧");
    case Verdict::Upload:
        // The first register of an upload is the concentration: bytes 02 64 give 2 * 256 + 100 =
        // 612. The frame must reach byte 4, which is not checked here.
        return QCoreApplication::translate("FrameMeaning", "主动上传 浓度 %1 ppm")
            .arg(word(at(j.bytes, 3), at(j.bytes, 4)));
    case Verdict::NoReply:
    case Verdict::Mismatch: return timeoutMeaning(j);
    }
    // The switch has no default, so a verdict that no case names ends here with an empty text.
    return {};
}

std::optional<QString> outcomeText(const Judgement &j)
{
    // Verdicts about superseded requests must not overwrite the status of the newest one.
    if (!j.newest)
        return std::nullopt;
    switch (j.verdict) {
    case Verdict::Answer:
        return (j.late ? QCoreApplication::translate("FrameMeaning", "迟到应答 %1 ms")
                       : QCoreApplication::translate("FrameMeaning", "应答 %1 ms"))
            .arg(j.elapsedMs);
    case Verdict::Exception: return exceptionText(j.exceptionCode);
    case Verdict::Spoiled:
        return j.atTimeout ? QCoreApplication::translate("FrameMeaning", "应答不完整")
                           : QCoreApplication::translate("FrameMeaning", "CRC错误");
    case Verdict::NoReply: return QCoreApplication::translate("FrameMeaning", "无应答");
    case Verdict::Mismatch: return QCoreApplication::translate("FrameMeaning", "非本请求的应答");
    // Sent, Unasked, Upload and OlderAnswer end here: they tell nothing about how the newest
    // request went.
    default: return std::nullopt;
    }
}

std::optional<Reading> readingIn(const Judgement &j)
{
    const bool upload = j.verdict == Verdict::Upload;
    // The request is tested before it is dereferenced. A late answer still counts, since late is
    // not looked at; OlderAnswer does not.
    const bool answer = j.verdict == Verdict::Answer && j.request &&
                        isRegisterRead((*j.request)[1]) && startOf(*j.request) == 0;
    if (!upload && !answer)
        return std::nullopt;
    const QList<int> values = registersOf(j.bytes);
    if (values.isEmpty())
        return std::nullopt;
    // The address is the one in the reply, which can differ from the requested one when the
    // request went to an address that any sensor answers.
    return Reading{at(j.bytes, 0), values.first()};
}
