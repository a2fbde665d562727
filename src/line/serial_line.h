#pragma once

#include "line.h"
#include "open_failure.h"

#include <QByteArray>
#include <QObject>
#include <QSerialPort>
#include <QString>

#include <chrono>

// The one serial line of a program: a device opened 8N1 without flow control and held alone
// (Qt's lock file, the terminal's exclusive mode and an exclusive flock on the device, so that
// another name for a held port is refused too), bytes written straight to the device, every byte
// received handed on once in order, and the device's going away told. It knows when it was last
// busy, so that a frame can wait for the silence the line needs before it.
//
// Bytes are handed on once as many as the line was told to wait for are there (on Linux the
// driver wakes the reader only then, so a reply that trickles in at the baud rate costs one wake
// rather than one a byte); takeWaiting() takes fewer at once, as a time-out must.
//
// Sending and taking what waits are virtual, so that tests can put a line in memory under the
// exchange.
class SerialLine : public Line
{
    Q_OBJECT

  public:
    explicit SerialLine(QObject *parent = nullptr);
    ~SerialLine() override = default;

    // Opens the device that `path` leads to (a link is followed to the device itself).
    bool open(const QString &path, qint32 baudRate) override;
    void close() override;
    bool isOpen() const override { return port_.isOpen(); }
    bool setBaudRate(qint32 baudRate);
    qint32 baudRate() const { return port_.baudRate(); }

    // The path given to the last open, and the device it led to.
    QString path() const { return path_; }
    QString device() const { return device_; }
    // Why the last open failed; None when it opened.
    OpenFailure openFailure() const { return openFailure_; }
    QString description() const override { return device_; }
    QString failureText(const QString &name) const override;

    // Sends the bytes; false when not all of them went out.
    bool send(const QByteArray &bytes) override;
    // Hands on (as `received`) whatever the driver holds now, so nothing waits unseen.
    void takeWaiting() override;
    // Drops bytes not sent yet.
    void discardOutput();
    qint64 bytesToWrite() const { return port_.isOpen() ? port_.bytesToWrite() : 0; }

    // How long until the line has been quiet for the silence between frames at its baud rate,
    // counted from the last byte heard or from when the last byte sent has left the wire; zero
    // when it has been already (or the line is closed: nothing can be sent then).
    std::chrono::microseconds untilQuiet() const override;

    // How many bytes must wait before they are handed on: 1 (each as it comes, the start) to
    // MostAwaited. Kept until changed, across a close and a change of speed.
    void setWakeCount(int count) override;
    // The count the open device holds: 1 where the terminal cannot be told (not Linux).
    int wakeCount() const { return appliedWakeCount_ > 0 ? appliedWakeCount_ : 1; }
    // Received bytes the line holds but has not handed on yet.
    qsizetype bytesWaiting() const;

    // The terminal wakes a reader for at most this many bytes (VMIN is one byte).
    static constexpr int MostAwaited = 255;

  private:
    using Clock = std::chrono::steady_clock;

    void readAll();
    void noteSent(qsizetype bytes);
    void noteHeard();
    void readWaiting();
    void hear(const QByteArray &bytes);
    void applyWakeCount();
    bool hungUp() const;
    void onError(QSerialPort::SerialPortError error);
    // Closes the device that went away and tells it; `systemReason` in the operating system's
    // words where it gave some.
    void loseDevice(const QString &systemReason);

    QSerialPort port_;
    QString path_;
    QString device_;
    OpenFailure openFailure_ = OpenFailure::None;
    bool lost_ = false;           // the device went away since the last open
    QString systemReason_;        // the operating system's words for the last failure
    Clock::time_point busyUntil_; // the last byte heard, or the end of the last byte sent
    int wakeCount_ = 1;
    int appliedWakeCount_ = 0; // what the device holds; 0: not known
};

// The device a path leads to: links followed; the path itself when nothing is there.
QString resolvedDevice(const QString &path);
