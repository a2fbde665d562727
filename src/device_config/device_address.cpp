#include "device_address.h"

#include "link/comm_control.h"
#include "requests/numeric_text.h"
#include "requests/request_steps.h"
#include "window/panel.h"
#include "window/status_light.h"

namespace {

constexpr std::uint8_t kAnyDevice = 0xFA;
constexpr std::uint8_t kReadAddressFunction = 0x25;
constexpr std::uint8_t kWriteSingleRegister = 6;
constexpr std::uint8_t kAddressRegisterHigh = 0x0B;
constexpr int kReplyThreshold = 6;
constexpr int kHighestNewAddress = 35;

void sendIfOpen(Panel &p, const RequestFrame &frame)
{
    if (p.MSComm1.PortOpen()) {
        bringToFront(p.ui, Light::Green);
        sendFrame(p, frame);
    } else {
        bringToFront(p.ui, Light::Red);
    }
}

} // namespace

void readAddress(Panel &p)
{
    p.ui.txtState->clear();
    p.state.CmdType = 5;
    p.state.CmdText.clear();
    receiveReset(p, 0);

    RequestFrame frame{kAnyDevice, kReadAddressFunction, 0x02, 0, 0, 1};
    appendCrc(p, frame);
    p.state.RecvLen = 7;
    buildEcho(p, frame);
    p.MSComm1.setRThreshold(kReplyThreshold);
    showEcho(p);
    sendIfOpen(p, frame);
}

void changeAddress(Panel &p)
{
    const auto oldNumber = parseNumber(p.ui.txtSetID(0)->text());
    if (!oldNumber) {
        p.messages.show("你输入的原设备地址格式有误!");
        return;
    }
    const auto newNumber = parseNumber(p.ui.txtSetID(1)->text());
    if (!newNumber) {
        p.messages.show("你输入的目标设备地址格式有误!");
        return;
    }
    p.state.CmdText.clear();

    const double oldAddress = wholePart(*oldNumber);
    const double newAddress = wholePart(*newNumber);
    if (oldAddress == 0 || newAddress == 0) {
        p.messages.show("请指定正确的设备地址，正确值范围为1-35");
        return;
    }
    // An old address that does not fit a byte or a negative new one cannot be sent either.
    if (newAddress > kHighestNewAddress || newAddress < 0 || !toByte(oldAddress)) {
        p.messages.show("请指定正确的设备地址，正确值范围为1-35!");
        return;
    }

    p.state.CmdType = 5;
    p.ui.txtState->clear();
    receiveReset(p, 0);

    RequestFrame frame{*toByte(oldAddress), kWriteSingleRegister, kAddressRegisterHigh, 0, 0,
                       std::uint8_t(newAddress)};
    appendCrc(p, frame);
    p.state.RecvLen = kReplyThreshold;
    buildEcho(p, frame);
    p.MSComm1.setRThreshold(p.state.RecvLen);
    showEcho(p);
    sendIfOpen(p, frame);
}
