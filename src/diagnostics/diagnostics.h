#pragma once

#include "csv_log.h"
#include "traffic_log.h"
#include "traffic_recorder.h"
#include "trend_view.h"

#include <QObject>
#include <QString>

class CommControl;
class PendingRequests;
class QPushButton;
class QTabWidget;
class QWidget;
class StatusLine;
class TrafficWindow;

// What listens to the line beside the fixed window: the status line under it, the record window
// with its trend, and the CSV file of readings. It never steers: the handlers do not know it is
// there.
class Diagnostics : public QObject
{
    Q_OBJECT

  public:
    // The status line is made as a child of `window`; `version` goes into the record's title.
    Diagnostics(PendingRequests &pending, CommControl &comm, QWidget *window,
                const QString &version);

    StatusLine &statusLine() { return *statusLine_; }
    TrafficRecorder &recorder() { return recorder_; }
    TrafficLog &log() { return log_; }

    // "通信记录", made at its first opening; null until then.
    TrafficWindow *trafficWindow() { return trafficWindow_; }
    TrafficWindow &openTrafficWindow();

    // Readings to a CSV file from now on; false (and said on the status line) when the file
    // cannot be written.
    bool startCsv(const QString &path);
    void stopCsv();
    const CsvLog &csvLog() const { return csv_; }
    // What the status line says of the CSV file: where the readings go, or why they do not.
    QString csvState() const;
    const TrendData &trendData() const { return trend_; }
    // The trend tab of the record window; null until that tab is first shown.
    TrendView *trendView() { return trendView_; }

    // The port, the last outcome and the counts as they are now.
    void showState();

  private:
    void addTrendTab(QTabWidget *tabs);
    void writeReading(const QDateTime &at, int address, int ppm);
    void showCsvState();
    void chooseCsvFile();

    CommControl &comm_;
    QWidget *window_;
    QString version_;
    TrafficRecorder recorder_;
    TrafficLog log_;
    StatusLine *statusLine_;
    TrafficWindow *trafficWindow_ = nullptr;
    CsvLog csv_;
    TrendData trend_;
    TrendView *trendView_ = nullptr;   // a tab of the record window
    QPushButton *csvButton_ = nullptr; // in the record window
};
