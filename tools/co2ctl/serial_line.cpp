/*
 * Wraps a serial port as a line that sends whole requests and hands on received chunks by signal.
 * open() sets the port up, after which incoming bytes go through readAll() to the trace and then
 * to received(). A read or device error closes the port and emits lost().
 */
#include "serial_line.h"

#include "link/open_failure.h"

#include <algorithm>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

SerialLine::SerialLine(QObject *parent) : QObject(parent)
{
    connect(&port_, &QSerialPort::readyRead, this, &SerialLine::readAll);
    connect(&port_, &QSerialPort::errorOccurred, this, &SerialLine::onError);
}

bool SerialLine::open(const QString &device, qint32 baud, const QString &name, QString *reason)
{
    device_ = device;
    name_ = name;
    port_.setPortName(device);
    port_.setBaudRate(baud);
    port_.setDataBits(QSerialPort::Data8);
    port_.setParity(QSerialPort::NoParity);
    port_.setStopBits(QSerialPort::OneStop);
    port_.setFlowControl(QSerialPort::NoFlowControl);
    if (port_.open(QIODevice::ReadWrite))
        return true;
    *reason = openFailureText(classifyOpenFailure(openAttemptOn(device, port_.error())), name);
    // Only after the reason has been worked out, because this resets the error it is drawn from.
    port_.clearError();
    return false;
}

void SerialLine::discardInput()
{
    port_.clear(QSerialPort::Input);
}

bool SerialLine::send(const QByteArray &bytes)
{
    // Bytes left over from an earlier exchange could otherwise pass for the reply to this one.
    discardInput();
    if (trace_)
        trace_(true, bytes);
    // Straight to the device: a request fits the driver's buffer, and going through
    // QSerialPort's own buffer would cost another turn of the event loop.
    qsizetype written = 0;
#ifdef Q_OS_UNIX
    // A failed write returns -1, taken here as 0 bytes written, so that the whole request falls to
    // the port's own write below. If 5 of 8 bytes went out, only the last 3 follow that way.
    written = std::max<qsizetype>(::write(port_.handle(), bytes.constData(), bytes.size()), 0);
#endif
    const QByteArray rest = bytes.mid(written);
    if (rest.isEmpty())
        return true;
    if (port_.write(rest) != rest.size())
        return false;
    port_.flush();
    return true;
}

void SerialLine::readAll()
{
    const QByteArray bytes = port_.readAll();
    if (bytes.isEmpty())
        return;
    if (trace_)
        trace_(false, bytes);
    emit received(bytes);
}

void SerialLine::onError(QSerialPort::SerialPortError error)
{
    // Only errors that mean the device can no longer be used end the line; others are ignored
    // here.
    if (error != QSerialPort::ReadError && error != QSerialPort::ResourceError)
        return;
    const QString reason = lostDeviceText(device_);
    port_.clearError();
    // Closed before the signal, so that whoever handles it finds the port already shut.
    if (port_.isOpen())
        port_.close();
    emit lost(reason);
}
