#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <vector>

// Concentration readings as CSV, the same from the window and from co2ctl:
// time,port,address,co2_ppm, one line per reading.
inline constexpr const char *ReadingCsvHeader = "time,port,address,co2_ppm";

// One reading's line, without its line end: the time (isoTimeWithOffset), the port's name as a
// CSV field (quoted where it must be), the address, and the registers read (the concentration
// first) in decimal.
QString readingCsvLine(const QDateTime &at, const QString &port, int address,
                       const std::vector<std::uint16_t> &registers);

// ISO 8601 local time with milliseconds and the offset from UTC, written out also at UTC
// (+00:00, not Z): 2026-01-05T09:30:00.007+08:00.
QString isoTimeWithOffset(const QDateTime &at);
