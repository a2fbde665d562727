#pragma once

#include "line/bus_scan.h"
#include "line/scan_result.h"

#include <QString>

// What `co2ctl scan` prints: a table for people, or CSV for scripts, one line per address.

// address,result,co2_ppm,detail
QString scanCsvHeader();
// "2,reading,612,", "5,exception,,2", "9,spoiled,,crc: 09 03 02 00 00", "7,silent,,"; the detail
// of a spoiled address is "crc: " or "mismatch: " and the bytes that came in hex.
QString scanCsvLine(const ScanResult &result);

// The table's head and its line for one address, the columns lined up on a terminal.
QString scanTableHeader();
QString scanTableLine(const ScanResult &result);

// What the scan found, for standard error: "地址 1-247：3 个有应答" and how it ended.
QString scanSummary(const ScanSettings &settings, int scanned, int answering, ScanEnd end);
