/*
 * Turns what is heard on the line into records, counts, readings and a last outcome. Events from
 * the request window and from the bus scan are only queued by hear(), which returns quickly to its
 * caller; takeHeard() works through them in order once the event loop runs again. Window
 * judgements update the counts and the outcome, scan judgements are recorded and nothing more.
 * Whatever is signalled therefore comes later than the event itself, which is why each entry
 * carries its own time.
 */
#include "traffic_recorder.h"

#include "panel/pending_requests.h"
#include "protocol/frame_meaning.h"
#include "protocol/reply_decoding.h"

#include <cstdio>
#include <utility>

namespace {

// A judgement made at a time-out is an event even if it carries bytes, since it marks the wait
// ending and not a frame arriving.
TrafficRecord::Direction directionOf(const Judgement &j)
{
    if (j.verdict == Verdict::Sent)
        return TrafficRecord::Direction::Out;
    return j.atTimeout ? TrafficRecord::Direction::Event : TrafficRecord::Direction::In;
}

// An empty `shown` means that the network form is the same as the judged bytes, or was not asked
// for.
QByteArray shownBytes(const Judgement &j, const QByteArray &shown)
{
    return shown.isEmpty() ? j.bytes : shown;
}

QString directionText(TrafficRecord::Direction direction)
{
    switch (direction) {
    case TrafficRecord::Direction::Out: return TrafficRecorder::tr("发", "sent");
    case TrafficRecord::Direction::In: return TrafficRecorder::tr("收", "received");
    case TrafficRecord::Direction::Event: break;
    }
    return QStringLiteral("--");
}

} // namespace

QString recordLine(const TrafficRecord &record)
{
    // By hand: QDateTime::toString goes through the locale, a cost on every line.
    const QTime t = record.time.time();
    // Twelve characters of time, a space and the terminating zero, as in "08:05:03.042 ", take 14
    // of the 16 bytes.
    char clock[16];
    std::snprintf(clock, sizeof clock, "%02d:%02d:%02d.%03d ", t.hour(), t.minute(), t.second(),
                  t.msec());
    QString line = QLatin1String(clock) + directionText(record.direction);
    if (!record.bytes.isEmpty())
        line += replyText(record.bytes);
    return line + "  " + record.meaning;
}

QString scanMeaning(const Judgement &judgement)
{
    return TrafficRecorder::tr("扫描 %1").arg(judgementMeaning(judgement));
}

void TrafficRecorder::listenTo(PendingRequests &pending)
{
    connect(&pending, &PendingRequests::judged, this,
            [this](const Judgement &j, const QDateTime &at) {
                hear({Heard::Kind::Window, j, at, {}});
            });
    connect(&pending, &PendingRequests::deviceLost, this, [this](const QDateTime &at) {
        hear({Heard::Kind::Lost, {}, at, {}});
    });
    connect(&pending, &PendingRequests::portReopened, this, [this](const QDateTime &at) {
        hear({Heard::Kind::Reopened, {}, at, {}});
    });
}

void TrafficRecorder::setNetworkForm(std::function<QByteArray(const QByteArray &)> networkForm)
{
    networkForm_ = std::move(networkForm);
}

void TrafficRecorder::hearScan(const Judgement &judgement, const QDateTime &at)
{
    hear({Heard::Kind::Scan, judgement, at, {}});
}

void TrafficRecorder::hear(Heard heard)
{
    // The network form is the line's now: by the time the record takes it, a newer request
    // may be on its way. A frame cut short at a time-out stays as it came.
    const bool frame = heard.kind == Heard::Kind::Window || heard.kind == Heard::Kind::Scan;
    if (frame && networkForm_ && !heard.judgement.bytes.isEmpty() &&
        directionOf(heard.judgement) != TrafficRecord::Direction::Event) {
        QByteArray shown = networkForm_(heard.judgement.bytes);
        // Kept only where it differs, so the usual entry does not carry its bytes twice.
        if (shown != heard.judgement.bytes)
            heard.shown = std::move(shown);
    }
    // Only the first entry of a batch posts the call; later ones find the queue filled and ride
    // along. The test must therefore come before the push, or no call would be posted.
    if (heard_.empty())
        QMetaObject::invokeMethod(this, &TrafficRecorder::takeHeard, Qt::QueuedConnection);
    heard_.push_back(std::move(heard));
}

void TrafficRecorder::takeHeard()
{
    // The queue is emptied before the loop. A slot that leads to another hear() then starts a new
    // batch with its own call, instead of growing the vector being walked.
    const std::vector<Heard> heard = std::exchange(heard_, {});
    for (const Heard &h : heard) {
        switch (h.kind) {
        case Heard::Kind::Window: take(h.judgement, h.at, h.shown); break;
        case Heard::Kind::Scan: takeScan(h.judgement, h.at, h.shown); break;
        case Heard::Kind::Lost: deviceLost(h.at); break;
        case Heard::Kind::Reopened: portReopened(h.at); break;
        }
    }
}

void TrafficRecorder::take(const Judgement &j, const QDateTime &at, const QByteArray &shown)
{
    emit recorded(TrafficRecord{at, directionOf(j), shownBytes(j, shown), judgementMeaning(j)});
    // Counts and last outcome are updated before outcomeChanged, because its listeners read both
    // back from the recorder.
    counts_.add(j);
    // A judgement without an outcome text leaves the previous outcome standing.
    if (const auto outcome = outcomeText(j))
        lastOutcome_ = *outcome;
    if (const auto r = readingIn(j))
        emit reading(at, r->address, r->ppm);
    emit outcomeChanged();
}

void TrafficRecorder::takeScan(const Judgement &j, const QDateTime &at, const QByteArray &shown)
{
    emit recorded(TrafficRecord{at, directionOf(j), shownBytes(j, shown), scanMeaning(j)});
}

void TrafficRecorder::deviceLost(const QDateTime &at)
{
    const QString text = tr("设备已断开");
    emit recorded(TrafficRecord{at, TrafficRecord::Direction::Event, {}, text});
    lastOutcome_ = text;
    // The loss marks the gap, so listeners can break the trend there; the reopening below emits
    // none, and one loss gives one gap.
    emit gap(at);
    emit outcomeChanged();
}

void TrafficRecorder::portReopened(const QDateTime &at)
{
    const QString text = tr("设备已重新接入，串口已重新打开");
    emit recorded(TrafficRecord{at, TrafficRecord::Direction::Event, {}, text});
    lastOutcome_ = text;
    emit outcomeChanged();
}
