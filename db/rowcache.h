#pragma once
// The two TAT tables: descriptors with their filters, the shared sort key, the
// per-table page of 100 rows behind the virtual grids, counts and header texts.
#include <QByteArray>
#include <QString>
#include <functional>

#include "db/pageplan.h"
#include "db/schema.h"
#include "db/sqlbuild.h"

// 0 none; +c ascending by grid column c; -c descending.
int sort_key();
void set_sort_key(int key);

// A selection of a table's records: a condition built by the program (never
// typed text) and the order used while no column sort is set. Counts and pages
// follow it alone until it is cleared: the column filters set before it are
// set aside meanwhile (on again after), those set during it go with it.
void set_table_selection(int t, const QByteArray &condition, const QByteArray &order);
void clear_table_selection(int t);
bool table_selected(int t);

QByteArray db_filter_condition(int t);
// One count statement; the result is not held.
int db_count_rows(int t);
// Counts the rows of table t under its filters and holds the count for the
// row-count texts: one statement. Without recount, unfiltered hreqtest_tat
// whose count is held counts only the rows above the held largest key (a
// full count when the largest key went down since, or the table emptied).
int row_count_refresh(int t, bool recount = true);
// Reads table t's view afresh (a new visit, a filter change, a refresh): drops
// its page and order and holds a new count, with one statement; recount as
// for row_count_refresh.
int table_view_refresh(int t, bool recount = true);
// Under filters or a selection: the whole table's count taken again (F5),
// shown beside the rows in range.
void table_total_refresh(int t);
// The held count, -1 when none has been taken since connecting.
int held_row_count(int t);
// True once after table_view_refresh: the view is fresh for a new grid.
bool take_fresh_view(int t);
// Forgets counts, orders and pages of both tables (the session closes).
void table_views_reset();
// Reads rows first..end-1 of table t's view unless they are held (one
// statement, or two for a far page); 0 when held, -2 when it failed. Never
// from a paint.
int page_load(int t, int first, int end);
void page_release(int t);
// The text of cell (column c, grid row r) for drawing: headers, row numbers
// and held rows. It never starts a statement: a row not held gives a null
// text and asks for its page, read from the event loop (the newest request
// replacing an older one); the grid draws again when it arrives.
QString cell_text(int c, int t, int r);
// The same, the row's page read first when it is not held (a statement:
// never from a paint), for the callers that need the text at once (a copy,
// a clear, tests). Null when the read failed.
QString cell_text_loaded(int c, int t, int r);
// Whether a page asked for by a drawing of table t is waiting or being read.
bool page_request_pending(int t);
// The held count as text; "Void" when it is 0, unknown or nothing is open;
// "Table hreqtest_tat does not exist on <server>" when it was found missing.
// Under a selection "12 in selection"; under filters the table's count with
// the count in range, "250000 (9804 in range)" (the table's count as last
// taken). Runs no statement.
QString row_count_text(int t);
int page_row_callback(void *user_data, int column_count, char **values);
int single_value_callback(void *user_data, int column_count, char **values);
// Text sources of the screens.
QString historic_row_count_text();
QString current_row_count_text();

// Called (after the read that found it) when a sorted or filtered page
// statement failed and the sort (ordered) or the table's filters were dropped,
// with the text that says why.
using order_dropped_hook = std::function<void(int t, bool ordered, const QString &why)>;
void set_order_dropped_hook(order_dropped_hook hook);
// Called from the event loop when a page a drawing asked for has been read
// (or the view changed while it was): the grid of table t draws again.
using page_arrived_hook = std::function<void(int t)>;
void set_page_arrived_hook(page_arrived_hook hook);
// Asked before a queued page is read from the event loop: false holds the
// read back (tried again 50 ms later), e.g. while a dialog above the grid
// takes input that the statement's wait would swallow.
using page_read_gate = std::function<bool()>;
void set_page_read_gate(page_read_gate gate);
// The grid of table t scrolled: a page asked for meanwhile is read once the
// scroll pauses (50 ms; at most 250 ms after it was asked for). After one of
// table t's pages failed, was ignored or cancelled, its drawings ask for no
// page (the rows stay blank) until this is called, the sort changes or the
// view is read afresh.
void resume_page_reads(int t);
// The grid rows table t's grid shows (grid rows first..last, its drawing's
// hint): a page asked for within them starts at the first.
void set_shown_rows(int t, int first, int last);

// Called (after the read that found it) when a table changed shape while
// its grid showed it (a column dropped, the table renamed): the owner reads
// the view afresh and shows the text that says so.
using shape_changed_hook = std::function<void(int t, const QString &why)>;
void set_shape_changed_hook(shape_changed_hook hook);
// What the table screens say of a table's columns: which expected ones are
// missing (their cells stay empty); empty when none (or the table itself is
// missing, which the row-count text says).
QString table_shape_text(int t);
QString historic_shape_text();
QString current_shape_text();

// One statement that reads the whole view of table t as its grid shows it:
// its filters and selection, its order, every column named.
QByteArray view_statement(int t);

// Rows held by a table's page: first and last grid row (last < first when
// none), and whether there is a page at all. For tests and benchmarks.
bool page_held(int t, int *first, int *last);
