/*
 * Connects the traffic recorder to what the user sees: records go to the log, readings to the
 * trend and the CSV file, outcomes and counts to the status line. The record window is built at
 * its first opening, so its button and trend view are null before that, while log, trend data and
 * CSV work without it. Each change of the CSV state made here is followed by showCsvState, which
 * keeps status line and button in step.
 */
#include "diagnostics.h"

#include "line/comm_control.h"
#include "panel/pending_requests.h"
#include "status_line.h"
#include "traffic_window.h"

#include <QDir>
#include <QFileDialog>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

Diagnostics::Diagnostics(PendingRequests &pending, CommControl &comm, QWidget *window,
                         const QString &version)
    : QObject(window), comm_(comm), window_(window), version_(version),
      statusLine_(new StatusLine(window))
{
    recorder_.listenTo(pending);
    // The recorder keeps this function with a reference to comm, so comm must live as long as
    // frames can still be heard.
    recorder_.setNetworkForm([&comm](const QByteArray &frame) { return comm.networkForm(frame); });
    connect(&recorder_, &TrafficRecorder::outcomeChanged, this, &Diagnostics::showState);
    connect(&recorder_, &TrafficRecorder::recorded, &log_,
            [this](const TrafficRecord &record) { log_.append(recordLine(record)); });
    connect(&recorder_, &TrafficRecorder::reading, this, &Diagnostics::writeReading);
    connect(&recorder_, &TrafficRecorder::gap, this, [this] { trend_.markGap(); });
}

TrafficWindow &Diagnostics::openTrafficWindow()
{
    // Built once; later calls only bring the same window to the front.
    if (!trafficWindow_) {
        trafficWindow_ = new TrafficWindow(log_, version_, window_);
        csvButton_ = new QPushButton;
        csvButton_->setObjectName("cmdCsv");
        trafficWindow_->addButton(csvButton_);
        connect(csvButton_, &QPushButton::clicked, this, [this] {
            // Asks the file at click time rather than a flag of its own, so after a failed write
            // has closed it the next click offers a new file.
            if (csv_.active())
                stopCsv();
            else
                chooseCsvFile();
        });
        // Gives the new button its first text; recording may already be running, as startCsv does
        // not need the window.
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
void Diagnostics::addTrendTab(QTabWidget *tabs)
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    tabs->addTab(page, tr("趋势"));
    connect(tabs, &QTabWidget::currentChanged, this, [this, tabs, page, layout](int index) {
        // Changes to other tabs are ignored, and so is each return to this one once the chart
        // exists.
        if (trendView_ || tabs->widget(index) != page)
            return;
        trendView_ = new TrendView(trend_);
        layout->addWidget(trendView_);
        trendView_->show();
    });
}

void Diagnostics::showState()
{
    statusLine_->showPort(comm_);
    statusLine_->showOutcome(recorder_.lastOutcome());
    statusLine_->showCounts(recorder_.counts());
}

bool Diagnostics::startCsv(const QString &path)
{
    const bool started = csv_.start(path);
    // Shown on failure as well, since the status line then gives the reason.
    showCsvState();
    return started;
}

void Diagnostics::stopCsv()
{
    csv_.stop();
    showCsvState();
}

void Diagnostics::writeReading(const QDateTime &at, int address, int ppm)
{
    // The trend takes each reading whether or not a CSV file is active. A failed append closes the
    // file, which is the only outcome here that changes the CSV state.
    trend_.add(at, ppm);
    if (csv_.active() &&
        !csv_.append(at, QStringLiteral("COM%1").arg(comm_.CommPort()), address, ppm))
        showCsvState();
}

QString Diagnostics::csvState() const
{
    if (csv_.active())
        return tr("CSV: %1").arg(csv_.path());
    // Reached only with no file open. A write error stays in csv_ after a stop, so it remains on
    // show until the next start clears it; after an ordinary stop the text is empty.
    if (!csv_.error().isEmpty())
        return tr("CSV 无法写入 %1: %2").arg(csv_.path(), csv_.error());
    return {};
}

void Diagnostics::showCsvState()
{
    statusLine_->showCsv(csvState());
    if (csvButton_)
        csvButton_->setText(csv_.active() ? tr("停止CSV记录") : tr("读数记录到CSV…"));
}

void Diagnostics::chooseCsvFile()
{
    const QString path = QFileDialog::getSaveFileName(
        trafficWindow_, tr("读数记录到CSV文件"), QDir::home().filePath("co2-readings.csv"),
        tr("CSV 文件 (*.csv)"), nullptr,
        QFileDialog::DontConfirmOverwrite); // the readings are appended
    // The path is empty when the dialog was cancelled; a running state is then left alone.
    if (!path.isEmpty())
        startCsv(path);
}
