// Row cache and statement figures on a 1,000,000-row historic table.
// Needs a running server: QUORVEL_TEST_SOCKET (scripts/db-server start, then
// source build/test-db/env). Creates the database `bench` on first use.
#include "db/rowcache.h"
#include "db/session.h"
#include "kit/platform.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// This must equal the upper bound in the name seq_1_to_1000000 that fill_table selects from. If
// the two differ, the count check in main never matches and every run truncates and fills the
// table again. The deep page test, with its offset 999900 and first row 999901, is tied to the
// same number.
constexpr int BENCH_ROWS = 1000000;

// The historic table of the test schema, created only when missing.
QByteArray create_table()
{
    QFile file(QStringLiteral(QUORVEL_FIXTURES "/schema.sql"));
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    // The file is cut at every semicolon, so the wanted CREATE TABLE statement must not hold one
    // inside a string or comment, or only its first part would be returned. The first piece that
    // contains the text wins.
    for (QByteArray statement : file.readAll().split(';'))
        if (statement.contains("CREATE TABLE hreqtest_tat"))
            return statement.replace("CREATE TABLE", "CREATE TABLE IF NOT EXISTS");
    return QByteArray();
}

// Durations of up to 120 hours, so that text order and value order differ.
const char *const fill_table =
    "INSERT INTO hreqtest_tat SELECT seq, LPAD(seq, 10, '0'), LPAD(seq DIV 3, 10, '0'), "
    "CONCAT('T', seq % 50), "
    "DATE_FORMAT(TIMESTAMP '2014-01-01 00:00:00' + INTERVAL seq * 30 SECOND, '%Y-%m-%d %H:%i:%s'), "
    "CONCAT(seq % 121, ':', LPAD(seq % 60, 2, '0'), ':', LPAD(seq % 59, 2, '0')), "
    "DATE_FORMAT(TIMESTAMP '2014-01-01 00:10:00' + INTERVAL seq * 30 SECOND, '%Y-%m-%d %H:%i:%s'), "
    "CONCAT(seq % 3, ':', LPAD(seq % 57, 2, '0'), ':00'), "
    "DATE_FORMAT(TIMESTAMP '2014-01-01 01:00:00' + INTERVAL seq * 30 SECOND, '%Y-%m-%d %H:%i:%s'), "
    "'1:00:00', "
    "DATE_FORMAT(TIMESTAMP '2014-01-01 02:00:00' + INTERVAL seq * 30 SECOND, '%Y-%m-%d %H:%i:%s'), "
    "'0:00:30', "
    "DATE_FORMAT(TIMESTAMP '2014-01-01 02:00:30' + INTERVAL seq * 30 SECOND, '%Y-%m-%d %H:%i:%s'), "
    "'0:15:00', '0:20:00', '1:30:00', '0:01:00' FROM seq_1_to_1000000";

// Only counts, and leaves the values untouched, so timings taken with it show what db_execute
// spends on delivering rows. The user data must point to a uint64_t that the caller has set to
// zero.
int count_callback(void *user_data, int, char **)
{
    ++*static_cast<uint64_t *>(user_data);
    return 0;
}

int value_callback(void *user_data, int column_count, char **values)
{
    // The assignment copies the text, so the result does not depend on the row's buffer. With
    // several rows the last one wins, and a NULL value leaves a null byte array, which toInt()
    // reads as 0.
    if (column_count > 0)
        *static_cast<QByteArray *>(user_data) = values[0];
    return 0;
}

// Takes the vector by value because sorting reorders it. With an even count the upper of the two
// middle samples is returned: 50 samples give index 25, 7 samples give index 3.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

bool exec(const QByteArray &sql)
{
    return db_execute(sql, nullptr, nullptr).done();
}

// Milliseconds for the command-line client to run the statement (process start,
// connection and output to /dev/null included).
double client_ms(const QByteArray &socket, const QByteArray &statement)
{
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    // The mariadb client accepts --no-defaults only as its first option, so keep it at the front.
    // It stops option files on the machine from changing the measured run.
    p.start(QStringLiteral("mariadb"), {QStringLiteral("--no-defaults"), QStringLiteral("-S"),
                                        QString::fromUtf8(socket), QStringLiteral("-uroot"),
                                        QStringLiteral("bench"), QStringLiteral("-e"),
                                        QString::fromUtf8(statement)});
    // The limit is ten minutes. A failed start, a timeout or a non-zero exit code yields -1, which
    // callers store like any other sample, so a negative client figure in the output means failed
    // runs.
    if (!p.waitForFinished(600000) || p.exitCode() != 0)
        return -1;
    return double(t.nsecsElapsed()) / 1e6;
}

// Milliseconds for one page_load of rows first .. first + 99 (one statement).
double page_ms(int first, uint32_t *statements)
{
    // Dropping the held page makes the cell read below fetch it again. Without this, a repeated
    // call for the same row could be answered from memory.
    page_release(TABLE_HISTORIC);
    const uint32_t before = db_session().statements_executed;
    QElapsedTimer t;
    t.start();
    const QString v = cell_text_loaded(1, TABLE_HISTORIC, first);
    // The time is taken before the statement counter is read and before anything is printed, so
    // neither counts towards the result.
    const double ms = double(t.nsecsElapsed()) / 1e6;
    *statements = db_session().statements_executed - before;
    if (v.isNull())
        std::printf("  (row %d gave no text)\n", first);
    return ms;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QByteArray socket = qgetenv("QUORVEL_TEST_SOCKET");
    if (socket.isEmpty()) {
        std::fprintf(stderr, "QUORVEL_TEST_SOCKET is not set (start the private server first)\n");
        return 2;
    }
    set_message_box_handler([](const QString &text, unsigned) {
        std::fprintf(stderr, "database error: %s\n", qPrintable(text));
        return int(IDCANCEL);
    });
    if (db_connect(socket, "", "root", "") != 0) {
        std::fprintf(stderr, "cannot connect: %s\n", qPrintable(last_error_text()));
        return 2;
    }
    // The order matters: the database must exist before USE, and USE must come before the table
    // statement, which names no database. The || chain stops at the first failure.
    if (!exec("CREATE DATABASE IF NOT EXISTS bench CHARACTER SET utf8mb4") || !exec("USE bench") ||
        !exec(create_table()))
        return 2;
    QByteArray rows;
    db_execute("SELECT count(*) FROM hreqtest_tat", value_callback, &rows);
    // Only the row count decides whether to refill, so a table left partly filled is rebuilt, but
    // a change to fill_table has no effect on a full table until that table is emptied or dropped.
    if (rows.toInt() != BENCH_ROWS) {
        std::printf("filling bench.hreqtest_tat with %d rows...\n", BENCH_ROWS);
        std::fflush(stdout);
        QElapsedTimer fill;
        fill.start();
        if (!exec("TRUNCATE TABLE hreqtest_tat") || !exec(fill_table))
            return 2;
        std::printf("  filled in %.1f s\n", double(fill.elapsed()) / 1000.0);
    }
    set_sort_key(0);
    std::printf("bench.hreqtest_tat: %d rows\n", db_count_rows(TABLE_HISTORIC));

    // Cell hits: every call answered from the held page.
    {
        uint32_t statements = 0;
        // Loads rows 1 to 100 before the clock starts. The statement count from this call is not
        // used; the baseline below is read afterwards, so the printed count covers the loop alone.
        page_ms(1, &statements);
        const uint32_t before = db_session().statements_executed;
        const int calls = 5000000;
        qsizetype chars = 0;
        QElapsedTimer t;
        t.start();
        // Walks all 17 columns of a row, then the next row, and stays within rows 1 to 100: i = 16
        // reads column 17 of row 1, i = 17 column 1 of row 2, and i = 1700 is back at the start.
        // Summing and printing the sizes keeps the calls from being optimised away.
        for (int i = 0; i < calls; ++i)
            chars += cell_text(1 + i % 17, TABLE_HISTORIC, 1 + (i / 17) % 100).size();
        const double ns = double(t.nsecsElapsed()) / calls;
        std::printf("cell_text hit: %.1f ns per call, %u statements for %d calls (checksum %lld)\n", ns,
                    db_session().statements_executed - before, calls, static_cast<long long>(chars));
    }

    // Page misses near the start of the table, one statement each.
    {
        std::vector<double> ms;
        uint32_t total = 0;
        for (int k = 0; k < 50; ++k) {
            uint32_t statements = 0;
            // Each round starts on another page: k = 0 asks for row 1, k = 49 for row 4901, which
            // is offset 4,900.
            ms.push_back(page_ms(1 + k * 100, &statements));
            total += statements;
        }
        std::printf("page miss (offsets 0-4,900): median %.3f ms, %u statements for 50 misses\n", median(ms),
                    total);
    }

    // The page at offset 999,900: through the session against the command-line client.
    {
        // Offset 999900 skips that many rows, so this returns rows 999,901 to 1,000,000, the same
        // ones page_ms(999901) asks for.
        const QByteArray statement = "SELECT * FROM hreqtest_tat LIMIT 999900,100";
        std::vector<double> ours, client, client_trivial;
        uint32_t statements = 0;
        // The three measurements alternate within each round, so a change in machine load or
        // server cache state affects them alike.
        for (int k = 0; k < 7; ++k) {
            ours.push_back(page_ms(999901, &statements));
            client.push_back(client_ms(socket, statement));
            client_trivial.push_back(client_ms(socket, "SELECT 1"));
        }
        const double a = median(ours), b = median(client);
        std::printf("page at offset 999,900: session %.2f ms (%u statement), mariadb client %.2f ms "
                    "(its start-up alone, SELECT 1: %.2f ms); ratio session/client %.2f\n",
                    a, statements, b, median(client_trivial), b > 0 ? a / b : 0.0);
        std::vector<double> direct;
        for (int k = 0; k < 7; ++k) {
            QElapsedTimer t;
            t.start();
            uint64_t n = 0;
            db_execute(statement, count_callback, &n);
            direct.push_back(double(t.nsecsElapsed()) / 1e6);
        }
        std::printf("  the same statement through db_execute with a counting callback: %.2f ms\n", median(direct));
    }

    // Per-row cost of db_execute on a report-sized result.
    {
        const QByteArray statement = "SELECT * FROM hreqtest_tat LIMIT 500000";
        std::vector<double> ours, client;
        for (int k = 0; k < 3; ++k) {
            uint64_t n = 0;
            QElapsedTimer t;
            t.start();
            db_execute(statement, count_callback, &n);
            ours.push_back(double(t.nsecsElapsed()) / 1e6);
            client.push_back(client_ms(socket, statement));
        }
        // Milliseconds times 1e6 gives nanoseconds, divided by the row count: 1,000 ms would print
        // as 2,000 ns per row. The client figure still includes its process start and connection.
        std::printf("500,000 rows x 17 values through db_execute: %.0f ms (%.0f ns per row); "
                    "mariadb client -e > /dev/null: %.0f ms; ratio %.2f\n",
                    median(ours), median(ours) * 1e6 / 500000, median(client),
                    median(client) > 0 ? median(ours) / median(client) : 0.0);
    }

    // Duration columns ordered and filtered by their seconds.
    {
        std::vector<double> by_value, by_text, filtered;
        uint32_t statements = 0;
        for (int k = 0; k < 3; ++k) {
            // Sort keys count columns from 1, with 0 as the setting used elsewhere here, while
            // set_column_range below counts from 0. The duration timdiff01 is therefore sort key 6
            // but range column 5.
            set_sort_key(6);
            by_value.push_back(page_ms(1, &statements));
            set_sort_key(5);
            by_text.push_back(page_ms(1, &statements));
        }
        set_sort_key(0);
        // These bounds only work as durations: 34,200 to 360,000 seconds. Compared as text,
        // "9:30:00" sorts after "100:00:00" and the range would be empty. The sort key is reset
        // first so that the count runs with the range alone.
        set_column_range(TABLE_HISTORIC, 5, "9:30:00", "100:00:00", 1);
        int n = 0;
        for (int k = 0; k < 3; ++k) {
            QElapsedTimer t;
            t.start();
            n = db_count_rows(TABLE_HISTORIC);
            filtered.push_back(double(t.nsecsElapsed()) / 1e6);
        }
        set_column_range(TABLE_HISTORIC, 5, "", "", 0);
        std::printf("first page ordered by timdiff01 (seconds): %.0f ms; by dattat0 (text, indexed): %.0f ms\n",
                    median(by_value), median(by_text));
        std::printf("count with timdiff01 in 9:30:00..100:00:00: %.0f ms (%d rows)\n", median(filtered), n);
    }
    db_close();
    return 0;
}
