#include "trend_view.h"

#include <QChart>
#include <QChartView>
#include <QDateTimeAxis>
#include <QLabel>
#include <QLineSeries>
#include <QPen>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace {

constexpr int kLeastPpmSpan = 20; // a steady reading still gets an axis of some height
// The time axis moves on in steps, not with every point, so its labels are laid out again only
// twice a minute; it shows the kept ten minutes and the step ahead. 10.5 minutes over 7
// intervals puts a label at every 90 s.
constexpr qint64 kTimeStepMs = qint64(30) * 1000;
constexpr int kTimeTicks = 8;
// Beyond four points for every few pixels across, more points only cost drawing time.
constexpr int kPixelsPerColumn = 4;

// A step of 1, 2 or 5 times a power of ten, at least `least`.
int niceStep(double least)
{
    int power = 1;
    while (power * 10 <= least)
        power *= 10;
    for (int factor : {1, 2, 5, 10})
        if (power * factor >= least)
            return power * factor;
    return power * 10;
}

// The points to draw of points[first, last): all of them, or, when there are more than four for
// each column of the plot, the first, the lowest, the highest and the last of each column in the
// order they came: the same line to the eye, at a cost that does not grow with the polling rate.
QList<QPointF> plotPoints(const std::deque<TrendData::Point> &points, std::size_t first,
                          std::size_t last, qint64 start, qint64 end, int columns)
{
    QList<QPointF> list;
    const auto point = [](const TrendData::Point &p) { return QPointF(double(p.msecs), p.ppm); };
    if (last - first <= std::size_t(columns) * 4 || end <= start) {
        list.reserve(qsizetype(last - first));
        for (std::size_t i = first; i < last; ++i)
            list.append(point(points[i]));
        return list;
    }
    list.reserve(qsizetype(columns) * 4);
    const double msPerColumn = double(end - start) / columns;
    const auto columnOf = [&](std::size_t i) {
        return qint64(double(points[i].msecs - start) / msPerColumn);
    };
    while (first < last) {
        const qint64 column = columnOf(first);
        std::size_t low = first;
        std::size_t high = first;
        std::size_t final = first;
        while (final + 1 < last && columnOf(final + 1) == column) {
            ++final;
            if (points[final].ppm < points[low].ppm)
                low = final;
            if (points[final].ppm > points[high].ppm)
                high = final;
        }
        std::array<std::size_t, 4> kept{first, std::min(low, high), std::max(low, high), final};
        for (std::size_t k = 0; k < kept.size(); ++k)
            if (k == 0 || kept[k] != kept[k - 1])
                list.append(point(points[kept[k]]));
        first = final + 1;
    }
    return list;
}

// Where each run of readings between gaps begins, and the end.
std::vector<std::size_t> runStarts(const std::deque<TrendData::Point> &points)
{
    std::vector<std::size_t> starts{0};
    for (std::size_t i = 1; i < points.size(); ++i)
        if (points[i].afterGap)
            starts.push_back(i);
    starts.push_back(points.size());
    return starts;
}

} // namespace

void TrendData::add(const QDateTime &at, int ppm)
{
    const qint64 msecs = at.toMSecsSinceEpoch();
    points_.push_back({msecs, ppm, std::exchange(gapPending_, false)});
    while (!points_.empty() && points_.front().msecs < msecs - SpanMs)
        points_.pop_front();
    ++total_;
}

void TrendData::markGap()
{
    gapPending_ = !points_.empty();
}

TrendFigures trendFigures(const std::deque<TrendData::Point> &points)
{
    if (points.empty())
        return {};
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
    : QWidget(parent), data_(readings), timeAxis_(new QDateTimeAxis), ppmAxis_(new QValueAxis),
      chartView_(new QChartView), figures_(new QLabel)
{
    setObjectName("trendView");
    auto *chart = new QChart;
    chart->legend()->hide();
    timeAxis_->setFormat(QStringLiteral("HH:mm:ss"));
    timeAxis_->setTickCount(kTimeTicks);
    timeAxis_->setTitleText(tr("时间"));
    ppmAxis_->setTitleText(QStringLiteral("CO2 (ppm)"));
    ppmAxis_->setLabelFormat(QStringLiteral("%d"));
    chart->addAxis(timeAxis_, Qt::AlignBottom);
    chart->addAxis(ppmAxis_, Qt::AlignLeft);
    // The view gives up, but does not delete, the empty chart it was made with.
    QChart *empty = chartView_->chart();
    chartView_->setChart(chart);
    delete empty;
    chartView_->setRenderHint(QPainter::Antialiasing, false);
    segment(0);
    figures_->setObjectName("trendFigures");
    figures_->setTextFormat(Qt::PlainText);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(chartView_);
    layout->addWidget(figures_);

    flushTimer_.setInterval(FlushMs);
    connect(&flushTimer_, &QTimer::timeout, this, &TrendView::flush);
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
    if (data_.total() == drawn_ || window()->isMinimized())
        return; // a minimised window catches up at the first tick after it comes back
    drawn_ = data_.total();
    fitAxes();
    const int columns =
        std::max(int(chartView_->chart()->plotArea().width()) / kPixelsPerColumn, 50);
    const std::vector<std::size_t> starts = runStarts(data_.points());
    const qsizetype runs = qsizetype(starts.size()) - 1;
    for (qsizetype k = 0; k < std::max(runs, qsizetype(segments_.size())); ++k) {
        if (k >= runs) {
            segment(k)->clear();
            continue;
        }
        segment(k)->replace(
            plotPoints(data_.points(), starts[std::size_t(k)], starts[std::size_t(k) + 1],
                       axisEnd_ - TrendData::SpanMs - kTimeStepMs, axisEnd_, columns));
    }
}

// The line of the run `index`, made when first needed: one pixel wide (the fast way to draw), in
// the colour of the first.
QLineSeries *TrendView::segment(qsizetype index)
{
    while (segments_.size() <= index) {
        auto *line = new QLineSeries;
        chartView_->chart()->addSeries(line);
        line->attachAxis(timeAxis_);
        line->attachAxis(ppmAxis_);
        QPen pen = segments_.isEmpty() ? line->pen() : segments_.front()->pen();
        pen.setWidth(1);
        line->setPen(pen);
        segments_.append(line);
    }
    return segments_[index];
}

void TrendView::fitAxes()
{
    const auto &points = data_.points();
    const qint64 last = points.empty() ? QDateTime::currentMSecsSinceEpoch() : points.back().msecs;
    const qint64 end = (last / kTimeStepMs + 1) * kTimeStepMs;
    if (end != axisEnd_) {
        axisEnd_ = end;
        timeAxis_->setRange(QDateTime::fromMSecsSinceEpoch(end - TrendData::SpanMs - kTimeStepMs),
                            QDateTime::fromMSecsSinceEpoch(end));
    }
    if (points.empty()) {
        ppmAxis_->setRange(0, 1000);
        figures_->setText(tr("尚无读数"));
        return;
    }
    const TrendFigures f = trendFigures(points);
    // The ppm axis keeps its limits while the readings stay inside and fill a third of it.
    const auto span = int(ppmAxis_->max() - ppmAxis_->min());
    const bool fits = f.min >= ppmAxis_->min() && f.max <= ppmAxis_->max() &&
                      (f.max - f.min) * 3 >= span - 2 * kLeastPpmSpan;
    if (!fits) {
        const int margin = std::max((f.max - f.min) / 10, kLeastPpmSpan / 2);
        const int low = std::max(f.min - margin, 0);
        const int high = f.max + margin;
        const int step = niceStep((high - low) / 5.0);
        const int from = low / step * step;
        const int to = (high + step - 1) / step * step;
        ppmAxis_->setRange(from, to);
        ppmAxis_->setTickCount((to - from) / step + 1);
    }
    const QString figures = tr("当前 %1 ppm   最小 %2   最大 %3   平均 %4")
                                .arg(f.current)
                                .arg(f.min)
                                .arg(f.max)
                                .arg(f.mean, 0, 'f', 1);
    if (figures_->text() != figures)
        figures_->setText(figures);
}
