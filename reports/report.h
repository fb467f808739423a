#pragma once
// The date range report over hreqtest_tat, per hour of dattat0, per test
// code and per day, from one reading of the report statement.
#include <QByteArray>
#include <QDate>
#include <QString>
#include <cstdint>

// The report dates, day/month/year.
QString &report_from_text();
QString &report_to_text();

// Per hour of dattat0. A test whose durations are not all sound (kit/text.h)
// is still a test and a tube; it is left out of the mean of every column that
// needs a malformed duration, and out of the median, percentile and share.
struct report_accumulators {
    uint64_t tests_per_hour[24];
    uint64_t tubes_per_hour[24];
    uint64_t global_tat_sum[24];
    uint64_t preana_tat_sum[24];
    uint64_t chain_tat_sum[24];
    uint64_t global_tests[24]; // tests in each sum
    uint64_t preana_tests[24];
    uint64_t chain_tests[24];
    uint64_t left_out[24];      // tests with a malformed duration
    uint64_t target_known[24];  // sound durations and four sound thresholds
    uint64_t within_target[24]; // of those, global TAT <= the thresholds' sum
};
report_accumulators &report_sums();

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
// The fixed texts of the hourly view: header row, hour labels, "All tests".
class CGridCtrl;
void write_report_layout(CGridCtrl *grid);

// 0 done; -1 From not three '/' fields; -2 To likewise; -3 statement failed.
int run_date_range_report();
// What the screen says about the last run: "" when it completed, "Cancelled",
// or "Not completed: <reason>" (the grid then keeps the previous figures,
// greyed, as after a cancel).
QString report_status_text();
int report_row_callback(void *user_data, int column_count, char **values);
// After a change of From or To: the figures of an earlier range are greyed
// (shown normally again when the dates return to their range).
void report_dates_changed();
// Whether the grid shows figures of a range other than the current dates.
bool report_figures_stale();
// The range and the server of the figures the report grid shows ("From - To"
// as given to their run); without figures, the current dates and the open
// connection's server (empty when none).
struct report_origin {
    QString range;
    QString server;
};
report_origin report_shown_origin();
// Text source: "Press GO for <from> - <to>" while the figures are stale, else null.
QString report_stale_note();
QString from_label();
QString to_label();
// The report statement for the current dates (empty when one is malformed).
QByteArray report_statement();
// The statement the last reading sent: the report statement, or the same
// naming the index on dattat0 when the server's plan scanned the whole table
// for a range of at most a third of its rows (by its estimates).
QByteArray report_read_statement();

// The views of the last run: per hour of stage 0 (the default), per test
// code, per calendar day of the range, and the distribution of the global TAT.
enum : int { REPORT_BY_HOUR = 0, REPORT_BY_TEST = 1, REPORT_BY_DAY = 2, REPORT_DISTRIBUTION = 3 };
int report_view();
// Shows the view in the report grid (if there is one); the figures of the
// last run are kept, nothing is sent.
void set_report_view(int view);
// Text of the toggle beside "GO": the view it switches to ("By test" from
// the hours, "By hour" from any other view).
QString report_view_label();
// Text of the choice of the day or distribution view (marked while shown).
QString report_view_choice_label(int view);
// What the hour of a row is, while the hourly view is shown.
QString report_hour_note();

// The option "Compare with the previous period": the next run reads the
// period of equal length just before the range as well, and the views add
// the columns "Δ Median", "Δ 90th pct" and "Δ Within target".
bool report_compare();
void set_report_compare(bool on);
QString report_compare_label();

// The figures of the last run, and of its previous period (not present when
// the views show no comparison).
struct report_figures;
const report_figures &report_current_figures();
const report_figures &report_previous_figures();
// A new report pane: its fixed texts, and no figures (the hourly view) -
// unless the screen is entered again on the way back from a row's records
// (resume_report_on_next_pane), which shows the last run's view again.
void report_pane_created(CGridCtrl *grid);
void resume_report_on_next_pane();

// The texts of a view of the last run as the grid shows them: the header row,
// then one row per hour (with the summary and "All tests" rows), per test
// code, per day (then "All tests") or per bin of the distribution; with the
// comparison, its columns last.
#include <QList>
#include <QStringList>
QList<QStringList> report_rows(int view);
// The same for machines (CSV): the English texts whatever the user's
// language, the days of the day view in ISO 8601 (2026-12-06).
QList<QStringList> report_machine_rows(int view);

// Nearest-rank percentile p (1 to 100) of n values: the value at rank
// ceil(p / 100 x n) in ascending order. Reorders the values; 0 when n is 0.
// The report's median and 90th percentile are taken by the same rule.
uint32_t nearest_rank(uint32_t *values, size_t n, unsigned p);
// "92.7 %": part of whole, one decimal, rounded (never 100.0 % unless all,
// never 0.0 % unless none).
QString share_text(uint64_t part, uint64_t whole);

// What a grid row of the last run stands for, for opening its records: an
// hour (0 to 23) or a test code, with the SQL condition that selects the
// records behind it (the report's own condition included). False for rows
// that stand for no single hour or code.
struct report_selection {
    int hour = -1;
    QDate day; // of the day view
    QByteArray test_code;
    QByteArray condition;
};
bool report_row_selection(int row, report_selection *selection);
// The SQL expression of a record's global TAT in seconds (NULL when a
// duration is malformed), to order the records behind a row.
QByteArray global_tat_expression();
