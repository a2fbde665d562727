#pragma once

#include "poll_backoff.h"

#include <QDateTime>

#include <array>
#include <cstdint>
#include <optional>

// How one poll of a sensor went. Implausible: a reply whose value lies outside the valid range.
enum class PollResult { Good, NoReply, CrcError, Exception, Mismatch, Implausible };
inline constexpr std::size_t PollResultCount = 6;

// The name of a result in the diagnostics payload and the metrics' result label:
// good, no_reply, crc_error, exception, mismatch, implausible.
const char *resultName(PollResult result);

struct Poll
{
    std::uint8_t address = 1;
    PollResult result = PollResult::NoReply;
    std::uint16_t ppm = 0; // with Good
    QDateTime time;
};

// What a reading must be worth to be published.
struct ValueRules
{
    int lowest = 1; // the valid range, both ends included
    int highest = 65534;
    int warmupS = 0;    // readings held back after the sensor comes online
    int stuckAfter = 0; // the same value this many times in a row is flagged; 0 never
};

// Unknown until the first good reply or OfflineAfter misses; online; suspect (it was online,
// and missed its last poll or polls); offline.
enum class Health { Unknown, Online, Suspect, Offline };
// online, suspect, offline; unknown before it is judged.
const char *healthName(Health health);

// What MQTT and Home Assistant are told: suspect counts as online.
enum class Availability { Unknown, Online, Offline };

// What the service knows of one sensor: its counts, its last reading and whether it answers.
// Online at the first good reply; suspect at a miss; offline after OfflineAfter polls in a row
// without a good reply, or at once when the line is gone. An offline sensor is asked with
// back-off (PollBackoff). A reading outside the valid range counts as a miss.
class SensorState
{
  public:
    static constexpr int OfflineAfter = 3;

    // `longestGap`: the back-off's, in sweeps.
    explicit SensorState(const ValueRules &rules = {}, int longestGap = 1);

    // Counts the poll; true when the availability changed.
    bool take(const Poll &poll);
    // The line is gone: offline now. True when that is a change.
    bool lineLost();
    // Once per sweep: whether this sweep asks the sensor.
    bool dueThisSweep() { return backoff_.due(); }

    Health health() const { return health_; }
    Availability availability() const;
    std::uint64_t requests() const;
    std::uint64_t count(PollResult result) const { return counts_[std::size_t(result)]; }
    PollResult lastResult() const { return lastResult_; }
    const QDateTime &lastGood() const { return lastGood_; }

    // The last reading published (in range, after the warm-up) and when it was read.
    std::optional<std::uint16_t> ppm() const { return ppm_; }
    const QDateTime &readingTime() const { return readingTime_; }
    // The last poll gave a reading to publish.
    bool newReading() const { return newReading_; }
    // The reading to show as current: online, and read since it came online.
    std::optional<std::uint16_t> currentPpm() const;
    // The last reading was held back: the sensor is warming up.
    bool warmingUp() const { return warmingUp_; }
    // The last value outside the valid range, if any.
    std::optional<std::uint16_t> implausibleValue() const { return implausible_; }
    // The same value stuckAfter times in a row or more.
    bool stuck() const;

  private:
    void takeReading(const Poll &poll);
    void missed();

    ValueRules rules_;
    PollBackoff backoff_;
    std::array<std::uint64_t, PollResultCount> counts_{};
    PollResult lastResult_ = PollResult::NoReply;
    QDateTime lastGood_;
    std::optional<std::uint16_t> ppm_;
    QDateTime readingTime_;
    bool newReading_ = false;
    bool readSinceOnline_ = false;
    bool warmingUp_ = false;
    QDateTime onlineSince_;
    std::optional<std::uint16_t> implausible_;
    std::optional<std::uint16_t> lastValue_; // published or not
    int sameInRow_ = 0;
    int failuresInRow_ = 0;
    Health health_ = Health::Unknown;
};
