#pragma once

#include <QSerialPort>
#include <QString>

// Why a serial port did not open.
enum class OpenFailure {
    None,             // it opened, or no open was tried
    NoPort,           // no port number was set
    NoSuchDevice,     // nothing at the device path
    PermissionDenied, // the user may not open the device
    InUse,            // another program holds it
    NotSerial,        // the path is no serial device
    Other,
};

// What the operating system said when the device would not open.
struct OpenAttempt
{
    QSerialPort::SerialPortError error = QSerialPort::NoError;
    bool deviceExists = false; // something is at the device path
    bool userMayOpen = false;  // read and write access to it for this user
    bool isCharDevice = false; // it is a character device
};

// The attempt as the device path itself tells it, after QSerialPort failed with `error`.
OpenAttempt openAttemptOn(const QString &devicePath, QSerialPort::SerialPortError error);

// QSerialPort reports a device held by another program (its lock file, or the terminal's
// exclusive mode) as a permission error too; the device's own access rights tell them apart.
OpenFailure classifyOpenFailure(const OpenAttempt &attempt);

// The reason in words for the operator, naming the device; empty for None. A device held by a
// service that shares the line through its gateway (`devicePath` given): where that listens.
// `systemReason`, the operating system's own words, is told where no reason of ours fits (Other).
QString openFailureText(OpenFailure failure, const QString &device, const QString &devicePath = {},
                        const QString &systemReason = {});

// Why an open port stopped working, in words: the device was removed (unplugged, gone from
// the system), or it is still there but no longer takes part.
QString lostDeviceText(const QString &devicePath);
