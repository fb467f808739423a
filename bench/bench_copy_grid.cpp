// The historic grid served from the local copy against the same grid served
// by the server, and both against a bare reader of the server's own
// statements: a header click on timdiff01 and on dattat0 (the first page
// held, the whole order of keys held) and a duration range (its count and
// first page), at ROWS records from tatgen. A 10 ms timer stands for the
// user's input meanwhile: how late it ran is the longest the event loop was
// blocked.
//
//   bench_copy_grid [ROWS [DATABASE]]   (default 5,000,000; the database is
//                                        paging_ROWS, filled when needed)
#include "bench/pagingbench.h"
#include "db/copyorder.h"
#include "db/localcopy.h"
#include "db/rowcache.h"
#include "db/sqlbuild.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

// The longest a 10 ms timer ran late while `work` ran (which turns the event
// loop itself), in ms.
double latest_tick(const std::function<void()> &work)
{
    double latest = 0;
    QTimer tick;
    QElapsedTimer since;
    since.start();
    QObject::connect(&tick, &QTimer::timeout, [&] {
        latest = std::max(latest, double(since.nsecsElapsed()) / 1e6 - 10);
        since.start();
    });
    tick.start(10);
    work();
    return latest;
}

void turn_until(const std::function<bool()> &done)
{
    while (!done())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

double ms_since(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

struct click_figures {
    double first_page_ms = 0;
    double order_ms = 0;
    uint32_t statements = 0;
    double latest_ms = 0;
};

// A header click on a counted view: the drawing asks for row 1, the page is
// read from the event loop; then the whole order arrives.
click_figures header_click(int key, bool copy)
{
    set_sort_key(0);
    table_view_refresh(TABLE_HISTORIC);
    click_figures f;
    const uint32_t before = db_session().statements_executed;
    QElapsedTimer t;
    f.latest_ms = latest_tick([&] {
        t.start();
        set_sort_key(key);
        cell_text(1, TABLE_HISTORIC, 1); // as the grid's drawing asks
        turn_until([] { return !cell_text(1, TABLE_HISTORIC, 1).isNull(); });
        f.first_page_ms = ms_since(t);
        turn_until([copy] { return copy ? !copy_order_running() : !db_background_running(); });
        f.order_ms = ms_since(t);
    });
    f.statements = db_session().statements_executed - before;
    return f;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    paging_bench b;
    if (!paging_bench_start("bench_copy_grid", argc, argv, b))
        return 1;
    const auto client_ms = [&b](const QByteArray &sql) { return paging_client_ms(b, sql); };

    // The copy, built by the program itself on its own connection.
    set_local_copy_settings(local_copy_mode::on, LOCAL_COPY_MAX_DEFAULT);
    QElapsedTimer build;
    build.start();
    const auto build_copy = [] {
        QElapsedTimer waited;
        waited.start();
        local_copy_start();
        turn_until([&waited] {
            return local_copy_state_now() == local_copy_state::in_step || waited.elapsed() > 600000;
        });
    };
    double build_latest = latest_tick(build_copy);
    if (local_copy_state_now() != local_copy_state::in_step) {
        std::fprintf(stderr, "bench_copy_grid: the local copy was not built\n");
        return 1;
    }
    std::printf("rows: %lld\nlocal copy built: %.0f ms (a 10 ms timer at most %.1f ms late)\n", b.rows,
                ms_since(build), build_latest);

    const table_descriptor &d = table(TABLE_HISTORIC);
    struct sort_case {
        int key;
        const char *name;
    };
    double longest_block = build_latest;
    for (const sort_case &c : {sort_case{6, "timdiff01"}, sort_case{5, "dattat0"}}) {
        const int i = c.key - 1;
        const QByteArray term = sql_order_term(d, c.key, i);
        const click_figures copy = header_click(c.key, true);
        longest_block = std::max(longest_block, copy.latest_ms);
        // The server's side: the copy set aside for the click.
        local_copy_drop();
        const click_figures server = header_click(c.key, false);
        const double bare_top = client_ms("SELECT * FROM hreqtest_tat ORDER BY " + term + ",numhistoric LIMIT 100");
        const double bare_keys =
            client_ms("SELECT numhistoric FROM hreqtest_tat ORDER BY " + term + ",numhistoric");
        std::printf("header click on %s\n", c.name);
        std::printf("  sort_first_page_ms (copy): %.1f  (server: %.1f; bare reader's top rows: %.1f)\n",
                    copy.first_page_ms, server.first_page_ms, bare_top);
        std::printf("  sort_order_ms (copy): %.1f  (server: %.1f; bare reader's keys: %.1f)\n", copy.order_ms,
                    server.order_ms, bare_keys);
        std::printf("  statements: copy %u, server %u\n", copy.statements, server.statements);
        std::printf("  a 10 ms timer at most late: copy %.1f ms, server %.1f ms\n", copy.latest_ms, server.latest_ms);
        std::printf("  ratio first page copy/server: %.3f; order copy/server: %.3f\n",
                    copy.first_page_ms / server.first_page_ms, copy.order_ms / server.order_ms);
        build_copy();
        if (local_copy_state_now() != local_copy_state::in_step) {
            std::fprintf(stderr, "bench_copy_grid: the local copy was not built again\n");
            return 1;
        }
    }

    // A duration range: its count and order of keys, then its first page.
    set_sort_key(0);
    std::printf("duration range (timdiff01 in 0:30:00..2:00:00)\n");
    for (bool copy : {true, false}) {
        if (!copy)
            local_copy_drop();
        set_column_range(TABLE_HISTORIC, 5, "0:30:00", "2:00:00", 1);
        const uint32_t before = db_session().statements_executed;
        QElapsedTimer t;
        double count_ms = 0, page_ms = 0;
        int count = 0;
        const double latest = latest_tick([&] {
            t.start();
            count = table_view_refresh(TABLE_HISTORIC);
            count_ms = ms_since(t);
            cell_text(1, TABLE_HISTORIC, 1);
            turn_until([] { return !cell_text(1, TABLE_HISTORIC, 1).isNull(); });
            page_ms = ms_since(t);
            turn_until([] { return !copy_order_running(); });
        });
        const double keys_ms = ms_since(t);
        if (copy)
            longest_block = std::max(longest_block, latest);
        std::printf("  %s: count %d in %.1f ms, first page %.1f ms, keys %.1f ms, %u statements, timer %.1f ms late\n",
                    copy ? "filter_ms (copy)" : "server", count, count_ms, page_ms, keys_ms,
                    db_session().statements_executed - before, latest);
        set_column_range(TABLE_HISTORIC, 5, "", "", 0);
    }
    const QByteArray condition = sql_duration_seconds("timdiff01") + " BETWEEN 1800 AND 7200";
    std::printf("  bare reader: count %.1f ms, keys %.1f ms\n",
                client_ms("SELECT count(*) FROM hreqtest_tat WHERE " + condition),
                client_ms("SELECT numhistoric FROM hreqtest_tat WHERE " + condition + " ORDER BY numhistoric"));
    std::printf("longest_block_ms (copy paths and build): %.1f\n", longest_block);
    db_close();
    return 0;
}
