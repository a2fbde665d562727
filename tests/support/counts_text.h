#pragma once

#include "protocol/reply_matcher.h"

#include <QString>

// The line's counts in one line of text, so that a failed comparison shows all of them.
inline QString countsText(const LineCounts &c)
{
    return QStringLiteral("%1 requests: %2 good, %3 late, %4 no reply, %5 spoiled, %6 "
                          "exceptions, %7 mismatches")
        .arg(c.requests)
        .arg(c.good)
        .arg(c.late)
        .arg(c.noReply)
        .arg(c.crcErrors)
        .arg(c.exceptions)
        .arg(c.mismatches);
}
