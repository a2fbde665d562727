/*
 * Turns the bytes heard on the line into records, counts and readings. What the component's
 * signals bring is queued in heard_ with its time and judged later from the event loop, through
 * the same sent(), received() and deviceLost() that can be called directly. At most one request
 * waits at a time: while it does, received bytes gather in pending_ until they make a verdict, and
 * otherwise they go to unasked_, which cuts them into frames. Each way a wait can end passes
 * through finish(), which stops the timer and announces the outcome.
 */
#include "traffic_recorder.h"

#include "link/comm_control.h"
#include "protocol/modbus.h"
#include "protocol/reply_decoding.h"

#include <QStringList>

#include <cstdio>
#include <utility>

namespace {

// A read is recognised by the low byte of the register alone, while a write is compared with the
// whole number.
constexpr std::uint8_t kCorrectionReadStart = modbus::CalibrationRegister & 0xFF;

// QByteArray holds char, which may be signed: without the cast 0xB8 could come out as -72. The
// index must lie inside the array.
std::uint8_t byteAt(const QByteArray &bytes, qsizetype i)
{
    return std::uint8_t(bytes[i]);
}

// The high byte comes first: 0x01 and 0xA4 give 1 * 256 + 164 = 420.
int word(std::uint8_t high, std::uint8_t low)
{
    return high * 256 + low;
}

bool isRead(std::uint8_t function)
{
    return function == modbus::ReadHoldingRegisters || function == modbus::ReadInputRegisters;
}

int startOf(const RequestFrame &request)
{
    return word(request[2], request[3]);
}

// Only bytes of exactly a request's length count as one. Others are still recorded and counted by
// sent(), but with no meaning, and no reply is awaited.
std::optional<RequestFrame> asRequest(const QByteArray &bytes)
{
    if (bytes.size() != qsizetype(RequestFrame().size()))
        return std::nullopt;
    RequestFrame frame{};
    for (std::size_t i = 0; i < frame.size(); ++i)
        frame[i] = byteAt(bytes, qsizetype(i));
    return frame;
}

// The device answers an address change as it answers an address read: from the new address.
std::optional<ExpectedReply> otherAcceptedReply(const RequestFrame &request)
{
    if (request[1] == modbus::WriteSingleRegister &&
        word(request[2], request[3]) == modbus::AddressRegister)
        return ExpectedReply{0, modbus::ReadAddress, 1, true};
    return std::nullopt;
}

QString requestMeaning(const RequestFrame &r)
{
    const QString device = r[0] == 0 ? QStringLiteral("广播") : QStringLiteral("地址 %1").arg(r[0]);
    const int start = startOf(r);
    // For a read this is the number of registers, for a single write the value written.
    const int value = word(r[4], r[5]);
    if (isRead(r[1])) {
        if (start == 0)
            return QStringLiteral("查询浓度 %1").arg(device);
        if (start == kCorrectionReadStart && value == 1)
            return QStringLiteral("读校正值 %1").arg(device);
        return QStringLiteral("读寄存器 %1 起 %2 个 %3").arg(start).arg(value).arg(device);
    }
    if (r[1] == modbus::WriteSingleRegister) {
        if (start == modbus::CalibrationRegister)
            return QStringLiteral("写校正值 %1 %2").arg(value).arg(device);
        if (start == modbus::AddressRegister)
            return QStringLiteral("%1 改为 %2").arg(device).arg(value);
        return QStringLiteral("写寄存器 %1 = %2 %3").arg(start).arg(value).arg(device);
    }
    if (r[1] == modbus::ReadAddress)
        return QStringLiteral("读地址");
    return QStringLiteral("功能码 %1 %2").arg(r[1]).arg(device);
}

// Reads the registers two bytes at a time, as many as the byte count at index 2 says but never
// past the end of the frame. In 01 03 02 01 A4 B8 6F the count is 2, so there is one register,
// 420. An odd last byte is left out.
QList<int> registersOf(const QByteArray &frame)
{
    QList<int> values;
    const qsizetype end = modbus::HeaderLength + byteAt(frame, 2);
    for (qsizetype i = modbus::HeaderLength; i + 1 < end && i + 1 < frame.size(); i += 2)
        values << word(byteAt(frame, i), byteAt(frame, i + 1));
    return values;
}

// The concentration a frame carries, if it is a read reply with its first register the
// concentration.
std::optional<int> concentrationIn(const QByteArray &frame, int start)
{
    if (!isRead(byteAt(frame, 1)) || start != 0)
        return std::nullopt;
    const QList<int> values = registersOf(frame);
    return values.isEmpty() ? std::nullopt : std::optional<int>(values.first());
}

// Goes by the function code of the frame and not of the request, because an address change may be
// answered with an address-read reply. The request is needed for the start register, which a read
// reply does not carry.
QString replyMeaning(const QByteArray &frame, const RequestFrame &r)
{
    const std::uint8_t function = byteAt(frame, 1);
    if (function == modbus::ReadAddress)
        return QStringLiteral("地址 %1").arg(byteAt(frame, 3));
    if (isRead(function)) {
        const QList<int> values = registersOf(frame);
        if (const auto ppm = concentrationIn(frame, startOf(r)))
            return QStringLiteral("浓度 %1 ppm").arg(*ppm);
        if (startOf(r) == kCorrectionReadStart && values.size() == 1)
            return QStringLiteral("校正值 %1").arg(values.first());
        QStringList texts;
        for (int value : values)
            texts << QString::number(value);
        return QStringLiteral("寄存器 %1").arg(texts.join(' '));
    }
    // What is left is the reply to a write, which repeats the register in bytes 2 and 3 and the
    // value in bytes 4 and 5.
    const int value = word(byteAt(frame, 4), byteAt(frame, 5));
    if (startOf(r) == modbus::CalibrationRegister)
        return QStringLiteral("已写入校正值 %1").arg(value);
    return QStringLiteral("已写入 %1").arg(value);
}

QString exceptionText(std::uint8_t code)
{
    return QStringLiteral("异常应答 %1 %2").arg(FormatHex(code), exceptionName(code));
}

} // namespace

QString directionText(TrafficRecord::Kind kind)
{
    switch (kind) {
    case TrafficRecord::Kind::Request: return QStringLiteral("发");
    case TrafficRecord::Kind::NoReply:
    case TrafficRecord::Kind::DeviceLost: return QStringLiteral("--");
    default: return QStringLiteral("收");
    }
}

QString recordLine(const TrafficRecord &record)
{
    // By hand: QDateTime::toString goes through the locale, a cost on every line.
    const QTime t = record.time.time();
    // "09:41:02.123 " takes 13 characters and the closing zero, so 16 are enough.
    char clock[16];
    std::snprintf(clock, sizeof clock, "%02d:%02d:%02d.%03d ", t.hour(), t.minute(), t.second(),
                  t.msec());
    QString line = QLatin1String(clock) + directionText(record.kind);
    if (!record.bytes.isEmpty())
        line += replyText(record.bytes);
    return line + "  " + record.meaning;
}

TrafficRecorder::TrafficRecorder(const int &timeoutMs, QObject *parent)
    : QObject(parent), timeoutMs_(timeoutMs)
{
    timeout_.setSingleShot(true);
    timeout_.setTimerType(Qt::PreciseTimer);
    connect(&timeout_, &QTimer::timeout, this, [this] { expire(QDateTime::currentDateTime()); });
}

void TrafficRecorder::listenTo(CommControl &comm)
{
    using What = Heard::What;
    connect(&comm, &CommControl::bytesSent, this, [this](const QByteArray &bytes) {
        hear({What::Sent, bytes, QDateTime::currentDateTime()});
    });
    connect(&comm, &CommControl::bytesReceived, this, [this](const QByteArray &bytes) {
        hear({What::Received, bytes, QDateTime::currentDateTime()});
    });
    connect(&comm, &CommControl::OnComm, this, [this, &comm] {
        // OnComm is raised for other events too, and those are passed over.
        if (comm.CommEvent() == CommControl::EvDeviceLost)
            hear({What::DeviceLost, {}, QDateTime::currentDateTime()});
    });
}

// Only the first entry in an empty list queues a call; those that follow before it runs are judged
// by the same call. If judgeHeard() was called directly in the meantime, the queued one finds
// nothing to do.
void TrafficRecorder::hear(Heard heard)
{
    if (heard_.empty())
        QMetaObject::invokeMethod(this, &TrafficRecorder::judgeHeard, Qt::QueuedConnection);
    heard_.push_back(std::move(heard));
}

void TrafficRecorder::judgeHeard()
{
    // The list is emptied before the loop because sent(), received() and deviceLost() each call
    // judgeHeard() first: entries left in place would be judged again without end.
    const std::vector<Heard> heard = std::exchange(heard_, {});
    for (const Heard &h : heard) {
        switch (h.what) {
        case Heard::What::Sent: sent(h.bytes, h.at); break;
        case Heard::What::Received: received(h.bytes, h.at); break;
        case Heard::What::DeviceLost: deviceLost(h.at); break;
        }
    }
}

void TrafficRecorder::sent(const QByteArray &bytes, const QDateTime &at)
{
    judgeHeard();
    // The next request before the reply: the one waiting stays unanswered.
    if (waiting_)
        noReply(at);
    pending_.clear();
    unasked_.clear();

    const auto request = asRequest(bytes);
    record(at, TrafficRecord::Kind::Request, bytes, request ? requestMeaning(*request) : QString());
    ++counts_.requests;
    // A request with no reply to expect is counted, but nothing waits and the timer stays off.
    // Judging the reply later relies on this check.
    if (request && expectedReplyFor(*request)) {
        waiting_ = Waiting{*request, at};
        timeout_.start(timeoutMs_);
    }
    emit outcomeChanged();
}

// A reply may come in several pieces, so the bytes are added to those already there and judged
// again each time.
void TrafficRecorder::received(const QByteArray &bytes, const QDateTime &at)
{
    judgeHeard();
    if (waiting_) {
        pending_ += bytes;
        judgeReplies(at);
    } else {
        unasked_.append(bytes);
    }
    // Needed after a reply as well, because judgeReplies() hands over the bytes behind it.
    judgeUnasked(at);
}

void TrafficRecorder::judgeReplies(const QDateTime &at)
{
    const RequestFrame request = waiting_->request;
    // Dereferenced without a test: sent() sets waiting_ only for a request that has an expected
    // reply.
    ReplyCheck check = checkReply(pending_, *expectedReplyFor(request));
    // The second form is tried only when the first does not fit, and its verdict then replaces the
    // first, even if it is Incomplete and more bytes must come.
    if (check.status == ReplyStatus::Mismatch) {
        if (const auto other = otherAcceptedReply(request))
            check = checkReply(pending_, *other);
    }
    if (check.status == ReplyStatus::Incomplete)
        return;

    const QByteArray frame = pending_.left(check.length);
    pending_.remove(0, check.length);
    unasked_.append(pending_); // whatever follows the reply answers nothing
    pending_.clear();

    switch (check.status) {
    case ReplyStatus::Good: {
        // Measured to the arrival of the piece that completed the reply: sent at 02.100 and
        // complete at 02.123 gives 23 ms.
        const qint64 ms = waiting_->sentAt.msecsTo(at);
        record(at, TrafficRecord::Kind::Reply, frame,
               QStringLiteral("%1 (%2 ms)").arg(replyMeaning(frame, request)).arg(ms));
        ++counts_.good;
        if (const auto ppm = concentrationIn(frame, startOf(request)))
            emit reading(at, byteAt(frame, 0), *ppm);
        finish(QStringLiteral("应答 %1 ms").arg(ms));
        break;
    }
    case ReplyStatus::CrcError:
        record(at, TrafficRecord::Kind::CrcError, frame, QStringLiteral("CRC错误"));
        ++counts_.crcErrors;
        finish(QStringLiteral("CRC错误"));
        break;
    case ReplyStatus::Exception:
        record(at, TrafficRecord::Kind::Exception, frame, exceptionText(check.exceptionCode));
        ++counts_.exceptions;
        finish(exceptionText(check.exceptionCode));
        break;
    default:
        record(at, TrafficRecord::Kind::Mismatch, frame, QStringLiteral("非本请求的应答"));
        ++counts_.mismatches;
        finish(QStringLiteral("非本请求的应答"));
        break;
    }
}

// Takes out whole frames until none is left; an unfinished one waits for more bytes. With no
// request to name the start register, a read reply is taken to start at register 0, so its first
// value counts as the concentration.
void TrafficRecorder::judgeUnasked(const QDateTime &at)
{
    while (const auto frame = unasked_.next()) {
        const auto ppm = concentrationIn(*frame, 0);
        if (ppm) {
            record(at, TrafficRecord::Kind::Unasked, *frame,
                   QStringLiteral("主动上传 浓度 %1 ppm").arg(*ppm));
            emit reading(at, byteAt(*frame, 0), *ppm);
        } else {
            record(at, TrafficRecord::Kind::Unasked, *frame, QStringLiteral("未请求的帧"));
        }
    }
}

// A reply heard before the time-out may still be in the queue. Judging it first ends the wait, and
// no false missing reply is recorded.
void TrafficRecorder::expire(const QDateTime &at)
{
    judgeHeard();
    if (waiting_)
        noReply(at);
}

// A request still waiting ends here without a NoReply record or count: the lost device is the
// outcome. Half-received frames are dropped, so they cannot join bytes that come later.
void TrafficRecorder::deviceLost(const QDateTime &at)
{
    judgeHeard();
    record(at, TrafficRecord::Kind::DeviceLost, {}, QStringLiteral("设备已断开"));
    pending_.clear();
    unasked_.clear();
    finish(QStringLiteral("设备已断开"));
}

// Bytes too few for a verdict are kept in the record and their number is given, which tells a
// broken reply from silence.
void TrafficRecorder::noReply(const QDateTime &at)
{
    const QString meaning = pending_.isEmpty()
                                ? QStringLiteral("无应答")
                                : QStringLiteral("无应答 (只收到 %1 字节)").arg(pending_.size());
    record(at, TrafficRecord::Kind::NoReply, pending_, meaning);
    pending_.clear();
    ++counts_.noReply;
    finish(QStringLiteral("无应答"));
}

void TrafficRecorder::finish(const QString &outcome)
{
    // Cleared before the signal goes out, so a listener that asks waiting() gets false.
    waiting_.reset();
    timeout_.stop();
    lastOutcome_ = outcome;
    emit outcomeChanged();
}

void TrafficRecorder::record(const QDateTime &at, TrafficRecord::Kind kind, const QByteArray &bytes,
                             const QString &meaning)
{
    emit recorded(TrafficRecord{at, kind, bytes, meaning});
}
