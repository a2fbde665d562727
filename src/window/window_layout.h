#pragma once

#include "panel/controls.h"

class QWidget;

// Builds every control of the main window at its place and fills in `ui`.
void buildWindow(QWidget *window, Controls &ui);
