/*
 * Decides which request a frame answers by the order of sending. sent() moves a newest request
 * that still waits to the end of earlier_, and take() tries those, oldest first, before the
 * newest. No timer runs here: deadlines are looked at when a method is called.
 */
#include "panel/awaited_replies.h"

#include <algorithm>

void AwaitedReplies::sent(std::optional<ExpectedReply> reply, int timeoutMs)
{
    // A request already answered or timed out is not carried over.
    if (newestWaiting())
        earlier_.push_back(*newest_);
    newest_.reset();
    newestAnswered_ = false;
    // A negative time-out is raised to 0, which expires at once; -1 would give a timer that never
    // expires.
    if (reply)
        newest_ = Awaited{*reply, QDeadlineTimer(std::max(timeoutMs, 0))};
}

void AwaitedReplies::clear()
{
    earlier_.clear();
    newest_.reset();
    newestAnswered_ = false;
}

bool AwaitedReplies::newestWaiting() const
{
    return newest_ && !newestAnswered_ && !newest_->deadline.hasExpired();
}

bool AwaitedReplies::answers(const QByteArray &frame, const ExpectedReply &reply)
{
    const ReplyStatus status = checkReply(frame, reply).status;
    return status == ReplyStatus::Good || status == ReplyStatus::Exception;
}

AwaitedReplies::Answer AwaitedReplies::take(const QByteArray &frame)
{
    // Expired requests go first, or one of the same kind could claim the newest request's reply.
    std::erase_if(earlier_, [](const Awaited &a) { return a.deadline.hasExpired(); });
    for (auto it = earlier_.begin(); it != earlier_.end(); ++it) {
        // With A, B and C waiting, a frame that fits B removes A and B and leaves C.
        if (answers(frame, it->reply)) {
            // The line answers in order: whatever was asked before this one is not coming.
            earlier_.erase(earlier_.begin(), it + 1);
            return Answer::Earlier;
        }
    }
    // A late answer to the newest request is still its own, as long as nothing was asked since.
    if (!newest_)
        return Answer::None;
    const ReplyCheck check = checkReply(frame, newest_->reply);
    if (check.status == ReplyStatus::Good) {
        newestAnswered_ = true;
        earlier_.clear();
        return Answer::Newest;
    }
    if (check.status == ReplyStatus::Exception) {
        newestAnswered_ = true;
        earlier_.clear();
        return Answer::Exception;
    }
    return Answer::None;
}

void AwaitedReplies::spoiledAnswer()
{
    std::erase_if(earlier_, [](const Awaited &a) { return a.deadline.hasExpired(); });
    // One spoiled reply uses up one turn: the newest request is given up only when no earlier one
    // waits.
    if (!earlier_.empty())
        earlier_.erase(earlier_.begin());
    else if (newest_)
        newestAnswered_ = true;
}
