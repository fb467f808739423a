#pragma once
// The date range report over hreqtest_tat, per hour of dattat0.
#include <QByteArray>
#include <QString>
#include <cstdint>

// The report dates, day/month/year.
QString &report_from_text();
QString &report_to_text();

struct report_accumulators {
    uint64_t tests_per_hour[24];
    uint64_t tubes_per_hour[24];
    uint64_t global_tat_sum[24];
    uint64_t preana_tat_sum[24];
    uint64_t chain_tat_sum[24];
};
report_accumulators &report_sums();

// 0 done; -1 From not three '/' fields; -2 To likewise; -3 statement failed.
int run_date_range_report();
int report_row_callback(void *user_data, int column_count, char **values);
// After a change of From or To: the figures of an earlier range are greyed
// (shown normally again when the dates return to their range).
void report_dates_changed();
// Whether the grid shows figures of a range other than the current dates.
bool report_figures_stale();
// Text source: "Press GO for <from> - <to>" while the figures are stale, else null.
QString report_stale_note();
QString from_label();
QString to_label();
// The report statement for the current dates (empty when one is malformed).
QByteArray report_statement();
