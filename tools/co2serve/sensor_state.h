#pragma once

#include <QDateTime>

#include <array>
#include <cstdint>
#include <optional>

// How one poll of a sensor went.
enum class PollResult { Good, NoReply, CrcError, Exception, Mismatch };
inline constexpr std::size_t PollResultCount = 5;

// The name of a result in the diagnostics payload and the metrics' result label:
// good, no_reply, crc_error, exception, mismatch.
const char *resultName(PollResult result);

struct Poll
{
    std::uint8_t address = 1;
    PollResult result = PollResult::NoReply;
    std::uint16_t ppm = 0; // with Good
    QDateTime time;
};

enum class Availability { Unknown, Online, Offline };

// What the service knows of one sensor: its counts, its last reading and whether it answers.
// Online at the first good reply; offline after OfflineAfter polls in a row without one, or at
// once when the line is gone.
class SensorState
{
  public:
    static constexpr int OfflineAfter = 3;

    // Counts the poll; true when the availability changed.
    bool take(const Poll &poll);
    // The line is gone: offline now. True when that is a change.
    bool lineLost();

    Availability availability() const { return availability_; }
    std::uint64_t requests() const;
    std::uint64_t count(PollResult result) const { return counts_[std::size_t(result)]; }
    std::optional<std::uint16_t> ppm() const { return ppm_; }
    const QDateTime &lastGood() const { return lastGood_; }
    PollResult lastResult() const { return lastResult_; }

  private:
    bool become(Availability availability);

    std::array<std::uint64_t, PollResultCount> counts_{};
    std::optional<std::uint16_t> ppm_;
    QDateTime lastGood_;
    PollResult lastResult_ = PollResult::NoReply;
    int failuresInRow_ = 0;
    Availability availability_ = Availability::Unknown;
};
