/*
 * Opens a serial device by its path in raw mode and exchanges bytes with it under a time limit. A
 * failed open leaves fd_ at -1, which isOpen() reports; write() then returns false, and read()
 * waits out its time and returns nothing.
 */
#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>
#include <QString>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

// The tool's side of the line, opened through the COMn link as the panel opens it.
class PortEnd
{
  public:
    explicit PortEnd(const QString &path)
    {
        fd_ = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd_ < 0)
            return;
        termios raw{};
        ::tcgetattr(fd_, &raw);
        ::cfmakeraw(&raw);
        ::tcsetattr(fd_, TCSANOW, &raw);
    }
    ~PortEnd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool isOpen() const { return fd_ >= 0; }
    bool write(const QByteArray &bytes)
    {
        // A partial write counts as a failure too, and the part already written is not taken back.
        return ::write(fd_, bytes.constData(), size_t(bytes.size())) == bytes.size();
    }
    // What arrives within the time, up to `expected` bytes.
    QByteArray read(int expected, int timeoutMs)
    {
        QByteArray got;
        const QDeadlineTimer deadline(timeoutMs);
        while (got.size() < expected && !deadline.hasExpired()) {
            pollfd p{fd_, POLLIN, 0};
            // A timeout and an interrupted poll both go back to the loop condition, where the
            // deadline decides whether to wait again with the time that is left.
            if (::poll(&p, 1, int(qMax<qint64>(deadline.remainingTime(), 0))) <= 0)
                continue;
            char buffer[256];
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n > 0)
                got.append(buffer, n);
        }
        return got;
    }

  private:
    int fd_ = -1;
};
