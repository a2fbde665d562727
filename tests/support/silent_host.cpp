/*
 * Builds a loopback port on which connection attempts hang, by filling the listener's queue with a
 * connection of its own. letIn() must come before acceptNext(), which would otherwise return that
 * filler connection.
 */
#include "support/silent_host.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

SilentHost::SilentHost()
{
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    filler_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    auto *any = reinterpret_cast<sockaddr *>(&address);
    // On Linux a backlog of 0 still holds one connection. getsockname() puts the kernel's chosen
    // port into the address that connect() then uses; port_ stays 0 if a step fails.
    if (listener_ >= 0 && filler_ >= 0 && ::bind(listener_, any, length) == 0 &&
        ::listen(listener_, 0) == 0 && ::getsockname(listener_, any, &length) == 0 &&
        ::connect(filler_, any, length) == 0)
        port_ = ntohs(address.sin_port);
}

SilentHost::~SilentHost()
{
    if (filler_ >= 0)
        ::close(filler_);
    if (listener_ >= 0)
        ::close(listener_);
}

void SilentHost::letIn()
{
    const int first = ::accept(listener_, nullptr, nullptr);
    if (first >= 0)
        ::close(first);
}

int SilentHost::acceptNext(int timeoutMs)
{
    pollfd waiting{listener_, POLLIN, 0};
    if (::poll(&waiting, 1, timeoutMs) != 1)
        return -1;
    return ::accept(listener_, nullptr, nullptr);
}
