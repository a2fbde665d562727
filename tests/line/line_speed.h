#pragma once

// The baud rate a terminal device is really set to, as the driver reports it (any rate, not only
// the standard ones). -1 when it cannot be read.
int lineSpeed(int fd);
