/*
 * Judges one sensor from its polls. take() settles the result, counts it once and passes it to
 * takeReading() or missed(), which move health_ along and steer the back-off; the getters then
 * answer from the fields these left. Polls must come in time order, since the warm-up is measured
 * from onlineSince_.
 */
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
    case PollResult::Implausible: return "implausible";
    }
    return "no_reply";
}

const char *healthName(Health health)
{
    switch (health) {
    case Health::Online: return "online";
    case Health::Suspect: return "suspect";
    case Health::Offline: return "offline";
    case Health::Unknown: break;
    }
    return "unknown";
}

SensorState::SensorState(const ValueRules &rules, int longestGap)
    : rules_(rules), backoff_(longestGap)
{
}

bool SensorState::take(const Poll &poll)
{
    const Availability before = availability();
    // Cleared first, so that a miss or a held-back reading does not leave the previous poll's true
    // standing.
    newReading_ = false;
    lastResult_ = poll.result;
    if (poll.result == PollResult::Good &&
        (poll.ppm < rules_.lowest || poll.ppm > rules_.highest)) {
        lastResult_ = PollResult::Implausible;
        implausible_ = poll.ppm;
    }
    ++counts_[std::size_t(lastResult_)];
    if (lastResult_ == PollResult::Good)
        takeReading(poll);
    else
        missed();
    return availability() != before;
}

void SensorState::takeReading(const Poll &poll)
{
    lastGood_ = poll.time;
    failuresInRow_ = 0;
    backoff_.reset();
    // Tested before health_ is set: a suspect sensor that answers again keeps its old onlineSince_
    // and gets no second warm-up.
    if (health_ == Health::Unknown || health_ == Health::Offline) {
        onlineSince_ = poll.time;
        readSinceOnline_ = false;
    }
    health_ = Health::Online;
    sameInRow_ = lastValue_ == poll.ppm ? sameInRow_ + 1 : 1;
    lastValue_ = poll.ppm;
    // With warmupS 60 and online at 10:00:00, a reading at 10:00:59 is held back and one at
    // 10:01:00 is published.
    warmingUp_ = poll.time < onlineSince_.addSecs(rules_.warmupS);
    if (warmingUp_)
        return;
    ppm_ = poll.ppm;
    readingTime_ = poll.time;
    newReading_ = true;
    readSinceOnline_ = true;
}

void SensorState::missed()
{
    // From Online, three misses give Suspect, Suspect, Offline; an Unknown sensor stays Unknown
    // until the third.
    ++failuresInRow_;
    if (health_ == Health::Offline) {
        backoff_.missed();
    } else if (failuresInRow_ >= OfflineAfter) {
        health_ = Health::Offline;
        warmingUp_ = false;
        backoff_.missed();
    } else if (health_ == Health::Online) {
        health_ = Health::Suspect;
    }
}

bool SensorState::lineLost()
{
    const Availability before = availability();
    failuresInRow_ = OfflineAfter;
    health_ = Health::Offline;
    warmingUp_ = false;
    backoff_.reset(); // asked once the line is back
    return availability() != before;
}

Availability SensorState::availability() const
{
    switch (health_) {
    case Health::Online:
    case Health::Suspect: return Availability::Online;
    case Health::Offline: return Availability::Offline;
    case Health::Unknown: break;
    }
    return Availability::Unknown;
}

std::uint64_t SensorState::requests() const
{
    return std::accumulate(counts_.begin(), counts_.end(), std::uint64_t(0));
}

std::optional<std::uint16_t> SensorState::currentPpm() const
{
    // After an outage ppm_ still holds the old value; readSinceOnline_ hides it until the warm-up
    // is over.
    if (availability() == Availability::Online && readSinceOnline_)
        return ppm_;
    return std::nullopt;
}

bool SensorState::stuck() const
{
    // takeReading() counts the first reading as 1, so with stuckAfter 3 the third 612 sets the
    // flag; misses in between do not restart the count.
    return rules_.stuckAfter > 0 && sameInRow_ >= rules_.stuckAfter;
}
