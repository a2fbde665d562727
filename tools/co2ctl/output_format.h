#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <vector>

// One reading as a line: the registers in decimal, separated by one blank ("612").
QString plainLine(const std::vector<std::uint16_t> &registers);

// The CSV header: time,port,address,co2_ppm, and register_2 ... for further registers.
QString csvHeader(int registers);
// One reading as a CSV line; a port name with a comma or a quote is quoted.
QString csvLine(const QDateTime &time, const QString &port, std::uint8_t address,
                const std::vector<std::uint16_t> &registers);
