/*
 * Puts the parts of the program together in one window and passes each event on. The constructor
 * builds the controls, adds the status line below them, connects the signals and then runs the
 * start-up, in that order. The handlers are free functions that share their data through panel_,
 * so the window holds little logic of its own. After events that can change the port, the status
 * line is told to show the state again. The mapping and scan dialogs are made at their first
 * opening and kept for the next.
 */
#include "main_window.h"

#include "command_line.h"
#include "commissioning/bus_scan_dialog.h"
#include "commissioning/port_mapping_dialog.h"
#include "device_config/device_address.h"
#include "device_config/parameter.h"
#include "diagnostics/status_line.h"
#include "diagnostics/traffic_recorder.h"
#include "line/serial_comm.h"
#include "port_settings/port_settings.h"
#include "protocol/modbus.h"
#include "requests/measurement_query.h"
#include "requests/polling.h"
#include "responses/receive_handler.h"
#include "window_layout.h"

#include <QDateTime>
#include <QLayout>
#include <QPushButton>
#include <QShortcut>

// Members are made in the order the header declares them, not the order written here: comm_ and
// messages_ come before holdingMessages_ and pending_, which are given them, and panel_ follows
// all of these and heldTick_. Keep that order when adding a member.
MainWindow::MainWindow(const QString &settingsDir, std::unique_ptr<CommControl> comm,
                       std::unique_ptr<MessageBoxes> messages)
    : comm_(comm ? std::move(comm) : std::make_unique<SerialComm>(settingsDir)),
      messages_(messages ? std::move(messages) : std::make_unique<QtMessageBoxes>(this)),
      holdingMessages_(*messages_, state_.holdTicks),
      pending_(*comm_, state_.replyTimeoutMs), panel_{ui_,      state_,           *comm_,
                                                      pending_, holdingMessages_, settingsDir,
                                                      heldTick_}
{
    heldTick_.setSingleShot(true);
    heldTick_.setTimerType(Qt::PreciseTimer);
    buildWindow(this, ui_);
    comm_->setObjectName("MSComm1");
    addStatusLine();
    connectHandlers();
    // Start-up comes after connectHandlers(), so a signal raised in it already reaches its
    // handler, and after addStatusLine(), because showState needs diagnostics_ to be set.
    startUp(panel_);
    diagnostics_->showState();
}

// The scan borrows the serial component's line: it goes before the component does.
MainWindow::~MainWindow()
{
    // Left to its parent, the dialog would be deleted in the QWidget destructor, which runs after
    // the members, comm_ among them, are gone. If no scan was ever opened this deletes null, which
    // does nothing.
    delete busScan_;
}

void MainWindow::selectPort(int index)
{
    // A combo box emits activated only for a choice by the user, not for setCurrentIndex, so both
    // steps connected to that signal are called here by hand, in the same order.
    ui_.Combo1->setCurrentIndex(index);
    portSelected(panel_);
    diagnostics_->showState();
}

// Under the fixed area: the window grows by the line's height and nothing above it moves.
void MainWindow::addStatusLine()
{
    // Taken before the window grows: its height is where the line starts, and the new fixed height
    // is this plus StatusLine::Height.
    const QSize fixedArea = size();
    diagnostics_ = new Diagnostics(pending_, *comm_, this, versionText());
    StatusLine &line = diagnostics_->statusLine();
    line.setGeometry(0, fixedArea.height(), fixedArea.width(), StatusLine::Height);
    setFixedSize(fixedArea.width(), fixedArea.height() + StatusLine::Height);
    line.layout()->activate();

    const auto openRecord = [this] { diagnostics_->openTrafficWindow(); };
    connect(line.recordButton(), &QPushButton::clicked, this, openRecord);
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_L), this), &QShortcut::activated, this,
            openRecord);

    auto *mapping = new QPushButton(tr("串口映射"));
    mapping->setObjectName("cmdPortMapping");
    mapping->setToolTip(tr("COM 端口与串口设备的对应 (Ctrl+M)"));
    line.addButton(mapping);
    const auto openMapping = [this] { openPortMapping(); };
    connect(mapping, &QPushButton::clicked, this, openMapping);
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_M), this), &QShortcut::activated, this,
            openMapping);

    auto *scan = new QPushButton(tr("总线扫描"));
    scan->setObjectName("cmdBusScan");
    scan->setToolTip(tr("哪些地址有传感器应答 (Ctrl+B)"));
    line.addButton(scan);
    const auto openScan = [this] { openBusScan(); };
    connect(scan, &QPushButton::clicked, this, openScan);
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_B), this), &QShortcut::activated, this,
            openScan);
}

// Makes the dialog at the first call and brings the same one back later, refreshed each time it is
// opened. The two directories are handed over only when it is made.
PortMappingDialog &MainWindow::openPortMapping()
{
    if (!portMapping_) {
        portMapping_ = new PortMappingDialog(panel_.settingsDir, serialByIdDir_, this);
        // A child widget would otherwise be drawn inside its parent; with this flag it is a window
        // of its own and still deleted with the parent.
        portMapping_->setWindowFlag(Qt::Window);
    }
    portMapping_->refresh();
    portMapping_->show();
    portMapping_->raise();
    portMapping_->activateWindow();
    return *portMapping_;
}

BusScanDialog *MainWindow::openBusScan()
{
    // Gives null when comm_ holds some other CommControl, and then no dialog is made.
    auto *serial = qobject_cast<SerialComm *>(comm_.get());
    if (!serial)
        return nullptr;
    if (!busScan_) {
        busScan_ = new BusScanDialog(*serial, this);
        busScan_->setWindowFlag(Qt::Window);
        Panel &p = panel_;
        // Asked through a function, so the dialog gets the reason as it is at that moment and not
        // as it was when the dialog was made.
        busScan_->setBusyCheck([&p] { return lineBusyReason(p); });
        connect(busScan_, &BusScanDialog::addressChosen, this,
                [&p](int address) { takeScannedAddress(p, address); });
        TrafficRecorder &recorder = diagnostics_->recorder();
        // The recorder is the context object, so the connection ends with it as well as with the
        // dialog.
        connect(busScan_, &BusScanDialog::judged, &recorder, [&recorder](const Judgement &j) {
            recorder.hearScan(j, QDateTime::currentDateTime());
        });
    }
    busScan_->show();
    busScan_->raise();
    busScan_->activateWindow();
    return busScan_;
}

// Each lambda keeps a reference to panel_, a member, which is sound because the window is the
// context object and the connections end with it. Slots connected directly to one signal run in
// the order they were connected, so a new handler that changes the port belongs above showState.
void MainWindow::connectHandlers()
{
    Panel &p = panel_;
    connect(ui_.Combo1, &QComboBox::activated, this, [&p] { portSelected(p); });
    connect(ui_.cmdCom, &QPushButton::clicked, this, [&p] { savePortSettings(p); });
    connect(ui_.comDoOnce, &QPushButton::clicked, this, [&p] { measurementQuery(p); });
    connect(ui_.cmdOneM, &QPushButton::clicked, this, [&p] { startPolling(p); });
    connect(ui_.cmdStopOnce, &QPushButton::clicked, this, [&p] { stopPolling(p); });
    connect(ui_.Command1, &QPushButton::clicked, this, [&p] { activeUpload(p); });
    connect(ui_.Timer2, &QTimer::timeout, this, [&p] { pollTick(p); });
    connect(&heldTick_, &QTimer::timeout, this, [&p] { heldPollTick(p); });
    // A constexpr local can be read inside the lambdas without being captured.
    constexpr int row = modbus::CalibrationRow;
    connect(ui_.cmdREAD(row), &QPushButton::clicked, this, [&p] { readParameter(p, row); });
    connect(ui_.cmdSet(row), &QPushButton::clicked, this, [&p] { writeParameter(p, row); });
    connect(ui_.cmdReadAdd, &QPushButton::clicked, this, [&p] { readAddress(p); });
    connect(ui_.cmdChangeID, &QPushButton::clicked, this, [&p] { changeAddress(p); });
    connect(comm_.get(), &CommControl::OnComm, this, [&p] { receiveHandler(p); });
    connect(comm_.get(), &CommControl::deviceReturned, this, [&p] { portReturned(p); });
    connect(comm_.get(), &CommControl::portStateChanged, this, [&p] { portConnected(p); });
    // After the handlers: the port as they left it.
    const auto showState = [this] { diagnostics_->showState(); };
    connect(ui_.Combo1, &QComboBox::activated, this, showState);
    connect(ui_.cmdCom, &QPushButton::clicked, this, showState);
    connect(comm_.get(), &CommControl::deviceReturned, this, showState);
    connect(comm_.get(), &CommControl::portStateChanged, this, showState);
}
