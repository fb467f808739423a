// STUB: replaced by the raw data grids.
#include "grids/rawgrid.h"
int raw_grid_pane(screen_element *, int, int, int, int) { return -1; }
int grid_display_request(GV_DISPINFO *) { return 0; }
bool duration_in_range(const QByteArray &, const QByteArray &, const QByteArray &) { return false; }
