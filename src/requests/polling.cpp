#include "polling.h"

#include "line/comm_control.h"
#include "measurement_query.h"
#include "panel/panel.h"
#include "protocol/modbus.h"
#include "protocol/numeric_text.h"
#include "request_steps.h"

#include <QCoreApplication>
#include <QTimer>

void startPolling(Panel &p)
{
    p.ui.PictureShow->setVisible(true);
    p.ui.lblCounter->setText("1");
    p.state.RecvCount = 1;
    p.ui.lblErrCounter->setText("1");

    const auto period = parseNumber(p.ui.txtTimerSet->text());
    if (!period) {
        p.messages.show(QCoreApplication::translate(
            "Polling", "你输入的定时时长格式有误，应该为数字，值范围为100-60000!"));
        return;
    }
    const double whole = wholePart(*period);
    if (whole > 60000 || whole < 50) {
        p.messages.show(QCoreApplication::translate(
            "Polling", "你输入的定时时长格式有误，应该为数字，值范围为50-60000!"));
        return;
    }
    p.ui.Timer2->start(int(roundHalfEven(*period)));
}

void pollTick(Panel &p)
{
    // A message box is still open (a query that found the port gone, say): one is enough.
    if (p.state.holdTicks)
        return;
    if (!parseNumber(p.ui.txtDataLength->text()))
        p.ui.txtDataLength->setText("1");
    const double count = parseNumber(p.ui.lblCounter->text()).value_or(0);
    if (count > 65535)
        p.ui.lblCounter->setText("0");
    if (!p.state.CommReady)
        return;
    // One request on the line at a time: the previous one still waits for its reply.
    if (p.pending.newestWaiting())
        return;
    // Nor into a reply still arriving, late or not: the query goes once the line is quiet.
    if (p.heldTick.isActive())
        return;
    if (const int wait = p.MSComm1.msUntilQuiet(); wait > 0) {
        p.heldTick.start(wait);
        return;
    }
    p.ui.lblCounter->setText(
        QString::number(qint64(parseNumber(p.ui.lblCounter->text()).value_or(0)) + 1));
    // A refused field would come back on every tick: the operator corrects it and starts again.
    if (!measurementQuery(p))
        stopPolling(p);
}

void heldPollTick(Panel &p)
{
    if (p.ui.Timer2->isActive() && p.MSComm1.PortOpen())
        pollTick(p);
}

void stopPolling(Panel &p)
{
    p.ui.PictureShow->setVisible(true);
    p.ui.Timer2->stop();
    p.heldTick.stop();
}

void activeUpload(Panel &p)
{
    receiveReset(p, modbus::UploadReplyLength);
    p.state.setCmdType(CmdKind::Measurement);
    // No request is answered here: what arrives is read as the sensor's own readings.
    p.pending.forget();
    p.pending.setUploading(true);
}

QString lineBusyReason(Panel &p)
{
    if (p.ui.Timer2->isActive())
        return QCoreApplication::translate("Polling",
                                           "正在循环读取：请先关闭本窗口，按\"停止\"，再扫描。");
    if (p.pending.uploading())
        return QCoreApplication::translate(
            "Polling",
            "正在主动上传模式：请先关闭本窗口，按\"单次\"或其他请求结束该模式，再扫描。");
    if (p.pending.newestWaiting())
        return QCoreApplication::translate("Polling", "窗口的请求还在等待应答，请稍后再扫描。");
    return {};
}
