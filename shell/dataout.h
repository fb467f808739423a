#pragma once
// Data leaving the program from the shown grid: export to a CSV file and the
// grid's context menu.
class CGridCtrl;
class QPoint;

// Asks for a file and writes the grid as CSV: a raw grid's whole table as
// sorted and filtered (with a progress window that can cancel), a result
// grid's cells. Nothing when no grid is shown.
void export_grid(CGridCtrl *grid);
// The context menu of a grid cell ("Export...").
void grid_context_menu(CGridCtrl *grid, const QPoint &global_pos);
