#pragma once

#include <QString>

// Whole lines to standard output and standard error, each flushed at once so that a log file or
// a pipe has every line complete as soon as it is known.
void printLine(const QString &line);
void printError(const QString &message); // "co2ctl: " and the message
void printTrace(const QString &line);
void printText(FILE *stream, const QString &text); // as it stands, no line end added
