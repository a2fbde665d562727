#pragma once

struct Panel;

// The serial component's OnComm event: counts it, shows what arrived and decodes it by the
// kind of the request sent last.
void receiveHandler(Panel &p);
