#pragma once
// The figures of a report run as numbers (the grid shows them as texts): what
// the charts draw and the comparison with the previous period subtracts.
#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

// One row of a view: its tests, and the spread of the global TAT of those
// whose four durations are sound.
struct row_figures {
    uint64_t tests = 0;
    uint64_t sound = 0;    // tests with a global TAT
    uint32_t median = 0;   // seconds, when sound > 0
    uint32_t p90 = 0;
    uint64_t within = 0;   // of known, global TAT within the test's target
    uint64_t known = 0;
};

// The histogram of the global TAT of every sound test of the range: regular
// bins of one width from `first`, then an overflow bin for the values past
// the last one (which holds the 99th percentile).
struct distribution_figures {
    uint32_t first = 0;
    uint32_t width = 0; // 0: no sound test
    std::vector<uint64_t> counts;
    uint64_t overflow = 0;
    uint64_t total = 0;
    uint32_t median = 0, p90 = 0, p99 = 0;

    uint32_t edge(size_t bin) const { return first + uint32_t(bin) * width; }
    size_t bins() const { return counts.size() + (overflow > 0 ? 1 : 0); }
    uint64_t count(size_t bin) const { return bin < counts.size() ? counts[bin] : overflow; }
};

struct report_figures {
    bool present = false;
    std::vector<row_figures> hours; // 24
    std::vector<row_figures> codes; // in the order of the test view's rows
    QList<QByteArray> code_texts;
    std::vector<row_figures> days;  // one per day of the range from first_day
    QDate first_day;
    row_figures all;
    distribution_figures distribution;
};

// Global TAT values of one group, contiguous for the selection of its ranks.
using tat_values = std::vector<uint32_t>;

// Median and 90th percentile (nearest rank) of the values into `row`; the
// values may be reordered, never removed.
void spread_into(tat_values &values, row_figures &row);

// The histogram of the values (reordered): bins of a round width (1, 2, 5,
// 10, 15, 30 min, 1, 2, 3, 6, 12 h, then whole days) from a multiple of it
// at or below the smallest value, at most 30 of them up to the bin of the
// 99th percentile; the rest counted in the overflow bin. With `edges`, the
// values are counted in its bins instead (the previous period beside the
// range).
distribution_figures distribution_of(tat_values &values, const distribution_figures *edges = nullptr);

// "0:15" for 900 s: hours (not limited) and minutes, for chart axes.
QString hours_minutes_text(uint64_t seconds);

// Δ texts of `now` against `before`: a signed duration ("+0:05:00",
// "-1:00:00", "0:00:00") or percentage points ("+2.5 pp"); empty when either
// side has no figure.
QString delta_duration_text(bool has_now, uint32_t now, bool has_before, uint32_t before);
QString delta_share_text(const row_figures &now, const row_figures &before);
// The three Δ cells of a row: median, 90th percentile, within target.
QStringList delta_cells(const row_figures &now, const row_figures &before);
