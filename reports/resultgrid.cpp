// STUB: replaced by the result grid panes.
#include "reports/resultgrid.h"
int show_result_grid(screen_element *, int, int, int, int) { return -1; }
