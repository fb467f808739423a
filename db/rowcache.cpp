// The row cache: the shared sort key, each table's view (its selection,
// generation and page), the page reads, the view read afresh, its statement.
// Counts and their texts are in rowcount.cpp, the cells and the drawings'
// page requests in pagerequest.cpp, the statements of a page in pageread.cpp.
//
// State of each table's view (table_view, tableview.h):
//
//   generation   moves on (view_changed) whenever what the view shows
//                changes: set_sort_key (both tables), set_table_selection and
//                clear_table_selection (forget_view), table_view_refresh (a
//                visit, a filter change, F5), a dropped sort or filter
//                (drop_order) and a closed session (table_views_reset). A
//                page or request of an older generation is never drawn.
//
//   page         none --page_load--> reading --done--> held
//                reading --failed, cancelled or released meanwhile--> none
//                held --page_release, a page read elsewhere--> none (reading)
//                A held page counts only for the generation it was read
//                under (row_held).
//
//   request      idle --cell_text of a row not held (request_page)--> queued
//                queued --a newer row (request_page)--> queued (replaced)
//                queued --served from the event loop (serve_request: at the
//                          next turn, or once a scroll has paused)--> reading
//                queued --view_changed, or its token stale when served--> idle
//                reading --done (the grid redraws: arrived hook)--> idle
//                reading --failed, ignored or cancelled, unsorted and
//                          unfiltered (refuse)--> refused_now
//                reading --the same, sorted or filtered (drop_order: the
//                          sort or filters go, with the reason)--> idle
//                refused_now --the event loop turns--> refused
//                refused --the grid scrolls (resume_page_reads) or
//                          view_changed--> idle
#include "db/rowcache.h"

#include "db/columns.h"
#include "db/copyorder.h"
#include "db/localcopy.h"
#include "db/session.h"
#include "db/sqlbuild.h"
#include "db/tableview.h"
#include "kit/text.h"
#include "res/strings.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdint>

namespace {

table_view views[3];
int current_sort_key = 0;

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
    shown = false;
}

void view_changed(int t)
{
    table_view &v = view(t);
    ++v.generation;
    v.request.state = request_state::idle;
    v.rows_end = 0;
}

bool row_held(int t, int r)
{
    const table_view &v = view(t);
    const row_page &p = v.page;
    return p.state == page_state::held && r >= p.held_first && r <= p.held_last &&
           p.held_generation == v.generation;
}

int sort_key()
{
    return current_sort_key;
}

void set_sort_key(int key)
{
    current_sort_key = key;
    // Pages read (or asked for) under the old order are not drawn.
    view_changed(TABLE_HISTORIC);
    view_changed(TABLE_CURRENT);
}

namespace {
// A new selection makes the held page, count and order of keys stale.
void forget_view(int t)
{
    page_release(t);
    view_changed(t);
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
    // The sort the grid had comes back with its filters.
    selection.sort_aside = current_sort_key;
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
        if (current_sort_key != view(t).selection.sort_aside) {
            current_sort_key = view(t).selection.sort_aside;
            view_changed(TABLE_HISTORIC);
            view_changed(TABLE_CURRENT);
        }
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

} // namespace

bool recheck_shape(int t)
{
    const table_descriptor &d = table(t);
    const table_shape before = table_shape_of(d.name);
    if (check_table_shape(d.name, d.column_names, d.column_count) != 0)
        return false;
    const table_shape after = table_shape_of(d.name);
    return before.table_missing != after.table_missing || before.missing != after.missing;
}

namespace {

// Whether the last statement sent since `executed` failed for a missing
// table or column.
bool shape_failed_since(uint32_t executed)
{
    return db_session().statements_executed != executed && shape_error(db_session().last_failure_error);
}

shape_changed_hook changed_hook;

// Calls the hook after the read that found the change, once no other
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

// A shown view with columns missing: whether it holds a page of the table.
bool shown_with_missing_columns(int t)
{
    const table_shape shape = table_shape_of(table(t).name);
    return view(t).shown && view(t).page.state == page_state::held && shape.checked && !shape.table_missing &&
           !shape.missing.isEmpty();
}

// While a shown grid lacks columns, the table's columns are looked for again
// every MISSING_COLUMNS_CHECK_MS (the grid drawn with the column back may
// read nothing: it holds its rows), and a column back is read at once: the
// owner reads the view afresh, as for any change of shape.
constexpr int MISSING_COLUMNS_CHECK_MS = 2000;

void check_missing_columns();
QTimer *missing_columns_timer = nullptr;

void watch_missing_columns()
{
    QTimer *&timer = missing_columns_timer;
    if (!QCoreApplication::instance())
        return;
    if (!timer) {
        timer = new QTimer(QCoreApplication::instance());
        timer->setInterval(MISSING_COLUMNS_CHECK_MS);
        QObject::connect(timer, &QTimer::timeout, check_missing_columns);
    }
    if (!timer->isActive())
        timer->start();
}

void check_missing_columns()
{
    bool watching = false;
    for (int t : {TABLE_HISTORIC, TABLE_CURRENT}) {
        if (!shown_with_missing_columns(t))
            continue;
        watching = true;
        if (!db_is_open() || db_busy() || db_background_running() || !page_reads_open() ||
            db_connection_state() != CONNECTION_OPEN)
            continue;
        if (recheck_shape(t) && changed_hook) {
            const table_descriptor &d = table(t);
            changed_hook(t, (QString::fromLatin1(d.name) +
                             QStringLiteral(" changed while it was shown: it was read afresh. ") +
                             table_shape_message(d.name))
                                .trimmed());
        }
    }
    if (!watching && missing_columns_timer)
        missing_columns_timer->stop();
}

} // namespace

int page_load(int t, int first, int end)
{
    const uint32_t executed = db_session().statements_executed;
    const int rc = page_load_once(t, first, end);
    if (rc == 0 && valid_table(t))
        view(t).shown = true;
    if (rc == 0 && valid_table(t) && !table_shape_of(table(t).name).missing.isEmpty())
        watch_missing_columns();
    if (rc == 0 || !shape_failed_since(executed) || !recheck_shape(t))
        return rc;
    const table_descriptor &d = table(t);
    if (!view(t).shown) // the first reading of the view: the screen says it
        return table_shape_of(d.name).table_missing ? rc : page_load_once(t, first, end);
    // The table changed shape while it was shown: this page is read with its
    // columns as they are now, and the owner reads the view afresh (the
    // count and order held may no longer hold) and says so.
    const QString why = QString::fromLatin1(d.name) +
                        QCoreApplication::translate("rowcache", " changed while it was shown: it was read afresh. ") +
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
    table_view &v = view(t);
    row_page &p = v.page;
    // A request made while this table's statement waits at the error prompt
    // (a repaint behind it) gets nothing rather than a second statement that
    // would replace the page being filled.
    if (p.state == page_state::reading)
        return -2;
    if (row_held(t, first) && end <= p.held_last + 1)
        return 0;
    if (first < 1 || end < first)
        return -2;
    page_release(t);

    const int key = table_sort(t);
    const QByteArray condition = db_filter_condition(t);
    const unsigned generation = v.generation;
    p.state = page_state::reading;
    p.released = false;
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
        v.keys_failed = true;
        rc = load_by_offset(t, first, end, key, condition);
    }
    const bool released = p.released;
    p.state = page_state::none;
    p.released = false;
    if (rc != 0 || released) { // failed, or released while the prompt was shown
        page_release(t);
        return -2;
    }
    // Read for the view as it was when the statement started: a view changed
    // meanwhile does not draw it (row_held).
    p.state = page_state::held;
    p.held_generation = generation;
    if (p.held_last < end - 1 && generation == v.generation)
        v.rows_end = p.held_last + 1;
    return 0;
}

} // namespace

void table_total_refresh(int t)
{
    if (!valid_table(t) || db_filter_condition(t).isEmpty())
        return;
    if (t == TABLE_HISTORIC && copy_settled()) { // the copy in step holds the table
        view(t).total = int64_t(local_copy_in_step().records());
        return;
    }
    char buffer[4096] = {}; // single_value_callback's size
    const db_result result =
        db_execute(sql_count(table(t), QByteArray(), false), single_value_callback, buffer, shape_explained());
    view(t).total = result.done() ? std::max<int64_t>(-1, text_to_integer(buffer)) : -1;
}

int table_view_refresh(int t, bool recount)
{
    if (!valid_table(t))
        return 0;
    table_view &v = view(t);
    page_release(t);
    view_changed(t);
    v.anchors.clear();
    v.order_built = false;
    release_keys(v.keys);
    v.fresh = true;
    v.shown = false;
    // Columns found missing are looked for again at each new reading.
    const table_shape shape = table_shape_of(table(t).name);
    if (shape.checked && (shape.table_missing || !shape.missing.isEmpty()))
        recheck_shape(t);
    const int key = table_sort(t);
    const QByteArray condition = db_filter_condition(t);
    copy_view from_copy;
    if (mode_of(t, key, condition) == PAGING_KEY_ORDER && copy_view_settled(t, key, &from_copy)) {
        // From the local copy in step: the order of keys computed on a
        // worker (its first keys soon) while the count is taken on another;
        // the first page then waits for its keys alone.
        copy_order_start(t, key, condition + v.selection.order, from_copy);
        v.count = clamp_count(copy_view_count(from_copy));
        v.count_known = true;
        v.bound_known = false;
        v.total = int64_t(from_copy.snapshot.records());
        return v.count;
    }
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
            // table's count stays the one taken last (the main screen's, or
            // table_total_refresh).
            if (rc == 0 && condition.isEmpty())
                v.total = int64_t(v.keys.size());
            return v.count;
        }
    }
    return row_count_refresh(t, recount);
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
    copy_order_forget();
    for (int t : {TABLE_HISTORIC, TABLE_CURRENT}) {
        page_release(t);
        view_changed(t);
        view(t).forget_held();
    }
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
    return p.state == page_state::held;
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
