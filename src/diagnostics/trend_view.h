#pragma once

#include <QDateTime>
#include <QTimer>
#include <QWidget>

#include <deque>

class QChartView;
class QDateTimeAxis;
class QLabel;
class QLineSeries;
class QValueAxis;

// The readings of the last minutes, kept from start-up whether or not the trend is shown, with
// the gaps where they broke off (the device went away): no line is drawn across a gap.
class TrendData
{
  public:
    struct Point
    {
        qint64 msecs; // since the epoch
        int ppm;
        bool afterGap = false; // the first reading after a gap
    };

    static constexpr qint64 SpanMs = qint64(10) * 60 * 1000;

    void add(const QDateTime &at, int ppm);
    // The readings break off here; the next one begins a new line.
    void markGap();
    const std::deque<Point> &points() const { return points_; }
    qint64 total() const { return total_; }

  private:
    std::deque<Point> points_;
    qint64 total_ = 0;
    bool gapPending_ = false;
};

// What the shown readings say: the last one, the lowest, the highest and their mean.
struct TrendFigures
{
    int current = 0;
    int min = 0;
    int max = 0;
    double mean = 0;
};
TrendFigures trendFigures(const std::deque<TrendData::Point> &points);

// The concentration over the last ten minutes, clock time across and ppm up, with the current
// value, minimum, maximum and mean of what is shown; one line for each run of readings between
// gaps. Redrawn once a second at most and only while shown, with the points replaced at once; the
// axes move only when the readings leave them, so fast polling stays smooth.
class TrendView : public QWidget
{
    Q_OBJECT

  public:
    static constexpr int FlushMs = 1000;

    explicit TrendView(const TrendData &readings, QWidget *parent = nullptr);

    // The line of the first run of readings shown.
    QLineSeries *series() const { return segments_.front(); }
    // A line for each run of readings between gaps, oldest first; at least one.
    const QList<QLineSeries *> &segments() const { return segments_; }
    QValueAxis *ppmAxis() const { return ppmAxis_; }
    QDateTimeAxis *timeAxis() const { return timeAxis_; }
    // Brings the plot up to date with the data now (the timer does it while shown).
    void flush();

  protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

  private:
    void fitAxes();
    QLineSeries *segment(qsizetype index);

    const TrendData &data_;
    QList<QLineSeries *> segments_;
    QDateTimeAxis *timeAxis_;
    QValueAxis *ppmAxis_;
    QChartView *chartView_;
    QLabel *figures_;
    QTimer flushTimer_;
    qint64 drawn_ = 0;   // the data's total when last drawn
    qint64 axisEnd_ = 0; // the time axis's right end, in ms since the epoch
};
