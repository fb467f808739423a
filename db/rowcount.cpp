// The row counts of the two tables: counted when a screen is entered, a
// filter changes or F5 is pressed, held for the texts (which send nothing).
#include "db/columns.h"
#include "db/copyorder.h"
#include "db/rowcache.h"
#include "db/session.h"
#include "db/sqlbuild.h"
#include "db/tableview.h"
#include "kit/text.h"
#include "res/strings.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <QCoreApplication>

namespace {
constexpr int SINGLE_VALUE_BUFFER = 4096;
} // namespace

int single_value_callback(void *user_data, int column_count, char **values)
{
    char *buffer = static_cast<char *>(user_data);
    if (!buffer || column_count < 1)
        return 0;
    const size_t n = strnlen(values[0], SINGLE_VALUE_BUFFER - 1);
    std::memcpy(buffer, values[0], n);
    buffer[n] = '\0';
    return 0;
}

int db_count_rows(int t)
{
    if (!valid_table(t))
        return 0;
    const QByteArray statement = sql_count(table(t), db_filter_condition(t), false);
    char buffer[SINGLE_VALUE_BUFFER] = {};
    db_execute_options options = shape_explained();
    options.restart = [] {}; // one row, taken again whole
    const db_result result = db_execute(statement, single_value_callback, buffer, options);
    if (explained_by_shape(result))
        recheck_shape(t);
    if (!result.done())
        return 0;
    const int64_t n = text_to_integer(buffer);
    if (n < 0)
        return 0;
    return n > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : int(n);
}

namespace {

struct count_values {
    QByteArray count;
    QByteArray largest_key;
    QByteArray smallest_key;
};

int count_values_callback(void *user_data, int column_count, char **values)
{
    count_values &c = *static_cast<count_values *>(user_data);
    if (column_count > 0)
        c.count = QByteArray(values[0]);
    if (column_count > 1)
        c.largest_key = QByteArray(values[1]);
    if (column_count > 2)
        c.smallest_key = QByteArray(values[2]);
    return 0;
}

// Unfiltered hreqtest_tat with a held count and largest key: adds the rows
// above that key. False when a full count is needed (the largest key went
// down, the table emptied, or the statement failed).
bool count_added_rows(table_view &v)
{
    count_values values;
    db_execute_options options;
    options.restart = [] {}; // one row, taken again whole
    if (!db_execute(sql_count_above(v.bound), count_values_callback, &values, options).done())
        return false;
    int64_t largest = 0;
    const int64_t added = text_to_integer(values.count);
    if (!parse_key(values.largest_key.constData(), &largest) || largest < v.bound || added < 0)
        return false;
    if (added == 0)
        return true;
    v.count = clamp_count(uint64_t(v.count) + uint64_t(added));
    v.total = v.count; // unfiltered: the whole table
    v.bound = largest;
    v.anchors.clear(); // a descending view's rows moved down
    return true;
}

} // namespace

int row_count_refresh(int t, bool recount)
{
    if (!valid_table(t))
        return 0;
    table_view &v = view(t);
    const QByteArray condition = db_filter_condition(t);
    const char *name = table(t).name;
    // Unfiltered hreqtest_tat: the largest key too, the bound of its pages.
    const auto bounded = [&] {
        return t == TABLE_HISTORIC && condition.isEmpty() && !v.keys_failed &&
               !table_shape_of(name).missing.contains("numhistoric");
    };
    // Under duration ranges, from the local copy in step: no statement.
    if (copy_view cv; !condition.isEmpty() && copy_view_of(t, 0, &cv)) {
        v.count = clamp_count(copy_view_count(cv));
        v.count_known = true;
        v.total = int64_t(cv.snapshot.records());
        v.bound_known = false;
        v.anchors.clear();
        return v.count;
    }
    bool with_bound = bounded();
    if (!recount && with_bound && v.count_known && v.bound_known && count_added_rows(v))
        return v.count;
    // Under filters or a selection, the whole table's count too.
    const bool with_total = !condition.isEmpty();
    bool done = false;
    count_values values;
    for (int attempt = 0; attempt < 2 && !done; ++attempt) {
        with_bound = bounded();
        const QByteArray statement = sql_count(table(t), condition, with_bound, with_total);
        values = count_values();
        db_execute_options options = shape_explained();
        options.restart = [] {}; // one row, taken again whole
        const db_result result = db_execute(statement, count_values_callback, &values, options);
        done = result.done();
        // A missing table or key column: the columns are read, and the count
        // taken again when that changed anything.
        if (!explained_by_shape(result) || !recheck_shape(t) || table_shape_of(name).table_missing)
            break;
    }
    // A table missing at the last check that is there again.
    if (done && table_shape_of(name).table_missing)
        recheck_shape(t);
    const int64_t n = done ? text_to_integer(values.count) : 0;
    v.count = n > 0 ? clamp_count(uint64_t(n)) : 0;
    v.count_known = true;
    if (!done)
        v.total = -1;
    else if (with_total)
        v.total = std::max<int64_t>(-1, text_to_integer(values.largest_key));
    else
        v.total = std::max<int64_t>(0, n);
    const bool had_bound = v.bound_known;
    const int64_t old_bound = v.bound;
    int64_t bound = 0, low = 0;
    v.bound_known = with_bound && done && v.count > 0 && parse_key(values.largest_key.constData(), &bound) &&
                    parse_key(values.smallest_key.constData(), &low) && low <= bound;
    v.bound = v.bound_known ? bound : 0;
    v.low = v.bound_known ? low : 0;
    if (v.bound_known != had_bound || v.bound != old_bound)
        v.anchors.clear();
    return v.count;
}

int held_row_count(int t)
{
    if (!valid_table(t) || !view(t).count_known)
        return -1;
    return view(t).count;
}

QString row_count_text(int t)
{
    // After a lost connection the count is not known (no statement runs).
    if (db_connection_state() == CONNECTION_LOST)
        return resource_text(STR_UNKNOWN);
    // A missing table is not an empty one.
    if (valid_table(t) && db_is_open() && table_shape_of(table(t).name).table_missing)
        return table_shape_message(table(t).name);
    const int n = held_row_count(t) > 0 && db_is_open() ? held_row_count(t) : 0;
    const QString count = n > 0 ? QString::number(unsigned(n)) : resource_text(STR_VOID);
    if (count.isEmpty())
        return QString();
    // A count that is not the table's says what it counts.
    if (table_selected(t))
        return (n > 0 ? count : QStringLiteral("0")) + QCoreApplication::translate("rowcount", " in selection");
    if (db_is_open() && held_row_count(t) >= 0 && !db_filter_condition(t).isEmpty()) {
        const int64_t total = view(t).total;
        const QString in_range = (n > 0 ? count : QStringLiteral("0")) + QCoreApplication::translate("rowcount", " in range");
        return total >= 0 ? QString::number(total) + QStringLiteral(" (") + in_range + QLatin1Char(')') : in_range;
    }
    return count;
}

QString historic_row_count_text()
{
    return row_count_text(TABLE_HISTORIC);
}

QString current_row_count_text()
{
    return row_count_text(TABLE_CURRENT);
}
