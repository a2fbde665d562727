#pragma once

#include "protocol/reply_check.h"

#include <QByteArray>
#include <QDeadlineTimer>

#include <optional>
#include <vector>

// The replies the line still owes. Modbus RTU carries no transaction number, and two requests of
// the same kind (a reading and the calibration value are both one register read with function
// 3) are answered by frames that cannot be told apart: only their order can. So a reply is taken
// for the newest request only once every earlier request still waiting has had its answer or its
// time-out; a frame that answers an earlier request is that request's and is not decoded.
class AwaitedReplies
{
  public:
    enum class Answer {
        Newest,    // answers the newest request: decode it
        Exception, // the newest request's device reports an exception
        Earlier,   // the answer to an earlier request: not for the boxes
        None,      // answers nothing that is awaited
    };

    // A request went out that expects `reply` (nothing for a broadcast) within `timeoutMs`.
    void sent(std::optional<ExpectedReply> reply, int timeoutMs);
    // Nothing is awaited any more (no request on the line, or the port is gone).
    void clear();
    // Whether the newest request still waits for its reply and its time-out has not passed.
    bool newestWaiting() const;
    // Judges one whole frame with a correct CRC.
    Answer take(const QByteArray &frame);
    // Bytes came that answer nothing awaited: a spoiled reply, or another device's frame. The
    // oldest request still waiting had its turn on the line; it waits no more.
    void spoiledAnswer();

  private:
    struct Awaited
    {
        ExpectedReply reply;
        QDeadlineTimer deadline;
    };
    static bool answers(const QByteArray &frame, const ExpectedReply &reply);

    std::vector<Awaited> earlier_; // oldest first
    std::optional<Awaited> newest_;
    bool newestAnswered_ = false;
};
