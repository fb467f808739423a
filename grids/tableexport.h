#pragma once
// Writing a whole TAT table as CSV, as the raw grid shows it: its filters,
// selection and sort key, the columns by name, every row from one statement
// read inside one snapshot, written as it arrives.
#include <functional>

class QIODevice;

// Rows between two progress calls.
inline constexpr int EXPORT_PAGE_ROWS = 1000;

// Called once the view is counted (written 0), then every EXPORT_PAGE_ROWS
// rows and at the end, with the rows written and the rows of the view at the
// start; returns false to stop.
using export_progress = std::function<bool(long long written, long long total)>;

// Writes the header row (the grid's header texts) and every row of table t.
// Returns the rows written; -1 when the statement failed or the device
// refused, -2 when progress asked to stop or the user cancelled a statement.
long long export_table_csv(int t, QIODevice &out, const export_progress &progress);
// The same rows into an open workbook, each cell typed by its column (the
// durations, the time stamps, the record number); -1 as well when the sheet
// is full.
class typed_workbook;
long long export_table_workbook(int t, typed_workbook &book, const export_progress &progress);
