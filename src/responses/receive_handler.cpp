#include "receive_handler.h"

#include "link/comm_control.h"
#include "panel/panel.h"
#include "panel/status_light.h"
#include "protocol/modbus.h"
#include "protocol/reply_check.h"
#include "protocol/reply_decoding.h"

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

// The whole frame among the bytes that answers the newest request, if one does. Frames that
// answer an earlier request, another device or nothing at all are passed over.
std::optional<QByteArray> replyToNewest(Panel &p, const QByteArray &bytes)
{
    ReplyStream stream;
    stream.append(bytes);
    bool answered = false;
    while (auto frame = stream.next()) {
        switch (p.state.replies.take(*frame)) {
        case AwaitedReplies::Answer::Newest: return frame;
        case AwaitedReplies::Answer::Exception: return std::nullopt;
        case AwaitedReplies::Answer::Earlier: answered = true; break;
        case AwaitedReplies::Answer::None: break;
        }
    }
    if (!answered && !bytes.isEmpty())
        p.state.replies.spoiledAnswer();
    return std::nullopt;
}

// Active upload: readings come in pieces of any size; the newest whole one is shown, and the
// bytes that may begin the next stay for the next event, which comes once that one can be whole.
void decodeUploads(Panel &p, const QByteArray &bytes)
{
    ReplyStream &stream = p.state.uploadStream;
    stream.append(bytes);
    std::optional<QByteArray> newest;
    while (const auto frame = stream.next())
        if (isUploadReading(*frame))
            newest = frame;
    decodeMeasurement(p, newest);
    const auto waiting = int(stream.pending().size());
    p.MSComm1.setRThreshold(std::max(modbus::UploadReplyLength - waiting, 1));
}

} // namespace

void receiveHandler(Panel &p)
{
    countEvent(p);
    if (p.MSComm1.CommEvent() == CommControl::EvDeviceLost) {
        // The port has been closed under us: nothing more can come.
        p.state.replies.clear();
        bringToFront(p.ui, Light::Red);
        return;
    }
    if (p.MSComm1.CommEvent() != CommControl::EvReceive)
        return;
    const QByteArray bytes = p.MSComm1.Input();
    p.MSComm1.setInBufferCount(0);
    p.ui.txtState->setPlainText(replyText(bytes));

    if (p.state.uploading && p.state.CmdType == CmdKind::Measurement) {
        decodeUploads(p, bytes);
    } else {
        const auto reply = replyToNewest(p, bytes);
        switch (p.state.CmdType) {
        case CmdKind::Measurement: decodeMeasurement(p, reply); break;
        case CmdKind::ParameterRead:
            if (reply)
                decodeParameter(p, *reply);
            break;
        case CmdKind::Address:
            if (reply)
                decodeAddress(p, *reply);
            break;
        default: break;
        }
    }
    bringToFront(p.ui, Light::Green);
}
