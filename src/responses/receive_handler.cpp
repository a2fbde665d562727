#include "receive_handler.h"

#include "line/comm_control.h"
#include "panel/panel.h"
#include "panel/status_light.h"
#include "protocol/modbus.h"
#include "protocol/reply_decoding.h"
#include "protocol/reply_frames.h"

#include <QLocale>

#include <algorithm>
#include <limits>
#include <optional>

namespace {

void countEvent(Panel &p)
{
    if (p.state.RecvCount < std::numeric_limits<std::int32_t>::max())
        ++p.state.RecvCount;
    p.ui.lblErrCounter->setText(QString::number(p.state.RecvCount));
}

void showMeasurement(Panel &p, const QByteArray &frame)
{
    const auto registers = measurementRegisters(frame, p.state.RecvLen);
    for (std::size_t index = 0; index < registers.size(); ++index) {
        const std::uint16_t value = registers[index];
        QLineEdit *box = p.ui.txtValue(int(index));
        if (index == 0 || value != 65535) {
            if (box)
                box->setText(QString::number(value));
            if (index > 0)
                countEvent(p);
        } else if (box) {
            box->setText("0");
        }
        if (box) {
            QPalette palette = box->palette();
            palette.setColor(QPalette::Text, Qt::black);
            box->setPalette(palette);
        }
    }
}

void decodeMeasurement(Panel &p, const std::optional<QByteArray> &frame)
{
    if (frame)
        showMeasurement(p, *frame);
    p.MSComm1.setInBufferCount(0);
    p.MSComm1.setInputLen(0);
    p.MSComm1.setInputMode(1);
}

void decodeParameter(Panel &p, const QByteArray &frame)
{
    const auto value = parameterRegister(frame);
    QLineEdit *box = p.ui.txtsetValue(p.state.ParamIndex);
    if (value && box)
        box->setText(
            parameterText(p.state.ParamIndex, *value, QLocale::system().decimalPoint()[0]));
}

void decodeAddress(Panel &p, const QByteArray &frame)
{
    const auto address = addressByte(frame);
    // Broadcast 0 or a reserved address in the station box would send the next write to every
    // sensor on the line, or to none.
    if (!address || !isDeviceAddress(*address))
        return;
    p.ui.txtSetID(0)->setText(QString::number(*address));
    p.ui.txtStationID->setText(QString::number(*address));
}

// Active upload: readings come in pieces of any size; the newest whole one is shown, and the
// bytes that may begin the next stay for the next event, which comes once that one can be whole.
void decodeUploads(Panel &p)
{
    const std::vector<QByteArray> readings = p.pending.takeUploads();
    decodeMeasurement(p, readings.empty() ? std::nullopt : std::optional(readings.back()));
    const auto waiting = int(p.pending.bufferedBytes());
    p.MSComm1.setRThreshold(std::max(modbus::UploadReplyLength - waiting, 1));
}

// The answer has begun but not all of it is here: the next event comes when the rest has.
void awaitRest(Panel &p)
{
    const qsizetype missing = p.pending.bytesStillToCome();
    if (p.pending.newestWaiting() && missing > 0)
        p.MSComm1.setRThreshold(int(missing));
}

// Every receive event ends with the green light.
void lightUp(Panel &p)
{
    bringToFront(p.ui, Light::Green);
}

} // namespace

void receiveHandler(Panel &p)
{
    countEvent(p);
    if (p.MSComm1.CommEvent() == CommControl::EvDeviceLost) {
        // The port has been closed under us: nothing more can come.
        bringToFront(p.ui, Light::Red);
        return;
    }
    if (p.MSComm1.CommEvent() != CommControl::EvReceive)
        return;
    const QByteArray bytes = p.MSComm1.Input();
    p.MSComm1.setInBufferCount(0);
    p.ui.txtState->setPlainText(replyText(bytes));

    if (p.pending.uploading() && p.state.cmdTypeIs(CmdKind::Measurement)) {
        decodeUploads(p);
    } else {
        // Only the answer to the newest request is decoded; which frame that is, the reply
        // matcher has said as the bytes came.
        const auto reply = p.pending.takeAnswer();
        switch (CmdKind(p.state.CmdType)) {
        case CmdKind::Measurement: decodeMeasurement(p, reply); break;
        case CmdKind::ParameterRead:
            if (reply)
                decodeParameter(p, *reply);
            break;
        case CmdKind::Address:
            if (reply)
                decodeAddress(p, *reply);
            break;
        default: // nothing to decode, nothing to wait for
            lightUp(p);
            return;
        }
        if (!reply)
            awaitRest(p);
    }
    lightUp(p);
}
