// The local copy of hreqtest_tat at scale, beside the server's path and a
// bare reader through the client library, in one run: building the copy, a
// header click on timdiff01 (first page, whole order), a duration range's
// keys and count, the year's and the month's report, keeping in step after
// 1,000 new records, the memory per record and the longest time the event
// loop was blocked. One `name: value` line per figure; the server's path
// (`server_...`) and the bare reader's (`bare_...`) beside.
//
//   bench_local_copy [--records N] [--rounds R] [--build-only]
//     N tatgen records over 372 days up to 01/12/2026 (1000000, 5000000,
//     10000000; default 1000000, a few minutes with the set-up), in the
//     database local_copy_N, made once and reused (the 1,000 records added
//     are deleted at the end). --build-only: the copy's build and the bare
//     reader alone (the figure measured behind the link).
//
// Locally it needs QUORVEL_TEST_SOCKET (scripts/db-server start). Behind the
// 100 Mbit link: make the database locally first, stop the server, then
//   bench/netlab 100mbit build/test-db build/bench/bench_local_copy --records N --build-only
// (QUORVEL_BENCH_HOST, _USER, _PASSWORD from bench/netlab; set-up through
// QUORVEL_TEST_SOCKET).
#include "bench/benchclient.h"
#include "bench/benchsupport.h"
#include "db/copyorder.h"
#include "db/localcopy.h"
#include "db/rowcache.h"
#include "db/session.h"
#include "draw/elements.h"
#include "draw/surface.h"
#include "db/schema.h"
#include "db/sqlbuild.h"
#include "grids/controller.h"
#include "grids/rawgrid.h"
#include "kit/platform.h"
#include "reports/report.h"
#include "shell/maindlg.h"
#include "shell/screen_tables.h"
#include "shell/screens.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <malloc.h>
#include <mysql.h>

namespace {

struct target {
    QByteArray server; // for db_connect
    QByteArray host;   // for the bare reader; empty: the socket
    unsigned port = 0;
    QByteArray socket, user, password, database;
};

target where;
QByteArray setup_socket;

// The columns the copy holds, as the bare reader reads them.
const char *const COPY_COLUMNS = "numhistoric,codsid,codtest,dattat0,timdiff01,timdiff12,timdiff23,timdiff34,"
                                 "timthresholdT0,timthresholdT1,timthresholdT2,timthresholdT3";

void figure(const char *name, double value, const char *unit_note = "")
{
    std::printf("%s: %.2f%s\n", name, value, unit_note);
    std::fflush(stdout);
}

// The event loop's longest block: a timer every 5 ms measures how late it
// runs. Paused while the benchmark itself (not the program) holds the thread.
class block_meter {
public:
    block_meter()
    {
        QObject::connect(&tick_, &QTimer::timeout, [this] {
            const double late = double(since_.nsecsElapsed()) / 1e6 - INTERVAL_MS;
            if (running_)
                longest_ = std::max(longest_, late);
            phase_longest_ = running_ ? std::max(phase_longest_, late) : phase_longest_;
            since_.start();
        });
        tick_.setTimerType(Qt::PreciseTimer);
        tick_.start(INTERVAL_MS);
        since_.start();
    }
    void pause() { running_ = false; }
    void resume()
    {
        // The next tick counts from now.
        QApplication::processEvents();
        since_.start();
        running_ = true;
    }
    double longest() const { return longest_; }
    // The longest block since the last call.
    double phase()
    {
        const double p = phase_longest_;
        phase_longest_ = 0;
        return p;
    }

private:
    static constexpr int INTERVAL_MS = 5;
    QTimer tick_;
    QElapsedTimer since_;
    bool running_ = false;
    double longest_ = 0, phase_longest_ = 0;
};

block_meter *meter = nullptr;

// Work of the benchmark itself, outside the program's figures.
template <typename F> auto outside(F &&f)
{
    meter->pause();
    auto r = f();
    meter->resume();
    return r;
}

// Runs the event loop until `done` holds (checked every millisecond), at
// most `limit_ms`; false on the limit.
bool wait_until(const std::function<bool()> &done, int limit_ms = 1200000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > limit_ms)
            return false;
        QEventLoop loop;
        QTimer::singleShot(1, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// With `compress` as the program's compress=auto decides (on unless the
// server is local): the same work on the wire as the copy's connection.
MYSQL *bare_connect(bool compress)
{
    MYSQL *m = mysql_init(nullptr);
    if (!m)
        return nullptr;
    mysql_options(m, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    if (compress)
        mysql_options(m, MYSQL_OPT_COMPRESS, nullptr);
    if (!mysql_real_connect(m, where.host.isEmpty() ? nullptr : where.host.constData(), where.user.constData(),
                            where.password.constData(), where.database.constData(), where.port,
                            where.socket.isEmpty() ? nullptr : where.socket.constData(), 0)) {
        std::fprintf(stderr, "bare reader: %s\n", mysql_error(m));
        mysql_close(m);
        return nullptr;
    }
    return m;
}

// The bare reader: a few lines that fetch every row of the statements
// (separated by ';') through the client library, each value touched. Its
// time in ms, -1 on failure.
double bare_ms(MYSQL *m, const QByteArray &sql, long long *rows = nullptr)
{
    QElapsedTimer t;
    t.start();
    long long n = 0;
    uint64_t sink = 0;
    for (const QByteArray &statement : sql.split(';')) {
        if (statement.trimmed().isEmpty())
            continue;
        if (mysql_real_query(m, statement.constData(), statement.size()) != 0) {
            std::fprintf(stderr, "bare reader: %s\n", mysql_error(m));
            return -1;
        }
        MYSQL_RES *res = mysql_use_result(m);
        if (!res)
            continue;
        const unsigned fields = mysql_num_fields(res);
        while (MYSQL_ROW row = mysql_fetch_row(res)) {
            const unsigned long *lengths = mysql_fetch_lengths(res);
            for (unsigned i = 0; i < fields; ++i)
                sink += lengths[i] + (row[i] ? uint8_t(row[i][0]) : 0);
            ++n;
        }
        mysql_free_result(res);
    }
    if (rows)
        *rows = n;
    return sink == 1 ? -2 : double(t.nsecsElapsed()) / 1e6; // (sink read: the loop is not dropped)
}

bool ensure_database(long long records)
{
    const QByteArray have =
        run_client(setup_socket, "SELECT count(*) FROM " + where.database + ".hreqtest_tat;").trimmed();
    if (have.toLongLong() == records) {
        std::printf("database %s: reused (%lld records)\n", where.database.constData(), records);
        return true;
    }
    std::printf("filling %s with %lld records (tatgen)...\n", where.database.constData(), records);
    std::fflush(stdout);
    QTemporaryDir dir;
    const QString tatgen = QCoreApplication::applicationDirPath() + "/../tools/tatgen";
    if (!dir.isValid() ||
        QProcess::execute(tatgen, {"--historic", QString::number(records), "--current", "2000", "--days", "372",
                                   "--seed", "7", "--now", "2026-12-01 00:00:00", "--out", dir.path()}) != 0)
        return false;
    QFile schema(QStringLiteral(QUORVEL_FIXTURES "/schema.sql"));
    QFile load(dir.filePath("load.sql"));
    if (!schema.open(QIODevice::ReadOnly) || !load.open(QIODevice::ReadOnly))
        return false;
    return !run_client(setup_socket,
                       "DROP DATABASE IF EXISTS " + where.database + "; CREATE DATABASE " + where.database +
                           " CHARACTER SET utf8mb4; USE " + where.database + ";" + schema.readAll() + ";" +
                           load.readAll(),
                       {"--local-infile=1"})
                .isNull();
}

// Bytes the allocator has handed out (in use), and the resident set.
uint64_t heap_in_use()
{
    const struct mallinfo2 m = mallinfo2();
    return uint64_t(m.uordblks) + uint64_t(m.hblkhd);
}

struct memory_point {
    long rss_kib = 0;
    uint64_t heap = 0;
};

memory_point memory_now()
{
    malloc_trim(0);
    return {status_kib("VmRSS:"), heap_in_use()};
}

screen_element *historic_pane = nullptr;

void show_historic()
{
    if (screen_machine().screen_state == SCREEN_HISTORIC)
        return;
    table_view_refresh(TABLE_HISTORIC, true);
    screen_machine().screen_state = SCREEN_HISTORIC;
    screen_redraw();
    QApplication::processEvents();
}

void leave_historic()
{
    release_screen(screen_machine().shown_screen);
    screen_machine().screen_state = SCREEN_MAIN;
    screen_redraw();
    QApplication::processEvents();
}

// Whether the grid's view still has work under way (its order read or
// computed, a page asked for).
bool view_work_pending()
{
    return db_background_running() || copy_order_running() || page_request_pending(TABLE_HISTORIC);
}

bool first_page_held()
{
    int first = 0, last = 0;
    return page_held(TABLE_HISTORIC, &first, &last) && first == 1 && last >= 1;
}

struct sort_times {
    double first_page = -1, order = -1;
};

// A header click on timdiff01 (sort key 6) from the unsorted view: until its
// first page is drawn, and until the whole order is there.
sort_times header_click()
{
    set_sort_key(0);
    wait_until([] { return !view_work_pending(); });
    page_release(TABLE_HISTORIC);
    QElapsedTimer t;
    t.start();
    set_sort_key(6);
    sort_times s;
    if (historic_pane && historic_pane->pane)
        historic_pane->pane->viewport()->repaint();
    if (!wait_until(first_page_held))
        return s;
    QApplication::processEvents(); // drawn with it
    s.first_page = double(t.nsecsElapsed()) / 1e6;
    if (!wait_until([] { return !view_work_pending(); }))
        return s;
    s.order = double(t.nsecsElapsed()) / 1e6;
    return s;
}

// A duration range on timdiff01 (0:30:00 to 2:00:00): until its keys and
// count are there (the view's row count) and its first page is drawn.
double duration_filter(int *rows)
{
    set_sort_key(0);
    set_column_range(TABLE_HISTORIC, 5, "", "", 0);
    table_grid_refresh(TABLE_HISTORIC);
    wait_until([] { return !view_work_pending(); });
    QElapsedTimer t;
    t.start();
    set_column_range(TABLE_HISTORIC, 5, "0:30:00", "2:00:00", 1);
    table_grid_refresh(TABLE_HISTORIC);
    screen_redraw();
    wait_until([] { return !view_work_pending(); });
    const double ms = double(t.nsecsElapsed()) / 1e6;
    *rows = held_row_count(TABLE_HISTORIC);
    set_column_range(TABLE_HISTORIC, 5, "", "", 0);
    table_grid_refresh(TABLE_HISTORIC);
    wait_until([] { return !view_work_pending(); });
    return ms;
}

double report_ms(const QString &from, const QString &to, bool *from_copy, QList<QStringList> *rows)
{
    report_from_text() = from;
    report_to_text() = to;
    QElapsedTimer t;
    t.start();
    const int rc = run_date_range_report();
    const double ms = double(t.nsecsElapsed()) / 1e6;
    *from_copy = window_report().read_from_copy();
    rows->clear();
    for (report_view_id v : {REPORT_BY_HOUR, REPORT_BY_TEST, REPORT_BY_DAY, REPORT_DISTRIBUTION})
        *rows += report_machine_rows(v);
    return rc == 0 ? ms : -1;
}

const QString YEAR_FROM = QStringLiteral("01/12/2025"), YEAR_TO = QStringLiteral("30/11/2026");
const QString MONTH_FROM = QStringLiteral("01/11/2026"), MONTH_TO = QStringLiteral("30/11/2026");

double median_of(std::vector<double> v)
{
    return v.empty() ? -1 : median(std::move(v));
}

} // namespace

int main(int argc, char *argv[])
{
    long long records = 1000000;
    int rounds = 3;
    bool build_only = false;
    for (int i = 1; i < argc; ++i) {
        const QByteArray a = argv[i];
        if (a == "--records" && i + 1 < argc)
            records = QByteArray(argv[++i]).toLongLong();
        else if (a == "--rounds" && i + 1 < argc)
            rounds = std::max(1, atoi(argv[++i]));
        else if (a == "--build-only")
            build_only = true;
        else {
            std::fprintf(stderr, "usage: bench_local_copy [--records N] [--rounds R] [--build-only]\n");
            return 2;
        }
    }
    if (records < 300000) {
        std::fprintf(stderr, "bench_local_copy: at least 300000 records (the copy's auto threshold is 200000)\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QApplication app(argc, argv);
    setup_socket = qgetenv("QUORVEL_TEST_SOCKET");
    if (setup_socket.isEmpty()) {
        std::fprintf(stderr, "bench_local_copy needs QUORVEL_TEST_SOCKET (scripts/db-server start)\n");
        return 2;
    }
    where.database = "local_copy_" + QByteArray::number(records);
    const QByteArray host = qgetenv("QUORVEL_BENCH_HOST");
    if (!host.isEmpty()) {
        where.server = host;
        const server_address a = parse_server(host);
        where.host = a.host;
        where.port = a.port;
        where.user = qgetenv("QUORVEL_BENCH_USER");
        where.password = qgetenv("QUORVEL_BENCH_PASSWORD");
    } else {
        where.socket = where.server = setup_socket;
        where.user = "root";
    }
    const QByteArray rate = qgetenv("QUORVEL_BENCH_RATE");
    std::printf("bench_local_copy: %lld records, server %s (%s), %d rounds\n", records, where.server.constData(),
                rate.isEmpty() ? "no shaped link" : rate.constData(), rounds);
    if (!ensure_database(records))
        return 1;
    set_message_box_handler([](const QString &text, unsigned) {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
        return int(IDCANCEL);
    });
    // The bare reader as the program's connections are: compressed over a
    // link (compress auto), plain on the local socket; over a link also plain.
    const bool over_link = !where.host.isEmpty();
    MYSQL *bare = bare_connect(over_link);
    MYSQL *bare_plain = over_link ? bare_connect(false) : nullptr;
    if (!bare || (over_link && !bare_plain))
        return 1;
    set_local_copy_settings(local_copy_mode::off, LOCAL_COPY_MAX_DEFAULT);
    if (db_connect(where.server, where.database, where.user, where.password) != 0) {
        std::fprintf(stderr, "db_connect: %s\n", qPrintable(last_error_text()));
        return 1;
    }
    CwinkvxDlg window;
    window.resize(800, 500);
    window.show();
    QApplication::processEvents();
    historic_pane = &historic_table_screen.children[2];
    block_meter blocks;
    meter = &blocks;
    blocks.resume();

    const QByteArray copy_read = QByteArray("SELECT ") + COPY_COLUMNS + " FROM hreqtest_tat";
    long long bare_rows = 0;
    outside([&] { return bare_ms(bare, copy_read, &bare_rows); }); // warms the server's buffers

    // The server's path first, while there is no copy.
    std::vector<double> server_first, server_order, server_filter, server_year, server_month;
    QList<QStringList> server_year_rows, server_month_rows;
    int server_filter_rows = 0;
    if (!build_only) {
        show_historic();
        for (int r = 0; r < rounds; ++r) {
            const sort_times s = header_click();
            server_first.push_back(s.first_page);
            server_order.push_back(s.order);
            server_filter.push_back(duration_filter(&server_filter_rows));
        }
        set_sort_key(0);
        leave_historic();
        for (int r = 0; r < rounds; ++r) {
            bool from_copy = false;
            server_year.push_back(report_ms(YEAR_FROM, YEAR_TO, &from_copy, &server_year_rows));
            server_month.push_back(report_ms(MONTH_FROM, MONTH_TO, &from_copy, &server_month_rows));
        }
    }
    const double server_longest = blocks.phase();
    std::printf("server path: longest block %.1f ms\n", server_longest);
    // The copy's figures: the longest block over all of them.
    double copy_longest = 0;
    const auto copy_phase = [&](const char *name) {
        const double p = blocks.phase();
        copy_longest = std::max(copy_longest, p);
        std::printf("%s: longest block %.1f ms\n", name, p);
    };

    // Building the copy, against the bare reader of the same columns.
    const memory_point idle = memory_now();
    set_local_copy_settings(local_copy_mode::on, LOCAL_COPY_MAX_DEFAULT);
    QElapsedTimer build;
    build.start();
    local_copy_start();
    if (!wait_until([] { return local_copy_state_now() == local_copy_state::in_step; })) {
        std::fprintf(stderr, "the copy did not come in step (state %d, %d %%)\n", int(local_copy_state_now()),
                     local_copy_progress());
        return 1;
    }
    const double build_ms = double(build.nsecsElapsed()) / 1e6;
    copy_phase("copy build");
    const memory_point built = memory_now();
    const copy_snapshot copy = local_copy_in_step();
    const double bare_build = outside([&] { return bare_ms(bare, copy_read, &bare_rows); });
    figure("copy_build_ms", build_ms);
    figure("bare_copy_columns_ms", bare_build, over_link ? " (compressed, as the copy's connection)" : "");
    figure("copy_build_ratio", build_ms / bare_build);
    if (bare_plain) {
        const double plain = outside([&] { return bare_ms(bare_plain, copy_read, &bare_rows); });
        figure("bare_copy_columns_plain_ms", plain, " (uncompressed)");
        figure("copy_build_ratio_to_plain", build_ms / plain);
    }
    std::printf("copy_records: %llu (bare reader rows %lld)\n", (unsigned long long)copy.records(), bare_rows);
    const double per = double(std::max<uint64_t>(1, copy.records()));
    figure("bytes_per_row", double(built.rss_kib - idle.rss_kib) * 1024.0 / per, " (VmRSS above idle)");
    figure("heap_bytes_per_row", double(int64_t(built.heap) - int64_t(idle.heap)) / per, " (heap in use above idle)");
    figure("copy_held_bytes_per_row", double(copy.bytes()) / per, " (the store's own count)");
    if (build_only) {
        figure("longest_block_ms", copy_longest);
        db_close();
        mysql_close(bare);
        if (bare_plain)
            mysql_close(bare_plain);
        return 0;
    }

    // The same work from the copy.
    std::vector<double> copy_first, copy_order, copy_filter, copy_year, copy_month;
    int copy_filter_rows = 0;
    QList<QStringList> copy_year_rows, copy_month_rows;
    bool year_from_copy = false, month_from_copy = false;
    show_historic();
    for (int r = 0; r < rounds; ++r) {
        const sort_times s = header_click();
        copy_first.push_back(s.first_page);
        copy_order.push_back(s.order);
        copy_filter.push_back(duration_filter(&copy_filter_rows));
    }
    set_sort_key(0);
    leave_historic();
    copy_phase("copy sort and filter");
    for (int r = 0; r < rounds; ++r) {
        copy_year.push_back(report_ms(YEAR_FROM, YEAR_TO, &year_from_copy, &copy_year_rows));
        copy_month.push_back(report_ms(MONTH_FROM, MONTH_TO, &month_from_copy, &copy_month_rows));
    }
    copy_phase("copy reports");
    // What GO spends first on bringing the copy in step (no record added).
    std::vector<double> catch_up;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer t;
        t.start();
        local_copy_bring_in_step(false);
        wait_until([] { return local_copy_state_now() != local_copy_state::checking; });
        catch_up.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    copy_phase("copy catch-up");

    // The bare reader's side of each: the server's own sort, range and report reading.
    const QByteArray d01 = sql_duration_seconds("timdiff01");
    const double bare_sort_page =
        outside([&] { return bare_ms(bare, "SELECT * FROM hreqtest_tat ORDER BY " + d01 + ",numhistoric LIMIT 100"); });
    const double bare_sort_order =
        outside([&] { return bare_ms(bare, "SELECT numhistoric FROM hreqtest_tat ORDER BY " + d01 + ",numhistoric"); });
    const double bare_filter = outside([&] {
        return bare_ms(bare, "SELECT numhistoric FROM hreqtest_tat WHERE " + d01 + " BETWEEN 1800 AND 7200");
    });
    report_from_text() = YEAR_FROM;
    report_to_text() = YEAR_TO;
    const QByteArray year_statement = report_statement();
    report_from_text() = MONTH_FROM;
    report_to_text() = MONTH_TO;
    const QByteArray month_statement = report_statement();
    const double bare_year = outside([&] { return bare_ms(bare, year_statement); });
    const double bare_month = outside([&] { return bare_ms(bare, month_statement); });

    // Keeping in step after 1,000 new records.
    const int64_t largest = copy.largest_key();
    const QByteArray added_from = QByteArray::number(largest);
    const bool inserted = outside([&] {
        return !run_client(setup_socket,
                           "USE " + where.database + "; INSERT INTO hreqtest_tat SELECT numhistoric+" + added_from +
                               ",codoid,codsid,codtest,dattat0,timdiff01,dattat1,timdiff12,dattat2,timdiff23,dattat3,"
                               "timdiff34,dattat4,timthresholdT0,timthresholdT1,timthresholdT2,timthresholdT3 FROM "
                               "hreqtest_tat WHERE numhistoric<=1000;")
                    .isNull();
    });
    double in_step = -1;
    if (inserted) {
        QElapsedTimer t;
        t.start();
        local_copy_bring_in_step(false);
        if (wait_until([&] {
                return local_copy_state_now() == local_copy_state::in_step &&
                       local_copy_in_step().records() >= copy.records() + 1000;
            }, 60000))
            in_step = double(t.nsecsElapsed()) / 1e6;
    }
    copy_phase("in step");
    outside([&] {
        return run_client(setup_socket, "DELETE FROM " + where.database + ".hreqtest_tat WHERE numhistoric>" +
                                            added_from + ";");
    });

    figure("sort_first_page_ms", median_of(copy_first));
    figure("server_sort_first_page_ms", median_of(server_first));
    figure("bare_sort_first_page_ms", bare_sort_page, " (the server's own ORDER BY ... LIMIT 100)");
    figure("sort_order_ms", median_of(copy_order));
    figure("server_sort_order_ms", median_of(server_order));
    figure("bare_sort_order_ms", bare_sort_order, " (the server's ordered keys)");
    figure("filter_ms", median_of(copy_filter));
    figure("server_filter_ms", median_of(server_filter));
    figure("bare_filter_ms", bare_filter, " (the server's keys of the range)");
    std::printf("filter_rows: %d (server path %d)\n", copy_filter_rows, server_filter_rows);
    figure("report_year_ms", median_of(copy_year));
    figure("server_report_year_ms", median_of(server_year));
    figure("bare_report_year_ms", bare_year, " (the report's statement read)");
    figure("report_month_ms", median_of(copy_month));
    figure("report_catch_up_ms", median_of(catch_up), " (of each report: the copy brought in step first, nothing added)");
    figure("server_report_month_ms", median_of(server_month));
    figure("bare_report_month_ms", bare_month, " (the report's statement read)");
    std::printf("report_from_copy: year %s, month %s; equal to the server's cell for cell: year %s, month %s\n",
                year_from_copy ? "yes" : "NO", month_from_copy ? "yes" : "NO",
                copy_year_rows == server_year_rows ? "yes" : "NO", copy_month_rows == server_month_rows ? "yes" : "NO");
    figure("in_step_ms", in_step);
    figure("longest_block_ms", copy_longest, " (the copy's work above)");
    figure("server_longest_block_ms", server_longest, " (the same work on the server)");
    db_close();
    mysql_close(bare);
    if (bare_plain)
        mysql_close(bare_plain);
    return 0;
}
