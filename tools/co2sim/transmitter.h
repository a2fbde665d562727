#pragma once

#include "frames.h"

#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>
#include <vector>

namespace co2sim {

// The sensors' side of the wire: frames wait until they are due, then go out one after another.
// Paced (at a baud rate), each byte leaves once its ten bits (start, 8 data, stop) would have
// crossed the wire, and every frame starts after a silence of 3.5 characters; unpaced, a frame
// goes out whole the moment it is due. No I/O: the caller gives the time and writes the bytes.
class Transmitter
{
  public:
    using Clock = std::chrono::steady_clock;

    // More frames than this waiting means nobody reads them at the pace they are made.
    static constexpr std::size_t kMaxWaiting = 64;

    // baud 0: unpaced.
    explicit Transmitter(unsigned baud);

    // One character on the wire, and the silence that ends a frame; both zero unpaced.
    Clock::duration characterTime() const { return character_; }
    Clock::duration silence() const { return character_ * 7 / 2; }

    // The frame goes out no sooner than `due`, after the frames due before it. False, and the
    // frame dropped, when kMaxWaiting frames wait already.
    bool queue(Clock::time_point due, WireEvent frame);

    // Bytes of one frame to write now, and the frame when they are its last.
    struct Piece
    {
        Bytes bytes;
        std::optional<WireEvent> finished;
    };
    std::vector<Piece> take(Clock::time_point now);

    // When take() has bytes next; nothing while no frame waits.
    std::optional<Clock::time_point> nextTime() const;

  private:
    struct Waiting
    {
        Clock::time_point due;
        WireEvent frame;
        std::size_t sent = 0;
    };

    Clock::time_point startOf(const Waiting &waiting) const;

    Clock::duration character_;
    std::deque<Waiting> waiting_;
    Clock::time_point quietFrom_; // the silence after the last frame sent is over
};

} // namespace co2sim
