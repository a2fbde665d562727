#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <chrono>

// A line to the sensors, wherever it ends: a serial device, a serial server passing the wire's
// bytes through TCP, or a Modbus TCP gateway. What goes out is always a request's RTU frame, and
// what the matcher judges comes back in the RTU form; `sent` and `received` carry the bytes as
// they went on the line itself, for traces and records.
class Line : public QObject
{
    Q_OBJECT

  public:
    using QObject::QObject;

    // Opens the line `name` leads to. A serial device opens at once (true) or not (false, with
    // failureText()); a network line starts connecting and says true: `opened` follows, or
    // `lost` with failureText() saying why.
    virtual bool open(const QString &name, qint32 baudRate) = 0;
    virtual void close() = 0;
    // Open and able to carry a request (a network line: connected).
    virtual bool isOpen() const = 0;
    // A network line still connecting.
    virtual bool isConnecting() const { return false; }
    virtual bool isNetwork() const { return false; }

    // Sends a request's RTU frame; false when not all of it went out.
    virtual bool send(const QByteArray &frame) = 0;
    // Hands on whatever waits unseen now.
    virtual void takeWaiting() = 0;
    // How long until the line has been quiet for the silence between frames; zero on a network
    // line (the wire's timing is the serial server's).
    virtual std::chrono::microseconds untilQuiet() const = 0;
    // How many bytes must wait before they are handed on (a serial line's wake-up count).
    virtual void setWakeCount(int count) { Q_UNUSED(count); }

    // Whether `sent` and `received` carry the RTU frames themselves; false where the network
    // frames them otherwise (Modbus TCP). `heard` is the RTU form either way.
    virtual bool carriesRtuFrames() const { return true; }
    // A whole RTU frame of the newest request's exchange (the request, or a reply heard for it)
    // as it went on the network: the frame itself where the line carries RTU frames.
    virtual QByteArray networkForm(const QByteArray &rtuFrame) const { return rtuFrame; }

    // Where the last open led (a device, a network address).
    virtual QString description() const = 0;
    // Why the last open failed or the line was lost, in words, naming `name` (the port as the
    // user gave it); empty when nothing failed.
    virtual QString failureText(const QString &name) const = 0;

  signals:
    // A network line got connected.
    void opened();
    // Bytes as they went out on the line and as they came back on it.
    void sent(const QByteArray &bytes);
    void received(const QByteArray &bytes);
    // What came back, as the matcher judges it: RTU bytes.
    void heard(const QByteArray &bytes);
    // A whole reply (RTU form) the line knows answers none of our requests: a Modbus TCP reply
    // with another transaction id.
    void heardForOther(const QByteArray &frame);
    // The line went away or could not be reached; it has been closed.
    void lost();
};
