#pragma once

#include "protocol/reply_matcher.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>
#include <vector>

class PendingRequests;

// One line of the traffic record: a request, a frame received, or an event of the line.
struct TrafficRecord
{
    enum class Direction { Out, In, Event };

    QDateTime time;
    Direction direction = Direction::Out;
    QByteArray bytes;
    QString meaning;
};

// "09:41:02.123 收 01 03 02 01 A4 B8 6F  浓度 420 ppm (23 ms)"
QString recordLine(const TrafficRecord &record);

// What the record says of a bus scan's verdict: "扫描 " before the verdict's meaning.
QString scanMeaning(const Judgement &judgement);

// Turns the verdicts on the window's requests into the record's lines, the running counts, how
// the newest request went and the concentration readings for the CSV file and the trend. It
// only listens: the handlers do not know it is there, and it takes every verdict from the same
// place as they do, so what it says agrees with the boxes.
class TrafficRecorder : public QObject
{
    Q_OBJECT

  public:
    using QObject::QObject;

    // Hears every verdict, the device's loss and the port's reopening; each is taken once the
    // event that brought it is over, so that the record never delays a request or the reply shown.
    void listenTo(PendingRequests &pending);
    // How a frame of the newest exchange went on the network, for the record's bytes: the
    // line's, as it is at the moment a verdict is reached. Without it the frame is recorded.
    void setNetworkForm(std::function<QByteArray(const QByteArray &)> networkForm);
    // A verdict of a bus scan's exchange, heard in turn with the window's: it goes into the record
    // only, marked as the scan's; the counts, the outcome and the readings are the window's
    // requests' alone.
    void hearScan(const Judgement &judgement, const QDateTime &at);

    // The same at once, for tests; `shown` are the bytes recorded when they differ from the
    // judgement's.
    void take(const Judgement &judgement, const QDateTime &at, const QByteArray &shown = {});
    void takeScan(const Judgement &judgement, const QDateTime &at, const QByteArray &shown = {});
    void deviceLost(const QDateTime &at);
    void portReopened(const QDateTime &at);

    const LineCounts &counts() const { return counts_; }
    // How the newest request went: "应答 23 ms", "无应答", "CRC错误", ...
    QString lastOutcome() const { return lastOutcome_; }

  signals:
    void recorded(const TrafficRecord &record);
    // A concentration reading: an answer shown in the value box, or a reading sent unasked.
    void reading(const QDateTime &at, int address, int ppm);
    // lastOutcome() or counts() changed.
    void outcomeChanged();
    // The readings break off here: the device went away.
    void gap(const QDateTime &at);

  private:
    struct Heard
    {
        enum class Kind { Window, Scan, Lost, Reopened };
        Kind kind = Kind::Window;
        Judgement judgement; // of a window's or a scan's request
        QDateTime at;
        QByteArray shown; // its bytes as they went on the network, when they differ
    };
    void hear(Heard heard);
    void takeHeard();

    std::function<QByteArray(const QByteArray &)> networkForm_;
    std::vector<Heard> heard_; // not taken yet
    LineCounts counts_;
    QString lastOutcome_;
};
