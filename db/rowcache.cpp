// The two TAT tables: descriptors and filters, the shared sort key, the page of
// rows behind each virtual grid, row counts and header texts.
#include "db/rowcache.h"

#include "db/columns.h"
#include "db/session.h"
#include "kit/text.h"
#include "kit/waiting.h"
#include "res/strings.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdint>
#include <cstring>
#include <algorithm>
#include <limits>
#include <map>
#include <memory>
#include <new>
#include <unordered_map>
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

// How the rows of a table's view are found. hreqtest_tat pages by its key
// (numhistoric): an unsorted view from the keys of rows already seen, a sorted
// or filtered view from the keys of the whole view in display order, taken
// once. reqtest_tat has no key and pages by offset.
enum paging_mode { PAGING_OFFSET, PAGING_NEAREST_KEY, PAGING_KEY_ORDER };

// A page this many rows or fewer away from a known key is read by skipping
// rows after that key; farther away the key of the page's first row is looked
// up first.
constexpr int NEAR_ROWS = 5000;
constexpr size_t MAX_ANCHORS = 4096;
// A sorted view's page within this many rows of its top comes from the
// server's own top-rows sort; the whole order of keys is read behind it.
constexpr int TOP_ROWS = 1000;

struct table_view {
    // Held row count under the filters, for the texts and the grid.
    bool count_known = false;
    int count = 0;
    // Unfiltered hreqtest_tat: the largest key when counted. Pages stay within
    // it, so rows added since do not shift the rows counted.
    bool bound_known = false;
    int64_t bound = 0;
    // The view was read afresh and not yet taken by a new grid.
    bool fresh = false;
    // Sorted or filtered hreqtest_tat: the keys of the view in display order.
    bool order_built = false;
    int order_sort = 0;
    QByteArray order_condition;
    std::vector<int64_t> keys;
    // The key column held something other than integers: offset paging.
    bool keys_failed = false;
    // Unsorted, unfiltered hreqtest_tat: keys of grid rows seen (row -> key),
    // for the sort key they were seen under.
    std::map<int, int64_t> anchors;
    int anchors_sort = 0;
};

table_view views[3];

// The page a drawing could not wait for, read at the next turn of the event
// loop (the first one asked for in a drawing).
struct deferred_page {
    bool scheduled = false;
    int t = 0;
    int r = 0;
};
deferred_page deferred;
// A table whose page the user cancelled: its drawings leave slow pages
// unread until the grid scrolls (resume_page_reads) or the view is read
// afresh.
bool reads_held[3] = {false, false, false};

struct table_selection {
    QByteArray condition; // empty: none
    QByteArray order;
};
table_selection selections[3];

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
    // A new order is a new request: pages cancelled under the old one may be read.
    reads_held[TABLE_HISTORIC] = reads_held[TABLE_CURRENT] = false;
}

QByteArray sql_duration_seconds(const QByteArray &column)
{
    // The rule of duration_seconds (kit/text.h), on the server. The value is
    // read as text (TIME values become their text; TIME_TO_SEC alone would clip
    // at 838:59:59 and accept many other forms).
    //
    // Fast path: a text that TIME_FORMAT writes back byte for byte is H:MM:SS
    // with hours 0 to 838 and minutes and seconds below 60, or the same after
    // a '-'; TIME_TO_SEC reads it exactly. Texts below '0' are the negative
    // ones.
    //
    // Other texts: exactly two ':', each field blanks, an optional '+' and
    // digits (patterns built without backslashes in the statement, so that
    // they mean the same under any sql_mode), the value at most
    // DURATION_MAX_SECONDS. DECIMAL(65,0) keeps over-long digit strings above
    // the limit.
    const QByteArray &x = column;
    const QByteArray limit = QByteArray::number(qint64(DURATION_MAX_SECONDS));
    const QByteArray field_pattern =
        "CONCAT('^[ ',CHAR(9 USING utf8mb4),']*[+]?[0-9]+',CHAR(92 USING utf8mb4),'z')";
    const QByteArray fields[3] = {"SUBSTRING_INDEX(" + x + ",':',1)",
                                  "SUBSTRING_INDEX(SUBSTRING_INDEX(" + x + ",':',2),':',-1)",
                                  "SUBSTRING_INDEX(" + x + ",':',-1)"};
    QByteArray n[3];
    for (int i = 0; i < 3; ++i)
        n[i] = "CAST(REGEXP_SUBSTR(" + fields[i] + ",'[0-9]+') AS DECIMAL(65,0))";
    const QByteArray total = n[0] + "*3600+" + n[1] + "*60+" + n[2];
    return "(CASE WHEN BINARY " + x + "=TIME_FORMAT(" + x + ",'%k:%i:%s') THEN IF(BINARY " + x +
           "<'0',NULL,CAST(TIME_TO_SEC(" + x + ") AS SIGNED)) WHEN CHAR_LENGTH(" + x + ")-CHAR_LENGTH(REPLACE(" + x +
           ",':',''))<>2 THEN NULL WHEN NOT (" + fields[0] + " RLIKE " + field_pattern + " AND " + fields[1] +
           " RLIKE " + field_pattern + " AND " + fields[2] + " RLIKE " + field_pattern + ") THEN NULL WHEN GREATEST(" +
           n[0] + "," + n[1] + "," + n[2] + ")>" + limit + " OR " + total + ">" + limit + " THEN NULL ELSE CAST(" +
           total + " AS SIGNED) END)";
}

namespace {
// A new selection makes the held page, count and order of keys stale.
void forget_view(int t)
{
    page_release(t);
    table_view &v = views[t];
    v.fresh = false;
    v.count_known = false;
    v.order_built = false;
    std::vector<int64_t>().swap(v.keys);
}
} // namespace

void set_table_selection(int t, const QByteArray &condition, const QByteArray &order)
{
    if (!valid_table(t))
        return;
    selections[t] = table_selection{condition, order};
    forget_view(t);
}

void clear_table_selection(int t)
{
    if (!valid_table(t))
        return;
    selections[t] = table_selection{};
    forget_view(t);
}

bool table_selected(int t)
{
    return valid_table(t) && !selections[t].condition.isEmpty();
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
    if (!selections[t].condition.isEmpty()) {
        if (!condition.isEmpty())
            condition += " AND ";
        condition += "(" + selections[t].condition + ")";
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

// A key as the server sends an integer: an optional '-' and decimal digits,
// nothing else, within 64 bits.
bool parse_key(const char *text, int64_t *key)
{
    if (!text)
        return false;
    const char *at = text;
    const bool negative = *at == '-';
    if (negative)
        ++at;
    if (!*at)
        return false;
    uint64_t value = 0;
    for (; *at; ++at) {
        if (*at < '0' || *at > '9')
            return false;
        const unsigned digit = unsigned(*at - '0');
        if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10)
            return false;
        value = value * 10 + digit;
    }
    const uint64_t limit = uint64_t(std::numeric_limits<int64_t>::max()) + (negative ? 1 : 0);
    if (value > limit)
        return false;
    *key = negative ? int64_t(0 - value) : int64_t(value);
    return true;
}

QByteArray key_text(int64_t key)
{
    return QByteArray::number(qlonglong(key));
}

// The sort key as it applies to table t: 0 when it names no column of t (the
// shared key set in the other table's view).
int effective_sort(int t)
{
    const int key = current_sort_key;
    if (key == std::numeric_limits<int>::min())
        return 0;
    const int s = key < 0 ? -key : key;
    return s > 0 && s <= table(t).column_count ? key : 0;
}

// "column" or its seconds for a duration column, with " DESC" for a negative key.
QByteArray order_term(const table_descriptor &d, int key, int i)
{
    QByteArray term = d.is_duration[i] ? sql_duration_seconds(d.column_names[i]) : QByteArray(d.column_names[i]);
    if (key < 0)
        term += " DESC";
    return term;
}

QByteArray where_clause(const QByteArray &condition)
{
    return condition.isEmpty() ? QByteArray() : " WHERE " + condition;
}

// The table's columns by name, a missing one read as an empty text.
QByteArray columns_of(int t)
{
    const table_descriptor &d = table(t);
    return select_list(d.name, d.column_names, d.column_count);
}

// Page statements say it themselves when a table or column is not there.
db_execute_options page_options()
{
    db_execute_options options;
    options.explains = shape_error;
    return options;
}

paging_mode mode_of(int t, int key, const QByteArray &condition)
{
    if (t != TABLE_HISTORIC || views[t].keys_failed)
        return PAGING_OFFSET;
    if ((key == 0 || key == 1 || key == -1) && condition.isEmpty())
        return PAGING_NEAREST_KEY;
    return PAGING_KEY_ORDER;
}

// Rows of a statement gathered before they become a page: width slots a row, and
// the key of each row (first column).
struct gathered_rows {
    int width = PAGE_SLOTS;
    size_t limit = 0;
    size_t count = 0;
    std::vector<QString> cells;
    std::vector<int64_t> keys;
    bool keys_bad = false;
    bool no_memory = false;
};

int gather_row_callback(void *user_data, int column_count, char **values)
{
    gathered_rows &g = *static_cast<gathered_rows *>(user_data);
    if (g.count >= g.limit || g.no_memory)
        return 0;
    try {
        g.cells.resize((g.count + 1) * size_t(g.width));
        g.keys.push_back(0);
    } catch (const std::bad_alloc &) {
        g.no_memory = true;
        return 0;
    }
    QString *slot = g.cells.data() + g.count * size_t(g.width);
    const int n = column_count < g.width ? column_count : g.width;
    for (int i = 0; i < n; ++i)
        slot[i] = QString::fromUtf8(values[i]);
    if (column_count < 1 || !parse_key(values[0], &g.keys.back()))
        g.keys_bad = true;
    ++g.count;
    return 0;
}

int key_row_callback(void *user_data, int column_count, char **values)
{
    gathered_rows &g = *static_cast<gathered_rows *>(user_data);
    if (g.no_memory)
        return 0;
    int64_t key = 0;
    if (column_count < 1 || !parse_key(values[0], &key)) {
        g.keys_bad = true;
        return 0;
    }
    try {
        g.keys.push_back(key);
    } catch (const std::bad_alloc &) {
        g.no_memory = true;
    }
    return 0;
}

// Runs a statement into g; false when it failed or was ignored at the prompt.
bool gather(const QByteArray &statement, gathered_rows &g, row_callback callback)
{
    const uint32_t ignored = db_session().statements_ignored;
    const int rc = db_execute(statement, callback, &g, page_options());
    return rc == 0 && db_session().statements_ignored == ignored && !g.no_memory;
}

// Makes rows first.. of table t the given rows of g, in that order (-1: a row
// with no values).
bool install_page(int t, int first, gathered_rows &g, const std::vector<int> &order)
{
    row_page &p = pages[t];
    page_release(t);
    try {
        p.cells.assign(order.size() * size_t(p.slots_per_row), QString());
    } catch (const std::bad_alloc &) {
        std::vector<QString>().swap(p.cells);
        return false;
    }
    for (size_t r = 0; r < order.size(); ++r) {
        if (order[r] < 0)
            continue;
        QString *from = g.cells.data() + size_t(order[r]) * size_t(g.width);
        QString *to = p.cells.data() + r * size_t(p.slots_per_row);
        for (int i = 0; i < g.width && i < p.slots_per_row; ++i)
            to[i] = std::move(from[i]);
    }
    p.present = true;
    p.rows_allocated = int(order.size());
    p.rows_filled = int(order.size());
    p.held_first = first;
    p.held_last = first + int(order.size()) - 1;
    return true;
}

// Designed page statement by offset; under a sort, every column breaks ties.
int load_by_offset(int t, int first, int end, int key, const QByteArray &condition)
{
    row_page &p = pages[t];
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
    QByteArray statement = "SELECT " + columns_of(t) + " FROM " + d.name + where_clause(condition);
    if (key != 0) {
        const int s = key < 0 ? -key : key;
        statement += " ORDER BY " + order_term(d, key, s - 1);
        for (int i = 0; i < d.column_count; ++i)
            statement += QByteArray(",") + d.column_names[i] + (key < 0 ? " DESC" : "");
    } else if (!selections[t].order.isEmpty()) {
        statement += " ORDER BY " + selections[t].order;
    }
    statement += " LIMIT " + QByteArray::number(unsigned(first - 1)) + "," + QByteArray::number(unsigned(rows));
    const int rc = db_execute(statement, page_row_callback, reinterpret_cast<void *>(intptr_t(t)), page_options());
    if (rc != 0 || !p.present) // failed, or released while the prompt was shown
        return -2;
    p.held_first = first;
    p.held_last = first + p.rows_filled - 1;
    return 0;
}

void remember_anchor(table_view &v, int row, int64_t key)
{
    if (v.anchors.size() >= MAX_ANCHORS)
        v.anchors.clear();
    v.anchors[row] = key;
}

// Where a page of an unsorted view starts reading: known row a before the
// page (0: the start) and b after it (count + 1: the end, when the count and
// its bound are known), and the rows to skip from either.
struct near_plan {
    int a = 0;
    int64_t ka = 0;
    bool b_keyed = false;
    int b = 0;
    int64_t kb = 0;
    int rows = 0;
    int64_t skip_forward = 0;
    int64_t skip_backward = std::numeric_limits<int64_t>::max();
    // Too far from both: the row's key is looked up first.
    bool far() const { return std::min(skip_forward, skip_backward) > NEAR_ROWS; }
};

// Known rows are the view's anchors unless with_anchors is false (they were
// seen under another sort).
near_plan plan_near_key(const table_view &v, int first, int end, bool with_anchors = true)
{
    near_plan plan;
    static const std::map<int, int64_t> none;
    const std::map<int, int64_t> &anchors = with_anchors ? v.anchors : none;
    auto below = anchors.lower_bound(first);
    if (below != anchors.begin()) {
        --below;
        plan.a = below->first;
        plan.ka = below->second;
    }
    plan.rows = end - first;
    bool have_b = false;
    if (auto above = anchors.lower_bound(end); above != anchors.end()) {
        have_b = plan.b_keyed = true;
        plan.b = above->first;
        plan.kb = above->second;
    } else if (v.count_known && v.bound_known && first <= v.count) {
        have_b = true;
        plan.b = v.count + 1;
        plan.rows = std::min(plan.rows, plan.b - first); // the page ends with the table
    }
    plan.skip_forward = int64_t(first) - plan.a - 1;
    if (have_b)
        plan.skip_backward = int64_t(plan.b) - (first + plan.rows);
    return plan;
}

// Unsorted (or sorted by the key) hreqtest_tat without a filter: from the
// nearest row whose key is known, before or after the page, or from either end.
int load_near_key(int t, int first, int end, int key)
{
    table_view &v = views[t];
    if (v.anchors_sort != key) {
        v.anchors.clear();
        v.anchors_sort = key;
    }
    const bool ascending = key >= 0;
    const QByteArray name = table(t).name;
    const QByteArray forward = ascending ? " ORDER BY numhistoric" : " ORDER BY numhistoric DESC";
    const QByteArray backward = ascending ? " ORDER BY numhistoric DESC" : " ORDER BY numhistoric";
    const auto where = [&](const QByteArray &op, int64_t k, bool with_key) {
        QByteArray condition;
        if (v.bound_known)
            condition = "numhistoric<=" + key_text(v.bound);
        if (with_key)
            condition += QByteArray(condition.isEmpty() ? "" : " AND ") + "numhistoric" + op + key_text(k);
        return where_clause(condition);
    };
    const QByteArray after = ascending ? ">" : "<";
    const QByteArray before = ascending ? "<" : ">";
    const QByteArray from = ascending ? ">=" : "<=";

    const near_plan plan = plan_near_key(v, first, end);
    const int a = plan.a, b = plan.b, rows = plan.rows;
    const int64_t ka = plan.ka, kb = plan.kb;
    const bool b_keyed = plan.b_keyed;
    const int64_t skip_forward = plan.skip_forward, skip_backward = plan.skip_backward;

    gathered_rows g;
    g.limit = size_t(rows);
    QByteArray statement;
    bool reversed = false;
    if (plan.far()) {
        // Far from every known row: the key of row first, then the page from it.
        gathered_rows k;
        QByteArray lookup = "SELECT numhistoric FROM " + name;
        if (skip_forward <= skip_backward)
            lookup += where(after, ka, a > 0) + forward + " LIMIT " + QByteArray::number(skip_forward) + ",1";
        else
            lookup += where(before, kb, b_keyed) + backward + " LIMIT " +
                      QByteArray::number(int64_t(b) - first - 1) + ",1";
        if (!gather(lookup, k, key_row_callback))
            return -2;
        if (k.keys_bad)
            return 1;
        if (k.keys.empty())
            return install_page(t, first, g, {}) ? 0 : -2;
        statement = "SELECT " + columns_of(t) + " FROM " + name + where(from, k.keys.front(), true) + forward + " LIMIT " +
                    QByteArray::number(rows);
    } else if (skip_forward <= skip_backward) {
        statement = "SELECT " + columns_of(t) + " FROM " + name + where(after, ka, a > 0) + forward + " LIMIT " +
                    QByteArray::number(skip_forward) + "," + QByteArray::number(rows);
    } else {
        statement = "SELECT " + columns_of(t) + " FROM " + name + where(before, kb, b_keyed) + backward + " LIMIT " +
                    QByteArray::number(skip_backward) + "," + QByteArray::number(rows);
        reversed = true;
    }
    if (!gather(statement, g, gather_row_callback))
        return -2;
    if (g.keys_bad)
        return 1;
    std::vector<int> order(g.count);
    for (size_t i = 0; i < g.count; ++i)
        order[i] = int(reversed ? g.count - 1 - i : i);
    // Keys strictly in the view's order, or they are no usable key (a text
    // column, or equal keys): the caller pages by offset instead.
    for (size_t i = 1; i < order.size(); ++i) {
        const int64_t previous = g.keys[size_t(order[i - 1])], next = g.keys[size_t(order[i])];
        if (ascending ? next <= previous : next >= previous)
            return 1;
    }
    if (!install_page(t, first, g, order))
        return -2;
    if (!order.empty()) {
        remember_anchor(v, first, g.keys[size_t(order.front())]);
        remember_anchor(v, first + int(order.size()) - 1, g.keys[size_t(order.back())]);
    }
    return 0;
}

// The ORDER BY of a sorted or filtered hreqtest_tat view: equal values are
// ordered by the key.
QByteArray order_by(int t, int key)
{
    const int s = key < 0 ? -key : key;
    QByteArray order = " ORDER BY ";
    if (s > 1)
        order += order_term(table(t), key, s - 1) + ",";
    else if (key == 0 && !selections[t].order.isEmpty())
        order += selections[t].order + ",";
    order += key < 0 ? "numhistoric DESC" : "numhistoric";
    return order;
}

void reserve_keys(const table_view &v, gathered_rows &g)
{
    try {
        if (v.count_known && v.count > 0)
            g.keys.reserve(size_t(v.count));
    } catch (const std::bad_alloc &) {
    }
}

// Makes the keys of g the view's order for (key, condition); 1 when the key
// column holds no usable keys.
int take_order(int t, int key, const QByteArray &order_condition, gathered_rows &g)
{
    table_view &v = views[t];
    if (g.keys_bad) {
        v.keys_failed = true;
        return 1;
    }
    v.keys.swap(g.keys);
    v.order_built = true;
    v.order_sort = key;
    v.order_condition = order_condition;
    return 0;
}

// The statement that reads a view's keys in display order.
QByteArray order_statement(int t, int key, const QByteArray &condition)
{
    return QByteArray("SELECT numhistoric FROM ") + table(t).name + where_clause(condition) + order_by(t, key);
}

// Drops the view's order (and its memory) before another is read.
void drop_order_keys(table_view &v)
{
    v.order_built = false;
    std::vector<int64_t>().swap(v.keys);
}

// The keys of a sorted or filtered hreqtest_tat view in display order, read
// as they arrive.
int build_order(int t, int key, const QByteArray &condition)
{
    table_view &v = views[t];
    drop_order_keys(v);
    const QByteArray statement = order_statement(t, key, condition);
    gathered_rows g;
    reserve_keys(v, g);
    if (!gather(statement, g, key_row_callback))
        return -2;
    return take_order(t, key, condition + selections[t].order, g);
}

// The order of keys being read in the background, for the view it was asked
// for.
struct background_order {
    bool running = false;
    unsigned generation = 0;
    int t = 0;
    int key = 0;
    QByteArray order_condition;
};
background_order pending;

// Reads the view's order of keys behind the page just shown, while the window
// goes on; a page needed before it arrives waits for the rest.
void start_background_order(int t, int key, const QByteArray &condition)
{
    drop_order_keys(views[t]);
    auto g = std::make_shared<gathered_rows>();
    reserve_keys(views[t], *g);
    const QByteArray order_condition = condition + selections[t].order;
    const unsigned generation = ++pending.generation;
    pending.running = db_background_start(order_statement(t, key, condition), key_row_callback, g.get(),
                                          [g, t, key, order_condition, generation](int code) {
                                              if (generation != pending.generation)
                                                  return;
                                              pending.running = false;
                                              if (code == 0 && !g->no_memory)
                                                  take_order(t, key, order_condition, *g);
                                          });
    if (pending.running) {
        pending.t = t;
        pending.key = key;
        pending.order_condition = order_condition;
    }
}

// A page near the top of a sorted or filtered view whose order is not read
// yet: the server's top rows, then the order read in the background.
int load_top(int t, int first, int end, int key, const QByteArray &condition)
{
    gathered_rows g;
    g.limit = size_t(end - first);
    const QByteArray statement = "SELECT " + columns_of(t) + " FROM " + table(t).name + where_clause(condition) +
                                 order_by(t, key) + " LIMIT " + QByteArray::number(unsigned(first - 1)) + "," +
                                 QByteArray::number(unsigned(end - first));
    if (!gather(statement, g, gather_row_callback))
        return -2;
    std::vector<int> order(g.count);
    for (size_t i = 0; i < g.count; ++i)
        order[i] = int(i);
    if (!install_page(t, first, g, order))
        return -2;
    start_background_order(t, key, condition);
    return 0;
}

// A page of a sorted or filtered hreqtest_tat view: its rows by their keys.
int load_by_order(int t, int first, int end, int key, const QByteArray &condition)
{
    table_view &v = views[t];
    const QByteArray order_condition = condition + selections[t].order;
    const auto order_current = [&] {
        return v.order_built && v.order_sort == key && v.order_condition == order_condition;
    };
    if (!order_current() && pending.running && pending.t == t && pending.key == key &&
        pending.order_condition == order_condition) {
        // Needed before it arrived: the rest of it now, as any statement waits.
        if (db_background_finish() == DB_CANCELLED)
            return -2;
        if (v.keys_failed)
            return 1;
    }
    if (!order_current()) {
        // The count is known when only the sort changed (a filter change
        // reads the order to count): the top rows need no order yet.
        if (v.count_known && end - 1 <= TOP_ROWS)
            return load_top(t, first, end, key, condition);
        const int rc = build_order(t, key, condition);
        if (rc != 0)
            return rc;
    }
    gathered_rows g;
    const size_t from = size_t(first - 1);
    const size_t to = std::min(v.keys.size(), size_t(end - 1));
    if (from >= to)
        return install_page(t, first, g, {}) ? 0 : -2;
    std::unordered_map<int64_t, int> position;
    QByteArray statement = "SELECT " + columns_of(t) + " FROM " + table(t).name + " WHERE numhistoric IN (";
    for (size_t i = from; i < to; ++i) {
        if (!position.emplace(v.keys[i], int(i - from)).second)
            return 1; // equal keys: no key
        if (i > from)
            statement += ',';
        statement += key_text(v.keys[i]);
    }
    statement += ')';
    g.limit = (to - from) + 1;
    if (!gather(statement, g, gather_row_callback))
        return -2;
    if (g.keys_bad || g.count > to - from)
        return 1;
    // Rows gone since the order was read stay empty.
    std::vector<int> order(to - from, -1);
    for (size_t i = 0; i < g.count; ++i) {
        auto at = position.find(g.keys[i]);
        if (at == position.end() || order[size_t(at->second)] >= 0)
            return 1;
        order[size_t(at->second)] = int(i);
    }
    return install_page(t, first, g, order) ? 0 : -2;
}

// Closing the session drops pages, orders and counts: they came through it.
[[maybe_unused]] const bool views_follow_session = (db_add_close_listener(table_views_reset), true);

// The table's columns read again after a statement found a table or column
// missing; true when they differ from what was held.
bool recheck_shape(int t)
{
    const table_descriptor &d = table(t);
    const table_shape before = table_shape_of(d.name);
    if (check_table_shape(d.name, d.column_names, d.column_count) != 0)
        return false;
    const table_shape after = table_shape_of(d.name);
    return before.table_missing != after.table_missing || before.missing != after.missing;
}

// Whether the last statement sent since `executed` failed for a missing
// table or column.
bool shape_failed_since(uint32_t executed)
{
    return db_session().statements_executed != executed && shape_error(db_failure_error());
}

shape_changed_hook changed_hook;
// Rows of the view have been read since it was last read afresh.
bool view_shown[3] = {false, false, false};

int page_load_once(int t, int first, int end);

} // namespace

int page_load(int t, int first, int end)
{
    const uint32_t executed = db_session().statements_executed;
    const int rc = page_load_once(t, first, end);
    if (rc == 0 && valid_table(t))
        view_shown[t] = true;
    if (rc == 0 || !shape_failed_since(executed) || !recheck_shape(t))
        return rc;
    if (!view_shown[t]) // the first reading of the view: the screen says it
        return table_shape_of(table(t).name).table_missing ? rc : page_load_once(t, first, end);
    // The table changed shape while it was shown: this page is read with its
    // columns as they are now, and the owner reads the view afresh (the
    // count and order held may no longer hold) and says so.
    const table_descriptor &d = table(t);
    const QString why = QString::fromLatin1(d.name) + QStringLiteral(" changed while it was shown: it was read afresh. ") +
                        table_shape_message(d.name);
    if (QCoreApplication::instance() && changed_hook)
        QTimer::singleShot(0, [t, why] {
            if (changed_hook)
                changed_hook(t, why.trimmed());
        });
    if (table_shape_of(d.name).table_missing)
        return rc;
    return page_load_once(t, first, end);
}

void set_shape_changed_hook(shape_changed_hook hook)
{
    changed_hook = std::move(hook);
}

namespace {

int page_load_once(int t, int first, int end)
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

    const int key = effective_sort(t);
    const QByteArray condition = db_filter_condition(t);
    p.loading = true;
    int rc = 1;
    switch (mode_of(t, key, condition)) {
    case PAGING_NEAREST_KEY:
        rc = load_near_key(t, first, end, key);
        break;
    case PAGING_KEY_ORDER:
        rc = load_by_order(t, first, end, key, condition);
        break;
    case PAGING_OFFSET:
        break;
    }
    if (rc > 0) { // the key column holds no usable keys
        views[t].keys_failed = true;
        rc = load_by_offset(t, first, end, key, condition);
    }
    p.loading = false;
    if (rc != 0 || !p.present) { // failed, or released while the prompt was shown
        page_release(t);
        return -2;
    }
    p.held_sort = current_sort_key;
    return 0;
}

} // namespace

int db_count_rows(int t)
{
    if (!valid_table(t))
        return 0;
    const QByteArray statement = QByteArray("SELECT count(*) FROM ") + table(t).name +
                                 where_clause(db_filter_condition(t));
    char buffer[SINGLE_VALUE_BUFFER] = {};
    const int rc = db_execute(statement, single_value_callback, buffer, page_options());
    if (rc == DB_EXPLAINED)
        recheck_shape(t);
    if (rc != 0)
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
};

int count_values_callback(void *user_data, int column_count, char **values)
{
    count_values &c = *static_cast<count_values *>(user_data);
    if (column_count > 0)
        c.count = QByteArray(values[0]);
    if (column_count > 1)
        c.largest_key = QByteArray(values[1]);
    return 0;
}

int clamp_count(uint64_t n)
{
    return n > uint64_t(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max() : int(n);
}

} // namespace

int row_count_refresh(int t)
{
    if (!valid_table(t))
        return 0;
    table_view &v = views[t];
    const QByteArray condition = db_filter_condition(t);
    const char *name = table(t).name;
    bool done = false;
    count_values values;
    bool with_bound = false;
    for (int attempt = 0; attempt < 2 && !done; ++attempt) {
        // Unfiltered hreqtest_tat: the largest key too, the bound of its
        // pages. As a subquery it is read from the key's end and leaves the
        // count free to scan the smallest index.
        with_bound = t == TABLE_HISTORIC && condition.isEmpty() && !v.keys_failed &&
                     !table_shape_of(name).missing.contains("numhistoric");
        const QByteArray statement = QByteArray("SELECT count(*)") +
                                     (with_bound ? ",(SELECT max(numhistoric) FROM hreqtest_tat)" : "") + " FROM " +
                                     name + where_clause(condition);
        values = count_values();
        const uint32_t ignored = db_session().statements_ignored;
        const int rc = db_execute(statement, count_values_callback, &values, page_options());
        done = rc == 0 && db_session().statements_ignored == ignored;
        // A missing table or key column: the columns are read, and the count
        // taken again when that changed anything.
        if (rc != DB_EXPLAINED || !recheck_shape(t) || table_shape_of(name).table_missing)
            break;
    }
    // A table missing at the last check that is there again.
    if (done && table_shape_of(name).table_missing)
        recheck_shape(t);
    const int64_t n = done ? text_to_integer(values.count) : 0;
    v.count = n > 0 ? clamp_count(uint64_t(n)) : 0;
    v.count_known = true;
    const bool had_bound = v.bound_known;
    const int64_t old_bound = v.bound;
    int64_t bound = 0;
    v.bound_known = with_bound && done && v.count > 0 && parse_key(values.largest_key.constData(), &bound);
    v.bound = v.bound_known ? bound : 0;
    if (v.bound_known != had_bound || v.bound != old_bound)
        v.anchors.clear();
    return v.count;
}

int table_view_refresh(int t)
{
    if (!valid_table(t))
        return 0;
    reads_held[t] = false;
    table_view &v = views[t];
    page_release(t);
    v.anchors.clear();
    v.order_built = false;
    std::vector<int64_t>().swap(v.keys);
    v.fresh = true;
    view_shown[t] = false;
    // Columns found missing are looked for again at each new reading.
    const table_shape shape = table_shape_of(table(t).name);
    if (shape.checked && (shape.table_missing || !shape.missing.isEmpty()))
        recheck_shape(t);
    const int key = effective_sort(t);
    const QByteArray condition = db_filter_condition(t);
    if (mode_of(t, key, condition) == PAGING_KEY_ORDER) {
        // The order of a sorted or filtered view also gives its count.
        const uint32_t executed = db_session().statements_executed;
        int rc = build_order(t, key, condition);
        if (rc < 0 && shape_failed_since(executed) && recheck_shape(t) && !table_shape_of(table(t).name).table_missing)
            rc = build_order(t, key, condition);
        if (rc <= 0) {
            v.count = rc == 0 ? clamp_count(v.keys.size()) : 0;
            v.count_known = true;
            v.bound_known = false;
            return v.count;
        }
    }
    return row_count_refresh(t);
}

int held_row_count(int t)
{
    if (!valid_table(t) || !views[t].count_known)
        return -1;
    return views[t].count;
}

bool take_fresh_view(int t)
{
    if (!valid_table(t))
        return false;
    const bool fresh = views[t].fresh;
    views[t].fresh = false;
    return fresh;
}

void table_views_reset()
{
    for (int t : {TABLE_HISTORIC, TABLE_CURRENT}) {
        page_release(t);
        views[t] = table_view();
        reads_held[t] = false;
        view_shown[t] = false;
    }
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

order_dropped_hook dropped_hook;

// Whether the page statement of the table has an ORDER BY.
bool page_is_ordered(int t)
{
    const int s = current_sort_key < 0 ? -current_sort_key : current_sort_key;
    return s > 0 && s <= table(t).column_count;
}

// A sorted or filtered page statement that failed (or was ignored or
// cancelled) is not run again: the sort, or else the table's filters, are
// dropped and the grid's owner says why, once, after the current drawing.
void drop_order(int t, bool ordered)
{
    QString reason = db_session().last_failure_text;
    if (ordered) {
        current_sort_key = 0;
    } else {
        table_descriptor &d = table(t);
        for (int i = 0; i < d.column_count; ++i)
            d.filter_on[i] = 0;
    }
    page_release(t);
    const QString text = resource_text_arg(ordered ? 198 : 199, reason);
    if (!QCoreApplication::instance() || !dropped_hook) {
        return;
    }
    // Not inside the drawing that asked for the cell.
    QTimer::singleShot(0, [t, ordered, text] {
        if (dropped_hook)
            dropped_hook(t, ordered, text);
    });
}

void defer_page(int t, int r, int delay_ms = 0);

bool row_held(int t, int r)
{
    const row_page &p = pages[t];
    return p.present && r >= p.held_first && r <= p.held_last && current_sort_key == p.held_sort;
}

// Reads the page that starts at row r for a cell; false when it failed (the
// sort or filters dropped, or the retry held back until the next turn).
bool load_for_cell(int t, int r)
{
    const uint32_t ignored = db_session().statements_ignored;
    const bool ordered = page_is_ordered(t);
    const bool filtered = !db_filter_condition(t).isEmpty();
    if (page_load(t, r, r + PAGE_ROWS) != 0 || db_session().statements_ignored != ignored) {
        if (db_statement_left()) {
            // The server was slow to answer a drawing: again after it, and
            // nothing more asked of it by this drawing.
            defer_page(t, r);
            block_retry(t);
            return false;
        }
        if (db_is_open() && (ordered || filtered))
            drop_order(t, ordered);
        else if (db_is_open())
            block_retry(t);
        return false;
    }
    return true;
}

// Whether the page at row r is read by a quick statement: by key near a
// known row, by the keys of the view's order, or by offset in the small
// table. Not: a new sort or filter order, a jump far from every known row.
bool page_is_quick(int t, int r)
{
    const int key = effective_sort(t);
    const QByteArray condition = db_filter_condition(t);
    const table_view &v = views[t];
    switch (mode_of(t, key, condition)) {
    case PAGING_NEAREST_KEY:
        return !plan_near_key(v, r, r + PAGE_ROWS, v.anchors_sort == key).far();
    case PAGING_KEY_ORDER:
        return v.order_built && v.order_sort == key && v.order_condition == condition + selections[t].order;
    case PAGING_OFFSET:
        return t == TABLE_CURRENT;
    }
    return false;
}

page_arrived_hook arrived_hook;

void read_deferred_page();

void defer_page(int t, int r, int delay_ms)
{
    if (deferred.scheduled || reads_held[t])
        return;
    deferred = deferred_page{true, t, r};
    QTimer::singleShot(delay_ms, read_deferred_page);
}

void read_deferred_page()
{
    const deferred_page d = deferred;
    deferred.scheduled = false;
    if (!db_is_open())
        return;
    if (db_busy() || pages[d.t].loading) { // another statement's wait: after it
        defer_page(d.t, d.r, 50);
        return;
    }
    if (!row_held(d.t, d.r)) {
        if (current_sort_key != pages[d.t].held_sort)
            page_release(d.t);
        if (!load_for_cell(d.t, d.r)) {
            if (db_statement_cancelled())
                reads_held[d.t] = true;
            return;
        }
        if (!row_held(d.t, d.r))
            return;
    }
    if (arrived_hook)
        arrived_hook(d.t);
}

} // namespace

void resume_page_reads(int t)
{
    if (valid_table(t))
        reads_held[t] = false;
}

void set_page_arrived_hook(page_arrived_hook hook)
{
    arrived_hook = std::move(hook);
}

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
    if (!row_held(t, r)) {
        // While a statement runs (a repaint during the wait), show what is held.
        if (retry_blocked[t] || db_busy())
            return QString();
        if (current_sort_key != p.held_sort)
            page_release(t);
        // A drawing waits for no slow statement: that page is read just
        // after it, where the wait shows and can be cancelled.
        if (painting_now() && QCoreApplication::instance() && db_is_open() && !page_is_quick(t, r)) {
            defer_page(t, r);
            return QString();
        }
        if (!load_for_cell(t, r) || !row_held(t, r))
            return QString();
    }
    if (c > p.slots_per_row)
        return QString();
    const QString &cell = p.cells[size_t(r - p.held_first) * size_t(p.slots_per_row) + size_t(c - 1)];
    return cell.isNull() ? QStringLiteral("") : cell;
}

void set_order_dropped_hook(order_dropped_hook hook)
{
    dropped_hook = std::move(hook);
}

QString row_count_text(int t)
{
    // After a lost connection the count is not known (no statement runs).
    if (db_connection_state() == CONNECTION_LOST)
        return resource_text(196);
    // A missing table is not an empty one.
    if (valid_table(t) && db_is_open() && table_shape_of(table(t).name).table_missing)
        return table_shape_message(table(t).name);
    const int n = held_row_count(t) > 0 && db_is_open() ? held_row_count(t) : 0;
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

QString column_meaning(const QByteArray &name)
{
    const QString n = QString::fromUtf8(name);
    QString what;
    if (name == "numhistoric")
        what = QStringLiteral("number of the finished test's record");
    else if (name == "codoid")
        what = QStringLiteral("order (request) code");
    else if (name == "codsid")
        what = QStringLiteral("tube (sample) code");
    else if (name == "codtest")
        what = QStringLiteral("test code");
    else if (name.size() == 7 && name.startsWith("dattat") && name[6] >= '0' && name[6] <= '4')
        what = QStringLiteral("time stamp of stage %1").arg(QChar::fromLatin1(name[6]));
    else if (name.size() == 9 && name.startsWith("timdiff") && name[7] >= '0' && name[7] <= '3' &&
             name[8] == name[7] + 1)
        what = QStringLiteral("duration from stage %1 to stage %2")
                   .arg(QChar::fromLatin1(name[7]), QChar::fromLatin1(name[8]));
    else if (name.size() == 14 && name.startsWith("timthresholdT") && name[13] >= '0' && name[13] <= '3')
        what = QStringLiteral("the test's own threshold for the duration from stage %1 to stage %2")
                   .arg(QChar::fromLatin1(name[13]), QChar::fromLatin1(char(name[13] + 1)));
    return what.isEmpty() ? QString() : n + QStringLiteral(" - ") + what;
}

QByteArray view_statement(int t)
{
    if (!valid_table(t))
        return QByteArray();
    const table_descriptor &d = table(t);
    const int key = effective_sort(t);
    const QByteArray condition = db_filter_condition(t);
    QByteArray statement = "SELECT " + select_list(d.name, d.column_names, d.column_count) + " FROM " + d.name +
                           where_clause(condition);
    // The order of the grid's pages.
    if (mode_of(t, key, condition) != PAGING_OFFSET) {
        statement += order_by(t, key);
    } else if (key != 0) {
        const int s = key < 0 ? -key : key;
        statement += " ORDER BY " + order_term(d, key, s - 1);
        for (int i = 0; i < d.column_count; ++i)
            statement += QByteArray(",") + d.column_names[i] + (key < 0 ? " DESC" : "");
    } else if (!selections[t].order.isEmpty()) {
        statement += " ORDER BY " + selections[t].order;
    }
    return statement;
}

QString table_shape_text(int t)
{
    if (!valid_table(t) || !db_is_open() || table_shape_of(table(t).name).table_missing)
        return QString();
    const QString text = table_shape_message(table(t).name);
    return text.isEmpty() ? QString() : text;
}

QString historic_shape_text()
{
    return table_shape_text(TABLE_HISTORIC);
}

QString current_shape_text()
{
    return table_shape_text(TABLE_CURRENT);
}
