#include "protocol/reply_matcher.h"

#include "protocol/modbus.h"
#include "protocol/reply_frames.h"

#include <algorithm>
#include <cstdlib>

namespace {

// More requests than this waiting at once are not real traffic: the oldest are let go.
constexpr std::size_t kMostWaiting = 256;
// The bytes that came in time but made no frame are kept up to this many, for the record.
constexpr qsizetype kLongestFragment = 64;

std::uint8_t at(const QByteArray &bytes, qsizetype i)
{
    return std::uint8_t(bytes[i]);
}

int word(std::uint8_t high, std::uint8_t low)
{
    return high * 256 + low;
}

bool isWhole(const QByteArray &frame)
{
    return replyFrameLength(frame) == frame.size() && hasValidCrc(frame);
}

bool isEcho(const RequestFrame &request, const QByteArray &frame)
{
    return frame.size() == qsizetype(request.size()) &&
           std::equal(request.begin(), request.end(), frame.begin(),
                      [](std::uint8_t sent, char got) { return sent == std::uint8_t(got); });
}

bool isAddressChange(const RequestFrame &request)
{
    return request[1] == modbus::WriteSingleRegister &&
           word(request[2], request[3]) == modbus::AddressRegister;
}

// An address reply: from a device address, one data byte naming a device address.
bool isAddressReply(const QByteArray &frame)
{
    return frame.size() == modbus::AddressReplyThreshold && at(frame, 1) == modbus::ReadAddress &&
           at(frame, 2) == 1 && isDeviceAddress(at(frame, 0)) && isDeviceAddress(at(frame, 3));
}

// The bytes a read asks for: two per register, or one per eight for the bit reads (1, 2).
int readByteCount(const RequestFrame &request)
{
    const int count = word(request[4], request[5]);
    if (request[1] == 1 || request[1] == 2)
        return (count + 7) / 8;
    return count * 2;
}

bool answersWrite(const RequestFrame &request, const QByteArray &frame)
{
    const std::uint8_t function = request[1];
    if (function == modbus::WriteSingleRegister && isAddressChange(request) &&
        isAddressReply(frame) && at(frame, 0) == request[5])
        return true;
    if (function == 5 || function == modbus::WriteSingleRegister)
        return isEcho(request, frame);
    // Multiple writes are answered with their address, function, start and count.
    return (function == 15 || function == 16) && frame.size() == 8 &&
           std::equal(request.begin(), request.begin() + 6, frame.begin(),
                      [](std::uint8_t sent, char got) { return sent == std::uint8_t(got); });
}

} // namespace

bool expectsAnswer(const RequestFrame &request)
{
    return request[0] != 0;
}

qsizetype replyLength(const RequestFrame &request)
{
    if (!expectsAnswer(request))
        return 0;
    const std::uint8_t function = request[1];
    if (function == modbus::ReadAddress ||
        (function == modbus::WriteSingleRegister && isAddressChange(request)))
        return modbus::AddressReplyThreshold; // the whole address reply: 6 bytes
    switch (function) {
    case 5:
    case modbus::WriteSingleRegister:
    case 15:
    case 16: return modbus::EchoReplyLength;
    default: break;
    }
    if (isWriteFunction(function))
        return 0; // answered by nothing taken for an answer
    const int data = readByteCount(request);
    return data <= 255 ? modbus::HeaderLength + data + modbus::CrcLength : 0;
}

qsizetype bytesToAwait(qsizetype length, qsizetype heard)
{
    if (heard >= length)
        return 0;
    const qsizetype shortest = std::min<qsizetype>(length, modbus::ExceptionReplyLength);
    return heard < shortest ? shortest - heard : length - heard;
}

bool answers(const RequestFrame &request, const QByteArray &frame)
{
    if (!expectsAnswer(request) || frame.size() < 4 || !isWhole(frame))
        return false;
    const std::uint8_t function = request[1];
    if (function == modbus::ReadAddress)
        return isAddressReply(frame);
    if (isWriteFunction(function))
        return answersWrite(request, frame);
    return at(frame, 0) == request[0] && at(frame, 1) == function &&
           at(frame, 2) == readByteCount(request);
}

bool refuses(const RequestFrame &request, const QByteArray &frame)
{
    if (!expectsAnswer(request) || frame.size() != modbus::ExceptionReplyLength || !isWhole(frame))
        return false;
    if (at(frame, 1) != (request[1] | modbus::ExceptionFlag))
        return false;
    if (request[0] == modbus::AnyDevice)
        return isDeviceAddress(at(frame, 0));
    return at(frame, 0) == request[0];
}

void LineCounts::add(const Judgement &j)
{
    const auto bucket = [this](Verdict verdict) -> int & {
        switch (verdict) {
        case Verdict::Spoiled: return crcErrors;
        case Verdict::Mismatch: return mismatches;
        default: return noReply;
        }
    };
    switch (j.verdict) {
    case Verdict::Sent: ++requests; break;
    case Verdict::Answer:
    case Verdict::OlderAnswer:
        if (j.late) {
            --bucket(j.lateAfter);
            ++late;
        } else {
            ++good;
        }
        break;
    case Verdict::Exception: ++exceptions; break;
    case Verdict::Spoiled:
    case Verdict::NoReply:
    case Verdict::Mismatch: ++bucket(j.verdict); break;
    case Verdict::Unasked:
    case Verdict::Upload: break;
    }
}

ReplyMatcher::Judgements ReplyMatcher::sent(const RequestFrame &request, qint64 nowMs,
                                            int timeoutMs)
{
    Judgements out = expire(nowMs);
    const qint64 timeout = std::max(timeoutMs, 0);
    ++newestSerial_;
    if (expectsAnswer(request)) {
        if (waiting_.size() >= kMostWaiting)
            waiting_.pop_front();
        Waiting w;
        w.request = request;
        w.serial = newestSerial_;
        w.sentMs = nowMs;
        w.deadlineMs = nowMs + timeout;
        w.bytesFrom = receivedTotal_;
        waiting_.push_back(w);
    }
    Judgement j;
    j.verdict = Verdict::Sent;
    j.bytes = QByteArray(reinterpret_cast<const char *>(request.data()), qsizetype(request.size()));
    j.request = request;
    j.newest = true;
    out.push_back(j);
    return out;
}

ReplyMatcher::Judgements ReplyMatcher::received(const QByteArray &bytes, qint64 nowMs)
{
    Judgements out = expire(nowMs);
    buffer_.append(bytes);
    receivedTotal_ += quint64(bytes.size());
    for (;;) {
        if (buffer_.size() > LongestBacklog) // a flood: only its end can still matter
            strayBytes(buffer_.size() - LongestBacklog);
        const FrameSearch search = findFrame(buffer_);
        if (search.offset == 0) {
            const QByteArray frame = buffer_.left(search.length);
            buffer_.remove(0, search.length);
            judgeFrame(frame, nowMs, out);
            continue;
        }
        // A frame of the reply's length whose CRC fails, where a reply is due, is that reply
        // spoiled; anywhere else it is noise, as are the bytes before a whole frame.
        const qsizetype head = replyFrameLength(buffer_);
        const bool headWhole = head > 0 && head <= buffer_.size();
        if (headWhole && (search.offset < 0 || search.offset >= head) &&
            spoilHead(head, nowMs, out))
            continue;
        if (search.offset > 0) {
            strayBytes(search.offset);
            continue;
        }
        strayBytes(search.firstOpen);
        break;
    }
    return out;
}

ReplyMatcher::Judgements ReplyMatcher::receivedUnseen(const QByteArray &bytes, qint64 nowMs)
{
    // Just before the first time-out due, unless the timer came early.
    const auto due = nextDeadline();
    return received(bytes, due ? std::min(nowMs, *due - 1) : nowMs);
}

ReplyMatcher::Judgements ReplyMatcher::receivedForOther(const QByteArray &frame, qint64 nowMs)
{
    Judgements out = expire(nowMs);
    receivedTotal_ += quint64(frame.size());
    judgeUnasked(frame, out);
    return out;
}

ReplyMatcher::Judgements ReplyMatcher::expire(qint64 nowMs)
{
    Judgements out;
    const quint64 bufferStart = receivedTotal_ - quint64(buffer_.size());
    for (Waiting &w : waiting_) {
        if (w.timedOut || nowMs < w.deadlineMs)
            continue;
        w.timedOut = true;
        // The start of a frame that never became whole counts as what came.
        const qsizetype begun =
            buffer_.size() - qsizetype(std::max(w.bytesFrom, bufferStart) - bufferStart);
        if (begun > 0 && w.strayBytes == 0) {
            w.strayBytes = begun;
            w.fragment = buffer_.right(std::min(begun, kLongestFragment));
        }
        w.timeoutVerdict = w.strayBytes > 0 ? Verdict::Spoiled
                           : w.sawUnasked   ? Verdict::Mismatch
                                            : Verdict::NoReply;
        Judgement j = judgementFor(w.timeoutVerdict, w.fragment, w, w.deadlineMs);
        j.atTimeout = true;
        out.push_back(j);
    }
    prune(nowMs);
    return out;
}

void ReplyMatcher::forget()
{
    waiting_.clear();
    buffer_.clear();
}

std::optional<qint64> ReplyMatcher::nextDeadline() const
{
    std::optional<qint64> next;
    for (const Waiting &w : waiting_)
        if (!w.timedOut && (!next || w.deadlineMs < *next))
            next = w.deadlineMs;
    return next;
}

bool ReplyMatcher::newestWaiting(qint64 nowMs) const
{
    return !waiting_.empty() && isNewest(waiting_.back()) && !waiting_.back().timedOut &&
           nowMs < waiting_.back().deadlineMs;
}

qsizetype ReplyMatcher::bytesStillToCome() const
{
    const qsizetype length = replyFrameLength(buffer_);
    return length > buffer_.size() ? length - buffer_.size() : 0;
}

void ReplyMatcher::judgeFrame(const QByteArray &frame, qint64 nowMs, Judgements &out)
{
    const bool exception = at(frame, 1) & modbus::ExceptionFlag;
    int matches = 0;
    const auto chosen = chooseFor(frame, exception, nowMs, &matches);
    if (!chosen) {
        judgeUnasked(frame, out);
        return;
    }
    const Waiting &w = waiting_[*chosen];
    const Verdict verdict = exception     ? Verdict::Exception
                            : isNewest(w) ? Verdict::Answer
                                          : Verdict::OlderAnswer;
    Judgement j = judgementFor(verdict, frame, w, nowMs);
    j.late = !exception && w.timedOut;
    j.lateAfter = w.timeoutVerdict;
    j.exceptionCode = exception ? at(frame, 2) : 0;
    if (matches == 1) // only then does its time tell how long the sensor takes
        lastReplyMs_ = j.elapsedMs;
    out.push_back(j);
    settleThrough(*chosen);
}

void ReplyMatcher::judgeUnasked(const QByteArray &frame, Judgements &out)
{
    const quint64 position = receivedTotal_ - quint64(buffer_.size() + frame.size());
    for (Waiting &w : waiting_)
        if (!w.timedOut && w.bytesFrom <= position)
            w.sawUnasked = true;
    Judgement j;
    j.verdict = uploading_ && isUploadReading(frame) ? Verdict::Upload : Verdict::Unasked;
    j.bytes = frame;
    out.push_back(j);
}

bool ReplyMatcher::spoilHead(qsizetype length, qint64 nowMs, Judgements &out)
{
    const quint64 position = receivedTotal_ - quint64(buffer_.size());
    for (std::size_t i = 0; i < waiting_.size(); ++i) {
        const Waiting &w = waiting_[i];
        if (w.timedOut || w.bytesFrom > position)
            continue;
        out.push_back(judgementFor(Verdict::Spoiled, buffer_.left(length), w, nowMs));
        buffer_.remove(0, length);
        settleThrough(i);
        return true;
    }
    return false;
}

void ReplyMatcher::strayBytes(qsizetype count)
{
    if (count <= 0)
        return;
    const quint64 position = receivedTotal_ - quint64(buffer_.size());
    for (Waiting &w : waiting_) {
        if (w.timedOut || w.bytesFrom > position)
            continue;
        w.strayBytes += count;
        w.fragment.append(buffer_.left(std::min(count, kLongestFragment - w.fragment.size())));
        break;
    }
    buffer_.remove(0, count);
}

std::optional<std::size_t> ReplyMatcher::chooseFor(const QByteArray &frame, bool exception,
                                                   qint64 nowMs, int *matchCount) const
{
    std::vector<std::size_t> matches;
    for (std::size_t i = 0; i < waiting_.size(); ++i) {
        const Waiting &w = waiting_[i];
        if (eligible(w, nowMs) &&
            (exception ? refuses(w.request, frame) : answers(w.request, frame)))
            matches.push_back(i);
    }
    *matchCount = int(matches.size());
    if (matches.empty())
        return std::nullopt;
    if (matches.size() == 1)
        return matches.front();

    // Among the requests still within their time-out, the line answers in order, unless the
    // older one already had its turn: something came for it that did not answer it.
    std::optional<std::size_t> inTime;
    std::vector<std::size_t> overdue;
    for (std::size_t i : matches) {
        const Waiting &w = waiting_[i];
        if (w.timedOut)
            overdue.push_back(i);
        else if (!inTime || (hadTurn(waiting_[*inTime]) && !hadTurn(w)))
            inTime = i;
    }
    // A request past its time-out takes the frame only when its time since sending fits the
    // sensor's last reply time better: a slow sensor's late answer, not a lost request's.
    if (!lastReplyMs_)
        return inTime ? *inTime : matches.back();
    const auto misfit = [&](std::size_t i) {
        return std::llabs(nowMs - waiting_[i].sentMs - *lastReplyMs_);
    };
    std::optional<std::size_t> best = inTime;
    for (std::size_t i : overdue)
        if (!best || misfit(i) < misfit(*best))
            best = i;
    return best;
}

bool ReplyMatcher::hadTurn(const Waiting &w)
{
    return w.sawUnasked || w.strayBytes > 0;
}

bool ReplyMatcher::eligible(const Waiting &w, qint64 nowMs) const
{
    // Superseded and past its time-out, a request may still be answered late for as long again,
    // or twice the sensor's reply time when that is longer.
    const qint64 patience = std::max(w.deadlineMs - w.sentMs, lastReplyMs_.value_or(0));
    return isNewest(w) || !w.timedOut || nowMs <= w.sentMs + 2 * patience;
}

Judgement ReplyMatcher::judgementFor(Verdict verdict, const QByteArray &bytes, const Waiting &w,
                                     qint64 nowMs) const
{
    Judgement j;
    j.verdict = verdict;
    j.bytes = bytes;
    j.request = w.request;
    j.elapsedMs = nowMs - w.sentMs;
    j.newest = isNewest(w);
    return j;
}

void ReplyMatcher::settleThrough(std::size_t index)
{
    // The line answers in order: whatever was asked before is not coming any more.
    waiting_.erase(waiting_.begin(), waiting_.begin() + std::ptrdiff_t(index) + 1);
}

void ReplyMatcher::prune(qint64 nowMs)
{
    std::erase_if(waiting_, [&](const Waiting &w) { return !eligible(w, nowMs); });
}
