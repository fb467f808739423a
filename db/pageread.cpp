// Reading a view's page: by offset, by key near a known row, or by the keys
// of the view's order (read in the foreground, or behind the first page in
// the background).
#include "db/columns.h"
#include "db/copyorder.h"
#include "db/rowcache.h"
#include "db/session.h"
#include "db/sqlbuild.h"
#include "db/tableview.h"

#include <algorithm>
#include <memory>
#include <new>
#include <unordered_map>

namespace {
// Value i of the row being delivered, whole: a NUL byte is kept (a value cut
// at it could read as a sound duration). Null for SQL NULL.
QString whole_value(char **values, int i)
{
    if (!values[i])
        return QString();
    const unsigned long *lengths = db_session().row_lengths;
    return lengths ? QString::fromUtf8(values[i], qsizetype(lengths[i])) : QString::fromUtf8(values[i]);
}
} // namespace

int page_row_callback(void *user_data, int column_count, char **values)
{
    const intptr_t t = reinterpret_cast<intptr_t>(user_data);
    if (!valid_table(int(t)))
        return 0;
    row_page &p = view(t).page;
    if (p.state != page_state::reading || p.released || p.rows_filled >= p.rows_allocated)
        return 0; // more rows than asked for (or released meanwhile): not stored, not counted
    QString *slot = p.cells.data() + size_t(p.rows_filled) * size_t(p.slots_per_row);
    const int n = column_count < p.slots_per_row ? column_count : p.slots_per_row;
    for (int i = 0; i < n; ++i)
        slot[i] = whole_value(values, i);
    ++p.rows_filled;
    return 0;
}

namespace {

void free_cells(row_page &p)
{
    std::vector<QString>().swap(p.cells);
    p.rows_allocated = 0;
}

} // namespace

void page_release(int t)
{
    if (!valid_table(t))
        return;
    row_page &p = view(t).page;
    if (p.state == page_state::reading) {
        p.released = true; // the statement's rows go nowhere
    } else if (p.state == page_state::held) {
        p.state = page_state::none;
    }
    free_cells(p);
}

namespace {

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
        slot[i] = whole_value(values, i);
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
    db_execute_options options = shape_explained();
    // Read again from the start on another server: what came is dropped.
    options.restart = [&g] {
        g.count = 0;
        g.cells.clear();
        g.keys.clear();
        g.keys_bad = false;
    };
    return db_execute(statement, callback, &g, options).done() && !g.no_memory;
}

// Makes rows first.. of table t the given rows of g, in that order (-1: a row
// with no values).
bool install_page(int t, int first, gathered_rows &g, const std::vector<int> &order)
{
    row_page &p = view(t).page;
    free_cells(p);
    if (p.released) // released while the prompt was shown
        return false;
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
    p.rows_allocated = int(order.size());
    p.rows_filled = int(order.size());
    p.held_first = first;
    p.held_last = first + int(order.size()) - 1;
    return true;
}

void remember_anchor(table_view &v, int row, int64_t key)
{
    if (v.anchors.size() >= MAX_ANCHORS)
        v.anchors.clear();
    v.anchors[row] = key;
}

} // namespace

// Designed page statement by offset; under a sort, every column breaks ties.
int load_by_offset(int t, int first, int end, int key, const QByteArray &condition)
{
    row_page &p = view(t).page;
    free_cells(p);
    const int rows = end - first;
    try {
        p.cells.assign(size_t(rows) * size_t(p.slots_per_row), QString());
    } catch (const std::bad_alloc &) {
        std::vector<QString>().swap(p.cells);
        return -2;
    }
    p.rows_filled = 0;
    p.rows_allocated = rows;

    const QByteArray statement = sql_offset_page(table(t), condition, key, view(t).selection.order, first, rows);
    db_execute_options options = shape_explained();
    options.restart = [&p] { p.rows_filled = 0; }; // read again from the start
    const db_result result =
        db_execute(statement, page_row_callback, reinterpret_cast<void *>(intptr_t(t)), options);
    if (!result.done() || p.released) // failed, or released while the prompt was shown
        return -2;
    p.held_first = first;
    p.held_last = first + p.rows_filled - 1;
    return 0;
}


// Unsorted (or sorted by the key) hreqtest_tat without a filter: from the
// nearest row whose key is known, before or after the page, or from either end.
int load_near_key(int t, int first, int end, int key)
{
    table_view &v = view(t);
    if (v.anchors_sort != key) {
        v.anchors.clear();
        v.anchors_sort = key;
    }
    const bool ascending = key >= 0;
    const table_descriptor &d = table(t);
    // Rows in view order (forward) or against it (backward) from a known key.
    const auto read = [&](bool backward, const char *op, bool with_key, int64_t k) {
        key_range_read q;
        q.bounded = v.bound_known;
        q.bound = v.bound;
        q.op = op;
        q.with_key = with_key;
        q.key = k;
        q.descending = ascending == backward;
        return q;
    };
    const char *after = ascending ? ">" : "<";
    const char *before = ascending ? "<" : ">";
    const char *from = ascending ? ">=" : "<=";

    const near_plan plan = plan_near_key(v.anchors, v.count_known, v.bound_known, v.count, first, end);
    const int a = plan.a, b = plan.b, rows = plan.rows;
    const int64_t ka = plan.ka, kb = plan.kb;
    const bool b_keyed = plan.b_keyed;
    const int64_t skip_forward = plan.skip_forward, skip_backward = plan.skip_backward;

    gathered_rows g;
    g.limit = size_t(rows);
    QByteArray statement;
    bool reversed = false;
    int64_t first_key = 0;
    if (plan.far() && consecutive_key(plan, v.count_known && v.bound_known, v.low, v.bound, v.count, first,
                                      ascending, &first_key)) {
        key_range_read page = read(false, from, true, first_key);
        page.has_offset = false;
        page.rows = rows;
        statement = sql_key_range(d, page);
    } else if (plan.far()) {
        // Far from every known row: the key of row first, then the page from it.
        gathered_rows k;
        key_range_read lookup = skip_forward <= skip_backward ? read(false, after, a > 0, ka)
                                                              : read(true, before, b_keyed, kb);
        lookup.keys_only = true;
        lookup.offset = skip_forward <= skip_backward ? skip_forward : int64_t(b) - first - 1;
        lookup.rows = 1;
        if (!gather(sql_key_range(d, lookup), k, key_row_callback))
            return -2;
        if (k.keys_bad)
            return 1;
        if (k.keys.empty())
            return install_page(t, first, g, {}) ? 0 : -2;
        key_range_read page = read(false, from, true, k.keys.front());
        page.has_offset = false;
        page.rows = rows;
        statement = sql_key_range(d, page);
    } else if (skip_forward <= skip_backward) {
        key_range_read page = read(false, after, a > 0, ka);
        page.offset = skip_forward;
        page.rows = rows;
        statement = sql_key_range(d, page);
    } else {
        key_range_read page = read(true, before, b_keyed, kb);
        page.offset = skip_backward;
        page.rows = rows;
        statement = sql_key_range(d, page);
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

namespace {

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
    table_view &v = view(t);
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

// Drops the view's order (and its memory) before another is read.
void drop_order_keys(table_view &v)
{
    v.order_built = false;
    std::vector<int64_t>().swap(v.keys);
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
    drop_order_keys(view(t));
    auto g = std::make_shared<gathered_rows>();
    reserve_keys(view(t), *g);
    const QByteArray order_condition = condition + view(t).selection.order;
    const unsigned generation = ++pending.generation;
    const QByteArray statement = sql_view_keys(table(t), condition, key, view(t).selection.order);
    pending.running = db_background_start(statement, key_row_callback, g.get(),
                                          [g, t, key, order_condition, generation](const db_result &result) {
                                              if (generation != pending.generation)
                                                  return;
                                              pending.running = false;
                                              if (result.done() && !g->no_memory)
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
    const QByteArray statement =
        sql_top_page(table(t), condition, key, view(t).selection.order, first, end - first);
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

} // namespace

// The keys of a sorted or filtered hreqtest_tat view in display order, read
// as they arrive.
int build_order(int t, int key, const QByteArray &condition)
{
    table_view &v = view(t);
    drop_order_keys(v);
    const QByteArray statement = sql_view_keys(table(t), condition, key, view(t).selection.order);
    gathered_rows g;
    reserve_keys(v, g);
    if (!gather(statement, g, key_row_callback))
        return -2;
    return take_order(t, key, condition + view(t).selection.order, g);
}

// A page of a sorted or filtered hreqtest_tat view: its rows by their keys
// (the view's order, from the server or from the local copy).
int load_by_order(int t, int first, int end, int key, const QByteArray &condition)
{
    table_view &v = view(t);
    const QByteArray order_condition = condition + view(t).selection.order;
    const auto order_current = [&] {
        return v.order_built && v.order_sort == key && v.order_condition == order_condition;
    };
    gathered_rows g;
    const std::vector<int64_t> *keys = &v.keys;
    copy_view from_copy;
    if (!order_current() && copy_view_of(t, key, &from_copy)) {
        // Computed from the copy: the page waits for its keys alone.
        switch (copy_keys_for_page(t, key, order_condition, from_copy, end, true, &keys)) {
        case copy_page_keys::whole:
            keys = &v.keys;
            break;
        case copy_page_keys::first:
            break;
        case copy_page_keys::changed: // read for a view that is gone: never drawn
            return install_page(t, first, g, {}) ? 0 : -2;
        case copy_page_keys::cancelled:
            return -2;
        case copy_page_keys::pending:
        case copy_page_keys::server:
            keys = &v.keys;
            break;
        }
    }
    if (keys == &v.keys && !order_current() && pending.running && pending.t == t && pending.key == key &&
        pending.order_condition == order_condition) {
        // Needed before it arrived: the rest of it now, as any statement waits.
        if (db_background_finish().outcome == db_outcome::cancelled)
            return -2;
        if (v.keys_failed)
            return 1;
    }
    if (keys == &v.keys && !order_current()) {
        if (page_from_top(v.count_known, end))
            return load_top(t, first, end, key, condition);
        const int rc = build_order(t, key, condition);
        if (rc != 0)
            return rc;
    }
    const size_t from = size_t(first - 1);
    const size_t to = std::min(keys->size(), size_t(end - 1));
    if (from >= to)
        return install_page(t, first, g, {}) ? 0 : -2;
    // The page's keys: what they came in may change while its rows are read.
    const std::vector<int64_t> page_keys(keys->begin() + std::ptrdiff_t(from), keys->begin() + std::ptrdiff_t(to));
    std::unordered_map<int64_t, int> position;
    for (size_t i = 0; i < page_keys.size(); ++i) {
        if (!position.emplace(page_keys[i], int(i)).second)
            return 1; // equal keys: no key
    }
    const QByteArray statement = sql_rows_by_keys(table(t), page_keys, 0, page_keys.size());
    g.limit = page_keys.size() + 1;
    if (!gather(statement, g, gather_row_callback))
        return -2;
    if (g.keys_bad || g.count > page_keys.size())
        return 1;
    // Rows gone since the order was read stay empty.
    std::vector<int> order(page_keys.size(), -1);
    for (size_t i = 0; i < g.count; ++i) {
        auto at = position.find(g.keys[i]);
        if (at == position.end() || order[size_t(at->second)] >= 0)
            return 1;
        order[size_t(at->second)] = int(i);
    }
    return install_page(t, first, g, order) ? 0 : -2;
}
