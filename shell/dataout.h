#pragma once
// Data leaving the program from the shown grid: export to a CSV file, the
// report's print and the grid's context menu.
class CGridCtrl;
class QPoint;

// Asks for a file and writes the grid as CSV: a raw grid's whole table as
// sorted and filtered (with a progress window that can cancel), a result
// grid's cells. Nothing when no grid is shown.
void export_grid(CGridCtrl *grid);
// Asks for a printer (or a PDF file) and prints the report as the grid shows
// it. Nothing when the grid is not the report's.
void print_report(CGridCtrl *grid);
// Asks for a PNG or SVG file and writes the chart of the report's shown view.
void export_report_chart(CGridCtrl *grid);
// The context menu of a grid cell ("Export...", and "Print..." and "Export
// chart..." on the report; the report's chart has the same menu).
void grid_context_menu(CGridCtrl *grid, const QPoint &global_pos);
