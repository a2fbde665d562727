#pragma once

#include "csv_log.h"
#include "link/comm_control.h"
#include "link/port_survey.h"
#include "panel/controls.h"
#include "panel/message_boxes.h"
#include "panel/panel.h"
#include "panel/window_state.h"
#include "status_line.h"
#include "traffic_log.h"
#include "traffic_recorder.h"
#include "trend_view.h"

#include <QWidget>

#include <memory>

// The one window: it builds the controls at their places, owns the shared state, the serial
// component and the message boxes, runs start-up and routes every event to its handler.
class MainWindow : public QWidget
{
    Q_OBJECT

  public:
    // settingsDir holds comm.set and the COMn links. A null comm or messages gets the real one.
    explicit MainWindow(const QString &settingsDir, std::unique_ptr<CommControl> comm = nullptr,
                        std::unique_ptr<MessageBoxes> messages = nullptr);
    ~MainWindow() override;

    Controls &controls() { return ui_; }
    WindowState &state() { return state_; }
    CommControl &comm() { return *comm_; }
    Panel &panel() { return panel_; }
    TrafficRecorder &trafficRecorder() { return recorder_; }
    StatusLine &statusLine() { return *statusLine_; }
    TrafficLog &trafficLog() { return log_; }
    // "通信记录", made at its first opening; null until then.
    class TrafficWindow *trafficWindow() { return trafficWindow_; }
    // "串口映射", from its button on the status line or Ctrl+M; stable device names are looked
    // up in `serialByIdDir`.
    class PortMappingDialog &openPortMapping();
    void setSerialByIdDir(const QString &dir) { serialByIdDir_ = dir; }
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

    // Selects entry `index` of the port list as the operator would.
    void selectPort(int index);

  private:
    void connectHandlers();
    void addStatusLine();
    void addTrendTab(class QTabWidget *tabs);
    void showTraffic();
    void writeReading(const QDateTime &at, int address, int ppm);
    void showCsvState();
    void chooseCsvFile();

    Controls ui_;
    WindowState state_;
    std::unique_ptr<CommControl> comm_;
    std::unique_ptr<MessageBoxes> messages_;
    TickHoldingMessageBoxes holdingMessages_;
    Panel panel_;
    TrafficRecorder recorder_;
    StatusLine *statusLine_ = nullptr;
    TrafficLog log_;
    TrafficWindow *trafficWindow_ = nullptr;
    PortMappingDialog *portMapping_ = nullptr;
    QString serialByIdDir_ = QString::fromLatin1(defaultByIdDir);
    CsvLog csv_;
    TrendData trend_;
    TrendView *trendView_ = nullptr;   // a tab of the record window
    QPushButton *csvButton_ = nullptr; // in the record window
};
