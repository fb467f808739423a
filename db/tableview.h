#pragma once
// One table's view behind its virtual grid: the held page of rows, the held
// count, the order of keys and the known keys, its selection. Shared by the
// row cache's sources (rowcache.cpp, pageread.cpp).
#include "db/pageplan.h"
#include "db/schema.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <map>
#include <vector>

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

// A selection of the table's records; the column filters wait meanwhile.
struct table_selection {
    QByteArray condition; // empty: none
    QByteArray order;
    // The columns whose filter the selection set aside (on again when it goes).
    std::vector<std::pair<int, int>> filters_aside; // column, filter flag
};

struct table_view {
    row_page page;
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
    // The user cancelled one of its pages: its drawings leave slow pages
    // unread until the grid scrolls (resume_page_reads) or the view is read
    // afresh.
    bool reads_held = false;
    // A page statement failed or was ignored in this drawing: not run again
    // before the next turn of the event loop.
    bool retry_blocked = false;
    // Rows of the view have been read since it was last read afresh.
    bool shown = false;

    // Forgets what was read through the session (counts, orders, known keys);
    // the page is released separately, the selection stays.
    void forget_held();
};

// t is TABLE_HISTORIC or TABLE_CURRENT.
table_view &view(int t);

// Page reading (pageread.cpp). Each returns 0 when the page is held, -2 when
// it failed (or was ignored or cancelled), 1 when the key column holds no
// usable keys (the caller pages by offset).
int load_by_offset(int t, int first, int end, int key, const QByteArray &condition);
int load_near_key(int t, int first, int end, int key);
int load_by_order(int t, int first, int end, int key, const QByteArray &condition);
// The keys of a sorted or filtered hreqtest_tat view in display order.
int build_order(int t, int key, const QByteArray &condition);
