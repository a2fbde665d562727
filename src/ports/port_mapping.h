#pragma once

#include <QString>

// COMn links in the settings folder. Each touches only the entry COMn; the folder is made when
// missing. The result is empty on success, else why it failed, in words for the operator.

// Makes COMn lead to `devicePath`, replacing an earlier link; a COMn that is not a link is
// left alone and refused.
QString mapComPort(const QString &settingsDir, int port, const QString &devicePath);

// Removes the COMn link; nothing to do when there is none. A COMn that is not a link is refused.
QString unmapComPort(const QString &settingsDir, int port);
