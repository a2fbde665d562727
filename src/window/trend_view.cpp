/*
 * Keeps the recent readings and draws them as a curve with their figures below. add() only stores
 * a reading; the view compares the running total with what it has drawn and takes over the
 * difference in flush(). That happens on a timer while the view is visible and once when it is
 * shown, so a hidden view costs no drawing and catches up later. The axes and figures are worked
 * out again only when something new was drawn.
 */
#include "trend_view.h"

#include <QChart>
#include <QChartView>
#include <QDateTimeAxis>
#include <QLabel>
#include <QLineSeries>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>

namespace {

constexpr int kLeastPpmSpan = 20; // a steady reading still gets an axis of some height

// `from` must not be greater than the number of points, as the unsigned difference would wrap.
QList<QPointF> pointsOf(const std::deque<TrendData::Point> &points, std::size_t from)
{
    QList<QPointF> list;
    list.reserve(qsizetype(points.size() - from));
    for (std::size_t i = from; i < points.size(); ++i)
        list.append(QPointF(double(points[i].msecs), points[i].ppm));
    return list;
}

} // namespace

void TrendData::add(const QDateTime &at, int ppm)
{
    const qint64 msecs = at.toMSecsSinceEpoch();
    points_.push_back({msecs, ppm});
    // A reading exactly SpanMs old stays, and the one just added is never dropped by its own time.
    while (!points_.empty() && points_.front().msecs < msecs - SpanMs)
        points_.pop_front();
    // Counts every reading ever added and does not fall when old ones are dropped; flush() relies
    // on that.
    ++total_;
}

TrendFigures trendFigures(const std::deque<TrendData::Point> &points)
{
    if (points.empty())
        return {};
    // Current is the newest point; minimum and maximum start from a real reading, since starting
    // at 0 would hold the minimum there.
    TrendFigures f{points.back().ppm, points.front().ppm, points.front().ppm, 0};
    double sum = 0;
    for (const TrendData::Point &p : points) {
        f.min = std::min(f.min, p.ppm);
        f.max = std::max(f.max, p.ppm);
        sum += p.ppm;
    }
    f.mean = sum / double(points.size());
    return f;
}

TrendView::TrendView(const TrendData &readings, QWidget *parent)
    : QWidget(parent), data_(readings), series_(new QLineSeries), timeAxis_(new QDateTimeAxis),
      ppmAxis_(new QValueAxis), chartView_(new QChartView), figures_(new QLabel)
{
    setObjectName("trendView");
    auto *chart = new QChart;
    chart->legend()->hide();
    chart->addSeries(series_);
    timeAxis_->setFormat(QStringLiteral("HH:mm:ss"));
    timeAxis_->setTitleText(QStringLiteral("时间"));
    ppmAxis_->setTitleText(QStringLiteral("CO2 (ppm)"));
    ppmAxis_->setLabelFormat(QStringLiteral("%d"));
    chart->addAxis(timeAxis_, Qt::AlignBottom);
    chart->addAxis(ppmAxis_, Qt::AlignLeft);
    // The series and the axes must already belong to the chart when they are attached.
    series_->attachAxis(timeAxis_);
    series_->attachAxis(ppmAxis_);
    // The view gives up, but does not delete, the empty chart it was made with.
    QChart *empty = chartView_->chart();
    chartView_->setChart(chart);
    delete empty;
    chartView_->setRenderHint(QPainter::Antialiasing, false);
    figures_->setObjectName("trendFigures");
    figures_->setTextFormat(Qt::PlainText);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(chartView_);
    layout->addWidget(figures_);

    flushTimer_.setInterval(FlushMs);
    connect(&flushTimer_, &QTimer::timeout, this, &TrendView::flush);
    // Gives the empty chart its axes and text before the first reading.
    fitAxes();
}

void TrendView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    flush();
    flushTimer_.start();
}

void TrendView::hideEvent(QHideEvent *event)
{
    flushTimer_.stop();
    QWidget::hideEvent(event);
}

void TrendView::flush()
{
    const auto &points = data_.points();
    // With 130 readings in total and 127 drawn, 3 are fresh; if 100 are held, those from index 97
    // on are appended.
    const qint64 fresh = data_.total() - drawn_;
    if (fresh == 0)
        return;
    drawn_ = data_.total();
    // Nothing drawn so far is still held, so the whole curve is exchanged.
    if (fresh >= qint64(points.size())) {
        series_->replace(pointsOf(points, 0));
    } else {
        series_->append(pointsOf(points, points.size() - std::size_t(fresh)));
        // Drop what has left the span, all at once.
        const double oldest = double(points.front().msecs);
        int old = 0;
        while (old < series_->count() && series_->at(old).x() < oldest)
            ++old;
        if (old > 0)
            series_->removePoints(0, old);
    }
    fitAxes();
}

void TrendView::fitAxes()
{
    const auto &points = data_.points();
    // The axis ends at the newest reading, not at the present time, so the curve stands still
    // between readings.
    const qint64 end = points.empty() ? QDateTime::currentMSecsSinceEpoch() : points.back().msecs;
    timeAxis_->setRange(QDateTime::fromMSecsSinceEpoch(end - TrendData::SpanMs),
                        QDateTime::fromMSecsSinceEpoch(end));
    if (points.empty()) {
        ppmAxis_->setRange(0, 1000);
        figures_->setText(QStringLiteral("尚无读数"));
        return;
    }
    const TrendFigures f = trendFigures(points);
    // Readings from 400 to 900 get a margin of 50; from 400 to 405 a tenth would be 0, so 10 is
    // used and the range is 390 to 415. The lower end stops at 0.
    const int margin = std::max((f.max - f.min) / 10, kLeastPpmSpan / 2);
    ppmAxis_->setRange(std::max(f.min - margin, 0), f.max + margin);
    // May widen the range just set, so that the ticks fall on round numbers.
    ppmAxis_->applyNiceNumbers();
    figures_->setText(QStringLiteral("当前 %1 ppm   最小 %2   最大 %3   平均 %4")
                          .arg(f.current)
                          .arg(f.min)
                          .arg(f.max)
                          .arg(f.mean, 0, 'f', 1));
}
