/*
 * Shows a straight line as a child widget no larger than the box around it, turning the parent's
 * coordinates into its own once, when made.
 */
#include "line_widget.h"

#include <QPainter>

LineWidget::LineWidget(QPoint from, QPoint to, QWidget *parent) : QWidget(parent)
{
    // Both end points inside, whichever way the line slopes.
    const QRect box(QPoint(qMin(from.x(), to.x()), qMin(from.y(), to.y())),
                    QPoint(qMax(from.x(), to.x()), qMax(from.y(), to.y())));
    setGeometry(box);
    from_ = from - box.topLeft();
    to_ = to - box.topLeft();
    // Clicks go through to whatever lies beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void LineWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(QPen(Qt::black, 1));
    painter.drawLine(from_, to_);
}
