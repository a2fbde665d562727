/*
 * One thread does all the line work in run(): it sleeps until input comes or a byte is due,
 * readWaiting() cuts the input into requests, takeRequest() records each and queues its reply, and
 * writeDue() sends the queue byte by byte. Callers see the results through frames_, under mutex_,
 * and the atomic replying_. framesTooSoon() then judges a copy of the frames.
 */
#include "timed_far_end.h"

#include "protocol/line_timing.h"

#include <algorithm>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr qsizetype kRequestLength = 8;
constexpr auto kIdlePoll = std::chrono::milliseconds(10); // to see stop() soon

} // namespace

TimedFarEnd::TimedFarEnd(qint32 baud, std::chrono::milliseconds delay, Replies replies)
    : baud_(baud), delay_(delay), replies_(std::move(replies))
{
    char name[256] = {};
    if (::openpty(&master_, &device_, name, nullptr, nullptr) != 0)
        return;
    // Raw mode keeps the terminal from echoing or translating bytes. The master is made
    // non-blocking because readWaiting() reads until nothing is left.
    termios raw{};
    ::tcgetattr(device_, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(device_, TCSANOW, &raw);
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    devicePath_ = QString::fromLocal8Bit(name);
    // Started in the body because partial_, outgoing_, mutex_ and frames_ are declared after
    // thread_ and must exist before run() uses them.
    thread_ = std::thread([this] { run(); });
}

TimedFarEnd::~TimedFarEnd()
{
    // The thread uses master_ until it is joined, so it has to end before the descriptors are
    // closed.
    stop();
    for (int fd : {master_, device_})
        if (fd >= 0)
            ::close(fd);
}

void TimedFarEnd::stop()
{
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
}

std::vector<TimedFarEnd::Frame> TimedFarEnd::frames() const
{
    std::vector<Frame> copy;
    {
        const std::lock_guard lock(mutex_);
        copy = frames_;
    }
    // Frames are stored as they finish: a request arriving during a reply is stored before that
    // reply, though it began later.
    std::stable_sort(copy.begin(), copy.end(),
                     [](const Frame &a, const Frame &b) { return a.start < b.start; });
    return copy;
}

int TimedFarEnd::requestCount() const
{
    const std::lock_guard lock(mutex_);
    return int(
        std::count_if(frames_.begin(), frames_.end(), [](const Frame &f) { return f.request; }));
}

void TimedFarEnd::run()
{
    while (!stop_) {
        // An overdue byte gives a wait of zero, and a distant one is capped at kIdlePoll so that
        // stop_ is looked at again.
        const auto wait = std::min<Clock::duration>(
            kIdlePoll, std::max<Clock::duration>(nextDue() - Clock::now(), Clock::duration(0)));
        // ppoll() takes nanoseconds; poll()'s whole milliseconds are too coarse when a character
        // at 9600 baud lasts about one.
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
        const timespec timeout{time_t(ns / 1000000000), long(ns % 1000000000)};
        pollfd input{master_, POLLIN, 0};
        ::ppoll(&input, 1, &timeout, nullptr);
        // What came is read before anything is written: a request that came first is told first.
        readWaiting();
        writeDue();
    }
}

void TimedFarEnd::readWaiting()
{
    char chunk[256];
    for (;;) {
        const auto got = ::read(master_, chunk, sizeof chunk);
        if (got <= 0)
            return;
        // Bytes read together share one time, so a request that arrives in a single read has equal
        // start and end.
        const auto at = Clock::now();
        for (ssize_t i = 0; i < got; ++i) {
            if (partial_.isEmpty())
                partialStart_ = at;
            partial_.append(chunk[i]);
            // Requests are cut by length alone: twelve bytes give one request and leave four as
            // the start of the next.
            if (partial_.size() == kRequestLength)
                takeRequest(at);
        }
    }
}

void TimedFarEnd::takeRequest(Clock::time_point at)
{
    Frame frame{true, partial_, partialStart_, at};
    {
        const std::lock_guard lock(mutex_);
        frames_.push_back(frame);
    }
    // Counted before this one is added, so the first gets 0 and a third identical request gets 2.
    const int repeat = int(std::count(seen_.begin(), seen_.end(), partial_));
    seen_.push_back(partial_);
    // Called with mutex_ released, so the callback may itself use frames() or requestCount().
    const QByteArray reply = replies_(partial_, repeat);
    partial_.clear();
    if (reply.isEmpty())
        return;
    Outgoing out;
    out.bytes = reply;
    out.due = at + delay_;
    out.frame.bytes = reply;
    outgoing_.push_back(out);
}

TimedFarEnd::Clock::time_point TimedFarEnd::nextDue() const
{
    if (outgoing_.empty())
        return Clock::now() + kIdlePoll;
    const Outgoing &next = outgoing_.front();
    // Each byte is timed from the reply's due time, not from the byte before, so one late write
    // does not delay the rest. With three bytes written, the fourth is due three character times
    // after the first.
    return next.due + linetiming::charactersTime(baud_, double(next.written));
}

void TimedFarEnd::writeDue()
{
    while (!outgoing_.empty() && nextDue() <= Clock::now()) {
        Outgoing &out = outgoing_.front();
        const auto at = Clock::now();
        if (out.written == 0) {
            out.frame.start = at;
            replying_ = true;
        }
        if (out.written == out.bytes.size() - 1)
            out.frame.end = at;
        if (::write(master_, out.bytes.constData() + out.written, 1) != 1)
            return; // the terminal is full: again at the next turn
        if (++out.written < out.bytes.size())
            continue;
        {
            // Stored before replying_ drops, so whoever sees replying() turn false finds the whole
            // reply in frames().
            const std::lock_guard lock(mutex_);
            frames_.push_back(out.frame);
        }
        replying_ = false;
        outgoing_.pop_front();
    }
}

QStringList framesTooSoon(const std::vector<TimedFarEnd::Frame> &frames,
                          std::chrono::microseconds silence)
{
    const auto hex = [](const QByteArray &bytes) {
        return QString::fromLatin1(bytes.toHex(' ').toUpper());
    };
    QStringList found;
    const TimedFarEnd::Frame *last = nullptr; // the frame before that ended last
    for (const TimedFarEnd::Frame &frame : frames) {
        if (last && frame.request) {
            // Negative when the request began before the other frame had ended, which is reported
            // as well.
            const auto gap =
                std::chrono::duration_cast<std::chrono::microseconds>(frame.start - last->end);
            if (gap < silence)
                found << QStringLiteral("%1 began %2 us after the end of the %3 %4")
                             .arg(hex(frame.bytes))
                             .arg(gap.count())
                             .arg(last->request ? "request" : "reply", hex(last->bytes));
        }
        // The latest end counts, not the latest start. After a reply from 0 to 10 ms and a request
        // from 4 to 5 ms, a request at 12 ms is measured from 10, a gap of 2 ms.
        if (!last || frame.end > last->end)
            last = &frame;
    }
    return found;
}
