#include "status_line.h"

#include "link/comm_control.h"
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

} // namespace

QString portStateText(const CommControl &comm)
{
    if (comm.CommPort() == 0)
        return QStringLiteral("未选择串口");
    QString text = QStringLiteral("COM%1").arg(comm.CommPort());
    if (!comm.deviceName().isEmpty())
        text += QStringLiteral(" → ") + comm.deviceName();
    if (!comm.PortOpen()) {
        const QString reason = comm.openFailureReason(); // names the port and device itself
        return reason.isEmpty() ? text + QStringLiteral(" 未打开") : reason;
    }
    return text + ' ' + comm.Settings() + QStringLiteral(" 已打开");
}

StatusLine::StatusLine(QWidget *parent)
    : QWidget(parent), port_(statusLabel(this, "statusPort")),
      outcome_(statusLabel(this, "statusOutcome")), counts_(statusLabel(this, "statusCounts")),
      csv_(statusLabel(this, "statusCsv")),
      recordButton_(new QPushButton(QStringLiteral("通信记录"), this)), buttons_(new QHBoxLayout)
{
    setObjectName("statusLine");
    recordButton_->setObjectName("cmdTrafficRecord");
    recordButton_->setToolTip(QStringLiteral("打开通信记录 (Ctrl+L)"));
    buttons_->setContentsMargins(0, 0, 0, 0);
    buttons_->addWidget(recordButton_);

    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(8, 2, 8, 2);
    grid->setVerticalSpacing(0);
    grid->addWidget(port_, 0, 0);
    grid->addWidget(outcome_, 0, 1);
    grid->addLayout(buttons_, 0, 2, 2, 1);
    grid->addWidget(counts_, 1, 0);
    grid->addWidget(csv_, 1, 1);
    grid->setColumnStretch(0, 3);
    grid->setColumnStretch(1, 2);
    setFixedHeight(Height);
    showOutcome({});
    showCounts(LineCounts{});
}

void StatusLine::showPort(const CommControl &comm)
{
    port_->setText(portStateText(comm));
}

void StatusLine::showOutcome(const QString &outcome)
{
    outcome_->setText(outcome.isEmpty() ? QStringLiteral("尚未发送请求") : outcome);
}

void StatusLine::showCounts(const LineCounts &c)
{
    // One pass over the pattern: this runs a few times per request, also when polling fast.
    counts_->setText(
        QStringLiteral("请求 %1  正常 %2  迟到 %3  无应答 %4  CRC错误 %5  异常 %6  不符 %7")
            .arg(QString::number(c.requests), QString::number(c.good), QString::number(c.late),
                 QString::number(c.noReply), QString::number(c.crcErrors),
                 QString::number(c.exceptions), QString::number(c.mismatches)));
}

void StatusLine::showCsv(const QString &text)
{
    csv_->setText(text);
}

void StatusLine::addButton(QPushButton *button)
{
    button->setParent(this);
    buttons_->addWidget(button);
}
