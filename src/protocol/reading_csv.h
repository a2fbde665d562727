#pragma once

#include <QDateTime>
#include <QString>

// Concentration readings as CSV, the same from the window and from co2ctl:
// time,port,address,co2_ppm, one line per reading.
inline constexpr const char *ReadingCsvHeader = "time,port,address,co2_ppm";

// ISO 8601 local time with milliseconds and the offset from UTC, written out also at UTC
// (+00:00, not Z): 2026-01-05T09:30:00.007+08:00.
QString isoTimeWithOffset(const QDateTime &at);
