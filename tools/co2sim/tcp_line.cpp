/*
 * Accepts TCP connections and passes the bytes of one client to and from the simulator. listen()
 * must succeed first; after that waitFds() names the sockets to wait on, readAvailable() reads the
 * client and then deals with new connections, and write() sends to whoever is connected. The
 * sockets do not block, so reading and accepting simply go on until nothing is left or a limit is
 * reached. A descriptor of -1 means none, and peers_ changes whenever a client comes or goes,
 * which lets the caller tell one client's bytes from another's.
 */
#include "tcp_line.h"

#include <QCoreApplication>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace co2sim {

namespace {

constexpr int kBacklog = 8;
// At most this much is read in one call, so that a peer that never stops sending cannot keep
// the replies and the clocks waiting.
constexpr std::size_t kReadChunk = 4096;
// Together 16 * 4096 = 65536 bytes for each call.
constexpr int kReadChunksPerCall = 16;
// A client that vanished without closing (a pulled cable, a power cut) would hold the one
// connection for ever: probes find it gone after about 10 + 3 * 5 seconds of silence.
constexpr int kKeepAliveIdleS = 10;
constexpr int kKeepAliveIntervalS = 5;
constexpr int kKeepAliveProbes = 3;

// "127.0.0.1:4001", "[::1]:502".
std::string addressText(const sockaddr_storage &address)
{
    // Large enough for either family, as the IPv6 text form is the longer one.
    char host[INET6_ADDRSTRLEN] = {};
    unsigned port = 0;
    if (address.ss_family == AF_INET6) {
        const auto &in6 = reinterpret_cast<const sockaddr_in6 &>(address);
        ::inet_ntop(AF_INET6, &in6.sin6_addr, host, sizeof host);
        port = ntohs(in6.sin6_port);
        return "[" + std::string(host) + "]:" + std::to_string(port);
    }
    const auto &in4 = reinterpret_cast<const sockaddr_in &>(address);
    ::inet_ntop(AF_INET, &in4.sin_addr, host, sizeof host);
    port = ntohs(in4.sin_port);
    return std::string(host) + ":" + std::to_string(port);
}

// Takes the value as a parameter so that constants can be passed, although setsockopt() wants an
// address.
void setOption(int fd, int level, int name, int value)
{
    ::setsockopt(fd, level, name, &value, sizeof value);
}

QString text(const std::string &s)
{
    return QString::fromStdString(s);
}

} // namespace

TcpLine::TcpLine(Note note) : note_(std::move(note)) {}

TcpLine::~TcpLine()
{
    for (int fd : {client_, listener_})
        if (fd >= 0)
            ::close(fd);
}

bool TcpLine::listen(const ListenAddress &address)
{
    // A colon in the host marks an IPv6 address, which needs brackets to keep it apart from the
    // port.
    const QString where = text(address.host.find(':') == std::string::npos
                                   ? address.host + ":" + std::to_string(address.port)
                                   : "[" + address.host + "]:" + std::to_string(address.port));
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo *found = nullptr;
    const int resolved =
        ::getaddrinfo(address.host.c_str(), std::to_string(address.port).c_str(), &hints, &found);
    // getaddrinfo() returns its own error codes, which gai_strerror() and not strerror() puts into
    // words.
    if (resolved != 0) {
        error_ = QCoreApplication::translate("Co2sim", "无法解析 %1: %2")
                     .arg(text(address.host), QString::fromLocal8Bit(::gai_strerror(resolved)))
                     .toStdString();
        return false;
    }
    int error = 0;
    // A name may resolve to several addresses; the first that can be bound and listened on is
    // used. If none can, the error of the last attempt is reported.
    for (const addrinfo *a = found; a && listener_ < 0; a = a->ai_next) {
        const int fd =
            ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            error = errno;
            continue;
        }
        // A simulator started again at once takes its port back from connections still closing.
        setOption(fd, SOL_SOCKET, SO_REUSEADDR, 1);
        if (::bind(fd, a->ai_addr, a->ai_addrlen) == 0 && ::listen(fd, kBacklog) == 0) {
            listener_ = fd;
        } else {
            // Kept before close(), which may overwrite errno.
            error = errno;
            ::close(fd);
        }
    }
    ::freeaddrinfo(found);
    if (listener_ < 0) {
        error_ = QCoreApplication::translate("Co2sim", "无法在 %1 上监听: %2")
                     .arg(where, QString::fromLocal8Bit(std::strerror(error)))
                     .toStdString();
        return false;
    }
    // Asks the socket rather than repeating the request: with port 0 the system picks a free port,
    // and this is where it becomes known.
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    ::getsockname(listener_, reinterpret_cast<sockaddr *>(&bound), &length);
    listening_ = addressText(bound);
    return true;
}

std::string TcpLine::url(const char *scheme) const
{
    return std::string(scheme) + "://" + listening_;
}

std::vector<int> TcpLine::waitFds() const
{
    // The listener is watched even while a client is served, so that further connections are
    // turned away promptly instead of waiting in the backlog.
    if (client_ < 0)
        return {listener_};
    return {listener_, client_};
}

bool TcpLine::readAvailable(std::vector<std::uint8_t> &into)
{
    if (client_ >= 0)
        readClient(into);
    // Runs after the client has been read, so if that client has just gone, a waiting one can take
    // its place in this same call.
    acceptWaiting();
    // Losing a client is no failure of the line; false would end the simulator's loop.
    return true;
}

void TcpLine::readClient(std::vector<std::uint8_t> &into)
{
    std::uint8_t buffer[kReadChunk];
    // Only chunks that brought data count towards the limit. Whatever is left makes the socket
    // readable again at the next wait.
    for (int chunk = 0; chunk < kReadChunksPerCall;) {
        const ssize_t n = ::recv(client_, buffer, sizeof buffer, 0);
        if (n > 0) {
            into.insert(into.end(), buffer, buffer + n);
            ++chunk;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return;
        } else if (n == 0) {
            // Zero bytes means the peer closed in an orderly way. Data read earlier in this call
            // stays in `into` and can still be judged.
            closeClient(
                QCoreApplication::translate("Co2sim", "客户端 %1 已断开").arg(text(clientName_)));
            return;
        } else {
            closeClient(QCoreApplication::translate("Co2sim", "客户端 %1 已断开: %2")
                            .arg(text(clientName_), QString::fromLocal8Bit(std::strerror(errno))));
            return;
        }
    }
}

void TcpLine::acceptWaiting()
{
    for (;;) {
        sockaddr_storage from{};
        socklen_t length = sizeof from;
        const int fd = ::accept4(listener_, reinterpret_cast<sockaddr *>(&from), &length,
                                 SOCK_NONBLOCK | SOCK_CLOEXEC);
        // An interrupted call or a connection dropped before it was accepted says nothing about
        // the others in the queue, so the loop goes on.
        if (fd < 0 && (errno == EINTR || errno == ECONNABORTED))
            continue;
        if (fd < 0)
            return; // none waiting
        const std::string name = addressText(from);
        // Also applies within one call: of two connections waiting, the first is taken and the
        // second closed.
        if (client_ >= 0) {
            ::close(fd);
            note_(QCoreApplication::translate("Co2sim",
                                              "拒绝客户端 %1: 一次只服务一个客户端（%2 已连接）")
                      .arg(text(name), text(clientName_)));
            continue;
        }
        takeClient(fd, name);
    }
}

void TcpLine::takeClient(int fd, const std::string &name)
{
    setOption(fd, IPPROTO_TCP, TCP_NODELAY, 1); // a reply goes out whole, at once
    setOption(fd, SOL_SOCKET, SO_KEEPALIVE, 1);
    setOption(fd, IPPROTO_TCP, TCP_KEEPIDLE, kKeepAliveIdleS);
    setOption(fd, IPPROTO_TCP, TCP_KEEPINTVL, kKeepAliveIntervalS);
    setOption(fd, IPPROTO_TCP, TCP_KEEPCNT, kKeepAliveProbes);
    client_ = fd;
    clientName_ = name;
    // Counted here and again on closing: 1 for the first client, 2 once it has gone, 3 for the
    // next. A client replaced within one call thus still shows as a change.
    ++peers_;
    note_(QCoreApplication::translate("Co2sim", "客户端 %1 已连接").arg(text(name)));
}

bool TcpLine::write(const std::vector<std::uint8_t> &bytes)
{
    std::size_t done = 0;
    while (client_ >= 0 && done < bytes.size()) {
        // One call may take just part of the bytes, so sending resumes at `done`. MSG_NOSIGNAL
        // makes a closed connection an error return, where SIGPIPE would by default end the
        // process.
        const ssize_t n = ::send(client_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += std::size_t(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The send buffer is full. The whole simulator waits here for room, hence the time
            // limit; after it the rest of these bytes is given up, but the client stays connected.
            pollfd ready{client_, POLLOUT, 0};
            if (::poll(&ready, 1, kWriteWaitMs) <= 0)
                return false;
        } else {
            return false; // gone: the next read notices and takes the next client
        }
    }
    return done == bytes.size();
}

void TcpLine::hangUp(const std::string &why)
{
    if (client_ >= 0)
        closeClient(QCoreApplication::translate("Co2sim", "断开客户端 %1: %2")
                        .arg(text(clientName_), text(why)));
}

// Needs an open client. The note has to be complete before the call, because the client's name is
// cleared here.
void TcpLine::closeClient(const QString &note)
{
    ::close(client_);
    // Reset before the note goes out, so the line already counts as free when the callback runs.
    client_ = -1;
    clientName_.clear();
    ++peers_;
    note_(note);
}

} // namespace co2sim
