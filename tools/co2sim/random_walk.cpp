#include "random_walk.h"

#include <algorithm>

namespace co2sim {

RandomWalk::RandomWalk(std::uint16_t centre, std::uint32_t seed)
    : centre_(centre), value_(centre), random_(seed)
{
}

std::uint16_t RandomWalk::step()
{
    std::uniform_int_distribution<int> move(-kStep, kStep);
    // Limits kept inside a register, and 65535 avoided: the panel reads it as "no value".
    const int low = std::max(centre_ - kSpread, 0);
    const int high = std::min(centre_ + kSpread, 65534);
    value_ = std::uint16_t(std::clamp(value_ + move(random_), low, high));
    return value_;
}

} // namespace co2sim
