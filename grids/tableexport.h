#pragma once
// Writing a whole TAT table as CSV, as the raw grid shows it: its filters and
// sort key, the texts of the row cache, read page by page.
#include <functional>

class QIODevice;

// Rows read per page of the export.
inline constexpr int EXPORT_PAGE_ROWS = 1000;

// Called after each page with the rows written and the rows counted at the
// start; returns false to stop.
using export_progress = std::function<bool(long long written, long long total)>;

// Writes the header row (the grid's header texts) and every row of table t.
// Returns the rows written; -1 when a page failed or the device refused, -2
// when progress asked to stop.
long long export_table_csv(int t, QIODevice &out, const export_progress &progress);
