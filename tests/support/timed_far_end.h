#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// The device end of a pseudo-terminal of its own, played by a thread that notes when each frame
// on the line begins and ends: the requests of the program under test (eight bytes each) as they
// are read, and the replies it sends back, after a delay and byte by byte at the line's baud
// rate. Programs under test open devicePath(). Frames are told in the order they began.
class TimedFarEnd
{
  public:
    using Clock = std::chrono::steady_clock;
    // The reply to a request that came `repeat` times before (0: the first time); empty: none.
    // Called on the far end's thread.
    using Replies = std::function<QByteArray(const QByteArray &request, int repeat)>;

    struct Frame
    {
        bool request = false; // from the program under test; otherwise a reply to it
        QByteArray bytes;
        // A request: when its first and last bytes were read, no sooner than they came. A reply:
        // just before its first and last bytes were written, no later than they went.
        Clock::time_point start;
        Clock::time_point end;
    };

    TimedFarEnd(qint32 baud, std::chrono::milliseconds delay, Replies replies);
    ~TimedFarEnd();
    TimedFarEnd(const TimedFarEnd &) = delete;
    TimedFarEnd &operator=(const TimedFarEnd &) = delete;

    bool isValid() const { return thread_.joinable(); }
    QString devicePath() const { return devicePath_; }

    std::vector<Frame> frames() const;
    int requestCount() const;
    // A reply is going out now: its first byte was written, its last not yet.
    bool replying() const { return replying_; }
    void stop();

  private:
    struct Outgoing
    {
        QByteArray bytes;
        Clock::time_point due; // of its first byte
        qsizetype written = 0;
        Frame frame;
    };

    void run();
    void readWaiting();
    void takeRequest(Clock::time_point at);
    void writeDue();
    Clock::time_point nextDue() const;

    qint32 baud_;
    std::chrono::milliseconds delay_;
    Replies replies_;
    int master_ = -1; // both ends stay open, so no side sees a hang-up when a program closes
    int device_ = -1;
    QString devicePath_;
    std::atomic<bool> stop_ = false;
    std::atomic<bool> replying_ = false;
    std::thread thread_;

    // The thread's own.
    QByteArray partial_; // a request begun
    Clock::time_point partialStart_;
    std::deque<Outgoing> outgoing_;
    std::vector<QByteArray> seen_;

    mutable std::mutex mutex_; // guards frames_
    std::vector<Frame> frames_;
};

// Every frame of the program under test that began less than `silence` after the end of the
// frame before it, in either direction, in words; empty when none did.
QStringList framesTooSoon(const std::vector<TimedFarEnd::Frame> &frames,
                          std::chrono::microseconds silence);
