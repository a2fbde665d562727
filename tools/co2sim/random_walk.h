#pragma once

#include <cstdint>
#include <random>

namespace co2sim {

// A reading that wanders slowly around a centre: each step moves it by at most `kStep`, and it
// never strays more than `kSpread` from the centre, so the display looks alive but stays plausible.
class RandomWalk
{
  public:
    static constexpr int kStep = 3;
    static constexpr int kSpread = 40;

    RandomWalk(std::uint16_t centre, std::uint32_t seed);

    std::uint16_t value() const { return value_; }
    std::uint16_t step();

  private:
    int centre_;
    std::uint16_t value_;
    std::minstd_rand random_;
};

} // namespace co2sim
