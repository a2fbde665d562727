#pragma once

#include <QByteArray>

#include <cstdint>
#include <optional>

// The stored port number and baud rate, as kept in comm.set in the settings folder (the file
// itself is read and written in files/comm_set_file.h).
struct StoredPortSettings
{
    std::int16_t port = 0;
    std::int16_t rate = 0;
};

// Reads the first two fields (a field ends at a comma or a line end) as 16-bit integers.
// Nothing when the text has fewer than two such numbers.
std::optional<StoredPortSettings> parseCommSet(const QByteArray &content);

// "port,rate" followed by CR LF.
QByteArray formatCommSet(const StoredPortSettings &settings);
