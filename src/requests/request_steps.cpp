/*
 * Holds the steps that request handlers string together: reset the receive side, complete the CRC,
 * send, and echo the command. They share the panel's serial component, state and list of pending
 * requests. When a request cannot go out, the pending list is cleared, so no earlier request is
 * still awaited.
 */
#include "request_steps.h"

#include "line/comm_control.h"
#include "panel/panel.h"
#include "panel/status_light.h"

#include <QCoreApplication>

void receiveReset(Panel &p, int threshold)
{
    p.MSComm1.setInBufferCount(0);
    p.MSComm1.setInputLen(0);
    p.MSComm1.setInputMode(1);
    p.MSComm1.setRThreshold(threshold);
    // activeUpload has to switch uploading on after calling this, since each reset switches it
    // off.
    p.pending.setUploading(false);
}

void appendCrc(Panel &p, RequestFrame &frame)
{
    frame = withCrc(frame);
    p.state.HiByte = frame[6];
    p.state.LoByte = frame[7];
}

void buildEcho(Panel &p, const RequestFrame &frame)
{
    p.state.CmdText += echoText(frame);
}

void showEcho(Panel &p)
{
    p.ui.txtCommand->setText(p.state.CmdText);
}

void sendFrame(Panel &p, const RequestFrame &frame)
{
    const bool sent = p.MSComm1.setOutput(
        QByteArray(reinterpret_cast<const char *>(frame.data()), qsizetype(frame.size())));
    if (!sent)
        p.pending.forget();
}

bool portOpenOrRefuse(Panel &p)
{
    if (p.MSComm1.PortOpen())
        return true;
    p.messages.show(
        QCoreApplication::translate("RequestSteps", "打开串口出错，请确定串口是否已被占用"));
    bringToFront(p.ui, Light::Red);
    p.state.CommReady = false;
    p.pending.forget();
    return false;
}

// Unlike portOpenOrRefuse, a closed port shows no message here and leaves CommReady as it was.
void sendOrShowRed(Panel &p, const RequestFrame &frame)
{
    if (p.MSComm1.PortOpen()) {
        bringToFront(p.ui, Light::Green);
        sendFrame(p, frame);
    } else {
        bringToFront(p.ui, Light::Red);
        p.pending.forget();
    }
}
