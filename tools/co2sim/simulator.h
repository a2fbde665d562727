#pragma once

#include "options.h"
#include "random_walk.h"
#include "sensor_model.h"

#include <chrono>
#include <deque>
#include <signal.h>
#include <time.h>

namespace co2sim {

class VirtualLine;

// Runs the sensor on the line: answers requests as they arrive, sends replies when due, uploads
// readings and moves the concentration on its clocks. Sleeps in between; nothing polls.
class Simulator
{
  public:
    Simulator(const Options &options, VirtualLine &line);

    // Runs until `stop` becomes non-zero; signals are let in only while waiting (`waitMask`).
    // Returns the exit status.
    int run(const volatile sig_atomic_t &stop, const sigset_t &waitMask);

  private:
    using Clock = std::chrono::steady_clock;

    struct Outgoing
    {
        Clock::time_point due;
        Bytes frame;
    };

    bool takeInput();
    void runClocks();
    timespec untilNextDeadline() const;
    void send(const Bytes &frame);
    void trace(const char *prefix, const Bytes &bytes, const char *suffix = "") const;

    const Options &options_;
    VirtualLine &line_;
    SensorModel model_;
    RandomWalk walk_;
    Bytes received_;
    std::deque<Outgoing> outgoing_;
    Clock::time_point nextWalk_;
    Clock::time_point nextUpload_;
};

} // namespace co2sim
