#pragma once
// A sorted or filtered hreqtest_tat view served from the local copy
// (db/localcopy.h) while it is in step: its count from the copy at once, its
// order of keys computed off the interface thread and handed back from the
// event loop with the view's generation and the copy's (an older result is
// dropped, never drawn). The rows themselves are still read from the server
// by key. Shared by the row cache's sources (rowcache.cpp, rowcount.cpp,
// pagerequest.cpp, pageread.cpp); the state is copyorder.cpp's.
#include "db/copystore.h"

#include <QByteArray>
#include <cstdint>
#include <vector>

// What the copy serves of a view: the version, its generation, the column
// and direction of the order and the duration ranges in seconds.
struct copy_view {
    copy_snapshot snapshot;
    uint64_t copy_generation = 0;
    int column = 0;
    bool descending = false;
    std::vector<copy_snapshot::range_filter> filters;
};
// Whether table t's view under the (effective) sort key can be served from
// the copy: the copy complete and in step, hreqtest_tat with all its columns
// and without a selection or odd keys, filtered by duration or threshold
// ranges with sound bounds only, ordered by a column the copy orders.
bool copy_view_of(int t, int key, copy_view *out);
// The same for a view read afresh: while the copy is being brought in step
// and could serve the view, waits for it first (copy_settled).
bool copy_view_settled(int t, int key, copy_view *out);

// While the copy is being brought in step (a visit, F5), waits for it in the
// event loop (the waiting display; at most COPY_SETTLE_MS): a view read
// afresh then takes its count and order from the copy as it is now rather
// than from the one before. True when the copy is in step.
inline constexpr int COPY_SETTLE_MS = 5000;
bool copy_settled();

// The count of the view from the copy (no statement): under ranges counted
// on a worker while the event loop turns (the waiting display).
uint64_t copy_view_count(const copy_view &cv);

// Starts computing the view's order of keys behind its count (the view's
// generation as it is now); a job for another view is stopped.
void copy_order_start(int t, int key, const QByteArray &order_condition, const copy_view &cv);

// The keys a page of rows first..end-1 is read by:
enum class copy_page_keys {
    whole,    // the view's order has arrived (view(t).keys)
    first,    // *first_keys holds the first keys of the order, enough for the page
    pending,  // not yet (only without wait): asked for, the page request is woken on arrival
    server,   // the copy cannot serve the view (any more): read it from the server
    changed,  // the view changed while the page waited: nothing to read for it
    cancelled // the user cancelled the wait
};
// Starts the order's job when none runs for the view as it is now; with wait
// the event loop runs (the waiting display, Escape) until the keys arrive.
copy_page_keys copy_keys_for_page(int t, int key, const QByteArray &order_condition, const copy_view &cv, int end,
                                  bool wait, const std::vector<int64_t> **first_keys);
// A drawing's page request for rows first..end-1 of table t, under the view
// as it is now: true when its keys are being computed from the copy (the
// request then waits, not the event loop).
bool copy_order_pending(int t, int first, int end);
// Frees an order of keys on a worker (millions of keys take tens of
// milliseconds to give back); keys is left empty.
void release_keys(std::vector<int64_t> &keys);
// Stops and forgets the job (the session closes, the views are reset).
void copy_order_forget();
// Whether a job computes an order now (tests and benchmarks).
bool copy_order_running();
// Tests: each job sleeps this long before computing (a slow order planted).
void set_copy_order_delay_for_tests(int ms);
