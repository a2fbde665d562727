#include "serial_comm.h"

#include "baud_rates.h"
#include "ports/port_names.h"

#include <QFileInfo>
#include <QMetaObject>
#include <QRegularExpression>
#ifdef Q_OS_WIN
#include <QSerialPortInfo>

#include <algorithm>
#endif

#include <chrono>
#include <utility>

SerialComm::SerialComm(const QString &portDirectory, QObject *parent)
    : CommControl(parent), portDirectory_(portDirectory)
{
    connect(&line_, &SerialLine::received, this, &SerialComm::onReceived);
    connect(&line_, &SerialLine::sent, this, [this](const QByteArray &bytes) {
        if (!lent_)
            emit bytesSent(bytes);
    });
    connect(&line_, &SerialLine::lost, this, &SerialComm::onLost);
    returnWatch_.setInterval(ReturnWatchMs);
    connect(&returnWatch_, &QTimer::timeout, this, &SerialComm::lookForDevice);
}

bool SerialComm::setCommPort(int port)
{
    if (line_.isOpen() || port < 1 || port > 255)
        return false;
    if (port != commPort_)
        stopWatching(); // another port chosen: the one that went away is no longer awaited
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
    if (line_.isOpen() && !line_.setBaudRate(rate))
        return false;
    baudRate_ = rate;
    settings_ = settings;
    return true;
}

bool SerialComm::setPortOpen(bool open)
{
    if (!open) {
        stopWatching();
        discarding_ = true;
        line_.close(); // what came before the close is still heard
        discarding_ = false;
        input_.clear();
        return true;
    }
    if (line_.isOpen())
        return true;
    if (commPort_ == 0) {
        openFailure_ = OpenFailure::NoPort;
        return false;
    }
    input_.clear();
    const QString device = portDeviceName(commPort_, portDirectory_);
    const bool opened = line_.open(device, baudRate_);
    openFailure_ = line_.openFailure();
    if (opened) {
        const QString entry = portEntryPath(commPort_, portDirectory_);
        const QFileInfo entryInfo(entry);
        awaitedPath_ = entryInfo.exists() || entryInfo.isSymLink() ? entry : device;
    }
    if (opened && awaitingDevice()) {
        stopWatching();
        emit reopened();
    }
    return opened;
}

QString SerialComm::openFailureReason() const
{
    const QString device = line_.device().isEmpty()
                               ? QStringLiteral("COM%1").arg(commPort_)
                               : QStringLiteral("COM%1 (%2)").arg(commPort_).arg(line_.device());
    if (!awaitingDevice())
        return openFailureText(openFailure_, device);
    // The last try to open it again, if one failed, says more than that it went away.
    const QString away = openFailure_ == OpenFailure::None
                             ? tr("串口 %1 未打开：设备已断开").arg(device)
                             : openFailureText(openFailure_, device);
    return tr("%1，等待重新接入").arg(away);
}

bool SerialComm::setInBufferCount(int count)
{
    if (count != 0)
        return false;
    discarding_ = true;
    line_.takeWaiting(); // what the driver holds is discarded too, but heard first
    discarding_ = false;
    input_.clear();
    return true;
}

bool SerialComm::setOutBufferCount(int count)
{
    if (count != 0)
        return false;
    line_.discardOutput();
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
    return !lent_ && line_.send(bytes);
}

int SerialComm::msUntilQuiet() const
{
    return int(std::chrono::ceil<std::chrono::milliseconds>(line_.untilQuiet()).count());
}

void SerialComm::setLineLent(bool lent)
{
    lent_ = lent;
    input_.clear(); // what waited was the window's before, and is the exchange's after
}

QByteArray SerialComm::Input()
{
    if (!line_.isOpen())
        return {};
    if (inputLen_ == 0 || inputLen_ >= input_.size())
        return std::exchange(input_, {});
    QByteArray bytes = input_.left(inputLen_);
    input_.remove(0, inputLen_);
    return bytes;
}

void SerialComm::onReceived(const QByteArray &bytes)
{
    if (lent_)
        return;
    emit bytesReceived(bytes);
    if (discarding_)
        return;
    input_.append(bytes);
    checkThreshold();
}

void SerialComm::scheduleThresholdCheck()
{
    if (checkPending_ || rThreshold_ == 0 || input_.size() < rThreshold_)
        return;
    checkPending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            checkPending_ = false;
            checkThreshold();
        },
        Qt::QueuedConnection);
}

void SerialComm::checkThreshold()
{
    if (rThreshold_ > 0 && line_.isOpen() && input_.size() >= rThreshold_)
        raise(EvReceive);
}

void SerialComm::raise(int event)
{
    commEvent_ = event;
    emit OnComm();
}

void SerialComm::onLost()
{
    seenAway_ = false;
    awayFor_.start();
    returnWatch_.start();
    // Raised from the loop, not from inside the line's own error report.
    QMetaObject::invokeMethod(
        this, [this] { raise(EvDeviceLost); }, Qt::QueuedConnection);
}

void SerialComm::lookForDevice()
{
#ifdef Q_OS_WIN
    // No file to look at: whether the port is listed again.
    const auto ports = QSerialPortInfo::availablePorts();
    if (std::any_of(ports.begin(), ports.end(),
                    [this](const QSerialPortInfo &p) { return p.portName() == awaitedPath_; }))
        emit deviceReturned();
#else
    // A link is followed to its end: one that leads nowhere is no device yet. A device still
    // there just after the loss may be on its way out: it counts once it was seen gone, or once
    // it has stayed a while.
    if (!QFileInfo::exists(awaitedPath_))
        seenAway_ = true;
    else if (seenAway_ || awayFor_.elapsed() >= StayingDeviceMs)
        emit deviceReturned();
#endif
}

void SerialComm::stopWatching()
{
    returnWatch_.stop();
}
