#pragma once

#include "line.h"

#include <cstdint>
#include <string>
#include <vector>

namespace co2sim {

// A pseudo-terminal pair in raw mode whose far end is published as the link DIR/COMn. The
// simulator reads and writes the near end; the tool opens the link as its port n.
//
// One descriptor of the far end stays open here for the line's whole life: a terminal whose far
// end is closed everywhere reports a hang-up without end, which would keep the simulator awake
// every time the tool closes its port.
class VirtualLine : public Line
{
  public:
    VirtualLine() = default;
    ~VirtualLine() override;
    VirtualLine(const VirtualLine &) = delete;
    VirtualLine &operator=(const VirtualLine &) = delete;

    // Makes the pair and the link; on failure errorString() says why.
    bool open(const std::string &dir, int port);
    const std::string &errorString() const { return error_; }
    const std::string &devicePath() const { return devicePath_; }
    const std::string &linkPath() const { return linkPath_; }

    std::vector<int> waitFds() const override { return {nearFd_}; }
    bool readAvailable(std::vector<std::uint8_t> &into) override;

    // Bytes that nobody has read for so long that the line's buffer is full are thrown away
    // first, as a real line forgets what nobody listened to.
    bool write(const std::vector<std::uint8_t> &bytes) override;

  private:
    // `what` is a source text of the translation, with %1 for `path` when it names one.
    bool fail(const char *what, const std::string &path = {});
    void removeLink();

    int nearFd_ = -1;
    int farFd_ = -1;
    std::string devicePath_;
    std::string linkPath_;
    std::string error_;
};

} // namespace co2sim
