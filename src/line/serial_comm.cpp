#include "serial_comm.h"

#include "baud_rates.h"
#include "line_factory.h"
#include "ports/port_names.h"
#include "protocol/reply_matcher.h"
#include "serial_line.h"

#include <QFileInfo>
#include <QMetaObject>
#include <QRegularExpression>
#ifdef Q_OS_WIN
#include <QSerialPortInfo>
#endif

#include <algorithm>
#include <chrono>
#include <utility>

SerialComm::SerialComm(const QString &portDirectory, QObject *parent)
    : CommControl(parent), portDirectory_(portDirectory)
{
    takeLineFor({});
    returnWatch_.setInterval(ReturnWatchMs);
    connect(&returnWatch_, &QTimer::timeout, this, &SerialComm::lookForDevice);
    reconnect_.setSingleShot(true);
    connect(&reconnect_, &QTimer::timeout, this, &SerialComm::deviceReturned);
}

SerialComm::~SerialComm() = default;

SerialLine *SerialComm::serialLine() const
{
    return qobject_cast<SerialLine *>(line_.get());
}

// The line of the kind `device` leads to; the one there is kept when it is of that kind.
void SerialComm::takeLineFor(const QString &device)
{
    std::unique_ptr<Line> line = makeLine(device);
    if (line_ && line_->metaObject() == line->metaObject())
        return;
    line_ = std::move(line);
    // The handlers and the window's judge see the RTU frames, whatever the network makes of
    // them. A Modbus TCP reply under another transaction id answers none of the window's
    // requests: it is not handed on.
    connect(line_.get(), &Line::heard, this, &SerialComm::onReceived);
    connect(line_.get(), &Line::sent, this, [this](const QByteArray &bytes) {
        if (!lent_ && line_->carriesRtuFrames())
            emit bytesSent(bytes);
    });
    connect(line_.get(), &Line::lost, this, &SerialComm::onLost);
    connect(line_.get(), &Line::opened, this, &SerialComm::onOpened);
}

bool SerialComm::setCommPort(int port)
{
    if (line_->isOpen() || port < 1 || port > 255)
        return false;
    if (port != commPort_) {
        stopWatching(); // another port chosen: the one that went away is no longer awaited
        line_->close(); // nor is a connection still being made
    }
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
    // A network port has no rate of ours: the text is kept for a serial device.
    SerialLine *serial = serialLine();
    if (serial && serial->isOpen() && !serial->setBaudRate(rate))
        return false;
    baudRate_ = rate;
    settings_ = settings;
    return true;
}

bool SerialComm::setPortOpen(bool open)
{
    if (!open) {
        replyLength_ = 0;
        stopWatching();
        discarding_ = true;
        line_->close(); // what came before the close is still heard
        discarding_ = false;
        input_.clear();
        return true;
    }
    if (line_->isOpen() || line_->isConnecting())
        return true;
    if (commPort_ == 0) {
        openFailure_ = OpenFailure::NoPort;
        return false;
    }
    input_.clear();
    const QString device = portDeviceName(commPort_, portDirectory_);
    takeLineFor(device);
    reconnect_.stop();
    const bool started = line_->open(device, baudRate_);
    const SerialLine *serial = serialLine();
    openFailure_ = serial ? serial->openFailure() : OpenFailure::None;
    if (!started)
        return false;
    if (serial) {
        const QString entry = portEntryPath(commPort_, portDirectory_);
        const QFileInfo entryInfo(entry);
        awaitedPath_ = entryInfo.exists() || entryInfo.isSymLink() ? entry : device;
    }
    if (line_->isOpen())
        onOpened();
    return true;
}

// The port is open: at once for a serial device, once connected for a network port.
void SerialComm::onOpened()
{
    replyLength_ = 0; // nothing sent on it yet
    awaitBytes();
    const bool wasAway = awaitingDevice();
    if (wasAway)
        stopWatching();
    if (line_->isNetwork())
        emit portStateChanged();
    if (wasAway)
        emit reopened();
}

QString SerialComm::openFailureReason() const
{
    const QString device = deviceName().isEmpty()
                               ? QStringLiteral("COM%1").arg(commPort_)
                               : QStringLiteral("COM%1 (%2)").arg(commPort_).arg(deviceName());
    if (line_->isNetwork())
        return networkStateText(device);
    if (!awaitingDevice())
        return openFailureText(openFailure_, device, deviceName());
    // The last try to open it again, if one failed, says more than that it went away.
    const QString away = openFailure_ == OpenFailure::None
                             ? tr("串口 %1 未打开：设备已断开").arg(device)
                             : openFailureText(openFailure_, device, deviceName());
    return tr("%1，等待重新接入").arg(away);
}

QString SerialComm::networkStateText(const QString &port) const
{
    if (line_->isConnecting())
        return tr("%1 正在连接…").arg(port);
    QString why = line_->failureText(port);
    if (!awaitingDevice() || why.isEmpty())
        return why;
    return tr("%1，等待重新连接").arg(why);
}

int SerialComm::InBufferCount() const
{
    // Bytes the line lets wait in the driver are waiting all the same. Those that reach the
    // count it wakes for are on their way in: they count once heard, with the event they raise.
    const SerialLine *serial = serialLine();
    const qsizetype inDriver =
        lent_ || !serial ? 0 : std::min<qsizetype>(serial->bytesWaiting(), serial->wakeCount() - 1);
    return int(input_.size() + inDriver);
}

bool SerialComm::setInBufferCount(int count)
{
    if (count != 0)
        return false;
    discarding_ = true;
    line_->takeWaiting(); // what the driver holds is discarded too, but heard first
    discarding_ = false;
    input_.clear();
    awaitBytes();
    return true;
}

bool SerialComm::setOutBufferCount(int count)
{
    if (count != 0)
        return false;
    if (SerialLine *serial = serialLine())
        serial->discardOutput();
    return true;
}

int SerialComm::OutBufferCount() const
{
    const SerialLine *serial = serialLine();
    return serial ? int(serial->bytesToWrite()) : 0;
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
    awaitBytes();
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
    if (lent_ || !line_->send(bytes))
        return false;
    if (!line_->carriesRtuFrames())
        emit bytesSent(bytes); // the request itself, not its network frame
    RequestFrame request{};
    replyLength_ = 0;
    if (bytes.size() == qsizetype(request.size())) {
        std::copy(bytes.begin(), bytes.end(), request.begin());
        replyLength_ = replyLength(request);
    }
    replyHeard_ = 0;
    awaitBytes();
    return true;
}

int SerialComm::msUntilQuiet() const
{
    return int(std::chrono::ceil<std::chrono::milliseconds>(line_->untilQuiet()).count());
}

void SerialComm::setLineLent(bool lent)
{
    lent_ = lent;
    input_.clear(); // what waited was the window's before, and is the exchange's after
    replyLength_ = 0;
    if (lent)
        line_->setWakeCount(1); // the borrower says what it awaits
    else
        awaitBytes();
}

QByteArray SerialComm::Input()
{
    if (!line_->isOpen())
        return {};
    QByteArray bytes;
    if (inputLen_ == 0 || inputLen_ >= input_.size()) {
        bytes = std::exchange(input_, {});
    } else {
        bytes = input_.left(inputLen_);
        input_.remove(0, inputLen_);
    }
    awaitBytes();
    return bytes;
}

void SerialComm::takeWaiting()
{
    if (!lent_)
        line_->takeWaiting();
}

void SerialComm::onReceived(const QByteArray &bytes)
{
    // Only a connection the far end answers on has the back-off forgotten: a server that takes
    // every connection and drops it at once is not tried every second.
    backoff_.reset();
    if (lent_)
        return;
    replyHeard_ += bytes.size();
    emit bytesReceived(bytes);
    if (!discarding_) {
        input_.append(bytes);
        checkThreshold();
    }
    awaitBytes();
}

// Tells the line how many bytes to wait for before it wakes: those that reach the threshold, and
// those that can make the reply whole. With neither, the count stays as it is.
void SerialComm::awaitBytes()
{
    if (lent_ || !line_->isOpen())
        return;
    qsizetype count = 0;
    if (rThreshold_ > 0 && input_.size() < rThreshold_)
        count = rThreshold_ - input_.size();
    if (const qsizetype reply = bytesToAwait(replyLength_, replyHeard_); reply > 0)
        count = count > 0 ? std::min(count, reply) : reply;
    if (count > 0)
        line_->setWakeCount(int(std::min<qsizetype>(count, SerialLine::MostAwaited)));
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
    if (rThreshold_ > 0 && line_->isOpen() && input_.size() >= rThreshold_)
        raise(EvReceive);
}

void SerialComm::raise(int event)
{
    commEvent_ = event;
    emit OnComm();
}

void SerialComm::onLost()
{
    if (line_->isNetwork()) {
        // Each attempt that fails waits longer; only the first is news to the handlers.
        const bool news = !connectionLost_;
        connectionLost_ = true;
        reconnect_.start(backoff_.next());
        emit portStateChanged();
        if (!news)
            return;
    } else {
        seenAway_ = false;
        awayFor_.start();
        returnWatch_.start();
    }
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
    reconnect_.stop();
    connectionLost_ = false;
}
