/*
 * Wraps each outgoing RTU request in an MBAP frame under a fresh transaction id and cuts the
 * incoming TCP stream back into replies. That id stays current until the next send, so it both
 * sorts replies and rebuilds network forms.
 */
#include "modbus_tcp_line.h"

#include "protocol/mbap.h"
#include "protocol/modbus.h"

#include <algorithm>

QByteArray ModbusTcpLine::outgoing(const QByteArray &frame)
{
    RequestFrame request{};
    std::copy_n(frame.begin(), std::min(frame.size(), qsizetype(request.size())), request.begin());
    return mbap::requestFrame(request, ++transaction_);
}

QByteArray ModbusTcpLine::networkForm(const QByteArray &rtuFrame) const
{
    if (rtuFrame.size() <= modbus::CrcLength)
        return rtuFrame;
    return mbap::replyFrame(transaction_, rtuFrame.chopped(modbus::CrcLength));
}

void ModbusTcpLine::incoming(const QByteArray &bytes)
{
    buffer_.append(bytes);
    // TCP keeps no frame boundaries: one read may hold part of a reply or several, so whole ones
    // are taken in turn and the remainder waits for more bytes.
    for (;;) {
        const qsizetype length = mbap::frameLength(buffer_);
        if (length < 0) {
            buffer_.clear();
            drop(Failure::NotModbusTcp);
            return;
        }
        const auto reply = mbap::takeReply(buffer_);
        if (!reply)
            return;
        buffer_.remove(0, length);
        // The device did not answer: its request's time-out tells, as on a wire.
        if (mbap::isGatewayFailure(reply->frame))
            continue;
        if (reply->transaction == transaction_)
            emit heard(reply->frame);
        else
            emit heardForOther(reply->frame);
    }
}
