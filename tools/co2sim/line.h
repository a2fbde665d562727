#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace co2sim {

// How long a write waits for room on the line before what it holds is given up as lost.
constexpr int kWriteWaitMs = 100;

// The sensors' end of the line, wherever it leads: a pseudo-terminal (VirtualLine) or a TCP
// port served as a serial server does (TcpLine).
class Line
{
  public:
    virtual ~Line() = default;

    // The descriptors to wait on for input: bytes, or a peer that comes or goes.
    virtual std::vector<int> waitFds() const = 0;

    // Appends whatever has arrived; false when the line cannot be read.
    virtual bool readAvailable(std::vector<std::uint8_t> &into) = 0;

    // Sends the bytes; false when they did not reach anyone.
    virtual bool write(const std::vector<std::uint8_t> &bytes) = 0;

    // Counts the peers the line has had. When it changes, the bytes received before came from
    // one that has gone, and what is left of them is never joined to the next one's.
    virtual unsigned peer() const { return 0; }

    // Ends the peer's connection, which sent what no server takes; nothing on a wire.
    virtual void hangUp(const std::string &why) { (void)why; }
};

} // namespace co2sim
