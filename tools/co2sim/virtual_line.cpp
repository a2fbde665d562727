/*
 * Creates a pseudo-terminal pair, publishes its far end as a symbolic link and moves bytes through
 * the near end. open() has to succeed before anything is read or written; its failures go through
 * fail(), which keeps the message and returns false. What a failed open() leaves behind is
 * released by the destructor.
 */
#include "virtual_line.h"

#include <QCoreApplication>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace co2sim {

namespace {

// readlink() writes no terminating NUL, so the string is built from the length it returns. Empty
// when the link cannot be read, which never equals the path of an opened device.
std::string linkTarget(const std::string &link)
{
    char target[4096];
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
    return n < 0 ? std::string() : std::string(target, std::size_t(n));
}

} // namespace

VirtualLine::~VirtualLine()
{
    // Before the descriptors are closed: until then the device name still belongs to this pair, so
    // the comparison in removeLink() cannot match a later pair that was given the same name.
    removeLink();
    if (nearFd_ >= 0)
        ::close(nearFd_);
    if (farFd_ >= 0)
        ::close(farFd_);
}

bool VirtualLine::open(const std::string &dir, int port)
{
    char name[256] = {};
    if (::openpty(&nearFd_, &farFd_, name, nullptr, nullptr) != 0)
        return fail(QT_TRANSLATE_NOOP("Co2sim", "无法创建伪终端"));
    devicePath_ = name;

    // Raw mode keeps the terminal from echoing the simulator's own bytes back or changing any on
    // the way. The near end does not block, which is what lets readAvailable() stop at an empty
    // line.
    termios raw{};
    ::tcgetattr(farFd_, &raw);
    ::cfmakeraw(&raw);
    ::cfsetspeed(&raw, B9600);
    ::tcsetattr(farFd_, TCSANOW, &raw);
    ::fcntl(nearFd_, F_SETFL, ::fcntl(nearFd_, F_GETFL) | O_NONBLOCK);
    ::fcntl(nearFd_, F_SETFD, FD_CLOEXEC);
    ::fcntl(farFd_, F_SETFD, FD_CLOEXEC);

    const std::string link = dir + "/COM" + std::to_string(port);
    struct stat existing
    {
    };
    // lstat() looks at the link itself, so one whose device is gone is still found; symlink()
    // would fail on the taken name.
    if (::lstat(link.c_str(), &existing) == 0) {
        // A link left behind by a simulator that was killed is replaced; anything else is kept.
        if (!S_ISLNK(existing.st_mode)) {
            // lstat() succeeded and left no error, but fail() builds its message from errno.
            errno = EEXIST;
            return fail(QT_TRANSLATE_NOOP("Co2sim", "%1 不是链接"), link);
        }
        if (::unlink(link.c_str()) != 0)
            return fail(QT_TRANSLATE_NOOP("Co2sim", "无法替换 %1"), link);
    }
    if (::symlink(devicePath_.c_str(), link.c_str()) != 0)
        return fail(QT_TRANSLATE_NOOP("Co2sim", "无法创建链接 %1"), link);
    // Set only once the link is made, so that removeLink() does nothing after a failed open().
    linkPath_ = link;
    return true;
}

bool VirtualLine::readAvailable(std::vector<std::uint8_t> &into)
{
    std::uint8_t buffer[4096];
    for (;;) {
        const ssize_t n = ::read(nearFd_, buffer, sizeof buffer);
        if (n > 0) {
            into.insert(into.end(), buffer, buffer + n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // An empty line is the normal end and gives true; end of file or another error gives
        // false, with the bytes read before it left in `into`.
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

bool VirtualLine::write(const std::vector<std::uint8_t> &bytes)
{
    std::size_t done = 0;
    bool flushed = false;
    while (done < bytes.size()) {
        const ssize_t n = ::write(nearFd_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += std::size_t(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN && !flushed) {
            ::tcflush(farFd_, TCIFLUSH);
            // One flush per call. If the buffer is full again after that, the write waits up to
            // kWriteWaitMs for a reader and then gives up, though earlier bytes may already have
            // gone out.
            flushed = true;
        } else if (n < 0 && errno == EAGAIN) {
            pollfd ready{nearFd_, POLLOUT, 0};
            if (::poll(&ready, 1, kWriteWaitMs) <= 0)
                return false;
        } else {
            return false;
        }
    }
    return true;
}

bool VirtualLine::fail(const char *what, const std::string &path)
{
    const int error = errno; // before anything else can change it
    QString text = QCoreApplication::translate("Co2sim", what);
    if (!path.empty())
        text = text.arg(QString::fromStdString(path));
    error_ = text.toStdString() + ": " + std::strerror(error);
    return false;
}

void VirtualLine::removeLink()
{
    // Only our own link: another simulator may have taken the name over since.
    if (!linkPath_.empty() && linkTarget(linkPath_) == devicePath_)
        ::unlink(linkPath_.c_str());
    linkPath_.clear();
}

} // namespace co2sim
