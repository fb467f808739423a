#pragma once
// Driving the screens through screen_event, as the main window's mouse
// handlers do, without a window.
#include "draw/elements.h"
#include "shell/screens.h"

#include <QEvent>
#include <QObject>
#include <QPoint>

// Counts the paint events of the widgets it is installed on.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

inline QPoint centre(const screen_element &e)
{
    return QPoint(e.left + e.width_px / 2, e.top + e.height_px / 2);
}

// Move, press and release at p.
inline void click(QPoint p)
{
    screen_event(POINTER_MOVE, p.x(), p.y(), BUTTON_UP);
    screen_event(POINTER_MOVE, p.x(), p.y(), BUTTON_DOWN);
    screen_event(POINTER_RELEASE, p.x(), p.y(), BUTTON_UP);
}

inline void click(const screen_element &e)
{
    click(centre(e));
}
