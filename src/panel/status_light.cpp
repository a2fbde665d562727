/*
 * Shows one of three overlapping images by raising it and reads the current light back from the
 * widget stacking order, so no separate variable has to be kept in step.
 */
#include "panel/status_light.h"

void bringToFront(const Controls &ui, Light light)
{
    switch (light) {
    case Light::Red: ui.imgNotConnected->raise(); break;
    case Light::Yellow: ui.ImgYellow->raise(); break;
    case Light::Green: ui.imgConnected->raise(); break;
    }
}

Light frontLight(const Controls &ui)
{
    // Children are kept in stacking order, the front one last.
    const auto children = ui.imgNotConnected->parentWidget()->children();
    // Walked from the front widget backwards, so the first of the three met is the visible one.
    for (auto it = children.crbegin(); it != children.crend(); ++it) {
        if (*it == ui.imgNotConnected)
            return Light::Red;
        if (*it == ui.ImgYellow)
            return Light::Yellow;
        if (*it == ui.imgConnected)
            return Light::Green;
    }
    return Light::Red;
}
