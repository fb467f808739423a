// The two TAT tables: descriptors and filters, the shared sort key, the page of
// rows behind each virtual grid, row counts and header texts.
#include "db/rowcache.h"

#include "db/session.h"
#include "kit/text.h"
#include "res/strings.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

namespace {

constexpr int SINGLE_VALUE_BUFFER = 4096;

const char *const historic_columns[] = {
    "numhistoric", "codoid",   "codsid",   "codtest",        "dattat0",        "timdiff01",
    "dattat1",     "timdiff12", "dattat2", "timdiff23",      "dattat3",        "timdiff34",
    "dattat4",     "timthresholdT0", "timthresholdT1", "timthresholdT2", "timthresholdT3",
};
constexpr int historic_column_count = int(sizeof historic_columns / sizeof historic_columns[0]);

bool is_duration_name(const char *name)
{
    return std::strncmp(name, "timdiff", 7) == 0 || std::strncmp(name, "timthreshold", 12) == 0;
}

void fill_descriptor(table_descriptor &d, const char *name, int skip)
{
    d.name = name;
    d.column_count = historic_column_count - skip;
    for (int i = 0; i < d.column_count; ++i) {
        d.column_names[i] = historic_columns[i + skip];
        d.is_duration[i] = is_duration_name(d.column_names[i]);
    }
}

struct descriptors {
    table_descriptor d[3]{}; // index 0 unused: no name, no columns
    descriptors()
    {
        fill_descriptor(d[TABLE_HISTORIC], "hreqtest_tat", 0);
        fill_descriptor(d[TABLE_CURRENT], "reqtest_tat", 1);
    }
};

descriptors &all_tables()
{
    static descriptors tables;
    return tables;
}

bool valid_table(int t)
{
    return t == TABLE_HISTORIC || t == TABLE_CURRENT;
}

struct row_page {
    std::vector<QString> cells; // PAGE_SLOTS per row; a null QString is an empty slot
    bool present = false;
    int held_first = 0;
    int held_last = -1;
    int slots_per_row = PAGE_SLOTS;
    int rows_filled = 0;
    int rows_allocated = 0;
    int held_sort = 0;
    // A page statement is running (its error prompt may be shown): the cells
    // are being filled and the held rows do not describe them yet.
    bool loading = false;
};

row_page pages[3];
int current_sort_key = 0;

// Cut to at most max bytes without splitting a UTF-8 sequence.
QByteArray cut_bound(const QByteArray &text, int max)
{
    if (text.size() <= max)
        return text;
    qsizetype n = max;
    while (n > 0 && (static_cast<unsigned char>(text.at(n)) & 0xC0) == 0x80)
        --n;
    return text.left(n);
}

// One column condition: both bounds inclusive, each an escaped string literal.
// Duration columns compare their values in seconds, others compare as text.
void append_condition(QByteArray &out, const table_descriptor &d, int i)
{
    const QByteArray name(d.column_names[i]);
    const QByteArray lower = '\'' + db_escape(d.filter_lower[i]) + '\'';
    const QByteArray upper = '\'' + db_escape(d.filter_upper[i]) + '\'';
    if (d.is_duration[i]) {
        // BETWEEN: the same bounds, the column's value computed once per row.
        out += sql_duration_seconds(name) + " BETWEEN " + sql_duration_seconds(lower) + " AND " +
               sql_duration_seconds(upper);
    } else {
        out += name + ">=" + lower + " AND " + name + "<=" + upper;
    }
}

} // namespace

table_descriptor &table(int t)
{
    return all_tables().d[valid_table(t) ? t : 0];
}

QString column_caption(int t, int i)
{
    const table_descriptor &d = table(t);
    if (i < 0 || i >= d.column_count || !d.column_names[i])
        return QString();
    return QString::fromLatin1(d.column_names[i]);
}

void set_column_range(int t, int i, const QByteArray &lower, const QByteArray &upper, int filter_on)
{
    table_descriptor &d = table(t);
    if (!valid_table(t) || i < 0 || i >= MAX_TABLE_COLUMNS)
        return;
    d.filter_lower[i] = cut_bound(lower, FILTER_BOUND_MAX);
    d.filter_upper[i] = cut_bound(upper, FILTER_BOUND_MAX);
    d.filter_on[i] = filter_on;
}

int sort_key()
{
    return current_sort_key;
}

void set_sort_key(int key)
{
    current_sort_key = key;
}

QByteArray sql_duration_seconds(const QByteArray &column)
{
    // The value is read as text: string functions turn TIME values into their
    // text (no TIME_TO_SEC, which clips at 838:59:59). Exactly three ':' fields,
    // else NULL. Each field follows the text-to-integer rule: blanks, sign,
    // digits up to the first other character.
    //
    // Short texts (at most 18 characters, no \n \v \f \r, which the server would
    // skip as blanks) take the server's integer cast, which reads a field exactly
    // so; no field then exceeds 14 digits and nothing overflows. Other texts take
    // the numeric prefix by pattern, saturated to 64 bits, and each product
    // saturated as the program does. Patterns are built without backslashes so
    // that they mean the same under any sql_mode.
    const QByteArray &x = column;
    const QByteArray breaks = "CHAR(10,11,12,13 USING utf8mb4)";
    const QByteArray field_class = "'[^:'," + breaks + ",']*'";
    const QByteArray three_short_fields =
        "CONCAT('^'," + field_class + ",':'," + field_class + ",':'," + field_class + ",'$')";
    const QByteArray hours = "SUBSTRING_INDEX(" + x + ",':',1)";
    const QByteArray minutes = "SUBSTRING_INDEX(SUBSTRING_INDEX(" + x + ",':',2),':',-1)";
    const QByteArray seconds = "SUBSTRING_INDEX(" + x + ",':',-1)";
    const auto fast = [](const QByteArray &f) { return "CAST(" + f + " AS SIGNED)"; };
    const auto slow = [](const QByteArray &f, const char *factor) {
        const QByteArray number = "LEAST(GREATEST(CAST(REGEXP_SUBSTR(" + f +
                                  ",CONCAT('^[ ',CHAR(9 USING utf8mb4),']*[-+]?[0-9]+')) AS DECIMAL(65,0)),"
                                  "-9223372036854775808),9223372036854775807)";
        return "LEAST(GREATEST(" + number + "*" + factor + ",-2305843009213693951),2305843009213693951)";
    };
    return "(CASE WHEN CHAR_LENGTH(" + x + ")<=18 AND " + x + " RLIKE " + three_short_fields + " THEN " +
           fast(hours) + "*3600+" + fast(minutes) + "*60+" + fast(seconds) + " WHEN CHAR_LENGTH(" + x +
           ")-CHAR_LENGTH(REPLACE(" + x + ",':',''))<>2 THEN NULL ELSE CAST(" + slow(hours, "3600") + "+" +
           slow(minutes, "60") + "+" + slow(seconds, "1") + " AS SIGNED) END)";
}

QByteArray db_filter_condition(int t)
{
    QByteArray condition("");
    if (!valid_table(t))
        return condition;
    const table_descriptor &d = table(t);
    for (int i = 0; i < d.column_count; ++i) {
        if (!d.filter_on[i])
            continue;
        if (!condition.isEmpty())
            condition += " AND ";
        append_condition(condition, d, i);
    }
    return condition;
}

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
    QByteArray statement = QByteArray("SELECT count(*) FROM ") + table(t).name;
    const QByteArray condition = db_filter_condition(t);
    if (!condition.isEmpty())
        statement += " WHERE " + condition;
    char buffer[SINGLE_VALUE_BUFFER] = {};
    if (db_execute(statement, single_value_callback, buffer) != 0)
        return 0;
    const int64_t n = text_to_integer(buffer);
    if (n < 0)
        return 0;
    return n > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : int(n);
}

int page_row_callback(void *user_data, int column_count, char **values)
{
    const intptr_t t = reinterpret_cast<intptr_t>(user_data);
    if (!valid_table(int(t)))
        return 0;
    row_page &p = pages[t];
    if (!p.present || p.rows_filled >= p.rows_allocated)
        return 0; // more rows than asked for: not stored, not counted
    QString *slot = p.cells.data() + size_t(p.rows_filled) * size_t(p.slots_per_row);
    const int n = column_count < p.slots_per_row ? column_count : p.slots_per_row;
    for (int i = 0; i < n; ++i)
        slot[i] = QString::fromUtf8(values[i]);
    ++p.rows_filled;
    return 0;
}

void page_release(int t)
{
    if (!valid_table(t))
        return;
    row_page &p = pages[t];
    if (!p.present)
        return;
    std::vector<QString>().swap(p.cells);
    p.present = false;
    p.rows_allocated = 0;
}

namespace {
// Closing the session drops both pages: their rows came through it.
void release_pages()
{
    page_release(TABLE_HISTORIC);
    page_release(TABLE_CURRENT);
}
[[maybe_unused]] const bool pages_follow_session = (db_add_close_listener(release_pages), true);
} // namespace

int page_load(int t, int first, int end)
{
    if (first == -1 || end == -1)
        return 0;
    if (!valid_table(t))
        return -2;
    row_page &p = pages[t];
    // A request made while this table's statement waits at the error prompt
    // (a repaint behind it) gets nothing rather than a second statement that
    // would replace the page being filled.
    if (p.loading)
        return -2;
    if (p.present && first >= p.held_first && end <= p.held_last + 1)
        return 0;
    if (first < 1 || end < first)
        return -2;
    page_release(t);

    const int rows = end - first;
    try {
        p.cells.assign(size_t(rows) * size_t(p.slots_per_row), QString());
    } catch (const std::bad_alloc &) {
        std::vector<QString>().swap(p.cells);
        return -2;
    }
    p.present = true;
    p.rows_filled = 0;
    p.rows_allocated = rows;

    const table_descriptor &d = table(t);
    QByteArray statement = QByteArray("SELECT * FROM ") + d.name;
    const QByteArray condition = db_filter_condition(t);
    if (!condition.isEmpty())
        statement += " WHERE " + condition;
    const int key = current_sort_key;
    const int s = key < 0 ? -key : key;
    // A key beyond this table's columns (the shared key set in the other
    // table's view) orders nothing.
    if (s > 0 && s <= d.column_count) {
        const int i = s - 1;
        statement += " ORDER BY ";
        statement += d.is_duration[i] ? sql_duration_seconds(d.column_names[i]) : QByteArray(d.column_names[i]);
        if (key < 0)
            statement += " DESC";
    }
    statement += " LIMIT " + QByteArray::number(unsigned(first - 1)) + "," + QByteArray::number(unsigned(rows));

    p.loading = true;
    const int rc = db_execute(statement, page_row_callback, reinterpret_cast<void *>(intptr_t(t)));
    p.loading = false;
    if (rc != 0 || !p.present) { // failed, or released while the prompt was shown
        page_release(t);
        return -2;
    }
    p.held_first = first;
    p.held_last = first + p.rows_filled - 1;
    p.held_sort = key;
    return 0;
}

namespace {

// A page statement that failed, or was ignored at the error prompt, is not run
// again for the other cells of the same drawing (one prompt per drawing instead
// of one per visible cell); the next turn of the event loop tries again.
bool retry_blocked[3] = {false, false, false};

void block_retry(int t)
{
    if (!QCoreApplication::instance())
        return;
    retry_blocked[t] = true;
    QTimer::singleShot(0, [t] { retry_blocked[t] = false; });
}

} // namespace

QString cell_text(int c, int t, int r)
{
    if (c == 0)
        return QString::number(unsigned(r));
    if (!valid_table(t) || c < 0)
        return QString();
    if (r == 0) {
        const table_descriptor &d = table(t);
        const int i = c - 1;
        const QString caption = column_caption(t, i);
        if (caption.isNull())
            return QString();
        if (!d.filter_on[i])
            return caption;
        return caption + QStringLiteral(" (>=") + QString::fromUtf8(d.filter_lower[i]) +
               QStringLiteral(") AND (<=") + QString::fromUtf8(d.filter_upper[i]) + QStringLiteral(")");
    }
    row_page &p = pages[t];
    if (p.loading)
        return QString();
    if (!(p.present && r >= p.held_first && r <= p.held_last && current_sort_key == p.held_sort)) {
        if (retry_blocked[t])
            return QString();
        if (current_sort_key != p.held_sort)
            page_release(t);
        const uint32_t ignored = db_session().statements_ignored;
        if (page_load(t, r, r + PAGE_ROWS) != 0 || db_session().statements_ignored != ignored) {
            if (db_is_open())
                block_retry(t);
            return QString();
        }
        if (!p.present || r < p.held_first || r > p.held_last)
            return QString();
    }
    if (c > p.slots_per_row)
        return QString();
    const QString &cell = p.cells[size_t(r - p.held_first) * size_t(p.slots_per_row) + size_t(c - 1)];
    return cell.isNull() ? QStringLiteral("") : cell;
}

QString row_count_text(int t)
{
    const int n = db_count_rows(t);
    const QString text = n > 0 ? QString::number(unsigned(n)) : resource_text(137);
    if (text.isEmpty())
        return QString();
    return text;
}

QString historic_row_count_text()
{
    return row_count_text(TABLE_HISTORIC);
}

QString current_row_count_text()
{
    return row_count_text(TABLE_CURRENT);
}

bool page_held(int t, int *first, int *last)
{
    if (!valid_table(t))
        return false;
    const row_page &p = pages[t];
    if (first)
        *first = p.held_first;
    if (last)
        *last = p.held_last;
    return p.present;
}
