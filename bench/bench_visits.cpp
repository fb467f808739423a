// Memory across raw-data screen visits: the main window opens the historic or
// the current table screen by a click and leaves it by the back arrow, 1,000
// times; prints the resident set size after 10 and after 1,000 visits.
// Needs QUORVEL_TEST_SOCKET (scripts/db-server start, then source DIR/env).
// Creates the database `visits` (1,000 rows in each table) on first use.
#include "db/session.h"
#include "draw/elements.h"
#include "shell/maindlg.h"
#include "shell/screen_tables.h"
#include "shell/screens.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace {

// The visit after which the baseline is read: by then both screens have been opened several times,
// so their first-use allocations are not counted as growth.
constexpr int EARLY_VISITS = 10;

// Rows come from MariaDB's sequence table. For seq 7 the row starts 7, '0000000007', '0000000002'
// (7 DIV 3), 'T7'; the dates and durations are the same in each row.
const char *const fill_historic =
    "INSERT INTO hreqtest_tat SELECT seq, LPAD(seq, 10, '0'), LPAD(seq DIV 3, 10, '0'), CONCAT('T', seq % 50), "
    "'2014-01-01 08:00:00', '0:10:00', '2014-01-01 08:10:00', '0:20:00', '2014-01-01 08:30:00', '1:00:00', "
    "'2014-01-01 09:30:00', '0:05:00', '2014-01-01 09:35:00', '0:15:00', '0:20:00', '1:30:00', '0:01:00' "
    "FROM seq_1_to_1000";

// The second field of statm is the resident size in pages. With 4096-byte pages the factor is 4,
// so 2,500 pages give 10,000 kB. Returns 0 when the file cannot be read.
long rss_kb()
{
    long pages = 0, resident = 0;
    if (FILE *f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

bool run(const QByteArray &statement)
{
    if (db_execute(statement, nullptr, nullptr).done())
        return true;
    std::fprintf(stderr, "bench_visits: %s: %s\n", statement.left(60).constData(), qPrintable(last_error_text()));
    return false;
}

// Connects without a database first, because visits may not exist yet, and reconnects with it
// selected once the tables are filled. The tables are dropped and rebuilt, so each run starts from
// the same rows.
bool prepare_database(const QByteArray &socket)
{
    if (db_connect(socket, QByteArray(), "root", "") != 0)
        return false;
    QFile schema(QStringLiteral(QUORVEL_FIXTURES "/schema.sql"));
    if (!schema.open(QIODevice::ReadOnly))
        return false;
    bool ok = run("CREATE DATABASE IF NOT EXISTS visits CHARACTER SET utf8mb4") && run("USE visits") &&
              run("DROP TABLE IF EXISTS hreqtest_tat, reqtest_tat");
    // Splitting at semicolons relies on the schema having none inside a statement. Pieces without
    // CREATE TABLE are skipped, and after one failure the rest are not run.
    for (const QByteArray &statement : schema.readAll().split(';'))
        if (ok && statement.contains("CREATE TABLE"))
            ok = run(statement);
    // The second table is copied from the first, so the order matters. The columns are named
    // because numhistoric is left out.
    ok = ok && run(fill_historic) &&
         run("INSERT INTO reqtest_tat SELECT codoid, codsid, codtest, dattat0, timdiff01, dattat1, timdiff12, "
             "dattat2, timdiff23, dattat3, timdiff34, dattat4, timthresholdT0, timthresholdT1, timthresholdT2, "
             "timthresholdT3 FROM hreqtest_tat");
    db_close();
    return ok && db_connect(socket, "visits", "root", "") == 0;
}

// Plays a click at the element's centre: pointer arrives with the button up, goes down in place,
// then is released. A press is a POINTER_MOVE with BUTTON_DOWN. For left 100 and width 51, x is
// 125.
void click_at(const screen_element &e)
{
    const int x = e.left + e.width_px / 2, y = e.top + e.height_px / 2;
    screen_event(POINTER_MOVE, x, y, BUTTON_UP);
    screen_event(POINTER_MOVE, x, y, BUTTON_DOWN);
    screen_event(POINTER_RELEASE, x, y, BUTTON_UP);
}

// One visit: the table's main button, then the back arrow; pending deletions
// and repaints run as the event loop would run them.
void visit(int entry, screen_element &screen)
{
    click_at(main_screen.children[entry]);
    QApplication::processEvents();
    // The arrow's position is read only now, after the events of the opening click have run.
    click_at(screen.children[1]);
    QApplication::processEvents();
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // An optional argument: the number of visits (1,000 by default).
    const int VISITS = argc > 1 ? std::max(EARLY_VISITS, QByteArray(argv[1]).toInt()) : 1000;
    const QByteArray socket = qgetenv("QUORVEL_TEST_SOCKET");
    if (socket.isEmpty()) {
        std::fprintf(stderr, "bench_visits: QUORVEL_TEST_SOCKET is not set (scripts/db-server start)\n");
        return 1;
    }
    if (!prepare_database(socket)) {
        std::fprintf(stderr, "bench_visits: cannot prepare the database: %s\n", qPrintable(last_error_text()));
        return 1;
    }
    CwinkvxDlg window;
    window.show();
    QApplication::processEvents();
    window.resize(800, 500);
    QApplication::processEvents();
    screen_machine().screen_state = SCREEN_MAIN;
    // visit() clicks the first two entries of the main screen, so they have to be shown before the
    // loop starts.
    set_main_entries_hidden(false);
    screen_redraw();

    QElapsedTimer timer;
    timer.start();
    long early = 0;
    for (int i = 1; i <= VISITS; ++i) {
        // Odd visits open the historic table and even ones the current table: 500 each out of
        // 1,000.
        if (i % 2)
            visit(0, historic_table_screen);
        else
            visit(1, current_table_screen);
        // Each visit has to start from the main screen; otherwise later clicks would land on
        // another screen and the figures would mean nothing.
        if (screen_machine().screen_state != SCREEN_MAIN) {
            std::fprintf(stderr, "bench_visits: visit %d did not return to the main screen\n", i);
            return 1;
        }
        // Read between visits, with the main screen showing, as the late figure is, so the two are
        // comparable.
        if (i == EARLY_VISITS)
            early = rss_kb();
    }
    const long late = rss_kb();
    std::printf("raw-data screen visits (historic and current in turn, 1,000 rows each), window 800x500\n");
    std::printf("RSS after %d visits: %.1f MB\n", EARLY_VISITS, early / 1024.0);
    // Growth is divided by the visits after the baseline only: 1,980 kB more after 1,000 visits is
    // 1,980 / 990 = 2.0 kB per visit.
    std::printf("RSS after %d visits: %.1f MB (%+.2f MB, %.1f kB per visit; limit +5 MB)\n", VISITS, late / 1024.0,
                (late - early) / 1024.0, double(late - early) / (VISITS - EARLY_VISITS));
    std::printf("time per visit: %.1f ms\n", double(timer.elapsed()) / VISITS);
    return 0;
}
