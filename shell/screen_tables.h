#pragma once
// The element trees of the five screens and the click codes their roots give.
#include "draw/elements.h"
#include "reports/reportviews.h"

extern screen_element main_screen;
extern screen_element historic_table_screen;
extern screen_element current_table_screen;
extern screen_element report_screen;
extern screen_element alarm_screen;

// The commands of the screens' clickable elements: each element names its
// code in its table (`click`), so an element may go anywhere in its screen's
// table. The numbers are designed (the keys reach the same commands by them).
namespace click_code {
enum code : int {
    // Main screen: the four large buttons, then the panel's command list (the
    // commands 1, 2, 3 of the list at position 1 of the panel: two levels down).
    HISTORIC = 1,
    CURRENT = 2,
    REPORT = 3,
    ALARMS = 4,
    CONNECT = 100,
    DISCONNECT = 200,
    QUIT = 300,
    // Every sub-screen: the back arrow.
    BACK = 2,
    // Report screen.
    REPORT_FROM = 3,
    REPORT_TO = 4,
    REPORT_GO = 6,
    REPORT_VIEW = 7,
    REPORT_BY_DAY_VIEW = 9,
    REPORT_DISTRIBUTION_VIEW = 11,
    // The choice of a view by its number (views past these four).
    FIRST_VIEW_CHOICE = 1000,
    REPORT_CHART = 12,       // "Table / Chart"
    REPORT_QUICK_RANGE = 13, // the menu of quick ranges
    REPORT_COMPARE = 14,     // the check box "Compare with the previous period"
    // Alarm screen: thresholds 01, 12, 23 and 34 at FIRST_THRESHOLD + 0 .. 3.
    FIRST_THRESHOLD = 4,
    ALARM_GO = 8,
    OWN_THRESHOLDS = 9, // the check box "Use each test's own thresholds"
    REFRESH = 10,       // "Refresh every N min": the next interval
    STAMP_ZONE = 13,    // "Stamps' time: Europe/Paris": the stamps' time zone
    SHOW_RISK = 15,     // the check box "Show tests at risk"
};
// The code of the choice of a view on the report screen.
constexpr int view_choice(report_view_id view)
{
    return view == report_view_id::by_day         ? REPORT_BY_DAY_VIEW
           : view == report_view_id::distribution ? REPORT_DISTRIBUTION_VIEW
                                                  : FIRST_VIEW_CHOICE + int(view);
}
} // namespace click_code

// The main screen's counters, named: "Statements: N", "Failed: N".
QString main_statements_label();
QString main_errors_label();

// Hides or shows the four large buttons of the main screen (offered only while
// a database is open).
void set_main_entries_hidden(bool hidden);
