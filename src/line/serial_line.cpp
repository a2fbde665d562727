#include "serial_line.h"

#include "protocol/line_timing.h"

#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#ifdef Q_OS_UNIX
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
// The kernel's own terminal settings, set with one ioctl (the C library's tcsetattr reads them
// back twice around it).
#include <asm/termbits.h>
#endif

QString resolvedDevice(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() ? info.canonicalFilePath() : path;
}

SerialLine::SerialLine(QObject *parent) : Line(parent)
{
    connect(&port_, &QSerialPort::readyRead, this, &SerialLine::readAll);
    connect(&port_, &QSerialPort::errorOccurred, this, &SerialLine::onError);
    // Whatever way the bytes went or came, the line was busy then.
    connect(this, &SerialLine::sent, this, [this](const QByteArray &b) { noteSent(b.size()); });
    connect(this, &SerialLine::received, this, &SerialLine::noteHeard);
}

bool SerialLine::open(const QString &path, qint32 baudRate)
{
    close();
    lost_ = false;
    systemReason_.clear();
    path_ = path;
    // By the device's own path, so that two names for it share one lock file.
    device_ = resolvedDevice(path);
    port_.setPortName(device_);
    port_.setBaudRate(baudRate);
    port_.setDataBits(QSerialPort::Data8);
    port_.setParity(QSerialPort::NoParity);
    port_.setStopBits(QSerialPort::OneStop);
    port_.setFlowControl(QSerialPort::NoFlowControl);
    if (!port_.open(QIODevice::ReadWrite)) {
        openFailure_ = classifyOpenFailure(openAttemptOn(device_, port_.error()));
        systemReason_ = port_.errorString();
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
    appliedWakeCount_ = 0; // Qt's own settings wake at every byte
    applyWakeCount();
    return true;
}

void SerialLine::close()
{
    if (!port_.isOpen())
        return;
    readWaiting(); // what came before the close is still handed on
    port_.close();
    appliedWakeCount_ = 0;
}

bool SerialLine::setBaudRate(qint32 baudRate)
{
    if (!port_.isOpen())
        return port_.setBaudRate(baudRate);
    const bool set = port_.setBaudRate(baudRate);
    if (!set)
        port_.clearError();
    // Qt writes the terminal's settings afresh, its own wake-up count with them.
    appliedWakeCount_ = 0;
    applyWakeCount();
    return set;
}

bool SerialLine::send(const QByteArray &bytes)
{
    if (!port_.isOpen())
        return false;
    // Straight to the device rather than at the next turn of the event loop, so that a close
    // that follows does not drop them. A request fits the driver's buffer; going through
    // QSerialPort's own buffer would also wake the event loop once more to report it writable.
    qsizetype written = 0;
#ifdef Q_OS_UNIX
    if (port_.bytesToWrite() == 0) {
        written = ::write(port_.handle(), bytes.constData(), bytes.size());
        if (written < 0 && errno != EAGAIN && errno != EINTR) {
            // The device refuses bytes (EIO of an adapter that failed): it is gone as a line.
            loseDevice(QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        written = std::max<qsizetype>(written, 0);
    }
#endif
    if (written > 0)
        emit sent(bytes.left(written));
    const QByteArray rest = bytes.mid(written);
    if (rest.isEmpty())
        return true;
    const qint64 queued = port_.write(rest);
    if (queued > 0)
        emit sent(rest.left(queued));
    if (queued != rest.size())
        return false;
    port_.flush();
    return port_.isOpen();
}

std::chrono::microseconds SerialLine::untilQuiet() const
{
    using std::chrono::microseconds;
    if (!port_.isOpen())
        return microseconds(0);
    const auto now = Clock::now();
    auto busyUntil = busyUntil_;
#ifdef Q_OS_UNIX
    // Bytes the driver holds, not read yet, came a moment ago at most.
    int waiting = 0;
    if (port_.bytesAvailable() > 0 ||
        (::ioctl(port_.handle(), FIONREAD, &waiting) == 0 && waiting > 0))
        busyUntil = std::max(busyUntil, now);
#endif
    const auto quietAt = busyUntil + linetiming::frameSilence(port_.baudRate());
    return std::max(microseconds(0), std::chrono::ceil<microseconds>(quietAt - now));
}

void SerialLine::noteSent(qsizetype bytes)
{
    // The bytes leave one after another once those sent before them have.
    const auto start = std::max(busyUntil_, Clock::now());
    busyUntil_ = start + linetiming::charactersTime(port_.baudRate(), double(bytes));
}

void SerialLine::noteHeard()
{
    busyUntil_ = std::max(busyUntil_, Clock::now());
}

void SerialLine::takeWaiting()
{
    readWaiting();
}

void SerialLine::readWaiting()
{
    if (!port_.isOpen())
        return;
    readAll();
#ifdef Q_OS_UNIX
    // Bytes the driver holds but QSerialPort has not read yet. The port is non-blocking, and such
    // a read returns what is there, however few.
    char chunk[256];
    for (;;) {
        const auto got = ::read(port_.handle(), chunk, sizeof chunk);
        if (got <= 0)
            break;
        hear(QByteArray(chunk, got));
    }
#endif
}

void SerialLine::setWakeCount(int count)
{
    wakeCount_ = std::clamp(count, 1, MostAwaited);
    applyWakeCount();
}

qsizetype SerialLine::bytesWaiting() const
{
    if (!port_.isOpen())
        return 0;
    qsizetype waiting = port_.bytesAvailable();
#ifdef Q_OS_UNIX
    int inDriver = 0;
    if (::ioctl(port_.handle(), FIONREAD, &inDriver) == 0)
        waiting += inDriver;
#endif
    return waiting;
}

void SerialLine::applyWakeCount()
{
#ifdef Q_OS_LINUX
    // poll() reports a terminal readable once VMIN bytes wait, when VTIME is 0 (with a time it
    // reports the first byte); a non-blocking read still returns whatever waits.
    if (!port_.isOpen() || appliedWakeCount_ == wakeCount_)
        return;
    termios settings{};
    if (::ioctl(port_.handle(), TCGETS, &settings) != 0)
        return;
    settings.c_cc[VMIN] = cc_t(wakeCount_);
    settings.c_cc[VTIME] = 0;
    if (::ioctl(port_.handle(), TCSETS, &settings) == 0)
        appliedWakeCount_ = wakeCount_;
#endif
}

void SerialLine::discardOutput()
{
    if (port_.isOpen())
        port_.clear(QSerialPort::Output);
}

void SerialLine::readAll()
{
    if (!port_.isOpen() || port_.bytesAvailable() == 0)
        return;
    const QByteArray bytes = port_.readAll();
    if (!bytes.isEmpty())
        hear(bytes);
}

// Every byte received passes here, once, in order.
void SerialLine::hear(const QByteArray &bytes)
{
    emit received(bytes);
    emit heard(bytes);
}

QString SerialLine::failureText(const QString &name) const
{
    if (openFailure_ != OpenFailure::None)
        return openFailureText(openFailure_, name, device_, systemReason_);
    if (!lost_)
        return {};
    if (!systemReason_.isEmpty())
        return tr("串口 %1：%2（%3）").arg(name, lostDeviceText(device_), systemReason_);
    return tr("串口 %1：%2").arg(name, lostDeviceText(device_));
}

bool SerialLine::hungUp() const
{
#ifdef Q_OS_UNIX
    pollfd device{port_.handle(), POLLIN, 0};
    return ::poll(&device, 1, 0) < 0 || (device.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
#else
    return true;
#endif
}

void SerialLine::onError(QSerialPort::SerialPortError error)
{
    if (error != QSerialPort::ReadError && error != QSerialPort::ResourceError)
        return;
    port_.clearError();
    if (!port_.isOpen())
        return;
    if (error == QSerialPort::ResourceError && !hungUp()) {
        // Woken for bytes that takeWaiting() took in the same turn of the event loop: the read
        // found none. Qt stopped reading at the error; it reads on.
        port_.setReadBufferSize(port_.readBufferSize());
        return;
    }
    // A vanished device keeps reporting the error as fast as it can: close at the first one.
    readWaiting();
    loseDevice({});
}

void SerialLine::loseDevice(const QString &systemReason)
{
    port_.close();
    appliedWakeCount_ = 0;
    lost_ = true;
    systemReason_ = systemReason;
    emit lost();
}
