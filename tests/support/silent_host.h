#pragma once

// A loopback port whose host does not answer: a listener that never accepts by itself, its one
// place in the queue taken, so the kernel drops every further SYN as a host that is away would.
// letIn() frees the queue, and the next attempt to connect gets through.
class SilentHost
{
  public:
    SilentHost();
    ~SilentHost();
    SilentHost(const SilentHost &) = delete;
    SilentHost &operator=(const SilentHost &) = delete;

    // 0 when it could not be set up.
    int port() const { return port_; }
    // Takes the connection that fills the queue, and drops it.
    void letIn();
    // The next connection that got through, waited for at most `timeoutMs`; -1 when none did.
    // The caller closes it.
    int acceptNext(int timeoutMs);

  private:
    int listener_ = -1;
    int filler_ = -1;
    int port_ = 0;
};
