/*
 * Settles on a verdict as soon as the bytes after a request allow one. take() keeps them twice:
 * whole, to check the very start, and in a stream that cuts out frames for judge() to hold against
 * the expected answers. When take() has settled nothing, atTimeout() decides from what was
 * gathered.
 */
#include "reply_judge.h"

ReplyJudge::ReplyJudge(const Ask &ask) : ask_(ask) {}

Verdict ReplyJudge::take(const QByteArray &bytes)
{
    received_.append(bytes);
    stream_.append(bytes);
    while (const auto frame = stream_.next()) {
        const Verdict verdict = judge(*frame);
        if (verdict != Verdict::Mismatch)
            return verdict;
        // Remembered for atTimeout(), which would otherwise call these bytes spoiled.
        sawMismatch_ = true;
    }
    if (!ask_.answers.empty() &&
        checkReply(received_, ask_.answers.front()).status == ReplyStatus::CrcError)
        return Verdict::Spoiled;
    return Verdict::Pending;
}

Verdict ReplyJudge::atTimeout() const
{
    if (received_.isEmpty())
        return Verdict::NoReply;
    return sawMismatch_ ? Verdict::Mismatch : Verdict::Spoiled;
}

Verdict ReplyJudge::judge(const QByteArray &frame)
{
    const QByteArray request(reinterpret_cast<const char *>(ask_.frame.data()),
                             qsizetype(ask_.frame.size()));
    for (const ExpectedReply &expected : ask_.answers) {
        const ReplyCheck check = checkReply(frame, expected);
        if (check.status == ReplyStatus::Exception) {
            exceptionCode_ = check.exceptionCode;
            return Verdict::Exception;
        }
        // A write is answered by its own echo: the same register and value.
        const bool echoDiffers = expected.byteCount < 0 && frame != request;
        // A negative byteCount marks a write, where a good check is not enough: the frame must
        // equal the request byte for byte.
        if (check.status == ReplyStatus::Good && !echoDiffers) {
            answer_ = frame;
            return Verdict::Answered;
        }
    }
    return Verdict::Mismatch;
}
