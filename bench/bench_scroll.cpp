// Scrolling the historic grid as fast as the keyboard repeats: 50 PageDown
// key events at about 30 a second on the real grid (offscreen), the event
// loop running between them, unsorted and then sorted by timdiff01. Prints
// the statements sent, the time from the last key to the final page drawn
// beside the mariadb client reading that one page on a warm connection in
// this process, and the longest time the event loop was blocked (a 1 ms
// timer's largest gap).
//   bench_scroll [ROWS [DATABASE]]  ROWS historic records (default 5,000,000)
// Needs QUORVEL_TEST_SOCKET (scripts/db-server start). The database (default
// paging_ROWS, shared with bench_paging) is filled by tools/tatgen when it
// does not hold ROWS records and reused after.
#include "bench/benchclient.h"
#include "bench/benchsupport.h"
#include "bench/pagingbench.h"
#include "db/rowcache.h"
#include "db/session.h"
#include "db/tableview.h"
#include "draw/elements.h"
#include "gridview/gridctrl.h"
#include "kit/painting.h"
#include "kit/platform.h"
#include "shell/maindlg.h"
#include "shell/screen_tables.h"
#include "shell/screens.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

paging_bench setup;
QByteArray &socket_path = setup.socket_path;
QByteArray &database = setup.database;
MYSQL *&warm = setup.warm;

constexpr int KEYS = 50;
constexpr int KEY_INTERVAL_MS = 33; // about 30 a second

double client_ms(const QByteArray &sql)
{
    return paging_client_ms(setup, sql);
}

// Runs the event loop for ms.
void spin(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The longest gap between the ticks of a 1 ms timer while it runs.
struct block_meter : QObject {
    QTimer tick;
    QElapsedTimer since;
    double longest_ms = 0;
    block_meter()
    {
        tick.setTimerType(Qt::PreciseTimer);
        tick.setInterval(1);
        QObject::connect(&tick, &QTimer::timeout, this, [this] {
            longest_ms = std::max(longest_ms, double(since.nsecsElapsed()) / 1e6);
            since.start();
        });
    }
    void start()
    {
        longest_ms = 0;
        since.start();
        tick.start();
    }
    void stop() { tick.stop(); }
};

// When the grid's viewport was last painted.
struct paint_clock : QObject {
    QElapsedTimer clock;
    qint64 last_ns = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            last_ns = clock.nsecsElapsed();
        return false;
    }
};

void key(CGridCtrl *grid, Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, k, modifiers);
    QApplication::sendEvent(grid, &press);
    QKeyEvent release(QEvent::KeyRelease, k, modifiers);
    QApplication::sendEvent(grid, &release);
}

// The grid's top data row and whether the rows it shows are held and drawn.
int top_row(CGridCtrl *grid)
{
    return grid->rowAt(0) + 1;
}

bool settled(CGridCtrl *grid)
{
    return !page_request_pending(TABLE_HISTORIC) && !db_busy() && row_held(TABLE_HISTORIC, top_row(grid));
}

void wait_settled(CGridCtrl *grid)
{
    QElapsedTimer limit;
    limit.start();
    while (!settled(grid) && limit.elapsed() < 60000)
        spin(5);
    spin(20); // drawn
}

void scroll_run(CGridCtrl *grid, const char *name, const QByteArray &order_by)
{
    key(grid, Qt::Key_Home, Qt::ControlModifier);
    wait_settled(grid);
    paint_clock painted;
    painted.clock.start();
    grid->viewport()->installEventFilter(&painted);
    // When the last page arrived (the grid's own hook does the same: draw).
    qint64 arrived_ns = 0;
    set_page_arrived_hook([&](int) {
        arrived_ns = painted.clock.nsecsElapsed();
        grid->Invalidate();
    });
    block_meter meter;
    const unsigned in_paint = statements_in_paint();
    const uint32_t before = db_session().statements_executed;
    const int start = top_row(grid);
    meter.start();
    qint64 last_key_ns = 0;
    for (int i = 0; i < KEYS; ++i) {
        key(grid, Qt::Key_PageDown);
        last_key_ns = painted.clock.nsecsElapsed();
        spin(KEY_INTERVAL_MS);
    }
    QElapsedTimer limit;
    limit.start();
    while (!settled(grid) && limit.elapsed() < 60000)
        spin(5);
    spin(50); // the arrival's repaint
    meter.stop();
    grid->viewport()->removeEventFilter(&painted);
    set_page_arrived_hook([grid](int) { grid->Invalidate(); });
    const uint32_t sent = db_session().statements_executed - before;
    const int top = top_row(grid);
    const double final_ms = double(painted.last_ns - last_key_ns) / 1e6;
    const double arrived_ms = double(arrived_ns - last_key_ns) / 1e6;

    // The client reads that one page: the rows by their keys (as the grid's
    // statement does), and for a sorted view the server's own sort of it.
    QByteArray keys;
    for (int r = top; r < top + PAGE_ROWS && r < grid->GetRowCount(); ++r) {
        const QString k = cell_text(1, TABLE_HISTORIC, r);
        if (!k.isEmpty())
            keys += (keys.isEmpty() ? "" : ",") + k.toUtf8();
    }
    const double client_keys = keys.isEmpty() ? -1 : client_ms("SELECT * FROM hreqtest_tat WHERE numhistoric IN (" + keys + ")");
    const double client_offset =
        client_ms("SELECT * FROM hreqtest_tat ORDER BY " + order_by + " LIMIT " + QByteArray::number(top - 1) + ",100");

    std::printf("%s\n", name);
    std::printf("  %d PageDown keys every %d ms: rows %d to %d, %d pages of %d rows passed\n", KEYS, KEY_INTERVAL_MS,
                start, top, (top - start) / PAGE_ROWS, PAGE_ROWS);
    std::printf("  statements sent: %u (goal: far fewer than %d); started inside a paint: %u\n", sent, KEYS,
                statements_in_paint() - in_paint);
    std::printf("  last key to the final page drawn: %.1f ms (read by %.1f ms, after the 50 ms pause); the client "
                "reading that page: %.1f ms by its keys, %.1f ms by ORDER BY ... LIMIT %d,100\n",
                final_ms, arrived_ms, client_keys, client_offset, top - 1);
    std::printf("  longest event-loop block: %.1f ms (goal < 50 ms)\n\n", meter.longest_ms);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (!paging_bench_start("bench_scroll", argc, argv, setup))
        return 2;
    const long long rows = setup.rows;
    CwinkvxDlg window;
    window.resize(800, 500);
    window.show();
    QApplication::processEvents();
    for (int i = 0; i < 4; ++i)
        main_screen.children[i].state &= ~STATE_HIDDEN;
    set_sort_key(0);
    run_client(socket_path, "SELECT count(*) FROM hreqtest_tat", {QString::fromUtf8(database)});
    std::printf("hreqtest_tat: %lld rows\n\n", rows);

    // The historic screen as the click opens it.
    table_view_refresh(TABLE_HISTORIC);
    screen_machine().screen_state = SCREEN_HISTORIC;
    screen_redraw();
    QApplication::processEvents();
    CGridCtrl *grid = historic_table_screen.children[2].pane;
    if (!grid) {
        std::fprintf(stderr, "bench_scroll: no grid\n");
        return 2;
    }
    grid->setFocus();
    std::printf("grid: %d rows shown a page\n\n", grid->rowAt(grid->viewport()->height() - 1) - grid->rowAt(0) + 1);
    // Each view twice: the first run also brings the server's pages of
    // these rows into its buffers (the client reads them warm after it).
    scroll_run(grid, "unsorted, first run", "numhistoric");
    scroll_run(grid, "unsorted, second run", "numhistoric");

    // Sorted by timdiff01 (grid column 6) as a header click sorts: the first
    // page, then the order of keys read behind it.
    set_sort_key(6);
    grid->Invalidate();
    wait_settled(grid);
    while (db_background_running())
        spin(10);
    const table_descriptor &d = table(TABLE_HISTORIC);
    const QByteArray by_timdiff01 = sql_duration_seconds(d.column_names[5]) + ",numhistoric";
    scroll_run(grid, "sorted by timdiff01, first run", by_timdiff01);
    scroll_run(grid, "sorted by timdiff01, second run", by_timdiff01);

    set_sort_key(0);
    release_screen(&historic_table_screen);
    screen_machine().screen_state = SCREEN_MAIN;
    db_close();
    mysql_close(warm);
    return 0;
}
