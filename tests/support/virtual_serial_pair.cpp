/*
 * Opens a raw pseudo-terminal and works its master end on the caller's thread, polling in steps of
 * 10 ms so that each wait can check its time limit. The device end is reached by path or through
 * the link made by linkAs(). After closeTestEnd() nothing more can be written or read.
 */
#include "virtual_serial_pair.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

VirtualSerialPair::VirtualSerialPair()
{
    char name[256] = {};
    if (openpty(&masterFd_, &slaveFd_, name, nullptr, nullptr) != 0) {
        masterFd_ = slaveFd_ = -1;
        return;
    }
    // Without raw mode the terminal would echo input, hold it until a newline and translate some
    // bytes.
    termios raw{};
    tcgetattr(slaveFd_, &raw);
    cfmakeraw(&raw);
    tcsetattr(slaveFd_, TCSANOW, &raw);
    // Non-blocking, so that write() meets a full terminal as an error it can wait out within its
    // limit.
    fcntl(masterFd_, F_SETFL, fcntl(masterFd_, F_GETFL) | O_NONBLOCK);
    devicePath_ = QString::fromLocal8Bit(name);
}

VirtualSerialPair::~VirtualSerialPair()
{
    closeTestEnd();
    if (slaveFd_ >= 0)
        ::close(slaveFd_);
}

bool VirtualSerialPair::linkAs(const QString &dir, int port) const
{
    const QString link = QDir(dir).filePath(QStringLiteral("COM%1").arg(port));
    // QFile::link() does not replace an existing name, so a link left from before has to go first.
    QFile::remove(link);
    return QFile::link(devicePath_, link);
}

bool VirtualSerialPair::write(const QByteArray &bytes)
{
    qsizetype done = 0;
    QElapsedTimer timer;
    timer.start();
    // The terminal may take only part: if it accepts 6 of 10 bytes, the next turn starts at the
    // seventh.
    while (done < bytes.size() && timer.elapsed() < 5000) {
        const ssize_t n = ::write(masterFd_, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0) {
            done += n;
        } else {
            pollfd p{masterFd_, POLLOUT, 0};
            ::poll(&p, 1, 10);
        }
    }
    return done == bytes.size();
}

QByteArray VirtualSerialPair::read(int expected, int timeoutMs)
{
    QByteArray got;
    QElapsedTimer timer;
    timer.start();
    while (got.size() < expected && timer.elapsed() < timeoutMs) {
        pollfd p{masterFd_, POLLIN, 0};
        // poll() also wakes for a hang-up or an error, where there may be nothing to read.
        if (::poll(&p, 1, 10) > 0 && (p.revents & POLLIN)) {
            char buffer[4096];
            const ssize_t n = ::read(masterFd_, buffer, sizeof buffer);
            if (n > 0)
                got.append(buffer, n);
        }
    }
    return got;
}

void VirtualSerialPair::closeTestEnd()
{
    if (masterFd_ >= 0)
        ::close(masterFd_);
    masterFd_ = -1;
}

bool VirtualSerialPair::trickle(const QByteArray &bytes, int gapMs)
{
    for (const char byte : bytes) {
        if (!write(QByteArray(1, byte)))
            return false;
        QTest::qWait(gapMs);
    }
    return true;
}
