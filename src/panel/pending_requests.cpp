/*
 * Feeds what comm_ sends and receives to matcher_ and acts on its judgements. Sending, receiving
 * and time-outs all end in publish(), which stores answers and uploads until they are taken, emits
 * judged and sets the one timer to the next deadline. A device lost or reopened clears everything
 * still owed.
 */
#include "panel/pending_requests.h"

#include "line/comm_control.h"

#include <algorithm>
#include <utility>

namespace {

// Readings sent unasked that nobody took: only the newest few matter.
constexpr std::size_t kMostUploads = 64;

} // namespace

PendingRequests::PendingRequests(CommControl &comm, const int &timeoutMs, QObject *parent)
    : QObject(parent), comm_(comm), timeoutMs_(timeoutMs)
{
    // The matcher's times are milliseconds since this start, not the time of day.
    clock_.start();
    timer_.setSingleShot(true);
    // Qt's default coarse timer may be off by about 5 percent of the interval.
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &PendingRequests::onTimeout);
    connect(&comm, &CommControl::bytesSent, this, &PendingRequests::onSent);
    connect(&comm, &CommControl::bytesReceived, this, &PendingRequests::onReceived);
    connect(&comm, &CommControl::OnComm, this, &PendingRequests::onEvent);
    connect(&comm, &CommControl::reopened, this, [this] {
        forget(); // nothing from before the device went away is still owed
        emit portReopened(QDateTime::currentDateTime());
    });
}

std::optional<QByteArray> PendingRequests::takeAnswer()
{
    // Hands the answer out once; a second call gives nothing until another arrives.
    return std::exchange(answer_, std::nullopt);
}

std::vector<QByteArray> PendingRequests::takeUploads()
{
    return std::exchange(uploads_, {});
}

bool PendingRequests::newestWaiting() const
{
    return matcher_.newestWaiting(clock_.elapsed());
}

void PendingRequests::forget()
{
    // The timer and armedFor_ are cleared together, or armTimer would take a stopped timer for a
    // running one.
    matcher_.forget();
    answer_.reset();
    uploads_.clear();
    timer_.stop();
    armedFor_.reset();
}

void PendingRequests::setUploading(bool uploading)
{
    matcher_.setUploading(uploading);
    if (!uploading)
        uploads_.clear();
}

void PendingRequests::onSent(const QByteArray &bytes)
{
    RequestFrame request{};
    // The array has a fixed size, so this test also keeps the copy below within it.
    if (bytes.size() != qsizetype(request.size()))
        return; // the window sends nothing but whole requests
    std::copy(bytes.begin(), bytes.end(), request.begin());
    // An answer nobody took belongs to the request before and must not pass for this one's.
    answer_.reset();
    publish(matcher_.sent(request, clock_.elapsed(), timeoutMs_));
}

void PendingRequests::onReceived(const QByteArray &bytes)
{
    const qint64 now = clock_.elapsed();
    // takingUnseen_ is set only while onTimeout collects waiting bytes, so the matcher can tell
    // them from bytes arriving normally.
    publish(takingUnseen_ ? matcher_.receivedUnseen(bytes, now) : matcher_.received(bytes, now));
}

void PendingRequests::onEvent()
{
    if (comm_.CommEvent() != CommControl::EvDeviceLost)
        return;
    forget();
    emit deviceLost(QDateTime::currentDateTime());
}

void PendingRequests::onTimeout()
{
    // The line wakes only once a reply can be whole: what waits unseen came before the time-out.
    takingUnseen_ = true;
    // Must come before expire(), which would otherwise give up a request whose reply is already
    // here.
    comm_.takeWaiting();
    takingUnseen_ = false;
    // The single-shot timer has fired. Without this, an unchanged deadline would look armed and
    // never be timed again.
    armedFor_.reset();
    publish(matcher_.expire(clock_.elapsed()));
}

void PendingRequests::publish(const ReplyMatcher::Judgements &judgements)
{
    // One time stamp serves the whole batch, and the clock is not read for an empty one.
    const QDateTime now = judgements.empty() ? QDateTime() : QDateTime::currentDateTime();
    for (const Judgement &j : judgements) {
        if (j.verdict == Verdict::Answer)
            answer_ = j.bytes;
        else if (j.verdict == Verdict::Upload)
            keepUpload(j.bytes);
        // Emitted after storing, so a slot can already call takeAnswer() or takeUploads().
        emit judged(j, now);
    }
    // Runs even without judgements, as the matcher's next deadline may have moved.
    armTimer();
}

void PendingRequests::keepUpload(const QByteArray &frame)
{
    // The oldest makes room: the 65th upload pushes out the first.
    if (uploads_.size() >= kMostUploads)
        uploads_.erase(uploads_.begin());
    uploads_.push_back(frame);
}

void PendingRequests::armTimer()
{
    // Bytes come many times per request: the timer is touched only when the deadline moves.
    const auto deadline = matcher_.nextDeadline();
    if (deadline == armedFor_)
        return;
    armedFor_ = deadline;
    // A deadline of 1500 at clock 1200 starts 300 ms. One already past gives 0 and fires on the
    // next turn of the loop.
    if (!deadline)
        timer_.stop();
    else
        timer_.start(int(std::max<qint64>(*deadline - clock_.elapsed(), 0)));
}
