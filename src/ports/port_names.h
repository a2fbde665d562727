#pragma once

#include <QString>

// The operating system's device for port number `port` (1 is COM1).
// On Windows that is "COMn". Elsewhere it is the entry named COMn in `portDirectory` when there
// is one (usually a link to a device, followed to its target; a link whose target text is a
// network address such as rtuovertcp://10.0.0.5:4001 gives that text), else /dev/ttyS{n-1}.
QString portDeviceName(int port, const QString &portDirectory);

// Where the entry for port `port` lives: COMn in `portDirectory` (on Windows, "COMn" itself).
QString portEntryPath(int port, const QString &portDirectory);
