#pragma once

#include "panel/controls.h"
#include "panel/message_boxes.h"
#include "panel/window_state.h"

class CommControl;

// What every handler works with: the window's controls, its shared state, the serial component
// and the message boxes. The window owns all four.
struct Panel
{
    Controls &ui;
    WindowState &state;
    CommControl &MSComm1;
    MessageBoxes &messages;
    QString settingsDir; // holds comm.set and the COMn links
};
