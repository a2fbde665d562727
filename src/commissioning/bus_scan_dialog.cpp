/*
 * Runs a bus scan from a dialog and lists the addresses that answer. startScan checks that the
 * port is open, the window is free and the range is in order, then lends the window's line to a
 * BusScan and starts it. Each scanned address comes back through onScanned, which moves the
 * progress bar and adds a row for an answer, and onFinished returns the line and unlocks the
 * fields. The progress bar's value doubles as the count of scanned addresses, and closing or
 * destroying the dialog stops the scan first.
 */
#include "bus_scan_dialog.h"

#include "line/serial_comm.h"
#include "protocol/frame.h"
#include "protocol/frame_meaning.h"
#include "protocol/line_timing.h"
#include "protocol/modbus.h"
#include "protocol/reply_decoding.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

constexpr int kShortestTimeoutMs = 10;
constexpr int kLongestTimeoutMs = 60000;

// The order must match the header labels set in the constructor and the cell list built in addRow,
// since both fill the columns by position.
enum Column { AddressColumn, ResultColumn, PpmColumn, DetailColumn };

QSpinBox *numberField(QWidget *parent, const QString &name, int low, int high, int value)
{
    auto *box = new QSpinBox(parent);
    box->setObjectName(name);
    // The range goes first: setValue clamps to the range in force, which is 0-99 in a new spin
    // box, so a larger start value would be cut to 99.
    box->setRange(low, high);
    box->setValue(value);
    return box;
}

// The texts are translated through BusScanDialog::tr so that they share the dialog's translation
// context, which a free function doesn't have.
QString resultText(const ScanResult &r)
{
    switch (r.verdict) {
    case ScanVerdict::Reading: return BusScanDialog::tr("读数");
    case ScanVerdict::Exception: return BusScanDialog::tr("异常应答");
    case ScanVerdict::Spoiled: return BusScanDialog::tr("应答损坏");
    case ScanVerdict::Silent: break;
    }
    return BusScanDialog::tr("无应答");
}

// A reading shows its response time and an exception its code in hex with its name. A spoiled
// reply shows the received bytes, worded differently when the frame answers another request.
// Silence has no detail.
QString detailText(const ScanResult &r)
{
    switch (r.verdict) {
    case ScanVerdict::Reading: return BusScanDialog::tr("应答 %1 ms").arg(r.elapsedMs);
    case ScanVerdict::Exception:
        return BusScanDialog::tr("异常码 %1 %2")
            .arg(FormatHex(r.exceptionCode), exceptionName(r.exceptionCode));
    case ScanVerdict::Spoiled:
        if (r.mismatch)
            return BusScanDialog::tr("只收到回答其他请求的帧:%1").arg(replyText(r.bytes));
        return BusScanDialog::tr("CRC 错误或不完整（线路干扰，或两台设备同用此地址）:%1")
            .arg(replyText(r.bytes));
    case ScanVerdict::Silent: break;
    }
    return {};
}

} // namespace

BusScanDialog::BusScanDialog(SerialComm &comm, QWidget *parent)
    : QDialog(parent), comm_(comm),
      from_(numberField(this, "scanFrom", 1, modbus::HighestDeviceAddress, 1)),
      to_(numberField(this, "scanTo", 1, modbus::HighestDeviceAddress,
                      modbus::HighestDeviceAddress)),
      timeout_(numberField(this, "scanTimeout", kShortestTimeoutMs, kLongestTimeoutMs,
                           linetiming::DefaultScanTimeoutMs)),
      start_(new QPushButton(tr("开始扫描"), this)), stop_(new QPushButton(tr("停止"), this)),
      use_(new QPushButton(tr("设为设备地址"), this)), progress_(new QProgressBar(this)),
      table_(new QTableWidget(0, 4, this)), message_(new QLabel(this))
{
    setObjectName("busScanDialog");
    setWindowTitle(tr("总线扫描"));
    setWindowModality(Qt::WindowModal);
    start_->setObjectName("cmdScanStart");
    stop_->setObjectName("cmdScanStop");
    use_->setObjectName("cmdUseAddress");
    use_->setToolTip(tr("把所选行的地址填入\"设备地址\"和\"将地址\""));
    progress_->setObjectName("scanProgress");
    message_->setObjectName("scanMessage");
    message_->setWordWrap(true);
    // Plain text keeps any markup characters in a message, such as the reason given by the busy
    // check, from being interpreted.
    message_->setTextFormat(Qt::PlainText);
    timeout_->setSuffix(QStringLiteral(" ms"));

    table_->setObjectName("scanTable");
    table_->setHorizontalHeaderLabels({tr("地址"), tr("结果"), tr("浓度 (ppm)"), tr("说明")});
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->setVisible(false);
    table_->horizontalHeader()->setStretchLastSection(true);
    // The first three columns take the width of their contents, which leaves the rest to the
    // stretched last column, where the long reply texts go.
    for (int column : {AddressColumn, ResultColumn, PpmColumn})
        table_->horizontalHeader()->setSectionResizeMode(column, QHeaderView::ResizeToContents);

    auto *fields = new QHBoxLayout;
    const auto addField = [this, fields](const QString &label, QSpinBox *box) {
        auto *text = new QLabel(label, this);
        text->setBuddy(box);
        fields->addWidget(text);
        fields->addWidget(box);
        fields->addSpacing(12);
    };
    addField(tr("起始地址"), from_);
    addField(tr("结束地址"), to_);
    addField(tr("超时"), timeout_);
    fields->addStretch();
    auto *actions = new QHBoxLayout;
    actions->addWidget(start_);
    actions->addWidget(stop_);
    actions->addStretch();
    actions->addWidget(use_);
    auto *close = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(close, &QDialogButtonBox::rejected, this, &BusScanDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(actions);
    layout->addWidget(progress_);
    layout->addWidget(table_, 1);
    layout->addWidget(message_);
    layout->addWidget(close);
    resize(620, 520);

    connect(start_, &QPushButton::clicked, this, &BusScanDialog::startScan);
    connect(stop_, &QPushButton::clicked, this, &BusScanDialog::stopScan);
    connect(use_, &QPushButton::clicked, this, &BusScanDialog::useSelectedAddress);
    // Double-clicking a row does the same as the button: the cell's row and column are dropped and
    // the address is read from the selection.
    connect(table_, &QTableWidget::cellDoubleClicked, this, &BusScanDialog::useSelectedAddress);
    // The first scan object is made here, so scan_ is never null afterwards; scan(), stopScan,
    // reject and the destructor dereference it without a check.
    scanOnTheLine();
    setRunning(false);
}

// The window's line is another object once its port is opened on a line of another kind (a
// serial device, a network address): the scan is made afresh on the one there now.
void BusScanDialog::scanOnTheLine()
{
    if (scan_ && scanLine_ == &comm_.line())
        return;
    // Replacing scan_ destroys the previous scan with its connections, so all three are made
    // again, and a reference obtained earlier from scan() no longer holds. startScan gets here
    // only when no scan is running.
    scanLine_ = &comm_.line();
    scan_ = std::make_unique<BusScan>(*scanLine_);
    connect(scan_.get(), &BusScan::scanned, this, &BusScanDialog::onScanned);
    connect(scan_.get(), &BusScan::finished, this, &BusScanDialog::onFinished);
    connect(scan_.get(), &BusScan::judged, this, &BusScanDialog::judged);
}

BusScanDialog::~BusScanDialog()
{
    scan_->stop(); // the line goes back to the window
}

bool BusScanDialog::startScan()
{
    if (scan_->isRunning())
        return false;
    if (!comm_.PortOpen()) {
        showMessage(tr("串口未打开，无法扫描。请先在\"串口设置\"中选择串口。"));
        return false;
    }
    // With no busy check set, the window counts as free.
    if (const QString busy = busyCheck_ ? busyCheck_() : QString(); !busy.isEmpty()) {
        showMessage(busy);
        return false;
    }
    // Equal ends are allowed and scan a single address.
    if (from_->value() > to_->value()) {
        showMessage(tr("起始地址不能大于结束地址。"));
        return false;
    }
    ScanSettings settings;
    settings.from = from_->value();
    settings.to = to_->value();
    settings.timeoutMs = timeout_->value();
    table_->setRowCount(0);
    answering_ = 0;
    // One step per address, both ends included: 10 to 12 gives a range of 0-3. The value must be
    // set to 0 as well, because onScanned counts up from it and the closing messages report it.
    progress_->setRange(0, settings.to - settings.from + 1);
    progress_->setValue(0);
    showMessage(tr("正在扫描地址 %1-%2…").arg(settings.from).arg(settings.to));
    // The controls are locked and the line is lent before the scan starts, so a scan that ended at
    // once would still have onFinished undo both, and the window sends nothing between the scan's
    // requests.
    setRunning(true);
    scanOnTheLine();
    comm_.setLineLent(true);
    scan_->start(settings);
    return true;
}

void BusScanDialog::stopScan()
{
    scan_->stop();
}

void BusScanDialog::useSelectedAddress()
{
    // Whole rows are selected, so every selected item lies in the same row and the first is enough
    // to find it. The address is then read back from the text that addRow wrote.
    const QList<QTableWidgetItem *> selected = table_->selectedItems();
    if (selected.isEmpty()) {
        showMessage(tr("请先在表中选择一个地址。"));
        return;
    }
    const int address = table_->item(selected.first()->row(), AddressColumn)->text().toInt();
    emit addressChosen(address);
    showMessage(tr("地址 %1 已填入\"设备地址\"和\"将地址\"。").arg(address));
}

void BusScanDialog::reject()
{
    // The Close button and Esc both come through here, so the scan never goes on behind a hidden
    // dialog.
    scan_->stop();
    QDialog::reject();
}

void BusScanDialog::onScanned(const ScanResult &result)
{
    // Silent addresses advance the bar too but get no row, so the table holds only those that
    // answered.
    progress_->setValue(progress_->value() + 1);
    if (answered(result)) {
        ++answering_;
        addRow(result);
    }
}

void BusScanDialog::onFinished(ScanEnd end)
{
    comm_.setLineLent(false);
    setRunning(false);
    // The range is taken from the scan's own settings, those it was started with, rather than from
    // the fields.
    const ScanSettings &s = scan_->settings();
    switch (end) {
    case ScanEnd::Completed:
        showMessage(
            tr("扫描完成：地址 %1-%2 中 %3 个有应答。").arg(s.from).arg(s.to).arg(answering_));
        break;
    case ScanEnd::Stopped:
        showMessage(tr("扫描已停止：已扫描 %1 个地址，%2 个有应答。")
                        .arg(progress_->value())
                        .arg(answering_));
        break;
    case ScanEnd::LineLost:
        showMessage(tr("设备已断开，扫描中止：已扫描 %1 个地址，%2 个有应答。")
                        .arg(progress_->value())
                        .arg(answering_));
        break;
    }
}

void BusScanDialog::addRow(const ScanResult &r)
{
    const int row = table_->rowCount();
    table_->insertRow(row);
    const QStringList cells{QString::number(r.address), resultText(r),
                            r.ppm ? QString::number(*r.ppm) : QString(), detailText(r)};
    for (int column = 0; column < cells.size(); ++column)
        table_->setItem(row, column, new QTableWidgetItem(cells[column]));
    // The table takes ownership of the items set above; the tooltip carries the full detail text.
    table_->item(row, DetailColumn)->setToolTip(cells[DetailColumn]); // a long one is cut short
}

void BusScanDialog::setRunning(bool running)
{
    start_->setEnabled(!running);
    stop_->setEnabled(running);
    from_->setEnabled(!running);
    to_->setEnabled(!running);
    timeout_->setEnabled(!running);
}

void BusScanDialog::showMessage(const QString &text)
{
    message_->setText(text);
}
