#pragma once
// The by-day view of the report: one row per calendar day of the range (the
// date of dattat0), collected during the report's one reading.
#include "reports/reportfigures.h"

#include <cstddef>
#include <cstdint>

// One test as the report's reading takes it.
struct day_test {
    uint32_t tube = 0;      // the tube's number in the run (from 0, in order of arrival)
    bool preana_sound = false;
    bool chain_sound = false;
    bool all_sound = false; // all four durations sound: global TAT known
    uint64_t preana = 0, chain = 0;
    uint32_t global = 0;
    bool target_known = false, within = false;
};

// The longest range with day rows; a longer one shows only "All tests".
inline constexpr int64_t MAX_REPORT_DAYS = 36600;

// A new reading over first..last (no day rows when either is invalid, last
// is before first, or the range is longer than MAX_REPORT_DAYS).
void days_begin(const QDate &first, const QDate &last);
// The day row of a dattat0 stamp (its date: the fields before the first
// blank at '-'); -1 when its date is not a day of the range (no day row).
int64_t days_day_of(const char *stamp, size_t length);
// A test of a day row (day >= 0).
void days_add(int64_t day, const day_test &test);
// The global TAT of a sound test of a day row and hour: kept once, by day and
// hour, for the day and the hour figures alike.
void days_add_tat(int64_t day, int hour, uint32_t global);
// Appends a copy of the global TATs kept for the hour (0 to 23).
void days_hour_values(int hour, tat_values &into);
// The day rows' texts (label dd/MM/yyyy, then the hourly view's columns 1 to
// 9) and figures; the collection is emptied.
void days_finish(QList<QStringList> &rows, std::vector<row_figures> &figures, QDate *first_day);
// Drops the collection (a cancelled or failed reading).
void days_clear();
