/*
 * Keeps one non-blocking socket and does its waiting in poll() against a deadline. read() and
 * waitForClose() share closedByPeer_: once either sees the stream end, both stop receiving until
 * connectTo() opens a new socket.
 */
#include "support/tcp_client.h"

#include <QDeadlineTimer>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Waits for the events on the socket until the deadline; the events seen, 0 when none came.
short waitFor(int fd, short events, const QDeadlineTimer &deadline)
{
    // A signal only restarts the poll with the time left, so interruptions do not lengthen the
    // wait.
    for (;;) {
        pollfd p{fd, events, 0};
        const int ready = ::poll(&p, 1, int(qMax<qint64>(deadline.remainingTime(), 0)));
        if (ready > 0)
            return p.revents;
        if (ready == 0 || errno != EINTR)
            return 0;
    }
}

} // namespace

TcpClient::~TcpClient()
{
    close();
}

bool TcpClient::connectTo(const QString &host, int port, int timeoutMs)
{
    close();
    sockaddr_storage address{};
    socklen_t length = 0;
    auto &in4 = reinterpret_cast<sockaddr_in &>(address);
    auto &in6 = reinterpret_cast<sockaddr_in6 &>(address);
    const QByteArray hostText = host.toLatin1();
    // The family is whichever parse succeeds; host names are not resolved, so "localhost" is
    // refused.
    if (::inet_pton(AF_INET, hostText.constData(), &in4.sin_addr) == 1) {
        in4.sin_family = AF_INET;
        in4.sin_port = htons(quint16(port));
        length = sizeof in4;
    } else if (::inet_pton(AF_INET6, hostText.constData(), &in6.sin6_addr) == 1) {
        in6.sin6_family = AF_INET6;
        in6.sin6_port = htons(quint16(port));
        length = sizeof in6;
    } else {
        return false;
    }
    fd_ = ::socket(address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd_ < 0)
        return false;
    closedByPeer_ = false;
    if (::connect(fd_, reinterpret_cast<sockaddr *>(&address), length) == 0)
        return true;
    int error = errno;
    // A socket turns writable after a failed connect as well, so SO_ERROR has to tell the outcome.
    if (error == EINPROGRESS && waitFor(fd_, POLLOUT, QDeadlineTimer(timeoutMs)) != 0) {
        socklen_t size = sizeof error;
        if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0)
            return true;
    }
    close();
    return false;
}

bool TcpClient::write(const QByteArray &bytes)
{
    // One send without waiting: a partial one counts as failure. MSG_NOSIGNAL turns a closed peer
    // into an error instead of a SIGPIPE that would end the test.
    return fd_ >= 0 &&
           ::send(fd_, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) == bytes.size();
}

QByteArray TcpClient::read(int expected, int timeoutMs)
{
    QByteArray got;
    const QDeadlineTimer deadline(timeoutMs);
    while (fd_ >= 0 && !closedByPeer_ && got.size() < expected) {
        char buffer[512];
        // Never asks for more than is still wanted, so later bytes stay in the socket for the next
        // read: 600 expected bytes take at most 512, then 88.
        const auto wanted = qMin<qsizetype>(qsizetype(sizeof buffer), expected - got.size());
        // Zero is the peer's orderly end, and an error such as a reset counts as closed too. Only
        // EAGAIN and EINTR lead to another wait.
        const ssize_t n = ::recv(fd_, buffer, size_t(wanted), 0);
        if (n > 0)
            got.append(buffer, n);
        else if (n == 0 || (errno != EAGAIN && errno != EINTR))
            closedByPeer_ = true;
        else if (waitFor(fd_, POLLIN, deadline) == 0)
            break;
    }
    return got;
}

bool TcpClient::waitForClose(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (fd_ >= 0 && !closedByPeer_) {
        // With no time allowed this just drains what is already there; the waiting is done below,
        // against this call's deadline.
        read(1 << 16, 0);
        if (!closedByPeer_ && waitFor(fd_, POLLIN, deadline) == 0)
            break;
    }
    return closedByPeer_;
}

void TcpClient::close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}
