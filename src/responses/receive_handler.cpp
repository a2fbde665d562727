#include "receive_handler.h"

#include "link/comm_control.h"
#include "panel/panel.h"
#include "panel/status_light.h"
#include "protocol/modbus.h"
#include "protocol/reply_decoding.h"

#include <QLocale>

#include <limits>

namespace {

void countEvent(Panel &p)
{
    if (p.state.RecvCount < std::numeric_limits<std::int32_t>::max())
        ++p.state.RecvCount;
    p.ui.lblErrCounter->setText(QString::number(p.state.RecvCount));
}

void decodeMeasurement(Panel &p, const QByteArray &bytes)
{
    if (const auto frame = modbusFrame(bytes)) {
        const auto registers = measurementRegisters(*frame, p.state.RecvLen);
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
    p.MSComm1.setInBufferCount(0);
    p.MSComm1.setInputLen(0);
    p.MSComm1.setInputMode(1);
}

void decodeParameter(Panel &p, const QByteArray &bytes)
{
    const auto frame = modbusFrame(bytes);
    const auto value = frame ? parameterRegister(*frame) : std::nullopt;
    QLineEdit *box = p.ui.txtsetValue(p.state.ParamIndex);
    if (value && box)
        box->setText(
            parameterText(p.state.ParamIndex, *value, QLocale::system().decimalPoint()[0]));
}

void decodeAddress(Panel &p, const QByteArray &bytes)
{
    const auto address = addressByte(bytes);
    if (!address)
        return;
    p.ui.txtSetID(0)->setText(QString::number(*address));
    p.ui.txtStationID->setText(QString::number(*address));
}

} // namespace

void receiveHandler(Panel &p)
{
    countEvent(p);
    if (p.MSComm1.CommEvent() != CommControl::EvReceive)
        return;
    const QByteArray bytes = p.MSComm1.Input();
    p.MSComm1.setInBufferCount(0);
    p.ui.txtState->setPlainText(replyText(bytes));

    switch (p.state.CmdType) {
    case CmdKind::Measurement: decodeMeasurement(p, bytes); break;
    case CmdKind::ParameterRead: decodeParameter(p, bytes); break;
    case CmdKind::Address: decodeAddress(p, bytes); break;
    default: break;
    }
    bringToFront(p.ui, Light::Green);
}
