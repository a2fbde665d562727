#pragma once

#include "window/main_window.h"

#include <QString>

class QComboBox;

// What the window tests ask beside tests/support: which device the window opened, at what speed,
// and a list entry picked as the operator does.

// The device the window's serial component opened (or last tried to).
QString openedDevice(MainWindow &window);

// The baud rate of a settings text such as "9600,N,8,1".
int settingsRate(const QString &settings);

// The output speed the terminal device is set to, in baud; -1 when it cannot be read.
int ttySpeed(const QString &devicePath);

// Picks entry `index` of a drop-down list as the operator does: opens the list and takes the
// entry with the Return key.
void pickEntry(QComboBox *combo, int index);
