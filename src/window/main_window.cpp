#include "main_window.h"

#include "device_config/device_address.h"
#include "device_config/parameter.h"
#include "link/serial_comm.h"
#include "port_mapping_dialog.h"
#include "port_settings.h"
#include "requests/measurement_query.h"
#include "requests/polling.h"
#include "responses/receive_handler.h"
#include "traffic_window.h"
#include "window_layout.h"

#include <QDir>
#include <QFileDialog>
#include <QLayout>
#include <QShortcut>
#include <QTabWidget>
#include <QVBoxLayout>

MainWindow::MainWindow(const QString &settingsDir, std::unique_ptr<CommControl> comm,
                       std::unique_ptr<MessageBoxes> messages)
    : comm_(comm ? std::move(comm) : std::make_unique<SerialComm>(settingsDir)),
      messages_(messages ? std::move(messages) : std::make_unique<QtMessageBoxes>(this)),
      holdingMessages_(*messages_, state_.holdTicks), panel_{ui_, state_, *comm_, holdingMessages_,
                                                             settingsDir},
      recorder_(state_.replyTimeoutMs)
{
    recorder_.listenTo(*comm_);
    buildWindow(this, ui_);
    comm_->setObjectName("MSComm1");
    addStatusLine();
    connectHandlers();
    startUp(panel_);
    showTraffic();
}

MainWindow::~MainWindow() = default;

void MainWindow::selectPort(int index)
{
    ui_.Combo1->setCurrentIndex(index);
    portSelected(panel_);
    showTraffic();
}

// Under the fixed area: the window grows by the line's height and nothing above it moves.
void MainWindow::addStatusLine()
{
    const QSize fixedArea = size();
    statusLine_ = new StatusLine(this);
    statusLine_->setGeometry(0, fixedArea.height(), fixedArea.width(), StatusLine::Height);
    setFixedSize(fixedArea.width(), fixedArea.height() + StatusLine::Height);
    statusLine_->layout()->activate();
    connect(&recorder_, &TrafficRecorder::outcomeChanged, this, &MainWindow::showTraffic);
    connect(&recorder_, &TrafficRecorder::recorded, &log_,
            [this](const TrafficRecord &record) { log_.append(recordLine(record)); });
    connect(statusLine_->recordButton(), &QPushButton::clicked, this,
            [this] { openTrafficWindow(); });
    connect(&recorder_, &TrafficRecorder::reading, this, &MainWindow::writeReading);
    auto *shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_L), this);
    connect(shortcut, &QShortcut::activated, this, [this] { openTrafficWindow(); });

    auto *mapping = new QPushButton(QStringLiteral("串口映射"));
    mapping->setObjectName("cmdPortMapping");
    mapping->setToolTip(QStringLiteral("COM 端口与串口设备的对应 (Ctrl+M)"));
    statusLine_->addButton(mapping);
    connect(mapping, &QPushButton::clicked, this, [this] { openPortMapping(); });
    auto *mappingKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_M), this);
    connect(mappingKey, &QShortcut::activated, this, [this] { openPortMapping(); });
}

PortMappingDialog &MainWindow::openPortMapping()
{
    if (!portMapping_) {
        portMapping_ = new PortMappingDialog(panel_.settingsDir, serialByIdDir_, this);
        portMapping_->setWindowFlag(Qt::Window);
    }
    portMapping_->refresh();
    portMapping_->show();
    portMapping_->raise();
    portMapping_->activateWindow();
    return *portMapping_;
}

TrafficWindow &MainWindow::openTrafficWindow()
{
    if (!trafficWindow_) {
        trafficWindow_ = new TrafficWindow(log_, this);
        csvButton_ = new QPushButton;
        csvButton_->setObjectName("cmdCsv");
        trafficWindow_->addButton(csvButton_);
        connect(csvButton_, &QPushButton::clicked, this, [this] {
            if (csv_.active())
                stopCsv();
            else
                chooseCsvFile();
        });
        showCsvState();
        addTrendTab(trafficWindow_->tabs());
    }
    trafficWindow_->show();
    trafficWindow_->raise();
    trafficWindow_->activateWindow();
    return *trafficWindow_;
}

// The chart is made when its tab is first shown, with all the readings kept so far: until then
// the chart library and its fonts cost nothing.
void MainWindow::addTrendTab(QTabWidget *tabs)
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    tabs->addTab(page, QStringLiteral("趋势"));
    connect(tabs, &QTabWidget::currentChanged, this, [this, tabs, page, layout](int index) {
        if (trendView_ || tabs->widget(index) != page)
            return;
        trendView_ = new TrendView(trend_);
        layout->addWidget(trendView_);
        trendView_->show();
    });
}

void MainWindow::showTraffic()
{
    statusLine_->showPort(*comm_);
    statusLine_->showOutcome(recorder_.lastOutcome());
    statusLine_->showCounts(recorder_.counts());
}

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
    connect(ui_.cmdREAD(4), &QPushButton::clicked, this, [&p] { readParameter(p, 4); });
    connect(ui_.cmdSet(4), &QPushButton::clicked, this, [&p] { writeParameter(p, 4); });
    connect(ui_.cmdReadAdd, &QPushButton::clicked, this, [&p] { readAddress(p); });
    connect(ui_.cmdChangeID, &QPushButton::clicked, this, [&p] { changeAddress(p); });
    connect(comm_.get(), &CommControl::OnComm, this, [&p] { receiveHandler(p); });
    // After the handlers: the port as they left it.
    connect(ui_.Combo1, &QComboBox::activated, this, &MainWindow::showTraffic);
    connect(ui_.cmdCom, &QPushButton::clicked, this, &MainWindow::showTraffic);
}

bool MainWindow::startCsv(const QString &path)
{
    const bool started = csv_.start(path);
    showCsvState();
    return started;
}

void MainWindow::stopCsv()
{
    csv_.stop();
    showCsvState();
}

void MainWindow::writeReading(const QDateTime &at, int address, int ppm)
{
    trend_.add(at, ppm);
    if (csv_.active() && !csv_.append(at, comm_->CommPort(), address, ppm))
        showCsvState();
}

QString MainWindow::csvState() const
{
    if (csv_.active())
        return QStringLiteral("CSV: %1").arg(csv_.path());
    if (!csv_.error().isEmpty())
        return QStringLiteral("CSV 无法写入 %1: %2").arg(csv_.path(), csv_.error());
    return {};
}

void MainWindow::showCsvState()
{
    statusLine_->showCsv(csvState());
    if (csvButton_)
        csvButton_->setText(csv_.active() ? QStringLiteral("停止CSV记录")
                                          : QStringLiteral("读数记录到CSV…"));
}

void MainWindow::chooseCsvFile()
{
    const QString path = QFileDialog::getSaveFileName(
        trafficWindow_, QStringLiteral("读数记录到CSV文件"),
        QDir::home().filePath("co2-readings.csv"), QStringLiteral("CSV 文件 (*.csv)"), nullptr,
        QFileDialog::DontConfirmOverwrite); // the readings are appended
    if (!path.isEmpty())
        startCsv(path);
}
