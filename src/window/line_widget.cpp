#include "line_widget.h"

#include <QPainter>

LineWidget::LineWidget(QPoint from, QPoint to, QWidget *parent) : QWidget(parent)
{
    const QRect box = QRect(from, to).normalized();
    setGeometry(box.adjusted(0, 0, 1, 1));
    from_ = from - box.topLeft();
    to_ = to - box.topLeft();
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void LineWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(QPen(Qt::black, 1));
    painter.drawLine(from_, to_);
}
