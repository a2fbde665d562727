#pragma once

#include "options.h"
#include "random_walk.h"
#include "sensor_bus.h"
#include "transmitter.h"

#include <chrono>
#include <signal.h>
#include <time.h>
#include <vector>

namespace co2sim {

class Line;

// Runs the sensors on the line: answers requests as they arrive, sends replies when due, uploads
// readings and moves each sensor's concentration on its clocks. Sleeps in between; nothing polls.
class Simulator
{
  public:
    Simulator(const Options &options, Line &line);

    // Runs until `stop` becomes non-zero; signals are let in only while waiting (`waitMask`).
    // Returns the exit status.
    int run(const volatile sig_atomic_t &stop, const sigset_t &waitMask);

  private:
    using Clock = std::chrono::steady_clock;

    bool takeInput();
    // The requests among the bytes received, answered, in the line's framing.
    MbapExchange judgeReceived();
    // Ends the connection that sent a Modbus TCP header no server takes.
    void refuse(const MbapHeader &header);
    void runClocks();
    timespec untilNextDeadline() const;
    void queue(Clock::time_point due, WireEvent frame);
    void transmit(Clock::time_point now);
    void trace(const char *prefix, const Bytes &bytes, const std::string &suffix = {}) const;

    const Options &options_;
    Line &line_;
    SensorBus bus_;
    std::vector<RandomWalk> walks_; // one for each sensor of the bus
    Transmitter transmitter_;
    bool frameLost_ = false; // a part of the frame going out did not reach the line
    Bytes received_;
    unsigned peer_ = 0;          // the line's peer that sent received_
    Clock::duration uploadTurn_; // the sensors upload in turns, each once a period
    Clock::time_point nextWalk_;
    Clock::time_point nextUpload_;
};

} // namespace co2sim
