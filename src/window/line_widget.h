#pragma once

#include <QWidget>

// A plain one-pixel line between two points given in the parent's coordinates.
class LineWidget : public QWidget
{
  public:
    LineWidget(QPoint from, QPoint to, QWidget *parent);

  protected:
    void paintEvent(QPaintEvent *event) override;

  private:
    QPoint from_;
    QPoint to_;
};
