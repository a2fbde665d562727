#pragma once

#include <QString>

#include <cstdint>
#include <vector>

// One reading as a line: the registers in decimal, separated by one blank ("612").
QString plainLine(const std::vector<std::uint16_t> &registers);

// The CSV header: time,port,address,co2_ppm, and register_2 ... for further registers.
QString csvHeader(int registers);
// A reading's CSV line is readingCsvLine (protocol/reading_csv.h), as the window writes it.
