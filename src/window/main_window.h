#pragma once

#include "diagnostics/diagnostics.h"
#include "line/comm_control.h"
#include "panel/controls.h"
#include "panel/message_boxes.h"
#include "panel/panel.h"
#include "panel/pending_requests.h"
#include "panel/window_state.h"
#include "ports/port_survey.h"

#include <QTimer>
#include <QWidget>

#include <memory>

class BusScanDialog;
class PortMappingDialog;

// The one window: it builds the controls at their places, owns the shared state, the serial
// component, the requests waiting and the message boxes, runs start-up and routes every event to
// its handler, and the buttons of the status line to the windows beside it.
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
    PendingRequests &pending() { return pending_; }
    Diagnostics &diagnostics() { return *diagnostics_; }

    // "串口映射", from its button on the status line or Ctrl+M; stable device names are looked
    // up in `serialByIdDir`.
    PortMappingDialog &openPortMapping();
    void setSerialByIdDir(const QString &dir) { serialByIdDir_ = dir; }

    // "总线扫描", from its button on the status line or Ctrl+B; null when the serial component
    // is not the real one (a test's fake).
    BusScanDialog *openBusScan();

    // Selects entry `index` of the port list as the operator would.
    void selectPort(int index);

  private:
    void connectHandlers();
    void addStatusLine();

    Controls ui_;
    WindowState state_;
    std::unique_ptr<CommControl> comm_;
    std::unique_ptr<MessageBoxes> messages_;
    TickHoldingMessageBoxes holdingMessages_;
    PendingRequests pending_;
    QTimer heldTick_;
    Panel panel_;
    Diagnostics *diagnostics_ = nullptr;
    PortMappingDialog *portMapping_ = nullptr;
    BusScanDialog *busScan_ = nullptr;
    QString serialByIdDir_ = QString::fromLatin1(defaultByIdDir);
};
