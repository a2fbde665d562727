#pragma once

#include "network_line.h"

#include <cstdint>

// A line to a Modbus TCP gateway: each request goes as its MBAP frame under a transaction id of
// its own, and a reply is taken by that id: the newest request's reply is heard as the wire
// would carry it, any other is a reply to something else.
class ModbusTcpLine : public NetworkLine
{
    Q_OBJECT

  public:
    using NetworkLine::NetworkLine;

    bool carriesRtuFrames() const override { return false; }
    // Its MBAP frame under the newest request's transaction id (a reply under any other is
    // never heard).
    QByteArray networkForm(const QByteArray &rtuFrame) const override;

  protected:
    QByteArray outgoing(const QByteArray &frame) override;
    void incoming(const QByteArray &bytes) override;
    void restart() override { buffer_.clear(); }

  private:
    QByteArray buffer_;             // received, not yet a whole frame
    std::uint16_t transaction_ = 0; // the newest request's; never reused soon across connections
};
