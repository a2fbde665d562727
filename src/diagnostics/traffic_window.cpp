/*
 * Shows the traffic log in a window and lets the user pause, clear, copy and save it. The log is
 * the source: its running total, compared with shown_, tells flush() how many lines the model
 * still lacks, so the timer, showing, tab changes and resuming can all call flush() freely. When
 * the log grows, dropStaleRows() only trims the front of the model and adds nothing. Both use
 * keepInSight() so that rows being read stay put. Clearing and saving act on the log itself, and
 * the view follows its cleared signal.
 */
#include "traffic_window.h"

#include "traffic_log.h"
#include "traffic_record_model.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

QPushButton *button(const QString &text, const QString &name, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    return b;
}

} // namespace

TrafficWindow::TrafficWindow(TrafficLog &log, const QString &version, QWidget *parent)
    : QWidget(parent, Qt::Window), log_(log), tabs_(new QTabWidget(this)),
      model_(new TrafficRecordModel(TrafficLog::MaxLines, this)), view_(new QListView),
      pause_(button(tr("暂停"), "cmdPause", this)), buttons_(new QHBoxLayout),
      note_(new QLabel(this))
{
    setObjectName("trafficWindow");
    setWindowTitle(tr("通信记录 — %1").arg(version));
    resize(780, 480);

    view_->setObjectName("trafficView");
    view_->setModel(model_);
    view_->setUniformItemSizes(true);
    // flush() and keepInSight() read the scroll bar as a row number, which holds only while
    // scrolling goes item by item.
    view_->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    view_->setWordWrap(false);
    view_->setTextElideMode(Qt::ElideNone);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The record holds hex and plain words, which need no shaping: a third of the drawing saved.
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setStyleStrategy(QFont::PreferNoShaping);
    view_->setFont(font);
    // Measured after the style strategy is set, from the same font the view draws with; a change
    // of font needs a new setCharSize().
    const QFontMetricsF metrics(font);
    model_->setCharSize(QSizeF(metrics.horizontalAdvance(QLatin1Char('0')), metrics.height()));
    auto *copy = new QAction(tr("复制"), view_);
    copy->setShortcut(QKeySequence::Copy);
    // The shortcut fires only while the list itself has the focus, so other widgets keep their own
    // copy key.
    copy->setShortcutContext(Qt::WidgetShortcut);
    view_->addAction(copy);
    view_->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(copy, &QAction::triggered, this, &TrafficWindow::copySelection);

    auto *record = new QWidget;
    auto *recordLayout = new QVBoxLayout(record);
    recordLayout->addWidget(view_);
    pause_->setCheckable(true);
    auto *clear = button(tr("清除"), "cmdClear", this);
    auto *save = button(tr("保存…"), "cmdSave", this);
    buttons_->addWidget(pause_);
    buttons_->addWidget(clear);
    buttons_->addWidget(save);
    buttons_->addStretch();
    recordLayout->addLayout(buttons_);
    note_->setObjectName("trafficNote");
    // Notes carry file paths and error texts, which must not be read as markup.
    note_->setTextFormat(Qt::PlainText);
    recordLayout->addWidget(note_);
    tabs_->addTab(record, tr("记录"));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(tabs_);

    connect(pause_, &QPushButton::toggled, this, &TrafficWindow::setPaused);
    connect(clear, &QPushButton::clicked, this, &TrafficWindow::clearRecord);
    connect(save, &QPushButton::clicked, this, &TrafficWindow::chooseFileAndSave);
    connect(tabs_, &QTabWidget::currentChanged, this, &TrafficWindow::flush);
    connect(&log_, &TrafficLog::appended, this, &TrafficWindow::dropStaleRows);
    // Runs even while paused. Moving shown_ up to the log's total keeps flush() from counting
    // cleared lines as fresh ones.
    connect(&log_, &TrafficLog::cleared, this, [this] {
        model_->clear();
        shown_ = log_.total();
    });
    flushTimer_.setInterval(FlushMs);
    connect(&flushTimer_, &QTimer::timeout, this, &TrafficWindow::flush);
}

// The constructor leaves a stretch as the last item of the row, and new buttons go just before it:
// with three buttons and the stretch, count() is 4 and the new one lands at index 3.
void TrafficWindow::addButton(QPushButton *b)
{
    b->setParent(this);
    buttons_->insertWidget(buttons_->count() - 1, b);
}

// Works from code and from the button alike. setChecked() emits toggled() only on a change, which
// calls back here once with the same value and then stops. While paused shown_ stands still, so
// flush() on resuming picks up what came in between.
void TrafficWindow::setPaused(bool paused)
{
    paused_ = paused;
    pause_->setChecked(paused);
    pause_->setText(paused ? tr("继续") : tr("暂停"));
    if (!paused)
        flush();
}

void TrafficWindow::clearRecord()
{
    log_.clear();
}

bool TrafficWindow::saveRecord(const QString &path)
{
    QString error;
    // Asked before saving, because afterwards a file at the path could be the new one.
    const bool existed = QFileInfo(path).isFile();
    const bool saved = log_.save(path, &error);
    // The count is filled in before the path, so a percent sign and digit in the path cannot be
    // taken for a place marker; the two-argument arg() below fills both in one pass for the same
    // reason.
    if (saved)
        showNote(tr("已保存 %1 行到 %2").arg(log_.size()).arg(path));
    else if (existed)
        showNote(tr("无法保存到 %1: %2（原文件未改动）").arg(path, error));
    else
        showNote(tr("无法保存到 %1: %2").arg(path, error));
    return saved;
}

void TrafficWindow::showNote(const QString &text)
{
    note_->setText(text);
}

void TrafficWindow::copySelection()
{
    QList<int> rows;
    for (const QModelIndex &index : view_->selectionModel()->selectedRows())
        rows << index.row();
    // With nothing selected the clipboard keeps what it held.
    if (!rows.isEmpty())
        QGuiApplication::clipboard()->setText(model_->text(rows));
}

void TrafficWindow::chooseFileAndSave()
{
    const QString path = QFileDialog::getSaveFileName(this, tr("保存通信记录"),
                                                      QDir::home().filePath("co2panel-traffic.txt"),
                                                      tr("文本文件 (*.txt);;所有文件 (*)"));
    // The path is empty when the dialog is cancelled.
    if (!path.isEmpty())
        saveRecord(path);
}

void TrafficWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Catches up at once; otherwise old rows would stand until the first tick, up to FlushMs
    // later.
    flush();
    flushTimer_.start();
}

void TrafficWindow::hideEvent(QHideEvent *event)
{
    flushTimer_.stop();
    QWidget::hideEvent(event);
}

void TrafficWindow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        flush(); // back from minimised
}

void TrafficWindow::flush()
{
    // The list is also invisible while another tab is current. Returning before shown_ moves
    // leaves the waiting lines to be counted next time.
    if (paused_ || !view_->isVisible() || isMinimized())
        return;
    const qint64 fresh = log_.total() - shown_;
    if (fresh <= 0)
        return;
    // Both must be read before the append, which changes the bar's range: a reader at the bottom
    // follows the new lines, others stay where they are.
    const int top = view_->verticalScrollBar()->value();
    const bool atBottom = top >= view_->verticalScrollBar()->maximum();
    const int before = model_->rowCount();
    const QStringList lines = log_.newest(fresh);
    model_->append(lines);
    shown_ = log_.total();
    if (atBottom)
        view_->scrollToBottom();
    else
        keepInSight(top, before + int(lines.size()) - model_->rowCount());
}

// Lines the log has dropped live on in the view only until it lets go of them: unless paused,
// the view lets go of them in batches between its redraws, so that fast polling never holds much
// of the record twice.
void TrafficWindow::dropStaleRows()
{
    if (paused_)
        return;
    // Lines are numbered by the running total. With a total of 12000 and 10000 kept, the log
    // starts at 2000; a view of 10000 rows brought up to 11400 starts at 1400, so its first 600
    // rows are stale. The row count caps this when the view has fallen so far behind that all its
    // rows are gone from the log.
    const qint64 oldestKept = log_.total() - log_.size();
    const qint64 oldestShown = shown_ - model_->rowCount();
    const auto stale = int(std::min<qint64>(oldestKept - oldestShown, model_->rowCount()));
    if (stale < StaleRows)
        return;
    const int top = view_->verticalScrollBar()->value();
    model_->dropFront(stale);
    keepInSight(top, stale);
}

// Rows scroll one at a time: the bar's value is the top row. Keeps the rows someone is reading in
// place while `dropped` rows above them go.
void TrafficWindow::keepInSight(int top, int dropped)
{
    view_->verticalScrollBar()->setValue(std::max(top - dropped, 0));
}
