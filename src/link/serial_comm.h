/*
 * Puts CommControl's properties on a serial port. Plain getters return stored fields, while
 * setters check the value and return false when they refuse it. Results come back through signals:
 * raise() records the event that CommEvent() then returns.
 */
#pragma once

#include "comm_control.h"
#include "open_failure.h"

#include <QSerialPort>

// The serial component on QSerialPort.
class SerialComm : public CommControl
{
    Q_OBJECT

  public:
    explicit SerialComm(const QString &portDirectory, QObject *parent = nullptr);

    bool setCommPort(int port) override;
    int CommPort() const override { return commPort_; }
    bool setSettings(const QString &settings) override;
    QString Settings() const override { return settings_; }
    bool PortOpen() const override { return port_.isOpen(); }
    // Closing returns true even when the port is already closed. When opening returns false,
    // openFailure() holds the reason.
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
    // Takes the returned bytes out of the buffer, at most InputLen of them unless that is 0.
    QByteArray Input() override;
    int CommEvent() const override { return commEvent_; }

    // The device path the port opened (or last tried to open).
    QString deviceName() const { return devicePath_; }
    OpenFailure openFailure() const { return openFailure_; }
    QString openFailureReason() const override;

  private:
    void reportArrivals();
    void reportDriverBytes();
    // Puts the check off to the event loop, so that OnComm is not emitted from inside
    // setRThreshold.
    void scheduleThresholdCheck();
    void checkThreshold();
    void onError(QSerialPort::SerialPortError error);
    void raise(int event);

    QString portDirectory_;
    QString devicePath_;
    QSerialPort port_;
    // 0 until a port is chosen; opening fails until then.
    int commPort_ = 0;
    QString settings_ = QStringLiteral("9600,N,8,1");
    // The rate parsed from settings_; setSettings changes both together.
    qint32 baudRate_ = 9600;
    int inputLen_ = 0;
    int inputMode_ = 0;
    // 0 turns EvReceive off.
    int rThreshold_ = 0;
    int sThreshold_ = 0;
    int commEvent_ = 0;
    // True while a queued threshold check has not yet run.
    bool checkPending_ = false;
    qint64 reported_ = 0; // bytes in QSerialPort's buffer already passed to bytesReceived
    OpenFailure openFailure_ = OpenFailure::None;
};
