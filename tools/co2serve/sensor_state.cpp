#include "sensor_state.h"

#include <numeric>

const char *resultName(PollResult result)
{
    switch (result) {
    case PollResult::Good: return "good";
    case PollResult::NoReply: return "no_reply";
    case PollResult::CrcError: return "crc_error";
    case PollResult::Exception: return "exception";
    case PollResult::Mismatch: return "mismatch";
    }
    return "no_reply";
}

bool SensorState::take(const Poll &poll)
{
    ++counts_[std::size_t(poll.result)];
    lastResult_ = poll.result;
    if (poll.result == PollResult::Good) {
        ppm_ = poll.ppm;
        lastGood_ = poll.time;
        failuresInRow_ = 0;
        return become(Availability::Online);
    }
    if (++failuresInRow_ >= OfflineAfter)
        return become(Availability::Offline);
    return false;
}

bool SensorState::lineLost()
{
    failuresInRow_ = OfflineAfter;
    return become(Availability::Offline);
}

std::uint64_t SensorState::requests() const
{
    return std::accumulate(counts_.begin(), counts_.end(), std::uint64_t(0));
}

bool SensorState::become(Availability availability)
{
    if (availability_ == availability)
        return false;
    availability_ = availability;
    return true;
}
