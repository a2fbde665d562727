#include "status_line.h"

#include "line/comm_control.h"
#include "protocol/reply_matcher.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace {

QLabel *statusLabel(QWidget *parent, const QString &name)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// A text that may be longer than its label (a device's or a file's name, a long exception name)
// can be read whole in the label's tooltip.
void showWhole(QLabel *label, const QString &text)
{
    label->setText(text);
    label->setToolTip(text);
}

} // namespace

QString portStateText(const CommControl &comm)
{
    if (comm.CommPort() == 0)
        return StatusLine::tr("未选择串口");
    QString text = QStringLiteral("COM%1").arg(comm.CommPort());
    if (!comm.deviceName().isEmpty())
        text += QStringLiteral(" → ") + comm.deviceName();
    if (!comm.PortOpen()) {
        const QString reason = comm.openFailureReason(); // names the port and device itself
        return reason.isEmpty() ? StatusLine::tr("%1 未打开").arg(text) : reason;
    }
    // The serial server's own settings decide the rate on the wire.
    if (comm.isNetworkPort())
        return StatusLine::tr("%1 已连接（波特率由串口服务器设定）").arg(text);
    return StatusLine::tr("%1 %2 已打开").arg(text, comm.Settings());
}

StatusLine::StatusLine(QWidget *parent)
    : QWidget(parent), port_(statusLabel(this, "statusPort")),
      outcome_(statusLabel(this, "statusOutcome")), counts_(statusLabel(this, "statusCounts")),
      csv_(statusLabel(this, "statusCsv")), recordButton_(new QPushButton(tr("通信记录"), this)),
      buttons_(new QHBoxLayout)
{
    setObjectName("statusLine");
    recordButton_->setObjectName("cmdTrafficRecord");
    recordButton_->setToolTip(tr("打开通信记录 (Ctrl+L)"));
    buttons_->setContentsMargins(0, 0, 0, 0);
    buttons_->addWidget(recordButton_);

    // The counts always whole, however large they grow; the CSV file's state in what is left.
    counts_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    csv_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto *lower = new QHBoxLayout;
    // The grid's spacing is unset (its two differ), which would leave none here: the same gap
    // as between the counts.
    lower->setSpacing(counts_->fontMetrics().horizontalAdvance(QStringLiteral("  ")));
    lower->addWidget(counts_);
    lower->addWidget(csv_, 1);

    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(8, 2, 8, 2);
    grid->setVerticalSpacing(0);
    grid->addWidget(port_, 0, 0);
    grid->addWidget(outcome_, 0, 1);
    grid->addLayout(buttons_, 0, 2, 2, 1);
    grid->addLayout(lower, 1, 0, 1, 2);
    grid->setColumnStretch(0, 3);
    grid->setColumnStretch(1, 2);
    setFixedHeight(Height);
    showOutcome({});
    showCounts(LineCounts{});
}

void StatusLine::showPort(const CommControl &comm)
{
    showWhole(port_, portStateText(comm));
}

void StatusLine::showOutcome(const QString &outcome)
{
    showWhole(outcome_, outcome.isEmpty() ? tr("尚未发送请求") : outcome);
}

void StatusLine::showCounts(const LineCounts &c)
{
    // One pass over the pattern: this runs a few times per request, also when polling fast.
    counts_->setText(tr("请求 %1  正常 %2  迟到 %3  无应答 %4  CRC错误 %5  异常 %6  不符 %7")
                         .arg(QString::number(c.requests), QString::number(c.good),
                              QString::number(c.late), QString::number(c.noReply),
                              QString::number(c.crcErrors), QString::number(c.exceptions),
                              QString::number(c.mismatches)));
}

void StatusLine::showCsv(const QString &text)
{
    showWhole(csv_, text);
}

void StatusLine::addButton(QPushButton *button)
{
    button->setParent(this);
    buttons_->addWidget(button);
}
