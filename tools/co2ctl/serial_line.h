#pragma once

#include <QByteArray>
#include <QObject>
#include <QSerialPort>
#include <QString>

#include <functional>

// The port co2ctl talks through: 8 data bits, no parity, one stop bit, no flow control.
// Every byte sent and received can be traced.
class SerialLine : public QObject
{
    Q_OBJECT

  public:
    explicit SerialLine(QObject *parent = nullptr);

    // Opens the device; on failure, a one-line reason for the operator that calls it `name`.
    bool open(const QString &device, qint32 baud, const QString &name, QString *reason);

    // The name the operator knows the line by, with its device: "COM1（/dev/ttyUSB0）".
    QString name() const { return name_; }

    // Drops what has come so far and sends the bytes.
    bool send(const QByteArray &bytes);
    void discardInput();

    // Called with every chunk sent (true) or received (false).
    void setTrace(std::function<void(bool sent, const QByteArray &bytes)> trace)
    {
        trace_ = std::move(trace);
    }

  signals:
    void received(const QByteArray &bytes);
    void lost(const QString &reason);

  private:
    void readAll();
    void onError(QSerialPort::SerialPortError error);

    QSerialPort port_;
    QString device_;
    QString name_;
    std::function<void(bool, const QByteArray &)> trace_;
};
