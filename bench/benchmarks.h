#pragma once

#include <QString>

// Each runs one benchmark and returns its section of the results, in Markdown.
QString benchRoundTrip(int count);
QString benchPolling(int seconds);
QString benchStartUp(const QString &self, int runs);
QString benchMemory(int polls);
QString benchTrafficWindows(int seconds);

// The child side of the start-up benchmark: opens the window as the program does and says
// "shown" once it is.
int startUpChild(int argc, char *argv[], const QString &dir);
