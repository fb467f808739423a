#pragma once
// One table's view behind its virtual grid: the held page of rows, the held
// count, the order of keys and the known keys, its selection, its generation
// and the drawings' page request. Shared by the row cache's sources
// (rowcache.cpp, where its states are written down, rowcount.cpp,
// pagerequest.cpp, pageread.cpp).
#include "db/pageplan.h"
#include "db/schema.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <limits>
#include <map>
#include <vector>

// The held page: none; reading (its statement runs, its error prompt may be
// shown: the cells are being filled and the held rows do not describe them
// yet); held (rows held_first..held_last, read under view generation
// held_generation).
enum class page_state { none, reading, held };

struct row_page {
    std::vector<QString> cells; // PAGE_SLOTS per row; a null QString is an empty slot
    page_state state = page_state::none;
    // Reading: page_release was called meanwhile (the rows read are dropped).
    bool released = false;
    int held_first = 0;
    int held_last = -1;
    int slots_per_row = PAGE_SLOTS;
    int rows_filled = 0;
    int rows_allocated = 0;
    unsigned held_generation = 0;
};

// A drawing's request for a page (one per table): idle; queued (row asked
// for, read at a later turn of the event loop); reading (its statement
// runs); refused (its read failed, was ignored or cancelled: drawings ask
// nothing until the grid scrolls or the view changes); refused_now (the same,
// and until the event loop turns no direct read either).
enum class request_state { idle, queued, reading, refused, refused_now };

struct page_request {
    request_state state = request_state::idle;
    int row = 0;          // queued or reading: the first row of the page asked for
    unsigned token = 0;   // the view's generation when it was asked for
    // The rows the grid shows (its drawing's hint; shown_last < shown_first:
    // none): a page asked for within them starts at the first, so that one
    // page holds them all.
    int shown_first = 0;
    int shown_last = -1;
};

// A selection of the table's records; the column filters wait meanwhile.
struct table_selection {
    QByteArray condition; // empty: none
    QByteArray order;
    // The columns whose filter the selection set aside (on again when it goes).
    std::vector<std::pair<int, int>> filters_aside; // column, filter flag
    int sort_aside = 0; // the sort key before it (back when it goes)
};

struct table_view {
    row_page page;
    page_request request;
    // Bumped whenever what the view shows changes (sort, filters, selection,
    // read afresh, closed): a page or request of an older generation is
    // dropped, never drawn.
    unsigned generation = 0;
    // First row found past the view's end by a short page (0: not known);
    // drawings ask for no page from there.
    int rows_end = 0;
    table_selection selection;
    // Held row count under the filters, for the texts and the grid.
    bool count_known = false;
    int count = 0;
    // The whole table's count beside it (-1: not known).
    int64_t total = -1;
    // Unfiltered hreqtest_tat: the largest key when counted. Pages stay within
    // it, so rows added since do not shift the rows counted.
    bool bound_known = false;
    int64_t bound = 0;
    // With the bound: the smallest key when counted.
    int64_t low = 0;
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
    // Rows of the view have been read since it was last read afresh.
    bool shown = false;

    // Forgets what was read through the session (counts, orders, known keys);
    // the page is released separately, the selection stays.
    void forget_held();
};

// t is TABLE_HISTORIC or TABLE_CURRENT.
table_view &view(int t);
// What the view shows changed: its generation moves on, its request is
// dropped (rowcache.cpp).
void view_changed(int t);
// Whether row r of table t is held for the view as it is now.
bool row_held(int t, int r);
// The table's columns read again after a statement found a table or column
// missing; true when they differ from what was held.
bool recheck_shape(int t);
// Whether a page may be read now from the event loop (no dialog open over the
// window: the gate set by set_page_read_gate).
bool page_reads_open();

inline int clamp_count(uint64_t n)
{
    return n > uint64_t(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max() : int(n);
}

// A page request left waiting for the order of keys from the local copy
// (copyorder.h) is served now (pagerequest.cpp).
void page_request_wake(int t);

// Page reading (pageread.cpp). Each returns 0 when the page is held, -2 when
// it failed (or was ignored or cancelled), 1 when the key column holds no
// usable keys (the caller pages by offset).
int load_by_offset(int t, int first, int end, int key, const QByteArray &condition);
int load_near_key(int t, int first, int end, int key);
int load_by_order(int t, int first, int end, int key, const QByteArray &condition);
// The keys of a sorted or filtered hreqtest_tat view in display order.
int build_order(int t, int key, const QByteArray &condition);
