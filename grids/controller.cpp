// STUB: replaced by the grid controller.
#include "grids/controller.h"
long grid_notify(NMHDR *) { return 0; }
clear_batch_t &clear_batch() { static clear_batch_t b; return b; }
bool is_range_column(int, int) { return false; }
