/*
 * Serves a capped list of text lines to Qt item views. New lines arrive in batches: append first
 * drops as many old rows as the batch needs, then inserts, so the row count does not pass the cap
 * even in between. It also tracks the widest line, from which data() works out one size hint
 * shared by all rows.
 */
#include "traffic_record_model.h"

#include <algorithm>

namespace {

// The width of a line in character cells of a fixed-width font: Chinese characters take two.
qsizetype cells(const QString &line)
{
    // Each wide character adds one cell to the one it has in size(): "COM串口" is 5 + 2 = 7 cells.
    qsizetype wide = 0;
    for (QChar c : line)
        if (c.unicode() >= 0x2E80)
            ++wide;
    return line.size() + wide;
}

} // namespace

TrafficRecordModel::TrafficRecordModel(int cap, QObject *parent)
    : QAbstractListModel(parent), cap_(cap)
{
}

int TrafficRecordModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(lines_.size());
}

QVariant TrafficRecordModel::data(const QModelIndex &index, int role) const
{
    // line() does not check its row, so a stale or foreign index has to be turned away here.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    if (role == Qt::DisplayRole)
        return line(index.row());
    if (role == Qt::SizeHintRole && charSize_.isValid())
        return QSizeF(qreal(longest_ + 2) * charSize_.width(), charSize_.height() + 2).toSize();
    return {};
}

void TrafficRecordModel::append(const QStringList &lines)
{
    // Of a batch larger than the cap only its last lines go in.
    const auto fresh = int(std::min<qsizetype>(lines.size(), cap_));
    if (fresh == 0)
        return;
    // With a cap of 100, 98 rows and 5 fresh lines, 3 rows go and the new ones become rows 95 to
    // 99. A negative count means there is room, and dropFront ignores it.
    dropFront(rowCount() + fresh - cap_);
    beginInsertRows({}, rowCount(), rowCount() + fresh - 1);
    for (auto i = lines.size() - fresh; i < lines.size(); ++i) {
        lines_.push_back(lines[i]);
        longest_ = std::max(longest_, cells(lines[i]));
    }
    endInsertRows();
}

void TrafficRecordModel::dropFront(int count)
{
    count = std::min(count, rowCount());
    if (count <= 0)
        return;
    beginRemoveRows({}, 0, count - 1);
    lines_.erase(lines_.begin(), lines_.begin() + count);
    endRemoveRows();
}

void TrafficRecordModel::clear()
{
    beginResetModel();
    lines_.clear();
    longest_ = 0;
    endResetModel();
}

QString TrafficRecordModel::text(QList<int> rows) const
{
    // The rows may come in any order, such as that of a selection; sorting restores the order of
    // the record.
    std::sort(rows.begin(), rows.end());
    QStringList picked;
    for (int row : rows)
        if (row >= 0 && row < rowCount())
            picked << line(row);
    return picked.join('\n');
}

void TrafficRecordModel::setCharSize(QSizeF size)
{
    charSize_ = size;
}
