#pragma once
// The report's views, each declared once: what the screen, the command line,
// the print, the chart and the export call it, how its rows and its chart
// are built and what a row's records are. A new view is one entry here and
// its builders.
#include "reports/reportrows.h"

#include <QByteArray>
#include <QDate>
#include <QString>

#include <span>

class QChart;
struct report_figures;

// Switches on it are exhaustive (-Wswitch is an error in reports/).
enum class report_view_id : int { by_hour, by_test, by_day, distribution };
inline constexpr report_view_id REPORT_BY_HOUR = report_view_id::by_hour;
inline constexpr report_view_id REPORT_BY_TEST = report_view_id::by_test;
inline constexpr report_view_id REPORT_BY_DAY = report_view_id::by_day;
inline constexpr report_view_id REPORT_DISTRIBUTION = report_view_id::distribution;

// Draws the view's chart of the figures (the previous period's or null) into
// the chart, which bears its title already.
using chart_builder = void (*)(QChart *chart, const report_figures &now, const report_figures *before);

// The records behind grid row `row` (from 1) of the view: its keys and how
// the historic screen names them ("Records of 08:00 to 08:59"); null when the
// row stands for no records of its own.
struct report_row_records {
    bool found = false;
    record_keys keys;
    QString what;
    int hour = -1;        // the hour the row stands for, if any
    QDate day;            // the day
    QByteArray test_code; // the test code
};
using row_records = report_row_records (*)(const report_output &output, int row);

struct report_view_entry {
    report_view_id view;
    const char *button;      // its name on the report screen ("By day")
    const char *key;         // the command line's --by
    const char *print_title; // the heading of its print
    const char *chart_title; // the title of its chart
    const char *file_name;   // in the names proposed for its export and print ("by-day")
    view_rows rows;
    chart_builder chart;
    row_records records; // null: its rows open nothing
};

// Every view, in the order the command line's help lists them.
std::span<const report_view_entry> report_views();
const report_view_entry &view_entry(report_view_id view);
// The view of a --by key; false when none has it.
bool view_of_key(const QString &key, report_view_id *view);
// "hour, test, day or distribution"; with a separator, "hour|test|day|distribution".
QString view_keys_text(const QString &separator = QString());

