#pragma once
// The single receiver of the grid notifications.
#include "gridview/notify.h"

#include <functional>

#include <QList>
#include <QPair>

// Draws the current screen at once (one pass of the screen state machine, no
// click); the main window installs it. Run after a clear has been applied.
using screen_redraw_hook = std::function<void()>;
void set_screen_redraw_hook(screen_redraw_hook hook);

// A null header (every mouse move) gives 0 and changes nothing.
long grid_notify(NMHDR *header);

struct clear_batch_t {
    int collecting = 0;
    QList<int> rows;                 // distinct row numbers, first appearance order
    QList<QPair<int, int>> cells;    // (row number, grid column) per GVN_SETTEXT
    QList<bool> cell_void;
};
clear_batch_t &clear_batch();

// Grid columns that take a duration range by a right click on their header.
bool is_range_column(int control_id, int column);
