/*
 * Sends the Modbus requests that read or change a sensor's address, and fills the address fields
 * from a scan result. Both senders take the same path: command type and receive state are set, the
 * frame gets its CRC, the reply length and receive threshold follow, the echo is built and shown,
 * and the frame goes out last. A change first checks both typed addresses and shows a message
 * instead of sending when one is unusable.
 */
#include "device_address.h"

#include "line/comm_control.h"
#include "panel/panel.h"
#include "panel/status_light.h"
#include "protocol/modbus.h"
#include "protocol/numeric_text.h"
#include "protocol/reply_frames.h"
#include "protocol/request_frames.h"
#include "requests/request_steps.h"

#include <QCoreApplication>

void readAddress(Panel &p)
{
    p.ui.txtState->clear();
    p.state.setCmdType(CmdKind::Address);
    p.state.CmdText.clear();
    receiveReset(p, 0);

    RequestFrame frame = addressReadRequest();
    appendCrc(p, frame);
    p.state.RecvLen = modbus::AddressReplyLength;
    buildEcho(p, frame);
    p.MSComm1.setRThreshold(modbus::AddressReplyThreshold);
    showEcho(p);
    sendOrShowRed(p, frame);
}

void changeAddress(Panel &p)
{
    const auto oldNumber = parseNumber(p.ui.txtSetID(0)->text());
    if (!oldNumber) {
        p.messages.show(
            QCoreApplication::translate("DeviceAddress", "你输入的原设备地址格式有误!"));
        return;
    }
    const auto newNumber = parseNumber(p.ui.txtSetID(1)->text());
    if (!newNumber) {
        p.messages.show(
            QCoreApplication::translate("DeviceAddress", "你输入的目标设备地址格式有误!"));
        return;
    }
    // From here on a refusal has already emptied CmdText, while the two format refusals above
    // leave it as it was.
    p.state.CmdText.clear();

    const double oldAddress = wholePart(*oldNumber);
    const double newAddress = wholePart(*newNumber);
    if (oldAddress == 0 || newAddress == 0) {
        p.messages.show(
            QCoreApplication::translate("DeviceAddress", "请指定正确的设备地址，正确值范围为1-35"));
        return;
    }
    // An old address that does not fit a byte or a negative new one cannot be sent either.
    if (newAddress > modbus::HighestNewAddress || newAddress < 0 || !toByte(oldAddress)) {
        p.messages.show(QCoreApplication::translate("DeviceAddress",
                                                    "请指定正确的设备地址，正确值范围为1-35!"));
        return;
    }

    p.state.setCmdType(CmdKind::Address);
    p.ui.txtState->clear();
    receiveReset(p, 0);

    // Neither conversion can fail here: the checks above leave an old address that fits a byte and
    // a new one above zero and at most HighestNewAddress.
    RequestFrame frame = addressChangeRequest(*toByte(oldAddress), std::uint8_t(newAddress));
    appendCrc(p, frame);
    p.state.RecvLen = modbus::AddressReplyThreshold;
    buildEcho(p, frame);
    p.MSComm1.setRThreshold(p.state.RecvLen);
    showEcho(p);
    sendOrShowRed(p, frame);
}

void takeScannedAddress(Panel &p, int address)
{
    // The range test must come before the cast, which would wrap: 257 would become 1 and pass as
    // another device's address.
    if (address < 1 || address > 255 || !isDeviceAddress(std::uint8_t(address)))
        return;
    p.ui.txtSetID(0)->setText(QString::number(address));
    p.ui.txtStationID->setText(QString::number(address));
}
