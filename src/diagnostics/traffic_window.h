#pragma once

#include <QTimer>
#include <QWidget>

class QLabel;
class QListView;
class QPushButton;
class QTabWidget;
class TrafficLog;
class TrafficRecordModel;

// "通信记录": the traffic record, one line per request, reply or event, with a millisecond time,
// the direction, the bytes and what they mean. New lines are added in batches by a timer, one
// insertion and one repaint per batch, and only while the record itself can be seen (the window
// shown and not minimised, its tab the current one, not paused); it catches up when it can. The
// view is a list of rows of one height that shares its strings with the log: only the rows on
// screen are laid out and drawn.
class TrafficWindow : public QWidget
{
    Q_OBJECT

  public:
    // A repaint of the record costs about as much as a few polls: once a second keeps fast
    // polling cheap, and nobody reads forty lines a second as they come.
    static constexpr int FlushMs = 1000;
    // How many lines the log has dropped that the view may still hold, unless paused.
    static constexpr int StaleRows = 500;

    // `version` ("co2panel 1.2.3") goes into the title.
    TrafficWindow(TrafficLog &log, const QString &version, QWidget *parent = nullptr);

    QTabWidget *tabs() const { return tabs_; }
    QListView *view() const { return view_; }
    // The row of buttons under the record, for further tools.
    void addButton(QPushButton *button);

    bool paused() const { return paused_; }
    void setPaused(bool paused);
    void clearRecord();
    // Saves the kept lines and says on the window how it went.
    bool saveRecord(const QString &path);
    // Shows a short note under the record.
    void showNote(const QString &text);

  protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;

  private:
    void flush();
    void chooseFileAndSave();
    void copySelection();
    void dropStaleRows();
    void keepInSight(int top, int dropped);

    TrafficLog &log_;
    QTabWidget *tabs_;
    TrafficRecordModel *model_;
    QListView *view_;
    QPushButton *pause_;
    class QHBoxLayout *buttons_;
    QLabel *note_;
    QTimer flushTimer_;
    qint64 shown_ = 0; // the log's total when the view was last brought up to date
    bool paused_ = false;
};
