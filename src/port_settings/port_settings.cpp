#include "port_settings.h"

#include "files/comm_set_file.h"
#include "line/comm_control.h"
#include "panel/panel.h"
#include "protocol/numeric_text.h"

#include <QCoreApplication>

#include <algorithm>

namespace {

QString settingsText(std::int16_t rate)
{
    return QString::number(rate) + ",N,8,1";
}

void closePortIfOpen(Panel &p)
{
    if (p.MSComm1.PortOpen())
        p.MSComm1.setPortOpen(false);
}

// The first steps of a port selection and of a save: close the port, then take the selected
// entry's port number. False (after telling the operator) when no entry is selected.
// Opens the port and arms the receive event at one byte. A missing or busy port stays closed;
// the next query says so.
void openAndArm(Panel &p)
{
    p.MSComm1.setPortOpen(true);
    OpenOnComm(p);
    p.state.CommReady = true;
}

bool takeSelectedPort(Panel &p)
{
    closePortIfOpen(p);
    const int selected = p.ui.Combo1->currentIndex();
    if (selected < 0) {
        p.messages.show(QCoreApplication::translate("PortSettings", "请选择端口"));
        return false;
    }
    p.MSComm1.setCommPort(selected + 1);
    p.state.CommNum = std::int16_t(p.MSComm1.CommPort());
    return true;
}

void selectStoredRate(Panel &p)
{
    QComboBox *rates = p.ui.Combo2;
    for (int k = 0; k < rates->count(); ++k) {
        const auto rate = parseNumber(rates->itemText(k));
        if (rate && *rate == p.state.CommRate)
            rates->setCurrentIndex(k);
    }
}

} // namespace

void startUp(Panel &p)
{
    p.ui.PictureShow->setVisible(true);

    const StoredPortSettings stored = readCommSet(p.settingsDir).value_or(StoredPortSettings{});
    p.state.CommNum = stored.port;
    p.state.CommRate = stored.rate;

    p.ui.txtStationID->setText("1");

    p.MSComm1.setCommPort(p.state.CommNum); // a number the component refuses leaves it unset
    p.MSComm1.setInputMode(1);
    p.MSComm1.setInputLen(0);
    p.MSComm1.setInBufferCount(0);
    p.MSComm1.setOutBufferCount(0);
    p.MSComm1.setSThreshold(0);
    p.MSComm1.setRThreshold(1);

    if (p.state.CommRate == 0)
        p.state.CommRate = 9600;
    if (!p.MSComm1.setSettings(settingsText(p.state.CommRate))) {
        p.state.CommRate = 9600; // a stored rate the port cannot take: run at the default
        p.MSComm1.setSettings(settingsText(p.state.CommRate));
    }

    selectStoredRate(p);

    const QString storedPort = "COM" + QString::number(p.state.CommNum);
    for (int i = 0; i < p.ui.Combo1->count(); ++i) {
        if (p.ui.Combo1->itemText(i) == storedPort) {
            p.ui.Combo1->setCurrentIndex(i);
            portSelected(p);
            break;
        }
    }

    p.state.RecvLen = 11;
    p.MSComm1.setRThreshold(11);
}

void portSelected(Panel &p)
{
    if (!takeSelectedPort(p))
        return;
    p.MSComm1.setSettings(settingsText(p.state.CommRate));
    if (p.MSComm1.PortOpen())
        return;
    openAndArm(p);
}

void portReturned(Panel &p)
{
    if (p.MSComm1.PortOpen() || !p.MSComm1.setPortOpen(true))
        return;
    OpenOnComm(p);
    // A network port is ready once connected (portConnected): a poll while it connects would
    // find it closed and stop the polling for good.
    p.state.CommReady = p.MSComm1.PortOpen() || !p.MSComm1.isNetworkPort();
}

void portConnected(Panel &p)
{
    if (p.MSComm1.PortOpen())
        p.state.CommReady = true;
}

void savePortSettings(Panel &p)
{
    if (!takeSelectedPort(p))
        return;

    const int rateIndex = std::max(p.ui.Combo2->currentIndex(), 0);
    p.state.CommRate = std::int16_t(p.ui.Combo2->itemText(rateIndex).toInt());
    p.MSComm1.setSettings(settingsText(p.state.CommRate));

    if (p.MSComm1.PortOpen()) {
        p.messages.show(
            QCoreApplication::translate("PortSettings", "所选的串行端口已被其他设备所使用!"),
            MessageBoxes::Icon::Warning, QCoreApplication::translate("PortSettings", "系统信息"));
        return;
    }
    openAndArm(p);

    if (!writeCommSet(p.settingsDir, {p.state.CommNum, p.state.CommRate})) {
        p.messages.show(QCoreApplication::translate("PortSettings", "串口设置保存失败!"),
                        MessageBoxes::Icon::Warning,
                        QCoreApplication::translate("PortSettings", "系统信息"));
        return;
    }
    p.messages.show(QCoreApplication::translate("PortSettings", "串口设置保存成功"),
                    MessageBoxes::Icon::None,
                    QCoreApplication::translate("PortSettings", "系统提示"));
}

void OpenOnComm(Panel &p)
{
    p.MSComm1.setRThreshold(1);
    p.MSComm1.setInputMode(1);
}
