// Opening the historic grid on 1,000,000 rows against the server's own time for
// the same two statements, and the statements run while scrolling down.
// Needs QUORVEL_TEST_SOCKET (the private test server); prints figures.
#include "bench/benchclient.h"
#include "db/rowcache.h"
#include "db/session.h"
#include "draw/elements.h"
#include "draw/surface.h"
#include "grids/rawgrid.h"
#include "shell/maindlg.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScrollBar>
#include <algorithm>
#include <cstdio>

namespace {

// Must agree with the seq_1_to_1000000 in the fill statement below. The reuse test compares the
// table's count with this value, so changing only one of them would rebuild the table on every
// run.
const int BENCH_ROWS = 1000000;
// Set once in main, before the first call of client(), which reads it on every run.
QByteArray socket_path;

// Without a database the SQL must name its own, by USE or by qualified tables. Callers take a null
// result as failure, which differs from a run that merely printed nothing.
QByteArray client(const QByteArray &sql, const QByteArray &database = QByteArray())
{
    return run_client(socket_path, sql, database.isEmpty() ? QStringList() : QStringList{QString::fromUtf8(database)});
}

bool ensure_bench_database()
{
    // Asks information_schema because this works before the bench database exists. The count of
    // rows further down runs only once the table is known to be there.
    const QByteArray have =
        client("SELECT count(*) FROM information_schema.tables WHERE table_schema='bench' AND "
               "table_name='hreqtest_tat';")
            .trimmed();
    // A table with any other number of rows, such as one left by an interrupted fill, is dropped
    // and built again.
    if (have == "1" && client("SELECT count(*) FROM hreqtest_tat;", "bench").trimmed().toInt() == BENCH_ROWS) {
        std::printf("database bench: reused (%d rows in hreqtest_tat)\n", BENCH_ROWS);
        return true;
    }
    QFile schema(QStringLiteral(QUORVEL_FIXTURES "/schema.sql"));
    if (!schema.open(QIODevice::ReadOnly))
        return false;
    QElapsedTimer timer;
    timer.start();
    // Everything goes through one client run, since USE holds only for its own session and the
    // schema's tables must land in bench. The drops come before the schema's CREATE TABLE
    // statements. Values depend on seq alone, so each build gives the same rows: seq 90 gets
    // '0000000030', '0000000045', 'T40', '2014-01-01 00:46:30' and '0:30:30'. Every tenth row has
    // one empty duration.
    const QByteArray sql =
        "CREATE DATABASE IF NOT EXISTS bench CHARACTER SET utf8mb4; USE bench; "
        "DROP TABLE IF EXISTS hreqtest_tat; DROP TABLE IF EXISTS reqtest_tat; " +
        schema.readAll() +
        "; INSERT INTO hreqtest_tat SELECT seq, LPAD(seq DIV 3, 10, '0'), LPAD(seq DIV 2, 10, '0'), "
        "CONCAT('T', seq MOD 50), "
        "DATE_FORMAT('2014-01-01' + INTERVAL seq * 31 SECOND, '%Y-%m-%d %H:%i:%s'), "
        "CONCAT(seq MOD 3, ':', LPAD(seq MOD 60, 2, '0'), ':', LPAD(seq * 7 MOD 60, 2, '0')), "
        "DATE_FORMAT('2014-01-01' + INTERVAL seq * 31 + 600 SECOND, '%Y-%m-%d %H:%i:%s'), "
        "CONCAT('0:', LPAD(seq MOD 45, 2, '0'), ':00'), "
        "DATE_FORMAT('2014-01-01' + INTERVAL seq * 31 + 1200 SECOND, '%Y-%m-%d %H:%i:%s'), "
        "CONCAT('0:', LPAD(seq MOD 30, 2, '0'), ':', LPAD(seq MOD 60, 2, '0')), "
        "DATE_FORMAT('2014-01-01' + INTERVAL seq * 31 + 1800 SECOND, '%Y-%m-%d %H:%i:%s'), "
        "IF(seq MOD 10 = 0, '', '0:05:00'), "
        "DATE_FORMAT('2014-01-01' + INTERVAL seq * 31 + 2400 SECOND, '%Y-%m-%d %H:%i:%s'), "
        "'1:00:00', '2:00:00', '3:00:00', '4:00:00' FROM seq_1_to_1000000;";
    if (client(sql).isNull())
        return false;
    std::printf("database bench: created %d rows in %.1f s\n", BENCH_ROWS, timer.elapsed() / 1000.0);
    return true;
}

// Takes the list by value, so sorting leaves the caller's order alone. With an even number of
// values it returns the upper of the middle two (index 2 of 4), and 0 for an empty list.
double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v[v.size() / 2];
}

// The server's own durations (profiling) of the count and first-page statements.
bool server_times(QList<double> *count_ms, QList<double> *page_ms, int rounds)
{
    // Profiling belongs to the session, so the settings, the statements and SHOW PROFILES must
    // share one client run. The larger history keeps early statements from being pushed out when
    // many rounds are asked for.
    QByteArray sql = "SET profiling = 1; SET profiling_history_size = 100;";
    for (int i = 0; i < rounds; ++i)
        sql += "SELECT count(*) FROM hreqtest_tat; SELECT * FROM hreqtest_tat LIMIT 0,100;";
    sql += "SHOW PROFILES;";
    const QByteArray out = client(sql, "bench");
    if (out.isNull())
        return false;
    for (const QByteArray &line : out.split('\n')) {
        // Each profile line holds a number, the duration in seconds and the statement text, so
        // 0.25 becomes 250 ms. The empty piece after the last newline has too few fields and is
        // skipped; the SET statement matches neither prefix below.
        const QList<QByteArray> f = line.split('\t');
        if (f.size() < 3)
            continue;
        const double ms = f[1].toDouble() * 1000.0;
        if (f[2].startsWith("SELECT count(*)"))
            count_ms->append(ms);
        else if (f[2].startsWith("SELECT * FROM hreqtest_tat LIMIT"))
            page_ms->append(ms);
    }
    return !count_ms->isEmpty() && !page_ms->isEmpty();
}

// Clears the shared pointer to the grid before deleting it, so nothing reached through panes() is
// left dangling. The null element.pane lets the check after the next opening tell whether a new
// grid was made.
void close_pane(screen_element &element)
{
    panes().current_grid = nullptr;
    surface().grid_pane_present = 0;
    delete element.pane;
    element.pane = nullptr;
}

} // namespace

int main(int argc, char *argv[])
{
    // Has to come before QApplication, which picks its platform when constructed. A platform
    // chosen by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    socket_path = qgetenv("QUORVEL_TEST_SOCKET");
    if (socket_path.isEmpty()) {
        std::fprintf(stderr, "bench_grid: QUORVEL_TEST_SOCKET is not set (scripts/db-server start)\n");
        return 1;
    }
    // Comes before db_connect, which names bench as its database and needs it to exist.
    if (!ensure_bench_database()) {
        std::fprintf(stderr, "bench_grid: cannot prepare the bench database\n");
        return 1;
    }
    if (db_connect(socket_path, "bench", "root", "") != 0) {
        std::fprintf(stderr, "bench_grid: cannot connect: %s\n", qPrintable(last_error_text()));
        return 1;
    }
    CwinkvxDlg window;
    window.resize(800, 500);
    window.show();
    // Lets the window's own showing and painting finish before any clock starts.
    QApplication::processEvents();

    const int rounds = 9;
    // Warm the server's buffers before either side is timed.
    db_count_rows(TABLE_HISTORIC);
    page_load(TABLE_HISTORIC, 1, 101);
    // Drops the warmed page, so that the warming benefits the server's buffers and not the
    // program's held rows.
    page_release(TABLE_HISTORIC);

    QList<double> open_ms, count_ms, page_ms;
    // One element serves all the rounds. The braces zero it, so pane starts out null.
    screen_element element{};
    element.type = ELEMENT_TABLE_PANE;
    element.id = TABLE_HISTORIC;
    QList<double> server_count, server_page;
    // Rounds alternate with the server's own runs so that both see the same load.
    for (int i = 0; i < rounds; ++i) {
        // Each call appends one count and one page figure, so the lists hold one entry per round
        // for the medians.
        if (!server_times(&server_count, &server_page, 1)) {
            std::fprintf(stderr, "bench_grid: no server profile\n");
            return 1;
        }
        // Released before the clock starts, so that opening has to read its first page from the
        // server.
        page_release(TABLE_HISTORIC);
        QElapsedTimer t;
        t.start();
        raw_grid_pane(&element, 80, 50, 640, 400);
        open_ms.append(t.nsecsElapsed() / 1e6);
        if (!element.pane) {
            std::fprintf(stderr, "bench_grid: no grid was created\n");
            return 1;
        }
        close_pane(element);
        // Our own count and first page, for the breakdown.
        t.restart();
        db_count_rows(TABLE_HISTORIC);
        count_ms.append(t.nsecsElapsed() / 1e6);
        // Without this release the page read while counting or opening could still be held, and
        // page_load would be timed without its statement.
        page_release(TABLE_HISTORIC);
        t.restart();
        page_load(TABLE_HISTORIC, 1, 101);
        page_ms.append(t.nsecsElapsed() / 1e6);
    }
    // The sum of two medians, not the median of per-round sums. Opening in 13 ms against 10 ms
    // here would give a ratio of 1.30, just within the target.
    const double server = median(server_count) + median(server_page);
    std::printf("historic rows: %d\n", db_count_rows(TABLE_HISTORIC));
    std::printf("open historic grid (count, first page, sizing, first paint): median %.2f ms (min %.2f, max %.2f, %d runs)\n",
                median(open_ms), *std::min_element(open_ms.begin(), open_ms.end()),
                *std::max_element(open_ms.begin(), open_ms.end()), rounds);
    std::printf("  our count statement: %.2f ms, our first page statement: %.2f ms\n", median(count_ms),
                median(page_ms));
    std::printf("server's own time (profiling, mariadb client): count %.2f ms + first page %.2f ms = %.2f ms\n",
                median(server_count), median(server_page), server);
    std::printf("ratio open / server: %.2f (target <= 1.3)\n", server > 0 ? median(open_ms) / server : 0.0);

    // Where the time beyond the two statements goes, on an open grid.
    page_release(TABLE_HISTORIC);
    raw_grid_pane(&element, 80, 50, 640, 400);
    // Borrowed from the element: valid only until close_pane deletes the pane at the end.
    CGridCtrl *grid = element.pane;
    // Pending paints are handled here, so any statement they send falls before the counter is read
    // below.
    QApplication::processEvents();
    QList<double> redraw_ms, autosize_ms;
    const uint32_t before_drawing = db_session().statements_executed;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer t;
        t.start();
        raw_grid_pane(&element, 80, 50, 640, 400);
        redraw_ms.append(t.nsecsElapsed() / 1e6);
        t.restart();
        grid->AutoSize();
        autosize_ms.append(t.nsecsElapsed() / 1e6);
    }
    std::printf("  on an open grid: redraw (same rectangle) %.2f ms, AutoSize from the held page %.2f ms\n",
                median(redraw_ms), median(autosize_ms));
    std::printf("  statements sent by drawing (%d redraws and AutoSizes): %u (target 0)\n", rounds,
                db_session().statements_executed - before_drawing);

    // The grid component's share: shaping a virtual grid of the table's rows.
    QList<double> shape_ms;
    for (int i = 0; i < rounds; ++i) {
        CGridCtrl probe(1, 1, 1, 0);
        // Created before the clock starts, so only the mode and shape calls are timed. The probe
        // is local and is destroyed at the end of each round.
        probe.Create(QRect(80, 50, 640, 400), &window, 1999);
        QElapsedTimer t;
        t.start();
        probe.SetVirtualMode(true);
        probe.SetFixedRowCount(1);
        probe.SetFixedColumnCount(1);
        probe.SetColumnCount(18);
        // One row more than the data, for the fixed header row.
        probe.SetRowCount(BENCH_ROWS + 1);
        shape_ms.append(t.nsecsElapsed() / 1e6);
    }
    std::printf("  grid component: virtual mode and shape with %d rows %.2f ms\n", BENCH_ROWS + 1,
                median(shape_ms));

    // Scrolling down one screen at a time.
    const uint32_t before = db_session().statements_executed;
    const int screens = 200;
    QElapsedTimer t;
    t.start();
    QScrollBar *bar = grid->verticalScrollBar();
    for (int i = 0; i < screens; ++i) {
        bar->setValue(bar->value() + bar->pageStep());
        // repaint() draws at once. With update() the event loop would merge the paints of all 200
        // screens, and pages passed on the way might never be asked for.
        grid->viewport()->repaint();
    }
    const double scroll_ms = t.nsecsElapsed() / 1e6;
    const uint32_t statements = db_session().statements_executed - before;
    const int bottom = grid->rowAt(grid->viewport()->height() - 1);
    // rowAt gives -1 when the viewport's bottom lies below the last row; the grid's last row is
    // then the one shown.
    const int last_row = bottom < 0 ? grid->GetRowCount() - 1 : bottom;
    int first = 0, last = 0;
    page_held(TABLE_HISTORIC, &first, &last);
    // Row 0 is the header, so data rows count from 1: a last row of 100 gives 0 further pages, 101
    // gives 1 and 4001 gives 40.
    const int expected = (last_row - 1) / 100; // pages after rows 1-100
    std::printf("scroll: %d screens (page step %d), last row shown %d, held page %d-%d\n", screens,
                bar->pageStep(), last_row, first, last);
    std::printf("scroll: %u statements (one per 100 rows would be %d), %.3f ms per screen\n", statements,
                expected, scroll_ms / screens);
    // The grid goes before the connection, so no late paint can ask for rows from a closed
    // session.
    close_pane(element);
    db_close();
    return 0;
}
