#pragma once

#include "line.h"
#include "options.h"

#include <QString>

#include <functional>
#include <string>

namespace co2sim {

// The line served on a TCP port, as an Ethernet serial server serves its RS-485 port: the bytes
// of a connection are the bytes of the wire. One client at a time, as such a server does by
// default: a connection that comes while one is served is closed at once; when the client goes,
// the next one is taken. Connections come and go in notes for the trace.
class TcpLine : public Line
{
  public:
    using Note = std::function<void(const QString &)>;

    explicit TcpLine(Note note);
    ~TcpLine() override;
    TcpLine(const TcpLine &) = delete;
    TcpLine &operator=(const TcpLine &) = delete;

    // Resolves the address and listens there; on failure errorString() says why.
    bool listen(const ListenAddress &address);
    const std::string &errorString() const { return error_; }

    // Where it listens, as a port name: "rtuovertcp://127.0.0.1:4001", "tcp://[::1]:502".
    std::string url(const char *scheme) const;

    std::vector<int> waitFds() const override;
    // Reads the client, then takes the connections waiting: a new client's bytes never come in
    // the same call as the last one's.
    bool readAvailable(std::vector<std::uint8_t> &into) override;
    // Nobody connected: the bytes go nowhere, and false.
    bool write(const std::vector<std::uint8_t> &bytes) override;
    unsigned peer() const override { return peers_; }
    void hangUp(const std::string &why) override;

  private:
    void readClient(std::vector<std::uint8_t> &into);
    void acceptWaiting();
    void takeClient(int fd, const std::string &name);
    void closeClient(const QString &note);

    Note note_;
    int listener_ = -1;
    std::string listening_; // host:port, an IPv6 host in brackets
    int client_ = -1;
    std::string clientName_;
    unsigned peers_ = 0;
    std::string error_;
};

} // namespace co2sim
