#pragma once

#include "comm_control.h"
#include "line.h"
#include "open_failure.h"
#include "reconnect_backoff.h"

#include <QElapsedTimer>
#include <QTimer>

#include <memory>

class SerialLine;

// The serial component the handlers use, as an adapter on the one line: the port number and
// settings text, the receive buffer with its threshold event, and the properties the handlers
// set, with their meanings. The line is of the kind the port's COMn entry leads to (makeLine): a
// serial device, or a network address. When the device of the open port goes away, it looks
// twice a second for the COMn entry the port was opened through (resolved afresh each time: a
// by-id link comes back with the adapter), or for the device itself, and says when it is back.
//
// A network port connects in the background: opening it only starts connecting, and the port is
// open once connected. A request sent before that is refused as on a closed port (the handlers
// say so) rather than held back: nothing is queued to go out later by surprise. A connection that
// drops or cannot be made is a lost device; the component says when to try again, after the
// line's back-off (ReconnectBackoff), reset once bytes come back on a connection. The baud rate is
// the serial server's own: a network port keeps the settings text without using it.
//
// The line wakes it only when the receive threshold can be reached, or when the reply to the
// request sent last can be whole (an exception reply first), so that the window's judge of
// every byte hears a reply the moment it is there; until then bytes wait in the driver, and
// count as waiting.
class SerialComm : public CommControl
{
    Q_OBJECT

  public:
    explicit SerialComm(const QString &portDirectory, QObject *parent = nullptr);
    ~SerialComm() override;

    bool setCommPort(int port) override;
    int CommPort() const override { return commPort_; }
    bool setSettings(const QString &settings) override;
    QString Settings() const override { return settings_; }
    bool PortOpen() const override { return line_->isOpen(); }
    bool setPortOpen(bool open) override;
    int InBufferCount() const override;
    bool setInBufferCount(int count) override;
    int OutBufferCount() const override;
    bool setOutBufferCount(int count) override;
    int InputLen() const override { return inputLen_; }
    bool setInputLen(int length) override;
    int InputMode() const override { return inputMode_; }
    bool setInputMode(int mode) override;
    int RThreshold() const override { return rThreshold_; }
    bool setRThreshold(int threshold) override;
    int SThreshold() const override { return sThreshold_; }
    bool setSThreshold(int threshold) override;
    bool setOutput(const QByteArray &bytes) override;
    QByteArray Input() override;
    void takeWaiting() override;
    int CommEvent() const override { return commEvent_; }

    int msUntilQuiet() const override;
    QString deviceName() const override { return line_->description(); }
    bool isNetworkPort() const override { return line_->isNetwork(); }
    bool isConnecting() const override { return line_->isConnecting(); }
    QByteArray networkForm(const QByteArray &frame) const override
    {
        return line_->networkForm(frame);
    }
    OpenFailure openFailure() const { return openFailure_; }
    QString openFailureReason() const override;

    // The line under the component, for the exchanges that share it (the bus scan). Another
    // object once the port is opened on a line of another kind.
    Line &line() { return *line_; }
    // While the line is lent to such an exchange, the component sends nothing, and neither
    // buffers nor announces what comes: the window's requests see none of it.
    void setLineLent(bool lent);
    bool lineLent() const { return lent_; }
    // The device went away (a network port: the connection) and has not been opened again since.
    bool awaitingDevice() const { return returnWatch_.isActive() || connectionLost_; }

    static constexpr int ReturnWatchMs = 500;
    // A device that never left after its loss is opened again after this long: short enough that
    // one back at once is still open within 2 s of its return.
    static constexpr int StayingDeviceMs = 1000;

  private:
    SerialLine *serialLine() const;
    void takeLineFor(const QString &device);
    void onOpened();
    QString networkStateText(const QString &port) const;
    void onReceived(const QByteArray &bytes);
    void scheduleThresholdCheck();
    void checkThreshold();
    void awaitBytes();
    void raise(int event);
    void onLost();
    void lookForDevice();
    void stopWatching();

    QString portDirectory_;
    std::unique_ptr<Line> line_;
    QByteArray input_;          // the receive buffer
    qsizetype replyLength_ = 0; // of the answer to the request sent last; 0: none awaited
    qsizetype replyHeard_ = 0;  // bytes heard since it went out
    int commPort_ = 0;
    QString settings_ = QStringLiteral("9600,N,8,1");
    qint32 baudRate_ = 9600;
    int inputLen_ = 0;
    int inputMode_ = 0;
    int rThreshold_ = 0;
    int sThreshold_ = 0;
    int commEvent_ = 0;
    bool checkPending_ = false;
    bool discarding_ = false; // bytes heard now are thrown away, and raise no event
    bool lent_ = false;
    QTimer returnWatch_;    // runs while the device is away
    QString awaitedPath_;   // the COMn entry the port was opened through, or its device
    bool seenAway_ = false; // the device was seen gone since its loss
    QElapsedTimer awayFor_; // since the loss
    OpenFailure openFailure_ = OpenFailure::None;
    QTimer reconnect_;            // a network port's next attempt to connect
    ReconnectBackoff backoff_;    // and how long it waits
    bool connectionLost_ = false; // a network port's connection went and is not back yet
};
