#include "request_steps.h"

#include "link/comm_control.h"
#include "window/panel.h"

void receiveReset(Panel &p, int threshold)
{
    p.MSComm1.setInBufferCount(0);
    p.MSComm1.setInputLen(0);
    p.MSComm1.setInputMode(1);
    p.MSComm1.setRThreshold(threshold);
}

void appendCrc(Panel &p, RequestFrame &frame)
{
    frame = withCrc(frame);
    p.state.HiByte = frame[6];
    p.state.LoByte = frame[7];
}

void buildEcho(Panel &p, const RequestFrame &frame) { p.state.CmdText += echoText(frame); }

void showEcho(Panel &p) { p.ui.txtCommand->setText(p.state.CmdText); }

void sendFrame(Panel &p, const RequestFrame &frame)
{
    p.MSComm1.setOutput(
        QByteArray(reinterpret_cast<const char *>(frame.data()), qsizetype(frame.size())));
}
