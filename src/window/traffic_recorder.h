#pragma once

#include "protocol/frame.h"
#include "protocol/reply_check.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>

#include <optional>
#include <vector>

class CommControl;

// One line of the traffic record: a request, a reply, or an event of the line.
struct TrafficRecord
{
    enum class Kind {
        Request,
        Reply,      // a good reply to the request waiting
        CrcError,   // a spoiled reply
        Exception,  // the device refused the request
        Mismatch,   // a whole frame that does not answer the request waiting
        Unasked,    // a whole frame while no request waits (active upload, a late reply)
        NoReply,    // the time-out passed without a whole reply
        DeviceLost, // the port went away
    };

    QDateTime time;
    Kind kind = Kind::Request;
    QByteArray bytes;
    QString meaning;
};

// "发" for what went out, "收" for what came in, "--" for an event of the line.
QString directionText(TrafficRecord::Kind kind);

// "09:41:02.123 收 01 03 02 01 A4 B8 6F 浓度 420 ppm (23 ms)"
QString recordLine(const TrafficRecord &record);

// The running counts since start.
struct TrafficCounts
{
    int requests = 0;
    int good = 0;
    int noReply = 0;
    int crcErrors = 0;
    int exceptions = 0;
    int mismatches = 0;
};

// Listens to every byte on the link, cuts the received ones into replies, pairs each with the
// request it answers and says how each request went. It only listens: the handlers do not know
// it is there.
class TrafficRecorder : public QObject
{
    Q_OBJECT

  public:
    // timeoutMs is read at every request, so a change holds from the next one on.
    explicit TrafficRecorder(const int &timeoutMs, QObject *parent = nullptr);
    // The time-out is read where it is kept, so it must outlive the recorder: no temporaries.
    explicit TrafficRecorder(const int &&timeoutMs, QObject *parent = nullptr) = delete;

    // Hears the component's bytes and its device-lost event, stamped with the clock.
    void listenTo(CommControl &comm);

    // The same with the time given, for the link's signals and for tests.
    void sent(const QByteArray &bytes, const QDateTime &at);
    void received(const QByteArray &bytes, const QDateTime &at);
    void deviceLost(const QDateTime &at);
    // The waiting request's time-out has passed.
    void expire(const QDateTime &at);

    bool waiting() const { return waiting_.has_value(); }
    const TrafficCounts &counts() const { return counts_; }
    // How the last request went: "应答 23 ms", "无应答", "CRC错误", "异常应答 02 非法数据地址", ...
    QString lastOutcome() const { return lastOutcome_; }

  signals:
    void recorded(const TrafficRecord &record);
    // A decoded concentration: the answer to a read from register 0, or an unasked upload.
    void reading(const QDateTime &at, int address, int ppm);
    // lastOutcome() or counts() changed.
    void outcomeChanged();

  private:
    struct Waiting
    {
        RequestFrame request;
        QDateTime sentAt;
    };

    // What the link reports is judged once the event that brought it is over, so that the
    // record never delays a request or the reply shown; whatever else the recorder is told
    // judges it first, so the order stays as it was on the line.
    struct Heard
    {
        enum class What { Sent, Received, DeviceLost } what;
        QByteArray bytes;
        QDateTime at;
    };
    void hear(Heard heard);
    void judgeHeard();
    void judgeReplies(const QDateTime &at);
    void judgeUnasked(const QDateTime &at);
    void finish(const QString &outcome);
    void record(const QDateTime &at, TrafficRecord::Kind kind, const QByteArray &bytes,
                const QString &meaning);
    void noReply(const QDateTime &at);

    const int &timeoutMs_;
    QTimer timeout_;
    std::optional<Waiting> waiting_;
    std::vector<Heard> heard_; // not judged yet
    QByteArray pending_;       // received bytes of the reply still coming
    ReplyStream unasked_;
    TrafficCounts counts_;
    QString lastOutcome_;
};
