// Paging and row counts at scale, side by side with a plain client in the
// same run: statements and time of mouse moves, opening the historic screen,
// jumps, sorted pages and filter changes, and the memory opening takes. The
// client side runs in this process on one connection opened before (warm, no
// process start or handshake in its figures), reading every row; timed
// figures are medians of runs alternating with the client's.
//   bench_paging [ROWS [DATABASE [unsorted]]]  ROWS historic records (default
//                            5,000,000); unsorted: stop after the unsorted view
// Needs QUORVEL_TEST_SOCKET (scripts/db-server start). The database
// (default paging_ROWS) is filled by tools/tatgen when it does not hold ROWS
// records and reused after.
#include "bench/benchclient.h"
#include "bench/benchsupport.h"
#include "bench/pagingbench.h"
#include "db/rowcache.h"
#include "db/session.h"
#include "draw/elements.h"
#include "draw/surface.h"
#include "grids/controller.h"
#include "grids/rawgrid.h"
#include "kit/platform.h"
#include "shell/maindlg.h"
#include "shell/screen_tables.h"
#include "shell/screens.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QEventLoop>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

paging_bench setup;
QByteArray &socket_path = setup.socket_path;
QByteArray &database = setup.database;
MYSQL *&warm = setup.warm;

QByteArray client(const QByteArray &sql, const QStringList &extra = {})
{
    return run_client(socket_path, sql, extra);
}

double client_ms(const QByteArray &sql)
{
    return paging_client_ms(setup, sql);
}

uint32_t executed()
{
    return db_session().statements_executed;
}

struct timing {
    double ms = 0;
    uint32_t statements = 0;
};

template <typename F> timing measure(F &&f)
{
    const uint32_t before = executed();
    QElapsedTimer t;
    t.start();
    f();
    return {double(t.nsecsElapsed()) / 1e6, executed() - before};
}

// Mouse moves over the shown screen: statements and milliseconds per move.
timing mouse_moves(int moves)
{
    timing total = measure([&] {
        for (int i = 0; i < moves; ++i) {
            screen_event(POINTER_MOVE, 20 + (i * 37) % 760, 20 + (i * 53) % 460, BUTTON_UP);
            QApplication::processEvents(); // the repaints a move asked for
        }
    });
    total.ms /= moves;
    return total;
}

void show_ratio(const char *what, double ours, double theirs, const char *target)
{
    std::printf("  %-44s ours %9.1f ms  client %9.1f ms  ratio %.2f  (%s)\n", what, ours, theirs,
                theirs > 0 ? ours / theirs : 0.0, target);
}

// A page of the historic view at row r from scratch of the page (the view's
// known keys kept): time and statements.
timing page_at(int r)
{
    page_release(TABLE_HISTORIC);
    return measure([&] {
        if (cell_text_loaded(1, TABLE_HISTORIC, r).isNull())
            std::printf("  (row %d gave no text)\n", r);
    });
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (!paging_bench_start("bench_paging", argc, argv, setup))
        return 2;
    const long long rows = setup.rows;
    CwinkvxDlg window;
    window.resize(800, 500);
    window.show();
    QApplication::processEvents();
    for (int i = 0; i < 4; ++i)
        main_screen.children[i].state &= ~STATE_HIDDEN;
    set_sort_key(0);

    // Warm the server's buffers once for both sides.
    client("SELECT count(*) FROM hreqtest_tat", {QString::fromUtf8(database)});
    std::printf("hreqtest_tat: %lld rows\n\n", rows);

    // Main screen: counts when entered, none from drawing.
    std::printf("main screen\n");
    const timing enter_main = measure([] {
        row_count_refresh(TABLE_HISTORIC);
        row_count_refresh(TABLE_CURRENT);
    });
    const double client_counts = client_ms("SELECT count(*) FROM hreqtest_tat; SELECT count(*) FROM reqtest_tat;");
    std::printf("  entering (two counts): %u statements\n", enter_main.statements);
    show_ratio("entering: two counts", enter_main.ms, client_counts, "the client's two counts");
    screen_redraw();
    const timing main_moves = mouse_moves(200);
    std::printf("  mouse move: %u statements in 200 moves, %.3f ms per move (target 0, < 5 ms)\n\n",
                main_moves.statements, main_moves.ms);

    // Opening the historic screen as the click does: the first time one full
    // count (and the first page), later only the rows added since; each
    // opening followed by the client's count and first page, so that both
    // sides see the same buffers and load.
    std::printf("historic screen\n");
    screen_element *historic_pane = &historic_table_screen.children[2];
    std::vector<double> ours_open, client_open, count_open;
    timing open, first_open;
    long rss_before_open = 0, rss_after_open = 0;
    for (int i = 0; i < 6; ++i) {
        if (i > 0) {
            release_screen(screen_machine().shown_screen);
            screen_machine().screen_state = SCREEN_MAIN;
            screen_redraw();
            QApplication::processEvents();
        }
        if (i == 1)
            rss_before_open = status_kib("VmRSS:");
        QElapsedTimer counting;
        open = measure([&] {
            counting.start();
            table_view_refresh(TABLE_HISTORIC, i == 0);
            if (i > 0)
                count_open.push_back(double(counting.nsecsElapsed()) / 1e6);
            screen_machine().screen_state = SCREEN_HISTORIC;
            screen_redraw(); // makes the grid: sizing and the first page
            QApplication::processEvents();
        });
        if (i == 1)
            rss_after_open = status_kib("VmRSS:");
        if (i == 0) {
            first_open = open;
            continue;
        }
        ours_open.push_back(open.ms);
        client_open.push_back(client_ms("SELECT count(*) FROM hreqtest_tat; SELECT * FROM hreqtest_tat LIMIT 100;"));
    }
    std::printf("  first opening (a full count): %.1f ms, %u statements\n", first_open.ms, first_open.statements);
    std::printf("  opening again: %u statements (the rows added since, one page)\n", open.statements);
    std::printf("  opening again, each run (ours / client ms):");
    for (size_t i = 0; i < ours_open.size(); ++i)
        std::printf(" %.0f/%.0f", ours_open[i], client_open[i]);
    std::printf("\n");
    show_ratio("opening again, median of 5", median(ours_open), median(client_open),
               "goal < 100 ms; the client's full count + first page");
    std::printf("  of which the count (rows added since): median %.1f ms; the rest is the grid's making\n",
                median(count_open));
    std::printf("  memory of opening (VmRSS after - before): %+.1f MB (%.1f bytes a row; goal < +5 MB)\n",
                (rss_after_open - rss_before_open) / 1024.0,
                (rss_after_open - rss_before_open) * 1024.0 / double(std::max(1, held_row_count(TABLE_HISTORIC))));
    const timing historic_moves = mouse_moves(200);
    std::printf("  mouse move: %u statements in 200 moves, %.3f ms per move (target 0, < 5 ms)\n",
                historic_moves.statements, historic_moves.ms);
    uint32_t drawn = executed();
    if (historic_pane->pane) {
        for (int i = 0; i < 20; ++i)
            historic_pane->pane->viewport()->repaint();
    }
    std::printf("  grid drawing: %u statements in 20 repaints of the grid\n", executed() - drawn);

    // Jumps on the unsorted view.
    const int count = held_row_count(TABLE_HISTORIC);
    const timing last = page_at(count - 19);
    const double client_last = client_ms("SELECT * FROM hreqtest_tat ORDER BY numhistoric DESC LIMIT 100");
    const double client_last_offset = client_ms("SELECT * FROM hreqtest_tat LIMIT " +
                                                QByteArray::number(count - 20) + ",100");
    std::printf("  jump to the last row: %.1f ms, %u statement(s) (target < 50 ms); the client's page by key "
                "%.1f ms, by OFFSET %.1f ms\n",
                last.ms, last.statements, client_last, client_last_offset);
    std::vector<double> middle_ours, middle_client;
    timing middle;
    for (int i = 0; i < 5; ++i) {
        table_view_refresh(TABLE_HISTORIC, false);
        middle = page_at(count / 2);
        middle_ours.push_back(middle.ms);
        middle_client.push_back(client_ms("SELECT * FROM hreqtest_tat LIMIT " + QByteArray::number(count / 2 - 1) +
                                          ",100"));
    }
    std::printf("  jump to the middle: %u statement(s)\n", middle.statements);
    show_ratio("jump to the middle, median of 5", median(middle_ours), median(middle_client),
               "goal < 300 ms; the client's OFFSET page");
    std::vector<double> near;
    uint32_t near_statements = 0;
    for (int k = 1; k <= 20; ++k) {
        const timing t = page_at(count / 2 + k * 100);
        near.push_back(t.ms);
        near_statements += t.statements;
    }
    std::printf("  next pages after the middle: median %.2f ms, %u statements for 20 pages\n\n", median(near),
                near_statements);

    if (argc > 3 && QByteArray(argv[3]) == "unsorted") {
        release_screen(&historic_table_screen);
        screen_machine().screen_state = SCREEN_MAIN;
        db_close();
        return 0;
    }

    // Sorted views: the order of keys once, then pages by key.
    struct sort_case {
        int key;
        const char *name;
    };
    const table_descriptor &d = table(TABLE_HISTORIC);
    for (const sort_case &c : {sort_case{6, "timdiff01 (seconds)"}, sort_case{4, "codtest (text)"}}) {
        std::printf("sorted by %s\n", c.name);
        const int i = c.key - 1;
        const QByteArray expression = d.is_duration[i] ? sql_duration_seconds(d.column_names[i])
                                                       : QByteArray(d.column_names[i]);
        // A header click: the sort changes on the counted view and the grid
        // draws its first page; the order of keys then arrives while the
        // window goes on.
        set_sort_key(c.key);
        page_release(TABLE_HISTORIC);
        QElapsedTimer since_click;
        since_click.start();
        // The drawing leaves the page for just after it; the page is shown
        // once it is held and drawn.
        const timing first = measure([&] {
            if (historic_pane->pane)
                historic_pane->pane->viewport()->repaint();
            int held_first = 0, held_last = 0;
            while (!(page_held(TABLE_HISTORIC, &held_first, &held_last) && held_first == 1 && held_last >= 1))
                QApplication::processEvents(QEventLoop::WaitForMoreEvents);
            QApplication::processEvents(); // the grid drawn with it
        });
        // Meanwhile a 10 ms timer stands for the user's input: how late it runs.
        double latest_ms = 0;
        {
            QEventLoop loop;
            QTimer tick;
            QElapsedTimer since_tick;
            since_tick.start();
            QObject::connect(&tick, &QTimer::timeout, [&] {
                latest_ms = std::max(latest_ms, double(since_tick.nsecsElapsed()) / 1e6 - 10);
                since_tick.start();
                if (!db_background_running())
                    loop.quit();
            });
            tick.start(10);
            if (db_background_running())
                loop.exec();
        }
        const double order_ready = double(since_click.nsecsElapsed()) / 1e6;
        // The client's sort only once ours is done, so they do not share the server.
        const double client_sort = client_ms("SELECT * FROM hreqtest_tat ORDER BY " + expression + " LIMIT 100");
        const double client_order = client_ms("SELECT numhistoric FROM hreqtest_tat ORDER BY " + expression +
                                              ",numhistoric");
        std::printf("  first sorted page: %u statements (the server's top rows; the order of keys started)\n",
                    first.statements);
        show_ratio("first sorted page vs the server's own sort", first.ms, client_sort, "target <= 1.2");
        show_ratio("order of keys ready (in the background)", order_ready, client_sort + client_order,
                   "the client's top-rows sort and the same keys");
        std::printf("  while the order was read, a 10 ms timer ran at most %.1f ms late\n", latest_ms);
        std::vector<double> later;
        uint32_t later_statements = 0;
        for (int r : {101, 201, 5001, count / 3, count / 2, count - 150, 301, 1001}) {
            const timing t = page_at(r);
            later.push_back(t.ms);
            later_statements += t.statements;
        }
        std::printf("  a page after the first: median %.2f ms, max %.2f ms, %u statements for 8 pages "
                    "(target < 50 ms)\n",
                    median(later), *std::max_element(later.begin(), later.end()), later_statements);
        // The other way: a seek on (sort value, key) after the first page.
        QByteArray value, key;
        {
            page_release(TABLE_HISTORIC);
            key = cell_text_loaded(1, TABLE_HISTORIC, 100).toUtf8();
        }
        const auto keep = [](void *user, int, char **values) {
            *static_cast<QByteArray *>(user) = values[0];
            return 0;
        };
        db_execute("SELECT " + expression + " FROM hreqtest_tat WHERE numhistoric=" +
                       QByteArray::number(key.toLongLong()),
                   keep, &value);
        const QByteArray literal = value.isEmpty() ? QByteArray("NULL") : "'" + db_escape(value) + "'";
        const double client_seek = client_ms("SELECT * FROM hreqtest_tat WHERE " + expression + ">" + literal +
                                             " OR (" + expression + "<=>" + literal + " AND numhistoric>" +
                                             QByteArray::number(key.toLongLong()) + ") ORDER BY " + expression +
                                             ",numhistoric LIMIT 100");
        std::printf("  the alternative, a seek on (value, key) for the second page, by the client: %.1f ms\n\n",
                    client_seek);
    }
    set_sort_key(0);

    // A filter change: the filtered view's order of keys (every key the
    // filter keeps: its count is their number), then its first page.
    std::printf("filter change (timdiff01 in 0:30:00..2:00:00)\n");
    set_column_range(TABLE_HISTORIC, 5, "0:30:00", "2:00:00", 1);
    const QByteArray condition = db_filter_condition(TABLE_HISTORIC);
    const timing filter = measure([&] { table_grid_refresh(TABLE_HISTORIC); screen_redraw(); });
    const double client_filter = client_ms("SELECT numhistoric FROM hreqtest_tat WHERE " + condition +
                                           " ORDER BY numhistoric; SELECT * FROM hreqtest_tat WHERE " + condition +
                                           " LIMIT 100;");
    std::printf("  %u statements (the filtered view's order of keys: %d keys; then one page)\n", filter.statements,
                held_row_count(TABLE_HISTORIC));
    show_ratio("filter change (order of keys + first page)", filter.ms, client_filter,
               "the client's same keys + a page");
    const timing filtered_moves = mouse_moves(100);
    std::printf("  mouse move with the filter on: %u statements in 100 moves, %.3f ms per move\n",
                filtered_moves.statements, filtered_moves.ms);
    const timing filtered_page = page_at(held_row_count(TABLE_HISTORIC) / 2);
    std::printf("  a page in the middle of the filtered view: %.2f ms, %u statement(s)\n", filtered_page.ms,
                filtered_page.statements);
    set_column_range(TABLE_HISTORIC, 5, "", "", 0);

    release_screen(&historic_table_screen);
    screen_machine().screen_state = SCREEN_MAIN;
    db_close();
    return 0;
}
