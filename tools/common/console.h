#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cstdio>
#include <functional>

// Whole lines to standard output and standard error, each written at once, so that a log file or
// a pipe has every line complete as soon as it is known. Standard output is checked: the first
// line it does not take whole is said on standard error, nothing more is written there, and
// `lost` (see watchOutput) is called.
void printLine(const QString &line);
// The program's name (QCoreApplication::applicationName(), "co2ctl"), ": " and the message.
void printError(const QString &message);
void printTrace(const QString &line);
// A line of the --verbose trace: local time with milliseconds, direction, the bytes in hex.
QString traceLine(const QDateTime &time, bool sent, const QByteArray &bytes);
// The port as given and the device it led to, "COM1（/dev/ttyUSB0）"; the port alone when it is
// the device.
QString lineName(const QString &port, const QString &device);
// A message about the serial line names it and its device: "串口 COM1（/dev/ttyUSB0）：...".
QString aboutLine(const QString &name, const QString &message);
void printText(FILE *stream, const QString &text); // as it stands, no line end added

// A write that waits for a reader who does not read gives up once `stopFd` has something to
// read; `lost` is called when standard output fails.
void watchOutput(int stopFd, std::function<void()> lost);
// What a program on the event loop does when standard output fails: the run ends on the loop's
// next turn (or at once, before the loop) with exitcode::OutputFailed.
void endForLostOutput();
// True once standard output has failed.
bool outputLost();
// `status`, or exitcode::OutputFailed once standard output has failed: that outranks the rest.
int statusAfterOutput(int status);
