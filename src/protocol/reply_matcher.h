#pragma once

#include "protocol/frame.h"

#include <QByteArray>

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

// What answers a request, and the verdict of everything that comes back on the line. Modbus RTU
// carries no transaction number: a reply is known by its address, function, byte count or
// content, and where two requests still waiting are answered alike, by the time it took.

// Whether a whole frame with a correct CRC answers the request:
// - a read: from the request's address, with its function and the byte count of what was asked;
// - a function-6 write: its echo, byte for byte;
// - the address change (function 6 to the address register): an address reply (function 0x25)
//   from the new address, or the echo;
// - the address read (function 0x25): an address reply from any device address 1-247 that names
//   a device address.
bool answers(const RequestFrame &request, const QByteArray &frame);

// Whether the frame is the request refused: the request's function with the exception flag, from
// its address, or for a request to the any-device address from any device address.
bool refuses(const RequestFrame &request, const QByteArray &frame);

// Whether a request is answered at all: a broadcast (address 0) is not.
bool expectsAnswer(const RequestFrame &request);

// How many bytes the answer to a request has: a read's address, function, byte count, data and
// CRC; a write's echo (8); the address reply (6), also for the address change, which may be
// answered so or by the echo. 0 when nothing can answer it (a broadcast, a read of more than a
// frame holds).
qsizetype replyLength(const RequestFrame &request);

// How many more bytes to wait for, while a reply of `length` bytes is awaited and `heard` bytes
// have come, before the next point at which a whole frame can be there: an exception reply's
// length, then the answer's. 0 once as many bytes as the answer has have come.
qsizetype bytesToAwait(qsizetype length, qsizetype heard);

enum class Verdict {
    Sent,        // a request went out
    Answer,      // answers the newest request (late, when after its time-out)
    OlderAnswer, // answers a request that a newer one has superseded: shown nowhere as a value
    Exception,   // the device asked refuses a request
    Spoiled,     // what should be the reply fails its CRC, or only part of it came in time
    Unasked,     // a whole frame that answers no request waiting
    Upload,      // a reading the sensor sent unasked, while readings are expected so
    NoReply,     // a request's time-out passed and nothing came
    Mismatch,    // a request's time-out passed and only frames that answer nothing came
};

// One verdict, with what it concerns.
struct Judgement
{
    Verdict verdict = Verdict::Unasked;
    QByteArray bytes;                     // the frame, the request sent, or the fragment that came
    std::optional<RequestFrame> request;  // the request it concerns
    qint64 elapsedMs = 0;                 // since that request went out
    bool newest = false;                  // that request is the newest one sent
    bool late = false;                    // an answer after the request's time-out
    bool atTimeout = false;               // the verdict of a time-out (NoReply, Mismatch, Spoiled)
    Verdict lateAfter = Verdict::NoReply; // for a late answer: what its time-out had said
    std::uint8_t exceptionCode = 0;
};

// The running counts of what became of the requests: each request counts once, under the verdict
// that settled it; a late answer moves it from its time-out's verdict to `late`.
struct LineCounts
{
    int requests = 0;
    int good = 0;
    int late = 0;
    int noReply = 0;
    int crcErrors = 0;
    int exceptions = 0;
    int mismatches = 0;

    void add(const Judgement &judgement);
};

// The requests that the line still owes an answer, and the verdict of every frame that comes
// back, with the time passed in (milliseconds on any steady clock). The window, its record and
// every command line exchange judge through it.
//
// A request waits for its answer until its time-out; after that it still takes a late answer
// while it is the newest. An answer to a request that was superseded by a newer one goes to that
// older request and is shown nowhere. The line answers in order, so an answer settles every older
// request too. When a frame answers more than one request waiting, it goes to the oldest still
// within its time-out that has not had its turn (something came for it that did not answer it);
// a request past its time-out takes it instead only when its time since sending fits the sensor's
// last reply time better (a slow sensor's late answer, not a lost request's).
class ReplyMatcher
{
  public:
    using Judgements = std::vector<Judgement>;

    Judgements sent(const RequestFrame &request, qint64 nowMs, int timeoutMs);
    Judgements received(const QByteArray &bytes, qint64 nowMs);
    // Bytes that waited unseen in the driver until a time-out fell due (the line wakes its reader
    // only once a reply can be whole): they came before that time-out, and are judged so.
    Judgements receivedUnseen(const QByteArray &bytes, qint64 nowMs);
    // A whole frame that the network told to answer another request than those sent here (a
    // Modbus TCP reply with another transaction id): it answers nothing waiting, whatever it holds.
    Judgements receivedForOther(const QByteArray &frame, qint64 nowMs);
    // The time-outs due by now.
    Judgements expire(qint64 nowMs);
    // Nothing is awaited any more and what came so far is dropped (a port closed or lost, the
    // input discarded before a request, the switch to readings sent unasked).
    void forget();

    // Whether frames that answer nothing are taken as readings sent unasked.
    void setUploading(bool uploading) { uploading_ = uploading; }
    bool uploading() const { return uploading_; }

    // When the next time-out falls due; nothing while no request waits for one.
    std::optional<qint64> nextDeadline() const;
    // Whether the newest request still waits: not answered and its time-out not passed.
    bool newestWaiting(qint64 nowMs) const;
    // Bytes received but not judged yet: the start of a frame still coming.
    qsizetype bufferedBytes() const { return buffer_.size(); }
    // How many more bytes the frame begun in the buffer needs; 0 when none is begun.
    qsizetype bytesStillToCome() const;
    // How long the last answer that could only be one request's took; nothing before one.
    std::optional<qint64> lastReplyMs() const { return lastReplyMs_; }

  private:
    struct Waiting
    {
        RequestFrame request{};
        quint64 serial = 0;
        qint64 sentMs = 0;
        qint64 deadlineMs = 0;
        qint64 horizonMs = 0;  // superseded, it takes no answer after this
        quint64 bytesFrom = 0; // bytes received on the line before it went out
        bool timedOut = false;
        Verdict timeoutVerdict = Verdict::NoReply;
        QByteArray fragment;      // bytes that came in time but made no frame (the first few)
        qsizetype strayBytes = 0; // how many such bytes came
        bool sawUnasked = false;  // whole frames that answer nothing came in time
    };

    void judgeFrame(const QByteArray &frame, qint64 nowMs, Judgements &out);
    void judgeUnasked(const QByteArray &frame, Judgements &out);
    bool spoilHead(qsizetype length, qint64 nowMs, Judgements &out);
    void strayBytes(qsizetype count);
    Waiting *firstInTimeSince(quint64 position);
    std::optional<std::size_t> chooseFor(const QByteArray &frame, bool exception, qint64 nowMs,
                                         int *matchCount) const;
    bool eligible(const Waiting &w, qint64 nowMs) const;
    static bool hadTurn(const Waiting &w);
    bool isNewest(const Waiting &w) const { return w.serial == newestSerial_; }
    Judgement judgementFor(Verdict verdict, const QByteArray &bytes, const Waiting &w,
                           qint64 nowMs) const;
    void settleThrough(std::size_t index);
    void prune(qint64 nowMs);

    std::deque<Waiting> waiting_; // oldest first
    quint64 newestSerial_ = 0;
    QByteArray buffer_;         // received, not judged yet
    quint64 receivedTotal_ = 0; // every byte received since the start
    std::optional<qint64> lastReplyMs_;
    bool uploading_ = false;
};
