#pragma once

struct Panel;

// Window load: reads comm.set, configures the serial component and selects the stored port.
void startUp(Panel &p);

// An entry of the port list became selected: reopens the port at the current rate.
void portSelected(Panel &p);

// The device of the port that went away is back: the port opens again as port selection opens
// it, and polling, if it was on, goes on. Still away or held by another program: nothing changes,
// and the next look tries again.
void portReturned(Panel &p);
// A network port got connected (or could not be): polling goes on once it is, even after a
// query found it still connecting.
void portConnected(Panel &p);

// Click of "保存设置": applies the chosen port and rate, opens the port, stores both.
void savePortSettings(Panel &p);

// Receive events from the first byte on, as bytes.
void OpenOnComm(Panel &p);
