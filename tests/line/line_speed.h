#pragma once

// The baud rate a terminal device is really set to, as the driver reports it (any rate, not only
// the standard ones). -1 when it cannot be read.
int lineSpeed(int fd);

// How many bytes the terminal waits for before it reports itself readable (VMIN), and its
// inter-byte time (VTIME, tenths of a second). -1 when they cannot be read.
struct WakeSettings
{
    int count = -1;
    int time = -1;
};
WakeSettings wakeSettings(int fd);
