#include "serial_comm.h"

#include "baud_rates.h"
#include "port_names.h"

#include <QMetaObject>
#include <QRegularExpression>

#include <algorithm>
#ifdef Q_OS_UNIX
#include <sys/file.h>
#include <unistd.h>
#endif

SerialComm::SerialComm(const QString &portDirectory, QObject *parent)
    : CommControl(parent), portDirectory_(portDirectory)
{
    connect(&port_, &QSerialPort::readyRead, this, &SerialComm::checkThreshold);
    connect(&port_, &QSerialPort::errorOccurred, this, &SerialComm::onError);
}

bool SerialComm::setCommPort(int port)
{
    if (port_.isOpen() || port < 1 || port > 255)
        return false;
    commPort_ = port;
    return true;
}

bool SerialComm::setSettings(const QString &settings)
{
    static const QRegularExpression pattern(QStringLiteral("^(\\d{1,6}),[Nn],8,1$"));
    const auto match = pattern.match(settings);
    if (!match.hasMatch())
        return false;
    const qint32 rate = match.captured(1).toInt();
    if (!isSupportedRate(rate))
        return false;
    if (port_.isOpen() && !port_.setBaudRate(rate)) {
        port_.clearError();
        return false;
    }
    baudRate_ = rate;
    settings_ = settings;
    return true;
}

bool SerialComm::setPortOpen(bool open)
{
    if (!open) {
        if (port_.isOpen()) {
            reportArrivals();
            port_.close();
        }
        reported_ = 0;
        return true;
    }
    if (port_.isOpen())
        return true;
    if (commPort_ == 0) {
        openFailure_ = OpenFailure::NoPort;
        return false;
    }
    devicePath_ = portDeviceName(commPort_, portDirectory_);
    port_.setPortName(devicePath_);
    port_.setBaudRate(baudRate_);
    port_.setDataBits(QSerialPort::Data8);
    port_.setParity(QSerialPort::NoParity);
    port_.setStopBits(QSerialPort::OneStop);
    port_.setFlowControl(QSerialPort::NoFlowControl);
    reported_ = 0;
    if (!port_.open(QIODevice::ReadWrite)) {
        openFailure_ = classifyOpenFailure(openAttemptOn(devicePath_, port_.error()));
        port_.clearError();
        return false;
    }
#ifdef Q_OS_UNIX
    // Besides Qt's lock file, the advisory lock other serial tools take on the device itself.
    if (::flock(port_.handle(), LOCK_EX | LOCK_NB) != 0) {
        port_.close();
        openFailure_ = OpenFailure::InUse;
        return false;
    }
#endif
    openFailure_ = OpenFailure::None;
    return true;
}

QString SerialComm::openFailureReason() const
{
    const QString device = devicePath_.isEmpty()
                               ? QStringLiteral("COM%1").arg(commPort_)
                               : QStringLiteral("COM%1 (%2)").arg(commPort_).arg(devicePath_);
    return openFailureText(openFailure_, device);
}

int SerialComm::InBufferCount() const
{
    return port_.isOpen() ? int(port_.bytesAvailable()) : 0;
}

bool SerialComm::setInBufferCount(int count)
{
    if (count != 0)
        return false;
    if (port_.isOpen()) {
        // Discarded bytes are still passed on to the listeners first.
        reportArrivals();
        reportDriverBytes();
        port_.clear(QSerialPort::Input); // the driver's buffer and QSerialPort's own
    }
    reported_ = 0;
    return true;
}

int SerialComm::OutBufferCount() const
{
    return port_.isOpen() ? int(port_.bytesToWrite()) : 0;
}

bool SerialComm::setOutBufferCount(int count)
{
    if (count != 0)
        return false;
    if (port_.isOpen())
        port_.clear(QSerialPort::Output);
    return true;
}

bool SerialComm::setInputLen(int length)
{
    if (length < 0)
        return false;
    inputLen_ = length;
    return true;
}

bool SerialComm::setInputMode(int mode)
{
    if (mode != 0 && mode != 1)
        return false;
    inputMode_ = mode;
    return true;
}

bool SerialComm::setRThreshold(int threshold)
{
    if (threshold < 0)
        return false;
    rThreshold_ = threshold;
    scheduleThresholdCheck(); // bytes may already wait
    return true;
}

bool SerialComm::setSThreshold(int threshold)
{
    if (threshold < 0)
        return false;
    sThreshold_ = threshold;
    return true;
}

bool SerialComm::setOutput(const QByteArray &bytes)
{
    if (!port_.isOpen())
        return false;
    // Hand the bytes to the driver now rather than at the next turn of the event loop, so that
    // a close that follows does not drop them. A request fits the driver's buffer, so it is
    // written straight to the device; going through QSerialPort's buffer would also wake the
    // event loop once more to report the device writable.
    qsizetype written = 0;
#ifdef Q_OS_UNIX
    if (port_.bytesToWrite() == 0)
        written = std::max<qsizetype>(::write(port_.handle(), bytes.constData(), bytes.size()), 0);
#endif
    if (written > 0)
        emit bytesSent(bytes.left(written));
    const QByteArray rest = bytes.mid(written);
    if (rest.isEmpty())
        return true;
    const qint64 queued = port_.write(rest);
    if (queued > 0)
        emit bytesSent(rest.left(queued));
    if (queued != rest.size())
        return false;
    port_.flush();
    return port_.isOpen();
}

QByteArray SerialComm::Input()
{
    if (!port_.isOpen())
        return {};
    reportArrivals();
    QByteArray bytes = inputLen_ > 0 ? port_.read(inputLen_) : port_.readAll();
    reported_ = std::max<qint64>(reported_ - bytes.size(), 0);
    return bytes;
}

void SerialComm::reportArrivals()
{
    // QSerialPort appends what it reads to its buffer; the bytes beyond those already reported
    // are the new ones.
    const qint64 waiting = port_.isOpen() ? port_.bytesAvailable() : 0;
    if (waiting > reported_) {
        const qint64 fresh = waiting - reported_;
        reported_ = waiting;
        emit bytesReceived(port_.peek(waiting).right(fresh));
    }
    reported_ = waiting;
}

void SerialComm::reportDriverBytes()
{
#ifdef Q_OS_UNIX
    // Bytes the driver holds but QSerialPort has not read yet; the port is non-blocking.
    char chunk[256];
    for (;;) {
        const auto got = ::read(port_.handle(), chunk, sizeof chunk);
        if (got <= 0)
            break;
        emit bytesReceived(QByteArray(chunk, got));
    }
#endif
}

void SerialComm::scheduleThresholdCheck()
{
    // Bytes still in the driver raise readyRead when they are read; only bytes already read need
    // a look of their own. Posting one for every request would cost each a turn of the loop.
    if (checkPending_ || rThreshold_ == 0 || !port_.isOpen() ||
        port_.bytesAvailable() < rThreshold_)
        return;
    checkPending_ = true;
    QMetaObject::invokeMethod(this, &SerialComm::checkThreshold, Qt::QueuedConnection);
}

void SerialComm::checkThreshold()
{
    checkPending_ = false;
    reportArrivals();
    if (rThreshold_ > 0 && port_.isOpen() && port_.bytesAvailable() >= rThreshold_)
        raise(EvReceive);
}

void SerialComm::onError(QSerialPort::SerialPortError error)
{
    if (error != QSerialPort::ReadError && error != QSerialPort::ResourceError)
        return;
    port_.clearError();
    if (!port_.isOpen())
        return;
    // A vanished device keeps reporting the error as fast as it can: close at the first one.
    reportArrivals();
    port_.close();
    reported_ = 0;
    QMetaObject::invokeMethod(
        this, [this] { raise(EvDeviceLost); }, Qt::QueuedConnection);
}

void SerialComm::raise(int event)
{
    commEvent_ = event;
    emit OnComm();
}
