#pragma once
// The row cache's statements, built from a table's descriptor, the sort key,
// the filter condition and the page wanted. No statement run, no state but
// the columns the last check found missing (db/columns.h): every statement
// names its columns.
#include "db/schema.h"

#include <QByteArray>
#include <cstdint>
#include <utility>
#include <vector>

// SQL expression for the seconds of a duration held in `column` (text or TIME):
// NULL unless the value has exactly three ':' fields.
QByteArray sql_duration_seconds(const QByteArray &column);

// SQL: the stamp held in `column` is a date-time text YYYY-MM-DD hh:mm:ss of a
// real date and time (1 or 0, never NULL).
QByteArray sql_stamp_sound(const QByteArray &column);
// SQL: the seconds from the stamp held in `column` to the wall-clock time
// given (YYYY-MM-DD hh:mm:ss).
QByteArray sql_seconds_until(const QByteArray &column, const QByteArray &wall_time);
// SQL: the server's clocks as stamp texts, UTC then its own zone (two values).
QByteArray sql_clock_texts();
// SQL: the later of the server's two clocks `hours` ahead, as a stamp text.
QByteArray sql_clock_text_ahead(int hours);
// The condition that selects the records whose `column` is one of the keys
// given as ascending runs (first key, number of keys): runs of a few keys by
// IN, longer ones by BETWEEN; FALSE when there are none.
QByteArray sql_key_condition(const QByteArray &column, const std::vector<std::pair<uint64_t, uint64_t>> &runs);
// The server's plan of a statement (its rows: id, select_type, table, type,
// possible_keys, key, key_len, ref, rows, Extra).
QByteArray sql_explain(const QByteArray &statement);
// The statement reading `table` through the named index (empty when the
// statement does not read " FROM <table> ").
QByteArray sql_force_index(const QByteArray &statement, const QByteArray &table, const QByteArray &index);

// Escapes a string literal's contents (no quotes added).
using sql_escape = QByteArray (*)(const QByteArray &text);
// The filter condition of d's columns whose filter is on (both bounds
// inclusive, durations compared in seconds), and the selection condition in
// parentheses; empty when there is none.
QByteArray sql_filter_condition(const table_descriptor &d, const QByteArray &selection, sql_escape escape);
// " WHERE condition", or nothing for an empty condition.
QByteArray sql_where(const QByteArray &condition);
// "column" or its seconds for a duration column i, with " DESC" for a negative key.
QByteArray sql_order_term(const table_descriptor &d, int key, int i);

// A page by offset: rows first.. (1-based), at most rows of them; under a sort
// key every column breaks ties, else the selection's order applies.
QByteArray sql_offset_page(const table_descriptor &d, const QByteArray &condition, int key,
                           const QByteArray &selection_order, int first, int rows);
// The ORDER BY of a keyed (hreqtest_tat) view: equal values are ordered by
// the key.
QByteArray sql_key_order_by(const table_descriptor &d, int key, const QByteArray &selection_order);
// The keys of a keyed view in display order.
QByteArray sql_view_keys(const table_descriptor &d, const QByteArray &condition, int key,
                         const QByteArray &selection_order);
// The server's own top rows of a sorted keyed view: rows first.., rows of them.
QByteArray sql_top_page(const table_descriptor &d, const QByteArray &condition, int key,
                        const QByteArray &selection_order, int first, int rows);
// The rows whose keys are keys[from..to).
QByteArray sql_rows_by_keys(const table_descriptor &d, const std::vector<int64_t> &keys, size_t from, size_t to);
// The whole view in one statement, in the order of its pages: by the key
// order of a keyed view, else by offset's order.
QByteArray sql_view(const table_descriptor &d, const QByteArray &condition, int key, const QByteArray &selection_order,
                    bool keyed);
// count(*) under the condition; with_bound adds the largest and the smallest
// key of hreqtest_tat, with_total the whole table's count (never both).
QByteArray sql_count(const table_descriptor &d, const QByteArray &condition, bool with_bound,
                     bool with_total = false);
// The rows of hreqtest_tat above a key, and its largest key now.
QByteArray sql_count_above(int64_t bound);

// A read along the key of hreqtest_tat: rows (or only their keys) within the
// counted bound, beyond a known key, in key order, from an offset.
struct key_range_read {
    bool keys_only = false;
    bool bounded = false; // numhistoric <= bound
    int64_t bound = 0;
    const char *op = ">"; // numhistoric op key, when with_key
    bool with_key = false;
    int64_t key = 0;
    bool descending = false;
    bool has_offset = true; // LIMIT offset,rows (else LIMIT rows)
    int64_t offset = 0;
    int64_t rows = 1;
};
QByteArray sql_key_range(const table_descriptor &d, const key_range_read &read);

// The local copy's statements (db/localcopy.cpp), over hreqtest_tat's copied
// columns: numhistoric, codsid, codtest, dattat0, timdiff01..34,
// timthresholdT0..T3, in that order.
// The copied columns as a select list.
QByteArray sql_copy_columns();
// The records' count, the largest key and dattat0's collation (three values).
QByteArray sql_copy_count();
// The copied columns of the records with after < numhistoric <= upto
// (INT64_MIN, INT64_MAX: no bound), in key order, at most `limit` of them.
QByteArray sql_copy_read(int64_t after, int64_t upto, int64_t limit);
// The copied columns of the records with first <= numhistoric <= last, in key
// order.
QByteArray sql_copy_range(int64_t first, int64_t last);
// Each record's checksum as the copy computes it from the texts it read: the
// CRC-32 of the copied columns' texts joined by 0x1f, NULLs left out, then
// the mask of the NULL columns in decimal (bit i: column i is NULL).
QByteArray sql_copy_checksum();
// Per range of range_keys key values (numhistoric DIV range_keys): the range,
// its records' count and the sum of their checksums, for the records with
// numhistoric <= upto, in range order.
QByteArray sql_copy_range_sums(int64_t range_keys, int64_t upto);
