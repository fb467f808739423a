#pragma once
// The element trees of the five screens and the click codes their roots give.
#include "draw/elements.h"

extern screen_element main_screen;
extern screen_element historic_table_screen;
extern screen_element current_table_screen;
extern screen_element report_screen;
extern screen_element alarm_screen;

// Click codes of draw_container on a screen's root: the clicked child's
// position (from 1), times ten per container level below the root.
namespace click_code {
// Main screen: the four large buttons, then the panel's command list (list at
// position 1 of the panel at position 5: codes 10, 20, 30 times ten).
inline constexpr int HISTORIC = 1;
inline constexpr int CURRENT = 2;
inline constexpr int REPORT = 3;
inline constexpr int ALARMS = 4;
inline constexpr int CONNECT = 100;
inline constexpr int DISCONNECT = 200;
inline constexpr int QUIT = 300;
// Every sub-screen: the back arrow.
inline constexpr int BACK = 2;
// Report screen.
inline constexpr int REPORT_FROM = 3;
inline constexpr int REPORT_TO = 4;
inline constexpr int REPORT_GO = 6;
inline constexpr int REPORT_VIEW = 7;
inline constexpr int REPORT_BY_DAY_VIEW = 9;
inline constexpr int REPORT_DISTRIBUTION_VIEW = 11;
inline constexpr int REPORT_CHART = 12;       // "Table / Chart"
inline constexpr int REPORT_QUICK_RANGE = 13; // the menu of quick ranges
inline constexpr int REPORT_COMPARE = 14;     // the check box "Compare with the previous period"
// Alarm screen: thresholds 01, 12, 23 and 34 at FIRST_THRESHOLD + 0 .. 3.
inline constexpr int FIRST_THRESHOLD = 4;
inline constexpr int ALARM_GO = 8;
inline constexpr int OWN_THRESHOLDS = 9; // the check box "Use each test's own thresholds"
inline constexpr int REFRESH = 10;       // "Refresh every N min": the next interval
} // namespace click_code

// Hides or shows the four large buttons of the main screen (offered only while
// a database is open).
void set_main_entries_hidden(bool hidden);
