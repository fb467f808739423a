// The date range report across a network link, beside the server's own work
// and a plain client fetching the same rows, for a year and a month of tatgen
// data: each line is the median of alternating rounds, and the client side of
// every comparison runs in this one warm process (connections open before the
// clock starts).
//
//   bench/netlab 100mbit build/bench-db build/bench/bench_network [options]
//   bench_network [--db NAME] [--rounds R] [--year FROM TO] [--month FROM TO]
//                 [--server-side-year] [--alternatives]
//
// Over the link (QUORVEL_BENCH_HOST, _USER, _PASSWORD from bench/netlab), or
// else the socket QUORVEL_TEST_SOCKET as root. The database (default
// bench_report_5000000_372: tatgen 5,000,000 records over 372 days up to
// 01/12/2026, made by bench_report --tatgen 5000000 --days 372) is only read.
// What runs, per range:
//   count         SELECT COUNT(*) with the report's condition (server only;
//                 the server counts the range in its index on dattat0 alone,
//                 reading no row: the floor of the server's part, not a scan)
//   report        the program's report, compress off / on (the line "read by"
//                 says whether it named the index on dattat0)
//   client        a plain client reading every row of a statement: all
//                 columns (SELECT *), or the report's columns by the very
//                 statement the report sent (its plan; the first round runs
//                 the report first), compress off / on
//   server-side   the report's sums, counts, exact distributions of the global
//                 TAT and distinct tubes computed by the server (three
//                 statements, every row read), compress off / on; one run,
//                 on the month only unless --server-side-year (the server's
//                 grouping of a year takes many minutes a run)
//   alternatives  (--alternatives) other shapes of the reading, compressed, by
//                 a plain client: dattat0 cut before its first ':' (guarded,
//                 exact for the report), the columns without the thresholds
//                 (a bound: not enough for the report), and the range in two
//                 halves on two connections at once
#include "bench/benchsupport.h"
#include "db/rowcache.h"
#include "db/session.h"
#include "reports/report.h"

#include <QApplication>
#include <QDate>
#include <QElapsedTimer>

#include <cstdio>
#include <functional>
#include <thread>
#include <map>
#include <string>
#include <vector>

namespace {

struct target {
    QByteArray server; // for db_connect
    QByteArray host;   // for the plain client; empty: socket
    unsigned port = 0;
    QByteArray socket, user, password, database;
};

// A plain client connection kept open for the whole run.
MYSQL *plain_connect(const target &t, bool compress)
{
    MYSQL *m = mysql_init(nullptr);
    if (!m)
        return nullptr;
    mysql_options(m, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    const my_bool on = 1;
    mysql_options(m, MYSQL_OPT_SSL_ENFORCE, &on); // as the program's tls=preferred
    if (compress)
        mysql_options(m, MYSQL_OPT_COMPRESS, nullptr);
    if (!mysql_real_connect(m, t.host.isEmpty() ? nullptr : t.host.constData(), t.user.constData(),
                            t.password.constData(), t.database.constData(), t.port,
                            t.socket.isEmpty() ? nullptr : t.socket.constData(), 0)) {
        std::fprintf(stderr, "connect failed: %s\n", mysql_error(m));
        mysql_close(m);
        return nullptr;
    }
    return m;
}

// Reads every row of the statement as it arrives (as the mariadb client's
// --quick does), touching each value; the number of rows, -1 on failure.
long long fetch_all(MYSQL *m, const QByteArray &statement, uint64_t *bytes)
{
    if (mysql_real_query(m, statement.constData(), statement.size()) != 0) {
        std::fprintf(stderr, "statement failed: %s\n", mysql_error(m));
        return -1;
    }
    MYSQL_RES *res = mysql_use_result(m);
    if (!res)
        return -1;
    long long rows = 0;
    const unsigned n = mysql_num_fields(res);
    while (MYSQL_ROW row = mysql_fetch_row(res)) {
        const unsigned long *lengths = mysql_fetch_lengths(res);
        for (unsigned i = 0; i < n; ++i)
            *bytes += lengths[i] + (row[i] ? uint8_t(row[i][0]) & 1 : 0);
        ++rows;
    }
    mysql_free_result(res);
    return rows;
}

bool session_connect(const target &t, bool compress)
{
    db_close();
    db_connect_options o;
    o.compress = compress ? COMPRESS_ON : COMPRESS_OFF;
    if (db_connect(t.server, t.database, t.user, t.password, o) != 0) {
        std::fprintf(stderr, "db_connect failed: %s\n", qPrintable(db_session().last_error_text));
        return false;
    }
    return true;
}

QByteArray hour_expression()
{
    return "CAST(SUBSTRING_INDEX(SUBSTRING_INDEX(dattat0,' ',2),' ',-1) AS SIGNED)";
}

// The server-side form of the report: per hour and test code and second of
// global TAT the count of tests and the sums beside it (the exact
// distributions and every mean and share follow from these rows), then the
// distinct tubes per hour (with the whole range) and per test code.
QList<QByteArray> server_side_statements(const QByteArray &condition)
{
    const QByteArray d01 = sql_duration_seconds("timdiff01"), d12 = sql_duration_seconds("timdiff12"),
                     d23 = sql_duration_seconds("timdiff23"), d34 = sql_duration_seconds("timdiff34");
    const QByteArray target = "(" + sql_duration_seconds("timthresholdT0") + "+" +
                              sql_duration_seconds("timthresholdT1") + "+" + sql_duration_seconds("timthresholdT2") +
                              "+" + sql_duration_seconds("timthresholdT3") + ")";
    const QByteArray where = " FROM hreqtest_tat WHERE " + condition + " AND LOCATE(' ',dattat0)>0";
    const QByteArray rows = "SELECT " + hour_expression() + " h, BINARY codtest c, " + d01 + " p, " + d12 + "+" + d23 +
                            "+" + d34 + " ch, " + target + " tg" + where;
    const QByteArray sums =
        "SET STATEMENT optimizer_switch='derived_merge=off' FOR "
        "SELECT h, c, p + ch g, COUNT(*), SUM(p), COUNT(p), SUM(ch), COUNT(ch), COUNT(tg), SUM(p + ch <= tg) FROM (" +
        rows + ") r WHERE h BETWEEN 0 AND 23 GROUP BY h, c, g";
    const QByteArray tubes_by_hour = "SELECT h, COUNT(DISTINCT t) FROM (SELECT " + hour_expression() +
                                     " h, BINARY codsid t" + where + ") r WHERE h BETWEEN 0 AND 23 GROUP BY h WITH ROLLUP";
    const QByteArray tubes_by_code = "SELECT BINARY codtest, COUNT(DISTINCT BINARY codsid)" + where + " AND " +
                                     hour_expression() + " BETWEEN 0 AND 23 GROUP BY BINARY codtest";
    return {sums, tubes_by_hour, tubes_by_code};
}

// The report's statement with dattat0 sent up to its first ':' when that
// comes after its first blank: the same date before the blank and the same
// leading digits of the hour after it, six bytes fewer per row.
QByteArray compact_stamp_statement(const QByteArray &statement)
{
    QByteArray s = statement;
    const QByteArray stamp = "IF(LOCATE(_binary' ',dattat0)<LOCATE(_binary':',dattat0),"
                             "SUBSTRING_INDEX(dattat0,':',1),dattat0)";
    return s.replace(",dattat0,", "," + stamp + ",");
}

// Both statements read at once, each on its own connection in a thread of
// its own; false when either failed.
bool fetch_both(MYSQL *a, MYSQL *b, const QByteArray &first, const QByteArray &second, uint64_t *bytes)
{
    uint64_t bytes_b = 0;
    long long rows_b = 0;
    std::thread other([&] {
        mysql_thread_init();
        rows_b = fetch_all(b, second, &bytes_b);
        mysql_thread_end();
    });
    const long long rows_a = fetch_all(a, first, bytes);
    other.join();
    *bytes += bytes_b;
    return rows_a >= 0 && rows_b >= 0;
}

struct candidate {
    std::string name;
    std::function<double()> run; // seconds, < 0 on failure
    bool once = false;           // one run, in the first round
    std::vector<double> times;
};

double timed(const std::function<bool()> &work)
{
    QElapsedTimer t;
    t.start();
    return work() ? t.nsecsElapsed() / 1e9 : -1;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    target t;
    t.database = "bench_report_5000000_372";
    int rounds = 3;
    bool server_side_year = false;
    bool alternatives = false;
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QStringList year{QStringLiteral("01/12/2025"), QStringLiteral("30/11/2026")};
    QStringList month{QStringLiteral("01/11/2026"), QStringLiteral("30/11/2026")};
    for (int i = 1; i < argc; ++i) {
        const QByteArray a = argv[i];
        if (a == "--db" && i + 1 < argc)
            t.database = argv[++i];
        else if (a == "--server-side-year")
            server_side_year = true;
        else if (a == "--alternatives")
            alternatives = true;
        else if (a == "--rounds" && i + 1 < argc)
            rounds = std::max(1, atoi(argv[++i]));
        else if ((a == "--year" || a == "--month") && i + 2 < argc) {
            QStringList &r = a == "--year" ? year : month;
            r = {QString::fromLocal8Bit(argv[i + 1]), QString::fromLocal8Bit(argv[i + 2])};
            i += 2;
        } else {
            std::fprintf(stderr, "usage: bench_network [--db NAME] [--rounds R] [--year FROM TO] [--month FROM TO] "
                                 "[--server-side-year] [--alternatives]\n");
            return 2;
        }
    }
    const QByteArray host = qgetenv("QUORVEL_BENCH_HOST");
    if (!host.isEmpty()) {
        t.server = host;
        const server_address a = parse_server(host);
        t.host = a.host;
        t.port = a.port;
        t.user = qgetenv("QUORVEL_BENCH_USER");
        t.password = qgetenv("QUORVEL_BENCH_PASSWORD");
    } else {
        t.socket = t.server = qgetenv("QUORVEL_TEST_SOCKET");
        t.user = "root";
        if (t.socket.isEmpty()) {
            std::fprintf(stderr, "bench_network needs QUORVEL_BENCH_HOST (bench/netlab) or QUORVEL_TEST_SOCKET\n");
            return 2;
        }
    }
    const QByteArray rate = qgetenv("QUORVEL_BENCH_RATE");
    std::printf("server %s (%s), database %s, median of %d alternating rounds\n", t.server.constData(),
                rate.isEmpty() ? "no shaped link" : rate.constData(), t.database.constData(), rounds);

    MYSQL *plain[2] = {plain_connect(t, false), plain_connect(t, true)};
    if (!plain[0] || !plain[1] || !session_connect(t, false))
        return 1;
    MYSQL *second = alternatives ? plain_connect(t, true) : nullptr;
    if (alternatives && !second)
        return 1;

    for (const QStringList *range_of : {&month, &year}) {
        const QStringList &range = *range_of;
        report_from_text() = range[0];
        report_to_text() = range[1];
        const QByteArray statement = report_statement();
        const QByteArray condition = statement.mid(statement.indexOf(" WHERE ") + 7);

        const QByteArray all_columns = "SELECT * FROM hreqtest_tat WHERE " + condition;
        const QList<QByteArray> server_side = server_side_statements(condition);
        uint64_t sink = 0;
        long long tests = 0;
        long peak_above_idle = 0;
        std::vector<candidate> c;
        c.push_back({"index-only count: SELECT COUNT(*) WHERE range", [&] {
                         return timed([&] { return fetch_all(plain[0], "SELECT COUNT(*) FROM hreqtest_tat WHERE " +
                                                                           condition, &sink) == 1; });
                     }});
        for (int z = 0; z < 2; ++z) {
            c.push_back({std::string("report") + (z ? ", compressed" : ""), [&, z] {
                             if (!session_connect(t, z == 1) || db_compressed() != (z == 1))
                                 return -1.0;
                             const long idle = status_kib("VmRSS:");
                             reset_peak();
                             const double s = timed([] { return run_date_range_report() == 0; });
                             peak_above_idle = std::max(peak_above_idle, status_kib("VmHWM:") - idle);
                             return s;
                         }});
            c.push_back({std::string("client, report columns") + (z ? ", compressed" : ""), [&, z] {
                             // The statement the report sent (the plan it chose on the
                             // server): the same work on both sides. The first round runs
                             // the report before the client.
                             const QByteArray sent = report_read_statement();
                             return timed([&] { return (tests = fetch_all(plain[z], sent, &sink)) >= 0; });
                         }});
            if (z == 0)
                c.push_back({"client, all columns (the report's statement before)", [&] {
                                 return timed([&] { return fetch_all(plain[0], all_columns, &sink) >= 0; });
                             }});
            if (range_of == &year && !server_side_year)
                continue;
            c.push_back({std::string("server-side report") + (z ? ", compressed" : "") + " (one run)", [&, z] {
                             return timed([&] {
                                 for (const QByteArray &s : server_side)
                                     if (fetch_all(plain[z], s, &sink) < 0)
                                         return false;
                                 return true;
                             });
                         }, true});
        }
        if (alternatives) {
            const QDate first = QDate::fromString(range[0], QStringLiteral("dd/MM/yyyy"));
            const QDate last = QDate::fromString(range[1], QStringLiteral("dd/MM/yyyy"));
            const QByteArray middle = first.addDays(first.daysTo(last) / 2 + 1).toString(Qt::ISODate).toLatin1();
            const QByteArray select = statement.left(statement.indexOf(" WHERE ") + 7);
            const QByteArray halves[2] = {
                select + condition.left(condition.indexOf(" AND ")) + " AND dattat0<'" + middle + " 00:00:00'",
                select + "dattat0>='" + middle + " 00:00:00' AND " + condition.mid(condition.indexOf(" AND ") + 5)};
            QByteArray no_thresholds = statement;
            no_thresholds.replace(",timthresholdT0,timthresholdT1,timthresholdT2,timthresholdT3", "");
            c.push_back({"client, dattat0 cut, compressed", [&, s = compact_stamp_statement(statement)] {
                             return timed([&] { return fetch_all(plain[1], s, &sink) >= 0; });
                         }});
            c.push_back({"client, no thresholds (bound), compressed", [&, no_thresholds] {
                             return timed([&] { return fetch_all(plain[1], no_thresholds, &sink) >= 0; });
                         }});
            c.push_back({"client, two halves at once, compressed", [&, halves] {
                             return timed([&] { return fetch_both(plain[1], second, halves[0], halves[1], &sink); });
                         }});
        }
        for (int r = 0; r < rounds; ++r) {
            for (size_t k = 0; k < c.size(); ++k) {
                candidate &x = c[r % 2 ? c.size() - 1 - k : k];
                if (x.once && r > 0)
                    continue;
                const double s = x.run();
                if (s < 0) {
                    std::fprintf(stderr, "%s failed\n", x.name.c_str());
                    return 1;
                }
                x.times.push_back(s);
            }
        }
        const double count = median(c[0].times);
        std::printf("\n%s - %s: %lld tests\n", qPrintable(range[0]), qPrintable(range[1]), tests);
        for (const candidate &x : c)
            std::printf("  %-52s %8.3f s  %6.2fx the index-only count\n", x.name.c_str(), median(x.times),
                        median(x.times) / count);
        std::printf("  report peak memory above idle: %.1f MB\n", peak_above_idle / 1024.0);
        std::printf("  report and client read by: %s\n", report_read_statement() == statement
                                                                 ? "the server's plan"
                                                                 : "the index on dattat0 (FORCE INDEX)");
    }
    db_close();
    mysql_close(plain[0]);
    mysql_close(plain[1]);
    if (second)
        mysql_close(second);
    return 0;
}
