#pragma once
// Which page of a view is read and how: by offset, by key near a known row, or
// by the keys of the view's order. Pure: decisions from what is held.
#include <cstdint>
#include <cstddef>
#include <map>

inline constexpr int PAGE_ROWS = 100;
inline constexpr int PAGE_SLOTS = 18;

// How the rows of a table's view are found. hreqtest_tat pages by its key
// (numhistoric): an unsorted view from the keys of rows already seen, a sorted
// or filtered view from the keys of the whole view in display order, taken
// once. reqtest_tat has no key and pages by offset.
enum paging_mode { PAGING_OFFSET, PAGING_NEAREST_KEY, PAGING_KEY_ORDER };

// A page this many rows or fewer away from a known key is read by skipping
// rows after that key; farther away the key of the page's first row is looked
// up first.
inline constexpr int NEAR_ROWS = 5000;
inline constexpr size_t MAX_ANCHORS = 4096;
// A sorted view's page within this many rows of its top comes from the
// server's own top-rows sort; the whole order of keys is read behind it.
inline constexpr int TOP_ROWS = 1000;

// The paging of table t under the sort key (already effective for t) and a
// filter condition; keys_failed: its key column held something other than
// integers.
paging_mode paging_mode_of(int t, int key, bool filtered, bool keys_failed);
// The sort key as it applies to a table of column_count columns: 0 when it
// names none of them (the shared key set in the other table's view).
int effective_sort(int key, int column_count);
// Whether a sorted view's page ending before row end comes from the server's
// top rows while its order of keys is not read yet.
bool page_from_top(bool count_known, int end);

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
    int64_t skip_backward = INT64_MAX;
    // Too far from both: the row's key is looked up first.
    bool far() const;
};
// Known rows (grid row -> key) and the view's count (with its bound).
near_plan plan_near_key(const std::map<int, int64_t> &anchors, bool count_known, bool bound_known, int count,
                        int first, int end);

// The key of row first of an unsorted view when the known rows around it
// (plan.a and plan.b; the start and the end of the counted table: its
// smallest key low and largest key bound, when ends_known) are as many keys
// apart as rows: the keys between them are then consecutive, and the row's
// key follows from its place without a look-up that walks the rows before it.
bool consecutive_key(const near_plan &plan, bool ends_known, int64_t low, int64_t bound, int count, int first,
                     bool ascending, int64_t *key);

// A key as the server sends an integer: an optional '-' and decimal digits,
// nothing else, within 64 bits.
bool parse_key(const char *text, int64_t *key);
