#pragma once

#include <algorithm>

// How long to wait before connecting a network line again: FirstMs after the first loss, then
// twice as long each time it fails again, up to LongestMs, for ever; back to FirstMs once the
// line has worked again. A server that is down is not stormed, and one back is found soon.
class ReconnectBackoff
{
  public:
    static constexpr int FirstMs = 1000;
    static constexpr int LongestMs = 30000;

    // The wait before the next attempt; the one after it is twice as long.
    int next()
    {
        const int wait = nextMs_;
        nextMs_ = std::min(nextMs_ * 2, LongestMs);
        return wait;
    }
    void reset() { nextMs_ = FirstMs; }

  private:
    int nextMs_ = FirstMs;
};
