#pragma once

#include "panel/controls.h"

// The three lights lie at one spot; the one in front is the one seen.
enum class Light { Red, Yellow, Green };

void bringToFront(const Controls &ui, Light light);

// The light currently in front.
Light frontLight(const Controls &ui);
