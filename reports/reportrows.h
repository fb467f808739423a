#pragma once
// The rows of each view of a run as the grid, the CSV and the print show
// them (header first), from the engine's output: Qt Core only. With the
// previous period's output, the Δ columns last.
#include "reports/reportengine.h"

#include <QList>
#include <QStringList>

using view_rows = QList<QStringList> (*)(const report_output &now, const report_output *before);

QList<QStringList> rows_by_hour(const report_output &now, const report_output *before);
QList<QStringList> rows_by_test(const report_output &now, const report_output *before);
QList<QStringList> rows_by_day(const report_output &now, const report_output *before);
QList<QStringList> rows_distribution(const report_output &now, const report_output *before);

// Report grid: the designed columns 0 to 5, then these; rows 1 to 24 the
// hours, row 25 the summary, row 26 every test of the range.
enum : int {
    REPORT_MEDIAN_COLUMN = 6,
    REPORT_P90_COLUMN = 7,
    REPORT_TARGET_COLUMN = 8,
    REPORT_LEFT_OUT_COLUMN = 9,
    REPORT_COLUMNS = 10,
    REPORT_SUMMARY_ROW = 25,
    REPORT_ALL_ROW = 26,
    REPORT_ROWS = 27,
};
// The header of the hourly view (columns 0 to 9).
extern const char *const HOURLY_HEADERS[REPORT_COLUMNS];
