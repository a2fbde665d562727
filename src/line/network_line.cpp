/*
 * Runs one TCP connection from the event loop: open() starts it, and socket signals or the connect
 * timer carry it on to opened or lost. Bytes read go out raw as `received` first, then through
 * incoming(), which a subclass may override to unwrap them; outgoing() does the same for requests.
 * Every failure after a started open goes through drop(), which records the reason and reports it.
 * The flag active_ tells a wanted connection from one already closed or lost, so late socket
 * signals change nothing.
 */
#include "network_line.h"

#include "ports/line_address.h"

#ifdef Q_OS_LINUX
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

namespace {

// Keepalive probes: the first after this long idle, then one every interval, and this many
// unanswered end the connection (10 + 3 * 5 s, within DeadPeerMs).
constexpr int kKeepIdleS = 10;
constexpr int kKeepIntervalS = 5;
constexpr int kKeepCount = 3;

} // namespace

NetworkLine::NetworkLine(QObject *parent) : Line(parent)
{
    connectTimer_.setSingleShot(true);
    connect(&connectTimer_, &QTimer::timeout, this, [this] { drop(Failure::TimedOut); });
    connect(&socket_, &QTcpSocket::connected, this, &NetworkLine::onConnected);
    connect(&socket_, &QTcpSocket::errorOccurred, this, &NetworkLine::onError);
    connect(&socket_, &QTcpSocket::disconnected, this, &NetworkLine::onDisconnected);
    connect(&socket_, &QTcpSocket::readyRead, this, &NetworkLine::readAll);
}

// The socket, closed as it is destroyed, says so after the timers are gone: no one hears it.
NetworkLine::~NetworkLine()
{
    socket_.disconnect(this);
    socket_.abort();
}

bool NetworkLine::open(const QString &name, qint32 baudRate)
{
    Q_UNUSED(baudRate); // the serial server's own
    close();
    name_ = name;
    const auto address = lineAddress(name);
    if (!address || address->kind == LineKind::Serial) {
        failure_ = Failure::Malformed;
        return false;
    }
    failure_ = Failure::None;
    detail_.clear();
    host_ = address->host;
    // Must follow close(), which may just have pushed the old connection's last bytes into a
    // subclass's buffer.
    restart();
    // Set before connecting, because drop() ignores any failure that comes while this is false.
    active_ = true;
    connectTimer_.start(ConnectTimeoutMs);
    socket_.connectToHost(host_, quint16(address->port));
    return true;
}

void NetworkLine::close()
{
    // Cleared first: abort() on a connected socket emits disconnected, and with the flag still set
    // onDisconnected() would report a deliberate close as a lost line.
    active_ = false;
    connectTimer_.stop();
    if (socket_.state() == QAbstractSocket::ConnectedState)
        readAll(); // what came before the close is still handed on
    socket_.abort();
}

bool NetworkLine::isOpen() const
{
    return active_ && socket_.state() == QAbstractSocket::ConnectedState;
}

bool NetworkLine::isConnecting() const
{
    return active_ && !isOpen();
}

bool NetworkLine::send(const QByteArray &frame)
{
    if (!isOpen())
        return false;
    const QByteArray bytes = outgoing(frame);
    // The count is what the socket accepted into its buffer, or -1 on error; it does not mean that
    // the peer has received anything.
    const qint64 written = socket_.write(bytes);
    if (written > 0)
        emit sent(bytes.left(written));
    // Pushes the buffered frame out now instead of at the next turn of the event loop, since the
    // caller's time-out starts right after sending.
    socket_.flush();
    return written == bytes.size();
}

void NetworkLine::takeWaiting()
{
    if (isOpen())
        readAll();
}

void NetworkLine::drop(Failure why)
{
    // One loss can be signalled twice: when the peer closes, the socket reports
    // RemoteHostClosedError and then disconnected. The first call wins, so its reason stays and
    // `lost` goes out once per open.
    if (!active_)
        return;
    active_ = false;
    failure_ = why;
    connectTimer_.stop();
    socket_.abort();
    // Emitted last, so a slot already finds the line closed and the reason ready for
    // failureText().
    emit lost();
}

void NetworkLine::onConnected()
{
    connectTimer_.stop();
    watchForDeadPeer();
    emit opened();
}

void NetworkLine::onError(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::HostNotFoundError: drop(Failure::HostNotFound); break;
    case QAbstractSocket::ConnectionRefusedError: drop(Failure::Refused); break;
    case QAbstractSocket::NetworkError: drop(Failure::Unreachable); break;
    case QAbstractSocket::SocketTimeoutError: drop(Failure::TimedOut); break;
    case QAbstractSocket::RemoteHostClosedError: drop(Failure::Closed); break;
    default:
        // Saved before drop(), because a slot on `lost` may ask for the text at once.
        detail_ = socket_.errorString();
        drop(Failure::Other);
        break;
    }
}

void NetworkLine::onDisconnected()
{
    drop(Failure::Closed);
}

void NetworkLine::readAll()
{
    const QByteArray bytes = socket_.readAll();
    // Nothing may be left when readyRead arrives if takeWaiting() has already emptied the socket.
    if (bytes.isEmpty())
        return;
    emit received(bytes);
    incoming(bytes);
}

void NetworkLine::watchForDeadPeer()
{
    socket_.setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    // Turns off Nagle's algorithm, so a short request does not wait for earlier data to be
    // acknowledged.
    socket_.setSocketOption(QAbstractSocket::LowDelayOption, 1);
#ifdef Q_OS_LINUX
    // The options are set per connection, once connected, as each new connection has its own
    // descriptor.
    const auto fd = int(socket_.socketDescriptor());
    const int idle = kKeepIdleS;
    const int interval = kKeepIntervalS;
    const int count = kKeepCount;
    const unsigned int unacknowledged = DeadPeerMs;
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
    // Keepalive is silent while sent data waits for its acknowledgement: this limit covers that.
    ::setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &unacknowledged, sizeof unacknowledged);
#endif
}

QString NetworkLine::failureText(const QString &name) const
{
    switch (failure_) {
    case Failure::None: return {};
    case Failure::Malformed: return tr("%1 不是有效的网络地址：%2").arg(name, networkAddressForm());
    case Failure::HostNotFound: return tr("%1：找不到主机 %2").arg(name, host_);
    case Failure::Refused: return tr("%1：连接被拒绝（该端口上没有服务）").arg(name);
    case Failure::Unreachable: return tr("%1：网络不可达").arg(name);
    case Failure::TimedOut:
        return tr("%1：连接超时（%2 秒内未连上）").arg(name).arg(ConnectTimeoutMs / 1000);
    case Failure::Closed: return tr("%1：连接已断开").arg(name);
    case Failure::NotModbusTcp: return tr("%1：对方发来的不是 Modbus TCP 帧，连接已断开").arg(name);
    case Failure::Other: return tr("%1：网络错误：%2").arg(name, detail_);
    }
    return {};
}
