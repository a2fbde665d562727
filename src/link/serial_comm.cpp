/*
 * Carries out CommControl's properties and events over line_. Arriving bytes reach onReceived,
 * which announces them, keeps them in input_ and raises EvReceive once RThreshold bytes wait;
 * Input() then takes them out. A setter that refuses a value returns false and leaves the stored
 * one unchanged.
 */
#include "serial_comm.h"

#include "baud_rates.h"
#include "port_names.h"

#include <QMetaObject>
#include <QRegularExpression>

#include <utility>

SerialComm::SerialComm(const QString &portDirectory, QObject *parent)
    : CommControl(parent), portDirectory_(portDirectory)
{
    connect(&line_, &SerialLine::received, this, &SerialComm::onReceived);
    connect(&line_, &SerialLine::sent, this, &CommControl::bytesSent);
    connect(&line_, &SerialLine::lost, this, [this] {
        // Raised from the loop, not from inside the line's own error report.
        QMetaObject::invokeMethod(
            this, [this] { raise(EvDeviceLost); }, Qt::QueuedConnection);
    });
}

bool SerialComm::setCommPort(int port)
{
    // The port number is fixed while the line is open, as openFailureReason and the next open both
    // build on it.
    if (line_.isOpen() || port < 1 || port > 255)
        return false;
    commPort_ = port;
    return true;
}

bool SerialComm::setSettings(const QString &settings)
{
    // Only no parity, 8 data bits and 1 stop bit pass. Six digits at most keep toInt in range:
    // "115200,n,8,1" gives 115200.
    static const QRegularExpression pattern(QStringLiteral("^(\\d{1,6}),[Nn],8,1$"));
    const auto match = pattern.match(settings);
    if (!match.hasMatch())
        return false;
    const qint32 rate = match.captured(1).toInt();
    if (!isSupportedRate(rate))
        return false;
    // An open line must take the new rate before it is stored, so a failure keeps the old rate and
    // text together. On a closed line the rate waits for the next open.
    if (line_.isOpen() && !line_.setBaudRate(rate))
        return false;
    baudRate_ = rate;
    settings_ = settings;
    return true;
}

bool SerialComm::setPortOpen(bool open)
{
    if (!open) {
        // close() may still deliver bytes through onReceived. The flag lets them be announced but
        // keeps them out of input_ and raises no EvReceive.
        discarding_ = true;
        line_.close(); // what came before the close is still heard
        discarding_ = false;
        input_.clear();
        return true;
    }
    if (line_.isOpen())
        return true;
    // setCommPort refuses 0, so 0 means that no port was chosen yet.
    if (commPort_ == 0) {
        openFailure_ = OpenFailure::NoPort;
        return false;
    }
    input_.clear();
    const bool opened = line_.open(portDeviceName(commPort_, portDirectory_), baudRate_);
    // Copied whatever the outcome, which also replaces a NoPort left by an earlier try.
    openFailure_ = line_.openFailure();
    return opened;
}

QString SerialComm::openFailureReason() const
{
    const QString device = line_.device().isEmpty()
                               ? QStringLiteral("COM%1").arg(commPort_)
                               : QStringLiteral("COM%1 (%2)").arg(commPort_).arg(line_.device());
    return openFailureText(openFailure_, device);
}

bool SerialComm::setInBufferCount(int count)
{
    // The count can only be set to 0, which empties the buffer.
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
    return line_.send(bytes);
}

QByteArray SerialComm::Input()
{
    if (!line_.isOpen())
        return {};
    // Length 0 means everything. With 8 bytes waiting and a length of 3, successive calls return
    // 3, 3 and 2 bytes.
    if (inputLen_ == 0 || inputLen_ >= input_.size())
        return std::exchange(input_, {});
    QByteArray bytes = input_.left(inputLen_);
    input_.remove(0, inputLen_);
    return bytes;
}

void SerialComm::onReceived(const QByteArray &bytes)
{
    // Emitted before the discarding test, so listeners hear even the bytes that Input() will never
    // return.
    emit bytesReceived(bytes);
    if (discarding_)
        return;
    input_.append(bytes);
    checkThreshold();
}

void SerialComm::scheduleThresholdCheck()
{
    // One queued check is enough, however often the threshold is set before the loop runs.
    if (checkPending_ || rThreshold_ == 0 || input_.size() < rThreshold_)
        return;
    checkPending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared first, so an OnComm handler that sets the threshold again can queue another
            // check.
            checkPending_ = false;
            checkThreshold();
        },
        Qt::QueuedConnection);
}

void SerialComm::checkThreshold()
{
    // Conditions are tested afresh, since the port may have closed or the bytes been read while a
    // check was queued.
    if (rThreshold_ > 0 && line_.isOpen() && input_.size() >= rThreshold_)
        raise(EvReceive);
}

void SerialComm::raise(int event)
{
    // Stored before the signal, because handlers read CommEvent() to learn what happened.
    commEvent_ = event;
    emit OnComm();
}
