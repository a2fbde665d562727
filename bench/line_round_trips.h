#pragma once

#include <QString>

#include <vector>

// Requests for register 0 of device 1 through the exchange on the line `name` (a device, or a
// network address), as the programs send them, at 9600 baud where the line has a baud rate.

// `count` requests, `pauseMs` apart, each timed from the start of the exchange to its end (after
// 20 to warm up); `lost` counts those without an answer.
void roundTrips(const QString &name, int count, int pauseMs, std::vector<qint64> &samples,
                int &lost);

// One request after another, each as soon as the last has ended, for `ms`: the answers.
int answersWithin(const QString &name, int ms);
