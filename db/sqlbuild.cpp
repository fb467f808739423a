// The row cache's statements.
#include "db/sqlbuild.h"

#include "db/columns.h"
#include "kit/text.h"

namespace {

// "SELECT <the table's columns by name> FROM name": a column the last check
// found missing is read as an empty text.
QByteArray select_from(const table_descriptor &d)
{
    return "SELECT " + select_list(d.name, d.column_names, d.column_count) + " FROM " + d.name;
}

QByteArray key_text(int64_t key)
{
    return QByteArray::number(qlonglong(key));
}

// One column condition: both bounds inclusive, each an escaped string literal.
// Duration columns compare their values in seconds, others compare as text.
void append_condition(QByteArray &out, const table_descriptor &d, int i, sql_escape escape)
{
    const QByteArray name(d.column_names[i]);
    const QByteArray lower = '\'' + escape(d.filter_lower[i]) + '\'';
    const QByteArray upper = '\'' + escape(d.filter_upper[i]) + '\'';
    if (d.is_duration[i]) {
        // BETWEEN: the same bounds, the column's value computed once per row.
        out += sql_duration_seconds(name) + " BETWEEN " + sql_duration_seconds(lower) + " AND " +
               sql_duration_seconds(upper);
    } else {
        out += name + ">=" + lower + " AND " + name + "<=" + upper;
    }
}

} // namespace

QByteArray sql_duration_seconds(const QByteArray &column)
{
    // The rule of duration_seconds (kit/text.h), on the server. The value is
    // read as text (TIME values become their text; TIME_TO_SEC alone would clip
    // at 838:59:59 and accept many other forms). Patterns are built without
    // backslashes in the statement, so that they mean the same under any
    // sql_mode; [0-9] is ASCII digits only.
    //
    // The common form, H:MM:SS or HH:MM:SS with minutes and seconds below 60,
    // is one pattern and TIME_TO_SEC of the text read as a TIME (an integer;
    // TIME_TO_SEC of the text itself is a decimal, a third dearer). The two are
    // near the floor: each alone costs about as much as the row's scan, and no
    // cheaper exact test was found (LIKE shapes, byte tests at fixed places,
    // casts of fixed substrings, IS_IPV4 of the fields cost as much once
    // combined). Other digit-only texts with hours of up to five digits and
    // minutes and seconds below 60 are summed once (99999:59:59 is within
    // DURATION_MAX_SECONDS). The empty text and texts without two ':' are
    // nothing. Only what is left (blanks, '+', minutes or seconds past 59, long
    // digit strings, other characters) takes the whole rule: exactly two ':',
    // each field blanks, an optional '+' and digits, which a DECIMAL(65,0)
    // cast reads as they are and keeps above the limit when over-long; the
    // value at most DURATION_MAX_SECONDS.
    const QByteArray &x = column;
    const QByteArray limit = QByteArray::number(qint64(DURATION_MAX_SECONDS));
    const QByteArray end = "CHAR(92 USING utf8mb4),'z')";
    const QByteArray common = "CONCAT('^[0-9]{1,2}:[0-5][0-9]:[0-5][0-9]'," + end;
    const QByteArray digits = "CONCAT('^[0-9]{1,5}:[0-5]?[0-9]:[0-5]?[0-9]'," + end;
    const QByteArray field_pattern = "CONCAT('^[ ',CHAR(9 USING utf8mb4),']*[+]?[0-9]+'," + end;
    const QByteArray fields[3] = {"SUBSTRING_INDEX(" + x + ",':',1)",
                                  "SUBSTRING_INDEX(SUBSTRING_INDEX(" + x + ",':',2),':',-1)",
                                  "SUBSTRING_INDEX(" + x + ",':',-1)"};
    const QByteArray sum = "CAST(" + fields[0] + " AS SIGNED)*3600+CAST(" + fields[1] + " AS SIGNED)*60+CAST(" +
                           fields[2] + " AS SIGNED)";
    QByteArray n[3];
    for (int i = 0; i < 3; ++i)
        n[i] = "CAST(" + fields[i] + " AS DECIMAL(65,0))";
    const QByteArray total = n[0] + "*3600+" + n[1] + "*60+" + n[2];
    return "(CASE WHEN " + x + " RLIKE " + common + " THEN TIME_TO_SEC(CAST(" + x + " AS TIME)) WHEN " + x +
           " RLIKE " + digits + " THEN " + sum + " WHEN " + x +
           " NOT LIKE '%:%:%' THEN NULL WHEN CHAR_LENGTH(" + x + ")-CHAR_LENGTH(REPLACE(" + x +
           ",':',''))<>2 THEN NULL WHEN NOT (" + fields[0] + " RLIKE " + field_pattern + " AND " + fields[1] +
           " RLIKE " + field_pattern + " AND " + fields[2] + " RLIKE " + field_pattern + ") THEN NULL WHEN " +
           total + ">" + limit + " THEN NULL ELSE CAST(" + total + " AS SIGNED) END)";
}

QByteArray sql_filter_condition(const table_descriptor &d, const QByteArray &selection, sql_escape escape)
{
    QByteArray condition("");
    for (int i = 0; i < d.column_count; ++i) {
        if (!d.filter_on[i])
            continue;
        if (!condition.isEmpty())
            condition += " AND ";
        append_condition(condition, d, i, escape);
    }
    if (!selection.isEmpty()) {
        if (!condition.isEmpty())
            condition += " AND ";
        condition += "(" + selection + ")";
    }
    return condition;
}

QByteArray sql_where(const QByteArray &condition)
{
    return condition.isEmpty() ? QByteArray() : " WHERE " + condition;
}

QByteArray sql_order_term(const table_descriptor &d, int key, int i)
{
    QByteArray term = d.is_duration[i] ? sql_duration_seconds(d.column_names[i]) : QByteArray(d.column_names[i]);
    if (key < 0)
        term += " DESC";
    return term;
}

QByteArray sql_offset_page(const table_descriptor &d, const QByteArray &condition, int key,
                           const QByteArray &selection_order, int first, int rows)
{
    QByteArray statement = select_from(d) + sql_where(condition);
    if (key != 0) {
        const int s = key < 0 ? -key : key;
        statement += " ORDER BY " + sql_order_term(d, key, s - 1);
        for (int i = 0; i < d.column_count; ++i)
            statement += QByteArray(",") + d.column_names[i] + (key < 0 ? " DESC" : "");
    } else if (!selection_order.isEmpty()) {
        statement += " ORDER BY " + selection_order;
    }
    statement += " LIMIT " + QByteArray::number(unsigned(first - 1)) + "," + QByteArray::number(unsigned(rows));
    return statement;
}

QByteArray sql_key_order_by(const table_descriptor &d, int key, const QByteArray &selection_order)
{
    const int s = key < 0 ? -key : key;
    QByteArray order = " ORDER BY ";
    if (s > 1)
        order += sql_order_term(d, key, s - 1) + ",";
    else if (key == 0 && !selection_order.isEmpty())
        order += selection_order + ",";
    order += key < 0 ? "numhistoric DESC" : "numhistoric";
    return order;
}

QByteArray sql_view_keys(const table_descriptor &d, const QByteArray &condition, int key,
                         const QByteArray &selection_order)
{
    return QByteArray("SELECT numhistoric FROM ") + d.name + sql_where(condition) +
           sql_key_order_by(d, key, selection_order);
}

QByteArray sql_top_page(const table_descriptor &d, const QByteArray &condition, int key,
                        const QByteArray &selection_order, int first, int rows)
{
    return select_from(d) + sql_where(condition) + sql_key_order_by(d, key, selection_order) +
           " LIMIT " + QByteArray::number(unsigned(first - 1)) + "," + QByteArray::number(unsigned(rows));
}

QByteArray sql_rows_by_keys(const table_descriptor &d, const std::vector<int64_t> &keys, size_t from, size_t to)
{
    QByteArray statement = select_from(d) + " WHERE numhistoric IN (";
    for (size_t i = from; i < to; ++i) {
        if (i > from)
            statement += ',';
        statement += key_text(keys[i]);
    }
    statement += ')';
    return statement;
}

QByteArray sql_count(const table_descriptor &d, const QByteArray &condition, bool with_bound, bool with_total)
{
    // The largest key as a subquery is read from the key's end and leaves the
    // count free to scan the smallest index.
    return QByteArray("SELECT count(*)") +
           (with_bound ? ",(SELECT max(numhistoric) FROM hreqtest_tat),(SELECT min(numhistoric) FROM hreqtest_tat)"
                       : "") +
           (with_total ? QByteArray(",(SELECT count(*) FROM ") + d.name + ")" : QByteArray()) + " FROM " + d.name +
           sql_where(condition);
}

QByteArray sql_count_above(int64_t bound)
{
    return "SELECT (SELECT count(*) FROM hreqtest_tat WHERE numhistoric>" + key_text(bound) +
           "),(SELECT max(numhistoric) FROM hreqtest_tat)";
}

QByteArray sql_key_range(const table_descriptor &d, const key_range_read &read)
{
    QByteArray condition;
    if (read.bounded)
        condition = "numhistoric<=" + key_text(read.bound);
    if (read.with_key)
        condition += QByteArray(condition.isEmpty() ? "" : " AND ") + "numhistoric" + read.op + key_text(read.key);
    QByteArray statement = (read.keys_only ? QByteArray("SELECT numhistoric FROM ") + d.name : select_from(d)) +
                           sql_where(condition) +
                           (read.descending ? " ORDER BY numhistoric DESC" : " ORDER BY numhistoric") + " LIMIT ";
    if (read.has_offset)
        statement += QByteArray::number(read.offset) + ",";
    return statement + QByteArray::number(read.rows);
}

QByteArray sql_view(const table_descriptor &d, const QByteArray &condition, int key, const QByteArray &selection_order,
                    bool keyed)
{
    QByteArray statement = select_from(d) + sql_where(condition);
    if (keyed) {
        statement += sql_key_order_by(d, key, selection_order);
    } else if (key != 0) {
        const int s = key < 0 ? -key : key;
        statement += " ORDER BY " + sql_order_term(d, key, s - 1);
        for (int i = 0; i < d.column_count; ++i)
            statement += QByteArray(",") + d.column_names[i] + (key < 0 ? " DESC" : "");
    } else if (!selection_order.isEmpty()) {
        statement += " ORDER BY " + selection_order;
    }
    return statement;
}

QByteArray sql_key_condition(const QByteArray &column, const std::vector<std::pair<uint64_t, uint64_t>> &runs)
{
    constexpr uint64_t LISTED = 3; // runs up to this long are listed
    QByteArray listed, ranges;
    for (const auto &[first, length] : runs) {
        if (length == 0)
            continue;
        if (length <= LISTED) {
            for (uint64_t k = first; k < first + length; ++k)
                listed += (listed.isEmpty() ? "" : ",") + QByteArray::number(quint64(k));
        } else {
            ranges += (ranges.isEmpty() ? "" : " OR ") + column + " BETWEEN " + QByteArray::number(quint64(first)) +
                      " AND " + QByteArray::number(quint64(first + length - 1));
        }
    }
    if (!listed.isEmpty())
        ranges += (ranges.isEmpty() ? "" : " OR ") + column + " IN (" + listed + ")";
    return ranges.isEmpty() ? QByteArray("FALSE") : "(" + ranges + ")";
}

QByteArray sql_explain(const QByteArray &statement)
{
    return "EXPLAIN " + statement;
}

QByteArray sql_force_index(const QByteArray &statement, const QByteArray &table, const QByteArray &index)
{
    const QByteArray from = " FROM " + table + " ";
    const qsizetype at = statement.indexOf(from);
    if (at < 0)
        return QByteArray();
    QByteArray quoted = index;
    return statement.left(at + from.size()) + "FORCE INDEX (`" + quoted.replace('`', "``") + "`) " +
           statement.mid(at + from.size());
}

QByteArray sql_stamp_sound(const QByteArray &column)
{
    // Date arithmetic gives NULL for zero or impossible parts.
    return "IFNULL(LENGTH(" + column + ")=19 AND DATE_FORMAT(" + column + " + INTERVAL 0 SECOND,'%Y-%m-%d %H:%i:%s')=" +
           column + ",0)";
}

QByteArray sql_seconds_until(const QByteArray &column, const QByteArray &wall_time)
{
    return "TIMESTAMPDIFF(SECOND," + column + ",'" + wall_time + "')";
}

QByteArray sql_clock_texts()
{
    return "DATE_FORMAT(UTC_TIMESTAMP(),'%Y-%m-%d %H:%i:%s'),DATE_FORMAT(NOW(),'%Y-%m-%d %H:%i:%s')";
}

QByteArray sql_clock_text_ahead(int hours)
{
    return "DATE_FORMAT(GREATEST(UTC_TIMESTAMP(),NOW())+INTERVAL " + QByteArray::number(hours) +
           " HOUR,'%Y-%m-%d %H:%i:%s')";
}

namespace {

// The local copy's columns, in the order of copy_source_record's fields.
const char *const COPY_COLUMNS[] = {"numhistoric", "codsid", "codtest", "dattat0",
                                    "timdiff01", "timdiff12", "timdiff23", "timdiff34",
                                    "timthresholdT0", "timthresholdT1", "timthresholdT2", "timthresholdT3"};

} // namespace

QByteArray sql_copy_columns()
{
    QByteArray list;
    for (const char *name : COPY_COLUMNS) {
        if (!list.isEmpty())
            list += ',';
        list += name;
    }
    return list;
}

QByteArray sql_copy_count()
{
    return "SELECT count(*),(SELECT max(numhistoric) FROM hreqtest_tat),(SELECT COLLATION_NAME FROM "
           "information_schema.COLUMNS WHERE TABLE_SCHEMA=DATABASE() AND TABLE_NAME='hreqtest_tat' AND "
           "COLUMN_NAME='dattat0') FROM hreqtest_tat";
}

QByteArray sql_copy_read(int64_t after, int64_t upto, int64_t limit)
{
    QByteArray condition;
    if (after != INT64_MIN)
        condition = "numhistoric>" + key_text(after);
    if (upto != INT64_MAX)
        condition += QByteArray(condition.isEmpty() ? "" : " AND ") + "numhistoric<=" + key_text(upto);
    return "SELECT " + sql_copy_columns() + " FROM hreqtest_tat" + sql_where(condition) +
           " ORDER BY numhistoric LIMIT " + key_text(limit);
}

QByteArray sql_copy_range(int64_t first, int64_t last)
{
    return "SELECT " + sql_copy_columns() + " FROM hreqtest_tat WHERE numhistoric BETWEEN " + key_text(first) +
           " AND " + key_text(last) + " ORDER BY numhistoric";
}

QByteArray sql_copy_checksum()
{
    // CONCAT_WS leaves NULLs out; the mask (never NULL) tells which were. The
    // separator in utf8mb4 makes the text utf8mb4, as the connection
    // delivers it, whatever the columns' own character set (a CONVERT around
    // it cost a fifth more at 5M records: 5.6 s against 4.6 s).
    QByteArray mask;
    int bit = 0;
    for (const char *name : COPY_COLUMNS) {
        if (!mask.isEmpty())
            mask += '+';
        mask += "((" + QByteArray(name) + " IS NULL)<<" + QByteArray::number(bit++) + ")";
    }
    return "CRC32(CONCAT_WS(CHAR(31 USING utf8mb4)," + sql_copy_columns() + "," + mask + "))";
}

QByteArray sql_copy_range_sums(int64_t range_keys, int64_t upto)
{
    return "SELECT numhistoric DIV " + key_text(range_keys) + ",count(*),SUM(" + sql_copy_checksum() +
           ") FROM hreqtest_tat WHERE numhistoric<=" + key_text(upto) + " GROUP BY 1 ORDER BY 1";
}
