/*
 * Turns misses into sweeps to pass over, which due() counts down: with longestGap 5, successive
 * misses set gap_ to 2, 4, 5, 5 and skip_ to 1, 3, 4, 4.
 */
#include "poll_backoff.h"

#include <algorithm>

PollBackoff::PollBackoff(int longestGap) : longestGap_(std::max(1, longestGap)) {}

bool PollBackoff::due()
{
    if (skip_ == 0)
        return true;
    --skip_;
    return false;
}

void PollBackoff::reset()
{
    gap_ = 1;
    skip_ = 0;
}

void PollBackoff::missed()
{
    gap_ = std::min(gap_ * 2, longestGap_);
    skip_ = gap_ - 1;
}
