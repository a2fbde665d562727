#pragma once

#include <QtGlobal>

// The baud rates the serial link opens a port at (the serial component's own list).
bool isSupportedRate(qint32 rate);
