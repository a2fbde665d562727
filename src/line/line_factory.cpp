/*
 * Picks the line class for a port name from its parsed address alone; the caller still has to open
 * the line before it can carry a request.
 */
#include "line_factory.h"

#include "modbus_tcp_line.h"
#include "network_line.h"
#include "ports/line_address.h"
#include "serial_line.h"

std::unique_ptr<Line> makeLine(const QString &name, QObject *parent)
{
    const auto address = lineAddress(name);
    if (!address)
        return std::make_unique<NetworkLine>(parent);
    switch (address->kind) {
    case LineKind::RtuOverTcp: return std::make_unique<NetworkLine>(parent);
    case LineKind::ModbusTcp: return std::make_unique<ModbusTcpLine>(parent);
    case LineKind::Serial: break;
    }
    return std::make_unique<SerialLine>(parent);
}
