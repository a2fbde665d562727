#pragma once

#include <QString>

// Where a service that holds a serial device tells where its Modbus TCP gateway serves the same
// line: a small file beside the device's lock file (/run/lock/LCK..ttyUSB0.gateway), holding the
// port name to use instead (tcp://127.0.0.1:1502). The service writes it once its gateway
// listens and removes it when it stops; a program refused the device reads it to say so.

// The note's path for a device (its resolved path, /dev/ttyUSB0).
QString gatewayNotePath(const QString &devicePath);

// Leaves the note, readable by every user; false with the reason in `error`.
bool writeGatewayNote(const QString &devicePath, const QString &portName, QString *error);
void removeGatewayNote(const QString &devicePath);

// The port name the holder of the device left; empty when there is no note to trust: not a
// regular file of the lock file's owner that only its owner may write, older than the lock (left
// by an earlier holder), or not a Modbus TCP address.
QString notedGateway(const QString &devicePath);
