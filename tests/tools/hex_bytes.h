#pragma once

#include "sensor_model.h"
#include "support/frames.h"

#include <QString>
#include <QStringList>

// co2sim's byte vectors <-> "01 03 02", for tables that read like the simulator's own trace; the
// text is read and written as support/frames.h does for every test.
inline co2sim::Bytes hexBytes(const QString &text)
{
    const QByteArray bytes = hex(text);
    return co2sim::Bytes(bytes.begin(), bytes.end());
}

inline QString hexText(const co2sim::Bytes &bytes)
{
    return hexText(
        QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size())));
}

// Several frames as one text, separated by " | ".
inline QString hexFrames(const std::vector<co2sim::Bytes> &frames)
{
    QStringList texts;
    for (const co2sim::Bytes &frame : frames)
        texts << hexText(frame);
    return texts.join(" | ");
}
