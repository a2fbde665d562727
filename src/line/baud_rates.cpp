/*
 * Looks a rate up in a fixed list by exact match, so zero and in-between values are refused.
 */
#include "baud_rates.h"

#include <algorithm>
#include <iterator>

bool isSupportedRate(qint32 rate)
{
    static const qint32 rates[] = {110,   300,   600,   1200,  2400,  4800,   9600,   14400,
                                   19200, 28800, 38400, 56000, 57600, 115200, 128000, 256000};
    return std::find(std::begin(rates), std::end(rates), rate) != std::end(rates);
}
