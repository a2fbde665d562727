/*
 * Splits a port name into line kind, host and TCP port by its text alone, without a lookup or a
 * connection. A name without a scheme gives the default LineAddress, a serial line with no host;
 * one with a scheme must fit the whole form, or the result is nullopt.
 */
#include "line_address.h"

#include <QCoreApplication>
#include <QRegularExpression>

namespace {

constexpr int kHighestTcpPort = 65535;

} // namespace

bool isNetworkName(const QString &name)
{
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    return scheme.match(name).hasMatch();
}

std::optional<LineAddress> lineAddress(const QString &name)
{
    if (!isNetworkName(name))
        return LineAddress{};
    static const QRegularExpression form(
        QStringLiteral("^(rtuovertcp|tcp)://"
                       "(?:\\[([0-9A-Fa-f:.]*:[0-9A-Fa-f:.]*)\\]"
                       "|([A-Za-z0-9](?:[A-Za-z0-9.-]*[A-Za-z0-9])?))"
                       ":(\\d{1,5})$"),
        QRegularExpression::CaseInsensitiveOption);
    const auto match = form.match(name);
    if (!match.hasMatch())
        return std::nullopt;
    LineAddress address;
    address.kind = match.captured(1).compare(QStringLiteral("tcp"), Qt::CaseInsensitive) == 0
                       ? LineKind::ModbusTcp
                       : LineKind::RtuOverTcp;
    address.host = match.hasCaptured(2) && !match.captured(2).isEmpty() ? match.captured(2)
                                                                        : match.captured(3);
    address.port = match.captured(4).toInt();
    // The pattern admits one to five digits, so 0 and 70000 get this far and are refused here.
    if (address.port < 1 || address.port > kHighestTcpPort)
        return std::nullopt;
    return address;
}

QString networkAddressForm()
{
    return QCoreApplication::translate(
        "LineAddress",
        "应为 rtuovertcp://主机:端口 或 tcp://主机:端口（端口 1-65535，IPv6 地址加方括号）");
}
