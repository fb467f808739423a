#pragma once
// Driving the screens through screen_event, as the main window's mouse
// handlers do, without a window.
#include "draw/elements.h"
#include "shell/screens.h"

#include <QPoint>

inline QPoint centre(const screen_element &e)
{
    return QPoint(e.left + e.width_px / 2, e.top + e.height_px / 2);
}

// Move, press and release at p.
inline void click(QPoint p)
{
    screen_event(0, p.x(), p.y(), 0);
    screen_event(0, p.x(), p.y(), 1);
    screen_event(1, p.x(), p.y(), 0);
}

inline void click(const screen_element &e)
{
    click(centre(e));
}
