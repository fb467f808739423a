#pragma once
// The raw data grids of the two TAT tables (virtual grids over the row cache).
#include "gridview/gridctrl.h"

#include <QString>

struct screen_element;

// Creates the grid of a table pane once per visit, moves it when the rectangle
// changes, redraws it. Always -1.
int raw_grid_pane(screen_element *element, int x, int y, int width, int height);
// Sizes the grid of table t, of `rows` data rows, to its header and first
// rows, once they are held (read here outside a paint).
void size_to_first_rows(CGridCtrl *grid, int t, int rows);
// Takes a grid's hint of the rows it is about to draw (the row cache reads
// them in one page). 1.
int grid_cache_hint(const GV_CACHEHINT *hint);
// Fills a display request from the row cache with the range colours.
// 1 when a text was supplied, 0 when there was none.
int grid_display_request(GV_DISPINFO *info);
// Range test on narrow texts: all three must be duration texts and
// lower <= value <= upper in seconds.
// What a table's screen says while the connection is lost (Ignore): why its
// grid shows nothing and sorts nothing.
QString connection_lost_note();

bool duration_in_range(const QByteArray &value, const QByteArray &lower, const QByteArray &upper);
