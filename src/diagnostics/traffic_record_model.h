#pragma once

#include <QAbstractListModel>
#include <QSize>
#include <QStringList>

#include <deque>

// The lines a record view shows, one row each, the newest last, at most `cap` of them: copies of
// the log's strings, which share their text with the log's rather than holding it again.
class TrafficRecordModel : public QAbstractListModel
{
    Q_OBJECT

  public:
    explicit TrafficRecordModel(int cap, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // Adds the lines at the end, dropping the oldest beyond the cap: one removal and one
    // insertion for the whole batch.
    void append(const QStringList &lines);
    // Removes the oldest `count` rows.
    void dropFront(int count);
    void clear();
    QString line(int row) const { return lines_[std::size_t(row)]; }
    // The given rows, in order, one a line.
    QString text(QList<int> rows) const;

    // The size of one character in the view's fixed-width font: the rows' size hint is as wide
    // as the longest line, so that a view with uniform item sizes clips none of them.
    void setCharSize(QSizeF size);

  private:
    int cap_;
    std::deque<QString> lines_;
    QSizeF charSize_;
    qsizetype longest_ = 0; // in character cells, of the lines since the last clear
};
