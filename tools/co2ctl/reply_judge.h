#pragma once

#include "protocol/reply_check.h"
#include "requests.h"

#include <QByteArray>

#include <cstdint>

enum class Verdict {
    Pending,   // nothing settled yet: keep listening until the time-out
    Answered,  // a whole frame with a correct CRC that answers the request
    Exception, // the device asked answered with an exception
    Spoiled,   // bytes came, but no whole frame with a correct CRC
    Mismatch,  // only correct frames that do not answer the request (another device, an upload)
    NoReply,   // nothing at all
};

// Judges what comes back after one request. Frames that answer something else are passed over
// (an unasked upload may come before the reply); the first frame that answers ends the wait, and
// so does a spoiled frame at the very start, where the reply would be.
class ReplyJudge
{
  public:
    explicit ReplyJudge(const Ask &ask);

    Verdict take(const QByteArray &bytes);
    Verdict atTimeout() const;

    const QByteArray &answer() const { return answer_; }
    std::uint8_t exceptionCode() const { return exceptionCode_; }
    const QByteArray &received() const { return received_; }

  private:
    Verdict judge(const QByteArray &frame);

    Ask ask_;
    QByteArray received_;
    ReplyStream stream_;
    QByteArray answer_;
    std::uint8_t exceptionCode_ = 0;
    bool sawMismatch_ = false;
};
