#pragma once

#include "panel/controls.h"
#include "panel/message_boxes.h"
#include "panel/pending_requests.h"
#include "panel/window_state.h"

class CommControl;
class QTimer;

// What every handler works with: the window's controls, its shared state, the serial component,
// the requests it still waits for and the message boxes. The window owns them all.
struct Panel
{
    Controls &ui;
    WindowState &state;
    CommControl &MSComm1;
    PendingRequests &pending;
    MessageBoxes &messages;
    QString settingsDir; // holds comm.set and the COMn links
    QTimer &heldTick;    // single-shot: a polling tick held back while a reply still arrives
};
