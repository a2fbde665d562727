#pragma once

#include "panel/status_light.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

// What the requests so far have left behind in the window and on the line, as one value a test
// compares with the one it expects: every frame sent, the echo in the command box and the one
// being built, the reply box, the request the reply is decoded for, every receive threshold set
// (the last one in force) and every discard of the receive buffer, the light, and whether the
// port counts as ready.
struct RequestSent
{
    QStringList sent = {}; // every frame, as upper-case hexadecimal text
    QString echo = {};     // txtCommand
    QString cmdText = {};  // the echo being built
    QString reply = {};    // txtState
    int cmdType = 0;
    int recvLen = 0;
    int paramIndex = 0;
    std::vector<int> thresholds = {}; // not a QList<int>: Qt 6.4 compares two empty ones with a
                                      // memcmp on a null pointer
    int receiveResets = 0;
    Light light = Light::Red;
    bool commReady = true;

    bool operator==(const RequestSent &) const = default;

    QString text() const
    {
        QStringList levels;
        for (int threshold : thresholds)
            levels << QString::number(threshold);
        const char *const lights[] = {"red", "yellow", "green"};
        return QStringList{"sent=[" + sent.join(" | ") + "]",
                           "txtCommand=[" + echo + "]",
                           "CmdText=[" + cmdText + "]",
                           "txtState=[" + reply + "]",
                           "CmdType=" + QString::number(cmdType),
                           "RecvLen=" + QString::number(recvLen),
                           "ParamIndex=" + QString::number(paramIndex),
                           "thresholds=[" + levels.join(' ') + "]",
                           "receiveResets=" + QString::number(receiveResets),
                           QString("light=") + lights[int(light)],
                           "CommReady=" + QString::number(int(commReady))}
            .join(' ');
    }
};

// How QCOMPARE prints a snapshot that differs.
inline char *toString(const RequestSent &snapshot)
{
    return qstrdup(snapshot.text().toUtf8().constData());
}
