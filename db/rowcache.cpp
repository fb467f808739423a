// The row cache: the shared sort key, each table's view (its selection, held
// count and page), the page read for a grid cell, counts and header texts.
#include "db/rowcache.h"

#include "db/columns.h"
#include "db/session.h"
#include "db/sqlbuild.h"
#include "db/tableview.h"
#include "kit/text.h"
#include "kit/painting.h"
#include "res/strings.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdint>
#include <cstring>
#include <limits>

namespace {

constexpr int SINGLE_VALUE_BUFFER = 4096;

table_view views[3];
int current_sort_key = 0;

// The page a drawing could not wait for, read at the next turn of the event
// loop (the first one asked for in a drawing).
struct deferred_page {
    bool scheduled = false;
    int t = 0;
    int r = 0;
};
deferred_page deferred;
// A table whose page the user cancelled: its drawings leave slow pages

} // namespace

table_view &view(int t)
{
    return views[valid_table(t) ? t : 0];
}

void table_view::forget_held()
{
    count_known = false;
    count = 0;
    total = -1;
    bound_known = false;
    bound = 0;
    fresh = false;
    order_built = false;
    order_sort = 0;
    order_condition.clear();
    std::vector<int64_t>().swap(keys);
    keys_failed = false;
    anchors.clear();
    anchors_sort = 0;
    reads_held = false;
    shown = false;
}

int sort_key()
{
    return current_sort_key;
}

void set_sort_key(int key)
{
    current_sort_key = key;
    // A new order is a new request: pages cancelled under the old one may be read.
    view(TABLE_HISTORIC).reads_held = view(TABLE_CURRENT).reads_held = false;
}

namespace {
// A new selection makes the held page, count and order of keys stale.
void forget_view(int t)
{
    page_release(t);
    table_view &v = view(t);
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
    clear_table_selection(t);
    table_selection selection{condition, order, {}};
    // The selection stands alone: the grid's own filters wait until it goes.
    table_descriptor &d = table(t);
    for (int i = 0; i < d.column_count; ++i)
        if (d.filter_on[i]) {
            selection.filters_aside.emplace_back(i, d.filter_on[i]);
            d.filter_on[i] = 0;
        }
    view(t).selection = std::move(selection);
    forget_view(t);
}

void clear_table_selection(int t)
{
    if (!valid_table(t))
        return;
    if (!view(t).selection.condition.isEmpty()) {
        // Filters set on the selection's records go with it.
        table_descriptor &d = table(t);
        for (int i = 0; i < d.column_count; ++i)
            d.filter_on[i] = 0;
        for (const auto &[column, flag] : view(t).selection.filters_aside)
            d.filter_on[column] = flag;
    }
    view(t).selection = table_selection{};
    forget_view(t);
}

bool table_selected(int t)
{
    return valid_table(t) && !view(t).selection.condition.isEmpty();
}

QByteArray db_filter_condition(int t)
{
    if (!valid_table(t))
        return QByteArray("");
    return sql_filter_condition(table(t), view(t).selection.condition, db_escape);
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


namespace {

// The sort key as it applies to table t.
int table_sort(int t)
{
    return effective_sort(current_sort_key, table(t).column_count);
}

paging_mode mode_of(int t, int key, const QByteArray &condition)
{
    return paging_mode_of(t, key, !condition.isEmpty(), view(t).keys_failed);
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
    return db_session().statements_executed != executed && shape_error(db_session().last_failure_error);
}

shape_changed_hook changed_hook;

// Calls the hook after the drawing that found the change, once no other
// statement waits (the owner reads the view afresh).
void announce_shape_change(int t, const QString &why, int delay_ms)
{
    QTimer::singleShot(delay_ms, [t, why] {
        if (db_busy())
            announce_shape_change(t, why, 50);
        else if (changed_hook)
            changed_hook(t, why);
    });
}

int page_load_once(int t, int first, int end);

} // namespace

int page_load(int t, int first, int end)
{
    const uint32_t executed = db_session().statements_executed;
    const int rc = page_load_once(t, first, end);
    if (rc == 0 && valid_table(t))
        view(t).shown = true;
    if (rc == 0 || !shape_failed_since(executed) || !recheck_shape(t))
        return rc;
    const table_descriptor &d = table(t);
    if (!view(t).shown) // the first reading of the view: the screen says it
        return table_shape_of(d.name).table_missing ? rc : page_load_once(t, first, end);
    // The table changed shape while it was shown: this page is read with its
    // columns as they are now, and the owner reads the view afresh (the
    // count and order held may no longer hold) and says so.
    const QString why = QString::fromLatin1(d.name) +
                        QStringLiteral(" changed while it was shown: it was read afresh. ") +
                        table_shape_message(d.name);
    if (QCoreApplication::instance() && changed_hook)
        announce_shape_change(t, why.trimmed(), 0);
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
    row_page &p = view(t).page;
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

    const int key = table_sort(t);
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
        view(t).keys_failed = true;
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
    const QByteArray statement = sql_count(table(t), db_filter_condition(t), false);
    char buffer[SINGLE_VALUE_BUFFER] = {};
    const db_result result = db_execute(statement, single_value_callback, buffer, shape_explained());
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

int clamp_count(uint64_t n)
{
    return n > uint64_t(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max() : int(n);
}

// Unfiltered hreqtest_tat with a held count and largest key: adds the rows
// above that key. False when a full count is needed (the largest key went
// down, the table emptied, or the statement failed).
bool count_added_rows(table_view &v)
{
    count_values values;
    if (!db_execute(sql_count_above(v.bound), count_values_callback, &values).done())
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
        const db_result result = db_execute(statement, count_values_callback, &values, shape_explained());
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

int table_view_refresh(int t, bool recount)
{
    if (!valid_table(t))
        return 0;
    view(t).reads_held = false;
    table_view &v = view(t);
    page_release(t);
    v.anchors.clear();
    v.order_built = false;
    std::vector<int64_t>().swap(v.keys);
    v.fresh = true;
    v.shown = false;
    // Columns found missing are looked for again at each new reading.
    const table_shape shape = table_shape_of(table(t).name);
    if (shape.checked && (shape.table_missing || !shape.missing.isEmpty()))
        recheck_shape(t);
    const int key = table_sort(t);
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
            // Sorted alone, the count is the table's; under filters the
            // table's count stays the one taken last (the main screen's).
            if (rc == 0 && condition.isEmpty())
                v.total = int64_t(v.keys.size());
            return v.count;
        }
    }
    return row_count_refresh(t, recount);
}

int held_row_count(int t)
{
    if (!valid_table(t) || !view(t).count_known)
        return -1;
    return view(t).count;
}

bool take_fresh_view(int t)
{
    if (!valid_table(t))
        return false;
    const bool fresh = view(t).fresh;
    view(t).fresh = false;
    return fresh;
}

void table_views_reset()
{
    for (int t : {TABLE_HISTORIC, TABLE_CURRENT}) {
        page_release(t);
        view(t).forget_held();
    }
}

namespace {

// A page statement that failed, or was ignored at the error prompt, is not run
// again for the other cells of the same drawing (one prompt per drawing instead
// of one per visible cell); the next turn of the event loop tries again.
void block_retry(int t)
{
    if (!QCoreApplication::instance())
        return;
    view(t).retry_blocked = true;
    QTimer::singleShot(0, [t] { view(t).retry_blocked = false; });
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
    const QString text = resource_text_arg(ordered ? STR_SORT_REMOVED : STR_DURATION_FILTER_REMOVED, reason);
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
    const row_page &p = view(t).page;
    return p.present && r >= p.held_first && r <= p.held_last && current_sort_key == p.held_sort;
}

// Reads the page that starts at row r for a cell; false when it failed (the
// sort or filters dropped, or the retry held back until the next turn).
bool load_for_cell(int t, int r)
{
    const bool ordered = page_is_ordered(t);
    const bool filtered = !db_filter_condition(t).isEmpty();
    if (page_load(t, r, r + PAGE_ROWS) != 0) {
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
    const int key = table_sort(t);
    const QByteArray condition = db_filter_condition(t);
    const table_view &v = view(t);
    switch (mode_of(t, key, condition)) {
    case PAGING_NEAREST_KEY:
    {
        // Keys seen under another sort are no known rows.
        static const std::map<int, int64_t> none;
        const auto &anchors = v.anchors_sort == key ? v.anchors : none;
        return !plan_near_key(anchors, v.count_known, v.bound_known, v.count, r, r + PAGE_ROWS).far();
    }
    case PAGING_KEY_ORDER:
        return v.order_built && v.order_sort == key && v.order_condition == condition + view(t).selection.order;
    case PAGING_OFFSET:
        return t == TABLE_CURRENT;
    }
    return false;
}

page_arrived_hook arrived_hook;

void read_deferred_page();

void defer_page(int t, int r, int delay_ms)
{
    if (deferred.scheduled || view(t).reads_held)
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
    if (db_busy() || view(d.t).page.loading) { // another statement's wait: after it
        defer_page(d.t, d.r, 50);
        return;
    }
    if (!row_held(d.t, d.r)) {
        if (current_sort_key != view(d.t).page.held_sort)
            page_release(d.t);
        if (!load_for_cell(d.t, d.r)) {
            if (db_statement_cancelled())
                view(d.t).reads_held = true;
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
        view(t).reads_held = false;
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
    row_page &p = view(t).page;
    if (p.loading)
        return QString();
    if (!row_held(t, r)) {
        // While a statement runs (a repaint during the wait), show what is held.
        if (view(t).retry_blocked || db_busy())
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
        return (n > 0 ? count : QStringLiteral("0")) + QStringLiteral(" in selection");
    if (db_is_open() && held_row_count(t) >= 0 && !db_filter_condition(t).isEmpty()) {
        const int64_t total = view(t).total;
        const QString in_range = (n > 0 ? count : QStringLiteral("0")) + QStringLiteral(" in range");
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

bool page_held(int t, int *first, int *last)
{
    if (!valid_table(t))
        return false;
    const row_page &p = view(t).page;
    if (first)
        *first = p.held_first;
    if (last)
        *last = p.held_last;
    return p.present;
}

QByteArray view_statement(int t)
{
    if (!valid_table(t))
        return QByteArray();
    const int key = table_sort(t);
    const QByteArray condition = db_filter_condition(t);
    // In the order of the grid's pages.
    return sql_view(table(t), condition, key, view(t).selection.order, mode_of(t, key, condition) != PAGING_OFFSET);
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
