#pragma once

#include <QString>

#include <optional>

// What kind of line a port name leads to.
enum class LineKind {
    Serial,     // a serial device: a path
    RtuOverTcp, // rtuovertcp://HOST:PORT: the wire's RTU frames through a TCP connection
    ModbusTcp,  // tcp://HOST:PORT: a Modbus TCP gateway
};

// A port name taken apart: the kind, and for a network line its host and TCP port.
struct LineAddress
{
    LineKind kind = LineKind::Serial;
    QString host; // a name, an IPv4 address or an IPv6 address (without its brackets)
    int port = 0;
};

// Whether the name is meant as a network address: it begins with a scheme ("xxx://").
bool isNetworkName(const QString &name);

// "rtuovertcp://HOST:PORT" or "tcp://HOST:PORT", HOST a name, an IPv4 address or an IPv6 address
// in brackets, PORT 1-65535 (required). A name that is no network address is a serial device;
// nothing for a network address that is malformed (or of another scheme).
std::optional<LineAddress> lineAddress(const QString &name);

// What is expected of a network address, for the message that names a malformed one.
QString networkAddressForm();
