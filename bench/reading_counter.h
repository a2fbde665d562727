#pragma once

// The readings that co2ctl and mbpoll print, counted by the benchmarks that run them.

#include <QByteArray>

#include <algorithm>

// The concentration the simulator is fixed at in these benchmarks.
constexpr int kPpm = 612;

// Sorts a program's output lines into readings of the expected value, other readings and
// failures. co2ctl prints "612" or "co2ctl: ..."; mbpoll prints "[1]: \t612", or "... failed:
// ..." when a read failed, between its "-- Polling slave 1..." lines, and its statistics at
// the end.
class ReadingCounter
{
  public:
    // True once `stopAfter` readings or failures (0: never) have been seen.
    bool take(const QByteArray &chunk)
    {
        partial_ += chunk;
        qsizetype end = 0;
        while ((end = partial_.indexOf('\n')) >= 0) {
            classify(partial_.left(end).trimmed());
            partial_.remove(0, end + 1);
        }
        return stopAfter_ > 0 && results() >= stopAfter_;
    }

    void stopAfter(int results) { stopAfter_ = results; }
    int results() const { return good_ + wrong_ + failed_; }
    int good() const { return good_; }

  private:
    void classify(const QByteArray &line)
    {
        static const QByteArray expected = QByteArray::number(kPpm);
        if (line == expected || line == "[1]: \t" + expected)
            ++good_;
        else if (line.startsWith("[1]:") || isNumber(line))
            ++wrong_;
        else if (line.contains("failed") || line.startsWith("co2ctl:"))
            ++failed_;
    }

    static bool isNumber(const QByteArray &line)
    {
        return !line.isEmpty() &&
               std::all_of(line.begin(), line.end(), [](char c) { return c >= '0' && c <= '9'; });
    }

    QByteArray partial_;
    int stopAfter_ = 0;
    int good_ = 0;
    int wrong_ = 0;
    int failed_ = 0;
};
