/*
 * Keeps frames in order of due time and hands out their bytes as a serial wire would carry them.
 * queue() puts a frame in its place, take() returns what has crossed by the given time, and
 * nextTime() says when take() is worth calling again. The last two rest on startOf(), which holds
 * a frame back until the silence after the previous one is over.
 */
#include "transmitter.h"

#include <algorithm>

namespace co2sim {

namespace {

constexpr long long kBitsPerCharacter = 10;

// Rounded up, so that a byte never leaves sooner than the wire could carry it.
Transmitter::Clock::duration characterTimeAt(unsigned baud)
{
    if (baud == 0)
        return Transmitter::Clock::duration::zero();
    const std::chrono::nanoseconds second = std::chrono::seconds(1);
    // At 9600 baud, 10,000,000,000 / 9600 rounds up to 1,041,667 ns.
    return std::chrono::nanoseconds((kBitsPerCharacter * second.count() + baud - 1) / baud);
}

} // namespace

Transmitter::Transmitter(unsigned baud) : character_(characterTimeAt(baud)) {}

bool Transmitter::queue(Clock::time_point due, WireEvent frame)
{
    // An empty frame would block the queue: take() would find no new byte in it and never remove
    // it from the front.
    if (frame.bytes.empty())
        return true;
    if (waiting_.size() >= kMaxWaiting)
        return false;
    // After every frame due no later, so that frames due together keep their order; a frame
    // already going out was due no later than now, so nothing comes before it.
    const auto at = std::upper_bound(waiting_.begin(), waiting_.end(), due,
                                     [](auto time, const Waiting &w) { return time < w.due; });
    waiting_.insert(at, Waiting{due, std::move(frame)});
    return true;
}

Transmitter::Clock::time_point Transmitter::startOf(const Waiting &waiting) const
{
    return std::max(waiting.due, quietFrom_);
}

std::vector<Transmitter::Piece> Transmitter::take(Clock::time_point now)
{
    std::vector<Piece> pieces;
    while (!waiting_.empty() && startOf(waiting_.front()) <= now) {
        Waiting &front = waiting_.front();
        const Clock::time_point start = startOf(front);
        const std::size_t size = front.frame.bytes.size();
        const std::size_t crossed = character_ == Clock::duration::zero()
                                        ? size
                                        : std::min(size, std::size_t((now - start) / character_));
        // No further byte has crossed whole. At 9600 baud, 5 ms after the start, 5,000,000 /
        // 1,041,667 gives 4, so a frame with 4 bytes sent has to wait.
        if (crossed == front.sent)
            break;
        Piece piece{Bytes(front.frame.bytes.begin() + long(front.sent),
                          front.frame.bytes.begin() + long(crossed)),
                    std::nullopt};
        front.sent = crossed;
        if (crossed < size) {
            pieces.push_back(std::move(piece));
            break;
        }
        // Counted from the start and not from `now`, so that a late call does not delay the frames
        // behind; one call may finish several.
        quietFrom_ = start + character_ * long(size) + silence();
        piece.finished = std::move(front.frame);
        pieces.push_back(std::move(piece));
        waiting_.pop_front();
    }
    return pieces;
}

std::optional<Transmitter::Clock::time_point> Transmitter::nextTime() const
{
    if (waiting_.empty())
        return std::nullopt;
    const Waiting &front = waiting_.front();
    return startOf(front) + character_ * long(front.sent + 1);
}

} // namespace co2sim
