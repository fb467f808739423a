// Readings lost or held back by their link, on the private test server
// (QUORVEL_TEST_SOCKET, QUORVEL_TEST_PORT), over the tatgen data of
// bench_network (bench_report_5000000_372: made by bench_report --tatgen
// 5000000 --days 372; only read here):
//   - the trickling peer: `quorvel report` for a month behind the proxy of
//     tests/support/cut-proxy.py, which sends one byte every 0.5 s after the
//     first 20 kB, timeout=3: the time to its status 1 (goal: twice the
//     timeout at most);
//   - failover: the same month with server=proxy,server and the proxy cutting
//     the connection after 100 kB: the CSV against a clean run, byte for byte;
//   - the progress bound's cost on the year's report: the year's statement
//     read by a bare reader (the client library alone: mysql_use_result and
//     mysql_fetch_row on a connection of its own), by db_execute with and
//     without the bound, and the whole report (run_date_range_report) with and
//     without it, in alternating rounds of this one process (medians).
//
//   bench_lost_reading [--db NAME] [--rounds R]
#include "bench/benchsupport.h"
#include "db/session.h"
#include "db/session_run.h"
#include "reports/report.h"
#include "tests/support/cutproxy.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mysql.h>
#include <vector>

namespace {

QByteArray database = "bench_report_5000000_372";
const QStringList YEAR{QStringLiteral("01/12/2025"), QStringLiteral("30/11/2026")};
const QStringList MONTH{QStringLiteral("01/11/2026"), QStringLiteral("30/11/2026")};

QByteArray tcp_server()
{
    return "127.0.0.1:" + qgetenv("QUORVEL_TEST_PORT");
}

struct program_result {
    int status = -1;
    QByteArray out;
    double seconds = 0;
};

// `quorvel report` for the month with these servers, in a settings folder of
// its own.
program_result report_command(const QByteArray &servers)
{
    program_result r;
    QTemporaryDir home;
    QDir().mkpath(home.filePath(QStringLiteral("wquorvel")));
    QFile settings(home.filePath(QStringLiteral("wquorvel/quorvel.conf")));
    if (!settings.open(QIODevice::WriteOnly))
        return r;
    settings.write("[wkvx]\nserver=" + servers + "\ndbname=" + database + "\nusername=root\ntimeout=3\n");
    settings.close();
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
    process.setProcessEnvironment(environment);
    QElapsedTimer clock;
    clock.start();
    process.start(QStringLiteral(QUORVEL_BINARY),
                  {QStringLiteral("report"), QStringLiteral("--from"), MONTH[0], QStringLiteral("--to"), MONTH[1]});
    if (!process.waitForFinished(300000))
        return r;
    r.seconds = clock.nsecsElapsed() / 1e9;
    r.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    r.out = process.readAllStandardOutput();
    return r;
}

// The bare reader: every row of the statement through the client library.
double bare_reader_ms(MYSQL *m, const QByteArray &statement, uint64_t *rows)
{
    QElapsedTimer clock;
    clock.start();
    *rows = 0;
    if (mysql_real_query(m, statement.constData(), statement.size()) != 0)
        return -1;
    MYSQL_RES *result = mysql_use_result(m);
    if (!result)
        return -1;
    while (mysql_fetch_row(result))
        ++*rows;
    mysql_free_result(result);
    return clock.nsecsElapsed() / 1e6;
}

double session_ms(const QByteArray &statement, uint64_t *rows, bool bound)
{
    session_detail::progress_bound_off = !bound;
    *rows = 0;
    QElapsedTimer clock;
    clock.start();
    const db_result r = db_execute(statement, [](void *user, int, char **) { return ++*static_cast<uint64_t *>(user), 0; },
                                   rows);
    const double ms = clock.nsecsElapsed() / 1e6;
    session_detail::progress_bound_off = false;
    return r.done() ? ms : -1;
}

double report_ms(bool bound)
{
    session_detail::progress_bound_off = !bound;
    report_from_text() = YEAR[0];
    report_to_text() = YEAR[1];
    QElapsedTimer clock;
    clock.start();
    const int rc = run_date_range_report();
    const double ms = clock.nsecsElapsed() / 1e6;
    session_detail::progress_bound_off = false;
    return rc == 0 ? ms : -1;
}

double median_of(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

double least_of(const std::vector<double> &v)
{
    return v.empty() ? -1 : *std::min_element(v.begin(), v.end());
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    int rounds = 5;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--db") && i + 1 < argc)
            database = argv[++i];
        else if (!std::strcmp(argv[i], "--rounds") && i + 1 < argc)
            rounds = std::atoi(argv[++i]);
    }
    const QByteArray socket = qgetenv("QUORVEL_TEST_SOCKET");
    if (socket.isEmpty() || qEnvironmentVariableIsEmpty("QUORVEL_TEST_PORT")) {
        std::fprintf(stderr, "no test server (QUORVEL_TEST_SOCKET, QUORVEL_TEST_PORT)\n");
        return 1;
    }

    // The trickling peer.
    {
        const program_result clean = report_command(tcp_server());
        cut_proxy proxy;
        if (!proxy.start(tcp_server(), {QStringLiteral("trickle"), QStringLiteral("20000"), QStringLiteral("0.5")}))
            return 1;
        const program_result held = report_command(proxy.server());
        std::printf("trickle (a byte every 0.5 s after 20 kB, timeout=3): status %d after %.2f s "
                    "(goal <= 6 s; a clean run of the month %.2f s, status %d)\n",
                    held.status, held.seconds, clean.seconds, clean.status);

        // Failover after 100 kB.
        cut_proxy cutter;
        if (!cutter.start(tcp_server(), {QStringLiteral("cut"), QStringLiteral("100000")}))
            return 1;
        const program_result moved = report_command(cutter.server() + "," + tcp_server());
        const bool cut = cutter.wait_for("cut 1", 1000);
        std::printf("failover after 100 kB of the month's reading: status %d in %.2f s, cut %s, CSV %s the clean "
                    "run's (%lld bytes against %lld)\n",
                    moved.status, moved.seconds, cut ? "yes" : "no", moved.out == clean.out ? "equal to" : "DIFFERENT from",
                    (long long)moved.out.size(), (long long)clean.out.size());
    }

    // The progress bound's cost on the year.
    if (db_connect(socket, database, "root", "") != 0) {
        std::fprintf(stderr, "connect: %s\n", qPrintable(last_error_text()));
        return 1;
    }
    MYSQL *bare = mysql_init(nullptr);
    if (!mysql_real_connect(bare, nullptr, "root", nullptr, database.constData(), 0, socket.constData(), 0)) {
        std::fprintf(stderr, "bare connect: %s\n", mysql_error(bare));
        return 1;
    }
    // The statement the report sends (its plan), learnt by one run.
    if (report_ms(true) < 0)
        return 1;
    const QByteArray statement = report_statement();
    std::vector<double> bare_ms, with_ms, without_ms, report_with, report_without;
    uint64_t rows = 0, bare_rows = 0;
    for (int r = 0; r < rounds; ++r) {
        bare_ms.push_back(bare_reader_ms(bare, statement, &bare_rows));
        with_ms.push_back(session_ms(statement, &rows, true));
        without_ms.push_back(session_ms(statement, &rows, false));
        report_with.push_back(report_ms(true));
        report_without.push_back(report_ms(false));
    }
    // The bound's work: one clock read per wait for the socket, never per row.
    session_detail::run.progress_checks = 0;
    session_ms(statement, &rows, true);
    const uint64_t checks = session_detail::run.progress_checks;
    QElapsedTimer probe;
    probe.start();
    volatile qint64 sink = 0;
    for (int i = 0; i < 1000000; ++i)
        sink = sink + probe.elapsed();
    const double clock_read_ns = probe.nsecsElapsed() / 1e6;
    const double b = median_of(bare_ms), w = median_of(with_ms), wo = median_of(without_ms);
    const double rw = median_of(report_with), rwo = median_of(report_without);
    std::printf("year (%llu rows), medians of %d rounds:\n", (unsigned long long)bare_rows, rounds);
    std::printf("  bare reader                   %8.0f ms\n", b);
    std::printf("  db_execute, progress bound    %8.0f ms  %.3f x bare\n", w, w / b);
    std::printf("  db_execute, no progress bound %8.0f ms  %.3f x bare\n", wo, wo / b);
    std::printf("  report, progress bound        %8.0f ms  %.3f x bare\n", rw, rw / b);
    std::printf("  report, no progress bound     %8.0f ms  %.3f x bare\n", rwo, rwo / b);
    std::printf("  cost of the bound: db_execute %+.2f %%, report %+.2f %% (goal <= 1 %%)\n", (w / wo - 1) * 100,
                (rw / rwo - 1) * 100);
    // The least of the rounds, less moved by the other work on the machine.
    const double lb = least_of(bare_ms), lw = least_of(with_ms), lwo = least_of(without_ms);
    const double lrw = least_of(report_with), lrwo = least_of(report_without);
    std::printf("  least of the rounds: bare %.0f ms; db_execute %.0f / %.0f ms (%.3f / %.3f x bare); "
                "report %.0f / %.0f ms (%.3f / %.3f x bare), with / without the bound\n",
                lb, lw, lwo, lw / lb, lwo / lb, lrw, lrwo, lrw / lb, lrwo / lb);
    std::printf("  cost of the bound by the least: db_execute %+.2f %%, report %+.2f %%\n", (lw / lwo - 1) * 100,
                (lrw / lrwo - 1) * 100);
    std::printf("  the bound's clock reads in one reading of the year: %llu (one per wait), at %.0f ns each: "
                "%.2f ms, %.4f %% of the bare reader's time\n",
                (unsigned long long)checks, clock_read_ns, checks * clock_read_ns / 1e6,
                checks * clock_read_ns / 1e6 / b * 100);
    mysql_close(bare);
    db_close();
    return 0;
}
