#pragma once

// How often an offline sensor is asked, counted in sweeps: every 2nd sweep, then every 4th,
// 8th, … but never fewer than once every `longestGap` sweeps. A sensor that answers, or one
// whose line has just come back, is asked at the next sweep. A dead sensor thus costs the
// others almost nothing, and one that comes back is not asked in a burst.
class PollBackoff
{
  public:
    // `longestGap` in sweeps, at least 1 (every sweep).
    explicit PollBackoff(int longestGap = 1);

    // Once per sweep: true when this sweep asks the sensor.
    bool due();
    // The sensor answered, or its line is back: asked at the next sweep and every sweep.
    void reset();
    // It is offline and did not answer: the gap doubles.
    void missed();

    int gap() const { return gap_; }

  private:
    int longestGap_;
    int gap_ = 1;  // sweeps from one question to the next
    int skip_ = 0; // sweeps still passed over
};
