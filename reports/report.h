#pragma once
// The date range report over hreqtest_tat, per hour of dattat0, per test
// code and per day, from one reading of the report statement: the reading
// feeds the report engine (reports/reportengine.h) and its views
// (reports/reportviews.h) show what it computed.
#include "db/copystore.h"
#include "reports/reportengine.h"
#include "reports/reportviews.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>

class CGridCtrl;
class QChart;

// The range and the server of the figures a report shows ("From - To" as
// given to their run); without figures, the current dates and the open
// connection's server (empty when none).
struct report_origin {
    QString range;
    QString server;
};

// What a grid row of the last run stands for, for opening its records: an
// hour (0 to 23), a day or a test code, the records the row counted (by their
// keys) and how the historic screen names them.
struct report_selection {
    int hour = -1;
    QDate day; // of the day view
    QByteArray test_code;
    QByteArray condition; // selects exactly the row's records
    uint64_t count = 0;   // how many
    QString what;         // "Records of 08:00 to 08:59"
};

// One report: its dates, view and comparison, its last run's figures (and its
// previous period's), and the range they were shown for. The window has one
// (window_report()); the command line makes its own.
class date_range_report {
public:
    QString from, to; // day/month/year

    // 0 done; -1 From not three '/' fields; -2 To likewise; -3 statement failed.
    int run();
    // What the screen says about the last run: "" when it completed,
    // "Cancelled", or "Not completed: <reason>".
    QString status_text() const { return status_; }

    report_view_id view() const { return view_; }
    void set_view(report_view_id view);
    bool compare() const { return compare_; }
    void set_compare(bool on);

    // The texts of a view of the last run: the header row, then its rows
    // (with the comparison, its columns last).
    QList<QStringList> rows(report_view_id view) const;
    // The same for machines: English whatever the language, the days in ISO 8601.
    QList<QStringList> machine_rows(report_view_id view) const;
    const report_figures &figures() const;
    const report_figures &previous_figures() const; // not present unless compared
    // The chart of the shown view (its range and server).
    QChart *make_chart() const;
    report_origin shown_origin() const;
    bool row_selection(int row, report_selection *selection) const;

    // The report statement for the current dates (empty when one is malformed),
    // and the statement the last reading sent: the report statement, or the
    // same naming the index on dattat0 when the server's plan scanned the
    // whole table for a range of at most a third of its rows (by its estimates).
    QByteArray statement() const;
    // Empty when the last reading came from the local copy (nothing sent).
    QByteArray read_statement() const { return read_statement_; }
    // Whether the last run's figures came from the local copy (in step with
    // the server) rather than the statement.
    bool read_from_copy() const { return read_from_copy_; }

    // The hour rows' sums of the last run (of the reading under way while one runs).
    report_accumulators sums() const;
    // Feeds one row of the report's statement (fewer values: ignored).
    void add_row(int column_count, char **values, const unsigned long *lengths);

    // The window's side: the grid the figures are written to.
    CGridCtrl *grid() const;
    void show_view();
    void dates_changed();
    bool figures_stale() const;
    void pane_created(CGridCtrl *grid);
    void resume_on_next_pane() { resume_next_pane_ = true; }
    // Forgets the last run's figures (the view back to by hour; the
    // comparison option stays).
    void forget();
    // The dates of the period the shown figures are compared with
    // ("01/11/2026 - 30/11/2026"); empty without a comparison.
    QString previous_range() const;

private:
    friend date_range_report &window_report();
    struct shown_figures {
        QPointer<CGridCtrl> grid;
        QString from, to;
        QString server; // of the connection the figures came from
        bool failed = false; // the last run failed: they are not its figures
    };
    struct db_result_view;

    bool read_range(const QDate &first, const QDate &last, const distribution_figures *edges, report_output *out,
                    QString *why, bool *cancelled);
    bool wait_for_copy_in_step();
    bool read_range_from_copy(const copy_snapshot &copy, const QDate &first, const QDate &last,
                              const distribution_figures *edges, report_output *out, bool *cancelled);
    bool read_previous_period();
    bool deltas_shown() const;
    void forget_shown_figures();
    void show_view_on(CGridCtrl *grid);
    void grey_figures(CGridCtrl *grid, bool grey) const;

    bool on_window_ = false;
    report_view_id view_ = report_view_id::by_hour;
    bool compare_ = false;
    report_engine engine_;
    uint64_t rows_read_ = 0, rows_expected_ = 0;
    report_output output_;   // of the last run
    report_output previous_; // of the period before, when compared
    QDate previous_first_, previous_last_; // its dates, when read
    report_accumulators last_sums_{};
    QByteArray read_statement_;
    bool read_from_copy_ = false;
    QString status_;
    shown_figures shown_;
    bool resume_next_pane_ = false;
};

// The report of the days first to last from a copy of hreqtest_tat held in
// memory: the records the report's statement would read (dattat0 within the
// range's texts), through the same engine, with the same figures. Any thread;
// `stop` (when given) is read as it goes: once true the output is not present.
report_output report_from_copy(const copy_snapshot &copy, const QDate &first, const QDate &last,
                               const distribution_figures *edges = nullptr,
                               const std::atomic<bool> *stop = nullptr);

// The window's report (the report screen's grid shows it).
date_range_report &window_report();

// The window's report, as the screens and the grids reach it.
QString &report_from_text();
QString &report_to_text();
report_accumulators report_sums();
// The fixed texts of the hourly view: header row, hour labels, "All tests".
void write_report_layout(CGridCtrl *grid);
int run_date_range_report();
QString report_status_text();
int report_row_callback(void *user_data, int column_count, char **values);
// After a change of From or To: the figures of an earlier range are greyed
// (shown normally again when the dates return to their range).
void report_dates_changed();
// Whether the grid shows figures of a range other than the current dates.
bool report_figures_stale();
report_origin report_shown_origin();
// Text source: "Press GO for <from> - <to>" while the figures are stale, else null.
QString report_stale_note();
QString from_label();
QString to_label();
QByteArray report_statement();
QByteArray report_read_statement();

report_view_id report_view();
// Shows the view in the report grid (if there is one); the figures of the
// last run are kept, nothing is sent.
void set_report_view(report_view_id view);
// Text of the toggle beside "GO": the view it switches to ("By test" from
// the hours, "By hour" from any other view).
QString report_view_label();
// Text of the choice of a view (marked while shown).
QString report_view_choice_label(report_view_id view);
// What the hour of a row is, while the hourly view is shown.
QString report_hour_note();

// The option "Compare with the previous period": the next run reads the
// period of equal length just before the range as well, and the views add
// the columns "Δ Median", "Δ 90th pct" and "Δ Within target".
bool report_compare();
void set_report_compare(bool on);
QString report_compare_label();

const report_figures &report_current_figures();
const report_figures &report_previous_figures();
// A new report pane: its fixed texts, then the last run's figures in their
// view (greyed when the dates changed since), kept across visits; none before
// the first run.
void report_pane_created(CGridCtrl *grid);
void resume_report_on_next_pane();
// Forgets the last run's figures (its view back to "By hour"; the comparison
// option stays): the grid shows its fixed texts only.
void report_forget();
// Whether a run's figures are there to show, export or print.
bool report_has_figures();
// The dates of the period the shown figures are compared with; empty without
// a comparison.
QString report_previous_range();
QList<QStringList> report_rows(report_view_id view);
// The same for machines (CSV): the English texts whatever the user's
// language, the days of the day view in ISO 8601 (2026-12-06).
QList<QStringList> report_machine_rows(report_view_id view);
bool report_row_selection(int row, report_selection *selection);
// The SQL expression of a record's global TAT in seconds (NULL when a
// duration is malformed), to order the records behind a row.
QByteArray global_tat_expression();
