#pragma once

#include "sensor_model.h"

#include <QString>
#include <QStringList>

// "01 03 02" <-> bytes, for tables that read like the simulator's own trace.
inline co2sim::Bytes hexBytes(const QString &text)
{
    co2sim::Bytes bytes;
    for (const QString &pair : text.split(' ', Qt::SkipEmptyParts))
        bytes.push_back(std::uint8_t(pair.toUInt(nullptr, 16)));
    return bytes;
}

inline QString hexText(const co2sim::Bytes &bytes)
{
    QStringList pairs;
    for (std::uint8_t b : bytes)
        pairs << QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')).toUpper();
    return pairs.join(' ');
}

// Several frames as one text, separated by " | ".
inline QString hexFrames(const std::vector<co2sim::Bytes> &frames)
{
    QStringList texts;
    for (const co2sim::Bytes &frame : frames)
        texts << hexText(frame);
    return texts.join(" | ");
}
