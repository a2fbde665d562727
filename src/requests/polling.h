#pragma once

#include <QString>

struct Panel;

// Click of "循环": starts polling with the period typed in ms.
void startPolling(Panel &p);

// One tick of the polling timer: counts and runs the measurement query while the port is ready
// and the previous request no longer waits for its reply. A refused field stops polling. A tick
// that finds a reply still arriving is held until the line is quiet, and ticks that come
// meanwhile do nothing: the held one sends.
void pollTick(Panel &p);

// The held tick, once the line is quiet: dropped when polling stopped or the port closed since.
void heldPollTick(Panel &p);

// Click of "停止".
void stopPolling(Panel &p);

// Click of "主动上传模式": takes every 11 bytes that arrive as a reading, without asking.
void activeUpload(Panel &p);

// Why the window cannot lend its line to a bus scan now (polling, active upload, a request still
// waiting for its reply), in words; empty when it can.
QString lineBusyReason(Panel &p);
