#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

// The serial communications component as the handlers see it: a port number, a settings text,
// open/close, receive and send buffers, byte-array input and output, and one event (OnComm)
// raised on the window's event loop.
//
// Setters that the port can refuse return false; the handlers that skip failing steps ignore
// the result, and the component keeps its previous state then.
class CommControl : public QObject
{
    Q_OBJECT

  public:
    // CommEvent codes.
    static constexpr int EvReceive = 2;       // at least RThreshold bytes are waiting
    static constexpr int EvDeviceLost = 1010; // the device went away; the port has been closed

    using QObject::QObject;
    ~CommControl() override = default;

    virtual bool setCommPort(int port) = 0;
    virtual int CommPort() const = 0;

    // "rate,N,8,1"; anything else is refused.
    virtual bool setSettings(const QString &settings) = 0;
    virtual QString Settings() const = 0;

    virtual bool PortOpen() const = 0;
    virtual bool setPortOpen(bool open) = 0;

    virtual int InBufferCount() const = 0;
    virtual bool setInBufferCount(int count) = 0; // only 0: discards what waits
    virtual int OutBufferCount() const = 0;
    virtual bool setOutBufferCount(int count) = 0; // only 0: discards unsent bytes

    virtual int InputLen() const = 0;
    virtual bool setInputLen(int length) = 0;
    virtual int InputMode() const = 0;
    virtual bool setInputMode(int mode) = 0;

    virtual int RThreshold() const = 0;
    virtual bool setRThreshold(int threshold) = 0;
    virtual int SThreshold() const = 0;
    virtual bool setSThreshold(int threshold) = 0;

    // Sends the bytes in order; refused while the port is closed.
    virtual bool setOutput(const QByteArray &bytes) = 0;
    // Takes every waiting byte out of the buffer.
    virtual QByteArray Input() = 0;
    // Hears at once what the driver holds unseen (the component may let bytes wait there until
    // enough have come), as a time-out must before it judges.
    virtual void takeWaiting() {}

    // The code of the condition being reported by the current OnComm event.
    virtual int CommEvent() const = 0;

    // How many milliseconds until the line has been quiet for the silence between frames (bytes
    // still arriving, or just sent); 0 when it has been. The handlers' requests go at once all
    // the same; polling waits.
    virtual int msUntilQuiet() const { return 0; }

    // The device the port opened, or last tried to open; empty before any attempt.
    virtual QString deviceName() const { return {}; }

    // Why the last attempt to open the port failed, in words for the operator; empty when it
    // opened or none was made. A network port still connecting says so.
    virtual QString openFailureReason() const { return {}; }

    // The port leads to a network address (no baud rate of ours), and is still connecting.
    virtual bool isNetworkPort() const { return false; }
    virtual bool isConnecting() const { return false; }
    // A whole frame of the newest request's exchange as it went on the network (an MBAP frame on
    // a Modbus TCP port); the frame itself on a port that carries RTU frames.
    virtual QByteArray networkForm(const QByteArray &frame) const { return frame; }

  signals:
    void OnComm();

    // Every byte as it goes out and as it comes in, each exactly once and in order, whatever the
    // receive threshold and whether a handler takes the bytes or discards them. For listeners
    // beside the handlers (the traffic record); the handlers never use them.
    void bytesSent(const QByteArray &bytes);
    void bytesReceived(const QByteArray &bytes);

    // The device of a port that went away is there again (looked for twice a second while it is
    // away; a network port: time to connect again); the port stays closed until it is opened.
    void deviceReturned();
    // The port opened again on the device that came back.
    void reopened();
    // The port opened or closed by itself: a network port got connected, or could not be.
    void portStateChanged();
};
