// A grid's cells: texts of held rows for drawing, the page a drawing asks for
// read from the event loop (one request per table, the newest replacing an
// older one), and the direct read for callers that need the text at once.
// The request's states are written down at the top of rowcache.cpp.
#include "db/rowcache.h"

#include "db/copyorder.h"
#include "db/session.h"
#include "db/tableview.h"
#include "res/strings.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace {

// A request made while the grid scrolls (another came less than this before
// it) waits until the grid has been still this long, so that a fast scroll
// does not read every page it passes...
constexpr int SETTLE_MS = 50;
// ...but no longer than this after the first one left waiting.
constexpr int LONGEST_WAIT_MS = 250;
// Another statement runs: the request is served after it.
constexpr int BUSY_RETRY_MS = 50;

page_arrived_hook arrived_hook;
order_dropped_hook dropped_hook;
page_read_gate read_gate;

struct request_clock {
    QPointer<QTimer> timer;
    QElapsedTimer last_scroll;  // the grid's last scroll
    QElapsedTimer first_queued; // when the waiting request was first queued
};

// Whether the grid scrolled less than SETTLE_MS ago.
bool scrolling(const request_clock &c)
{
    return c.last_scroll.isValid() && c.last_scroll.elapsed() < SETTLE_MS;
}
request_clock clocks[3];

void serve_request(int t);

QTimer *timer_of(int t)
{
    request_clock &c = clocks[t];
    if (!c.timer) {
        c.timer = new QTimer(QCoreApplication::instance());
        c.timer->setSingleShot(true);
        QObject::connect(c.timer, &QTimer::timeout, [t] { serve_request(t); });
    }
    return c.timer;
}

// The grid of table t draws again (a page arrived, or the view it asked for
// has changed since).
void announce_arrival(int t)
{
    if (arrived_hook)
        arrived_hook(t);
}

// The end of the page that starts at row r: PAGE_ROWS rows, or every row
// shown when a tall grid shows more (two pages, each replacing the other,
// would be asked for in turn for ever).
int page_end(int t, int r)
{
    constexpr int MOST_ROWS = 10 * PAGE_ROWS;
    const page_request &q = view(t).request;
    if (r == q.shown_first && q.shown_last >= r + PAGE_ROWS)
        return r + std::min(q.shown_last - r + 1, MOST_ROWS);
    return r + PAGE_ROWS;
}

// Asks for the page of row r (from the first row shown when r is shown),
// read at a later turn of the event loop: at the next one, or once the grid
// has been still for SETTLE_MS when it scrolls. Runs no statement.
void request_page(int t, int r)
{
    table_view &v = view(t);
    page_request &q = v.request;
    if (!QCoreApplication::instance() || !db_is_open())
        return;
    if (q.state == request_state::refused || q.state == request_state::refused_now)
        return;
    if (v.rows_end > 0 && r >= v.rows_end)
        return; // past the view's end: nothing to read
    if (r >= q.shown_first && r <= q.shown_last)
        r = q.shown_first; // one page covers every row shown (page_end)
    const bool asked = q.state == request_state::queued || q.state == request_state::reading;
    if (asked && r >= q.row && r < page_end(t, q.row))
        return; // that page is asked for already
    if (q.state == request_state::reading)
        return; // the grid draws again when it ends, and asks then
    q.state = request_state::queued;
    q.row = r;
    q.token = v.generation;
    request_clock &c = clocks[t];
    QTimer *timer = timer_of(t);
    if (timer->isActive())
        return; // served when its turn comes, with the row asked last
    c.first_queued.start();
    timer->start(scrolling(c) ? SETTLE_MS : 0);
}

// Whether the page statement of the table has an ORDER BY.
bool page_is_ordered(int t)
{
    const int s = sort_key() < 0 ? -sort_key() : sort_key();
    return s > 0 && s <= table(t).column_count;
}

// A sorted or filtered page statement that failed (or was ignored or
// cancelled) is not run again: the sort, or else the table's filters, are
// dropped and the grid's owner says why, once, after the read.
void drop_order(int t, bool ordered)
{
    const QString reason = db_session().last_failure_text;
    if (ordered) {
        set_sort_key(0);
    } else {
        table_descriptor &d = table(t);
        for (int i = 0; i < d.column_count; ++i)
            d.filter_on[i] = 0;
        view_changed(t);
    }
    page_release(t);
    const QString text = resource_text_arg(ordered ? STR_SORT_REMOVED : STR_DURATION_FILTER_REMOVED, reason);
    if (!QCoreApplication::instance() || !dropped_hook)
        return;
    QTimer::singleShot(0, [t, ordered, text] {
        if (dropped_hook)
            dropped_hook(t, ordered, text);
    });
}

// A page read that failed, was ignored or cancelled: the drawings ask for no
// page of the table until the grid scrolls or the view changes, and until
// the event loop turns no direct read runs either (one prompt for a copy of
// many cells, not one per cell).
void refuse(int t)
{
    page_request &q = view(t).request;
    q.state = request_state::refused_now;
    if (!QCoreApplication::instance())
        return;
    QTimer::singleShot(0, [t] {
        page_request &later = view(t).request;
        if (later.state == request_state::refused_now)
            later.state = request_state::refused;
    });
}

// Reads the page that starts at row r; false when it failed (the sort or
// filters then dropped, or the table's reads refused).
bool read_page(int t, int r)
{
    const bool ordered = page_is_ordered(t);
    const bool filtered = !db_filter_condition(t).isEmpty();
    if (page_load(t, r, page_end(t, r)) == 0)
        return true;
    if (!db_is_open())
        return false; // lost: nothing is read until the user connects again
    if (ordered || filtered)
        drop_order(t, ordered);
    else
        refuse(t);
    return false;
}

// Serves table t's queued request from the event loop: an ordinary
// foreground statement (the waiting display, Cancel, the prompt).
void serve_request(int t)
{
    table_view &v = view(t);
    page_request &q = v.request;
    if (q.state != request_state::queued)
        return;
    if (q.token != v.generation || !db_is_open()) {
        q.state = request_state::idle;
        return;
    }
    if (db_busy() || v.page.state == page_state::reading || (read_gate && !read_gate())) {
        timer_of(t)->start(BUSY_RETRY_MS);
        return;
    }
    const request_clock &c = clocks[t];
    if (scrolling(c) && c.first_queued.elapsed() < LONGEST_WAIT_MS) {
        // Still scrolling: read where it stops (or when it has waited long).
        timer_of(t)->start(int(std::max<qint64>(1, SETTLE_MS - c.last_scroll.elapsed())));
        return;
    }
    int last = page_end(t, q.row) - 1;
    if (v.rows_end > 0)
        last = std::min(last, v.rows_end - 1);
    if (row_held(t, q.row) && row_held(t, last)) { // read meanwhile by a direct read
        q.state = request_state::idle;
        announce_arrival(t);
        return;
    }
    // Its keys are being computed from the local copy: served when they arrive
    // (page_request_wake), the event loop free meanwhile.
    if (copy_order_pending(t, q.row, page_end(t, q.row)))
        return;
    q.state = request_state::reading;
    const unsigned token = q.token;
    const bool read = read_page(t, q.row);
    if (v.generation != token) {
        // The view changed while the page was read: it is dropped, never
        // drawn, and the grid draws again to ask for the view as it is.
        if (v.page.state == page_state::held && v.page.held_generation != v.generation)
            page_release(t);
        announce_arrival(t);
        return;
    }
    if (q.state == request_state::reading)
        q.state = request_state::idle;
    if (read)
        announce_arrival(t);
}

// The text of a held cell (headers and row numbers need no row); null when
// the row is not held.
QString held_text(int c, int t, int r, bool *missing)
{
    *missing = false;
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
    if (!row_held(t, r)) {
        *missing = r > 0;
        return QString();
    }
    const row_page &p = view(t).page;
    if (c > p.slots_per_row)
        return QString();
    const QString &cell = p.cells[size_t(r - p.held_first) * size_t(p.slots_per_row) + size_t(c - 1)];
    return cell.isNull() ? QStringLiteral("") : cell;
}

} // namespace

QString cell_text(int c, int t, int r)
{
    bool missing = false;
    const QString text = held_text(c, t, r, &missing);
    if (missing)
        request_page(t, r);
    return text;
}

QString cell_text_loaded(int c, int t, int r)
{
    bool missing = false;
    const QString text = held_text(c, t, r, &missing);
    if (!missing)
        return text;
    const table_view &v = view(t);
    if (v.request.state == request_state::refused_now || v.page.state == page_state::reading || db_busy())
        return QString();
    if (!read_page(t, r))
        return QString();
    return held_text(c, t, r, &missing);
}

bool page_request_pending(int t)
{
    if (!valid_table(t))
        return false;
    const request_state s = view(t).request.state;
    return s == request_state::queued || s == request_state::reading;
}

void resume_page_reads(int t)
{
    if (!valid_table(t))
        return;
    clocks[t].last_scroll.start();
    page_request &q = view(t).request;
    if (q.state == request_state::refused || q.state == request_state::refused_now)
        q.state = request_state::idle;
}

void set_shown_rows(int t, int first, int last)
{
    if (!valid_table(t))
        return;
    page_request &q = view(t).request;
    q.shown_first = std::max(first, 1);
    q.shown_last = last;
}

void page_request_wake(int t)
{
    if (!valid_table(t) || !QCoreApplication::instance() || view(t).request.state != request_state::queued)
        return;
    timer_of(t)->start(0);
}

void set_page_arrived_hook(page_arrived_hook hook)
{
    arrived_hook = std::move(hook);
}

bool page_reads_open()
{
    return !read_gate || read_gate();
}

void set_page_read_gate(page_read_gate gate)
{
    read_gate = std::move(gate);
}

void set_order_dropped_hook(order_dropped_hook hook)
{
    dropped_hook = std::move(hook);
}
