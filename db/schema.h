#pragma once
// The two TAT tables: their columns (one enum for every user of a column),
// descriptors with their filters, column captions and meanings.
#include <QByteArray>
#include <QString>

enum : int { TABLE_HISTORIC = 1, TABLE_CURRENT = 2 };
inline constexpr int MAX_TABLE_COLUMNS = 512;
inline constexpr int FILTER_BOUND_MAX = 2047;

// The columns of hreqtest_tat in table order; the value is the column's index
// in a hreqtest_tat row. reqtest_tat has the same columns without numhistoric
// (column_index).
enum class tat_column : int {
    numhistoric,
    codoid,
    codsid,
    codtest,
    dattat0,
    timdiff01,
    dattat1,
    timdiff12,
    dattat2,
    timdiff23,
    dattat3,
    timdiff34,
    dattat4,
    timthresholdT0,
    timthresholdT1,
    timthresholdT2,
    timthresholdT3,
};
inline constexpr int TAT_COLUMN_COUNT = int(tat_column::timthresholdT3) + 1;

// Index of column c in a row of table t (SELECT *); -1 when t has no such
// column (numhistoric in reqtest_tat) or t is no table.
constexpr int column_index(int t, tat_column c)
{
    if (t == TABLE_HISTORIC)
        return int(c);
    if (t == TABLE_CURRENT)
        return c == tat_column::numhistoric ? -1 : int(c) - 1;
    return -1;
}
// Stage k's time stamp (dattat0..dattat4), duration from stage k to k + 1
// (timdiff01..timdiff34) and the test's own threshold for it
// (timthresholdT0..T3).
constexpr tat_column stage_stamp(int k) { return tat_column(int(tat_column::dattat0) + 2 * k); }
constexpr tat_column stage_duration(int k) { return tat_column(int(tat_column::timdiff01) + 2 * k); }
constexpr tat_column stage_threshold(int k) { return tat_column(int(tat_column::timthresholdT0) + k); }
// The column's name.
const char *column_name(tat_column c);

struct table_descriptor {
    const char *name;
    int column_count;
    const char *column_names[MAX_TABLE_COLUMNS]; // null beyond column_count
    bool is_duration[MAX_TABLE_COLUMNS];         // timdiff* and timthreshold*
    int filter_on[MAX_TABLE_COLUMNS];
    QByteArray filter_lower[MAX_TABLE_COLUMNS]; // at most FILTER_BOUND_MAX bytes
    QByteArray filter_upper[MAX_TABLE_COLUMNS];
};
// t is TABLE_HISTORIC or TABLE_CURRENT.
table_descriptor &table(int t);
bool valid_table(int t);
// What a TAT table column holds, for the grids' header tooltips:
// "timdiff12 - duration from stage 1 to stage 2"; empty for other names.
QString column_meaning(const QByteArray &name);
// Caption of table column i (the column name), null beyond the columns.
QString column_caption(int t, int i);
// Stores a column's range (bounds cut to FILTER_BOUND_MAX bytes) and filter flag.
void set_column_range(int t, int i, const QByteArray &lower, const QByteArray &upper, int filter_on);
