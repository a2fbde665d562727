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

// The readings of the last minutes, kept from start-up whether or not the trend is shown.
class TrendData
{
  public:
    struct Point
    {
        qint64 msecs; // since the epoch
        int ppm;
    };

    static constexpr qint64 SpanMs = qint64(10) * 60 * 1000;

    void add(const QDateTime &at, int ppm);
    const std::deque<Point> &points() const { return points_; }
    qint64 total() const { return total_; }

  private:
    std::deque<Point> points_;
    qint64 total_ = 0;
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
// value, minimum, maximum and mean of what is shown. Redrawn once a second at most and only while
// shown, with the points replaced at once; the axes move only when the readings leave them, so
// fast polling stays smooth.
class TrendView : public QWidget
{
    Q_OBJECT

  public:
    static constexpr int FlushMs = 1000;

    explicit TrendView(const TrendData &readings, QWidget *parent = nullptr);

    QLineSeries *series() const { return series_; }
    QValueAxis *ppmAxis() const { return ppmAxis_; }
    QDateTimeAxis *timeAxis() const { return timeAxis_; }
    // Brings the plot up to date with the data now (the timer does it while shown).
    void flush();

  protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

  private:
    void fitAxes();

    const TrendData &data_;
    QLineSeries *series_;
    QDateTimeAxis *timeAxis_;
    QValueAxis *ppmAxis_;
    QChartView *chartView_;
    QLabel *figures_;
    QTimer flushTimer_;
    qint64 drawn_ = 0;   // the data's total when last drawn
    qint64 axisEnd_ = 0; // the time axis's right end, in ms since the epoch
};
