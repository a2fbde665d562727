#pragma once

#include "protocol/reply_matcher.h"

#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <optional>
#include <vector>

class CommControl;

// The window's requests that the line still owes an answer. It hears every byte the serial
// component sends and receives, the moment it goes or comes, and judges it with the one reply
// matcher on its own clock; the receive handler takes the answers from here and the diagnostics
// hear the same verdicts, so the boxes, the counts, the record and the CSV always agree.
class PendingRequests : public QObject
{
    Q_OBJECT

  public:
    // The time-out is read where it is kept at every request, so a change holds from the next
    // one on; it must outlive this object.
    PendingRequests(CommControl &comm, const int &timeoutMs, QObject *parent = nullptr);
    PendingRequests(CommControl &comm, const int &&timeoutMs, QObject *parent = nullptr) = delete;

    // The answer to the newest request, once: from its judgement until the next request.
    std::optional<QByteArray> takeAnswer();
    // The readings sent unasked since the last look, oldest first.
    std::vector<QByteArray> takeUploads();

    // Whether the newest request still waits: not answered and its time-out not passed.
    bool newestWaiting() const;
    // How many more bytes the frame begun on the line needs; 0 when none is begun.
    qsizetype bytesStillToCome() const { return matcher_.bytesStillToCome(); }
    qsizetype bufferedBytes() const { return matcher_.bufferedBytes(); }

    // Nothing is awaited any more: the port is closed or a request could not be sent.
    void forget();
    // Whether what comes is taken as readings sent unasked (active upload).
    void setUploading(bool uploading);
    bool uploading() const { return matcher_.uploading(); }

  signals:
    // Every verdict, with the wall-clock time it was reached.
    void judged(const Judgement &judgement, const QDateTime &at);
    // The device of the open port went away.
    void deviceLost(const QDateTime &at);
    // The port opened again on the device that came back.
    void portReopened(const QDateTime &at);

  private:
    void onSent(const QByteArray &bytes);
    void onReceived(const QByteArray &bytes);
    void onEvent();
    void onTimeout();
    void publish(const ReplyMatcher::Judgements &judgements);
    void keepUpload(const QByteArray &frame);
    void armTimer();

    CommControl &comm_;
    const int &timeoutMs_;
    ReplyMatcher matcher_;
    QElapsedTimer clock_;
    QTimer timer_;
    std::optional<qint64> armedFor_; // the deadline the timer is set for
    bool takingUnseen_ = false;      // bytes now received waited in the driver until a time-out
    std::optional<QByteArray> answer_;
    std::vector<QByteArray> uploads_;
};
