#pragma once

#include "line/serial_line.h"

#include <QList>

// A serial line in memory under an exchange: records what is sent and delivers bytes on demand.
class FakeLine : public SerialLine
{
    Q_OBJECT

  public:
    using SerialLine::SerialLine;

    bool send(const QByteArray &bytes) override
    {
        sentFrames.append(bytes);
        emit sent(bytes);
        return true;
    }
    void takeWaiting() override {}

    void deliver(const QByteArray &bytes)
    {
        emit received(bytes);
        emit heard(bytes);
    }

    QList<QByteArray> sentFrames;
};
