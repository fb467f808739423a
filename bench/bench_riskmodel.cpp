// The risk model's refresh over tatgen's year (5M records, 372 days up to
// 01/12/2026: the database bench_report --tatgen 5000000 --days 372 makes, or
// --db NAME): the window of the last 28 days read by its one statement and
// built, beside the command-line client fetching the same statement; then
// the same model from the local copy once it is in step.
//
//   bench_riskmodel [--db NAME] [--rounds R] [--no-copy]
#include "bench/benchsupport.h"
#include "db/localcopy.h"
#include "db/session.h"
#include "reports/riskmodel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <cstdio>
#include <vector>

namespace {

// measure() reuses one instance for all its rounds. It collects the two times after each round,
// while source, tests, codes and bytes are printed as the last round left them.
struct refresh_figures {
    double read_ms = 0, build_ms = 0;
    uint64_t tests = 0, bytes = 0;
    int codes = 0;
    QString source;
};

// Times one gather and one build separately. The figures are complete only when this returns true;
// on failure the reason goes to stderr and the caller must not use them.
bool refresh_once(const QByteArray &from, const QByteArray &to, refresh_figures *f)
{
    // A new builder each call, so no round starts with rows fed by an earlier one.
    risk_model_builder builder;
    QString reason;
    QElapsedTimer t;
    t.start();
    if (!feed_risk_model(builder, from, to, &f->source, &reason)) {
        std::fprintf(stderr, "the refresh failed: %s\n", qPrintable(reason));
        return false;
    }
    f->read_ms = t.nsecsElapsed() / 1e6;
    // Restarted so that build_ms covers finish() alone and leaves out the gathering.
    t.restart();
    const std::shared_ptr<const risk_model> model = builder.finish(50);
    f->build_ms = t.nsecsElapsed() / 1e6;
    // The counts are read after both times are taken, so their cost is in neither.
    f->tests = model->tests();
    f->codes = model->codes();
    f->bytes = model->bytes();
    return true;
}

// Needs rounds of at least 1, which main ensures, because the medians need a value. *total_median
// is written only when every round succeeded. It is the median of the per-round sums, which can
// differ from the sum of the two printed medians: reads 10, 20, 30 with builds 5, 1, 3 give totals
// 15, 21, 33 and so 21, not 20 + 3.
bool measure(const QByteArray &from, const QByteArray &to, int rounds, const char *label, double *total_median)
{
    std::vector<double> read, build, total;
    refresh_figures f;
    for (int r = 0; r < rounds; ++r) {
        if (!refresh_once(from, to, &f))
            return false;
        read.push_back(f.read_ms);
        build.push_back(f.build_ms);
        total.push_back(f.read_ms + f.build_ms);
    }
    *total_median = median(total);
    std::printf("  %s (%s): %.0f ms = gathered %.0f ms + sorted %.0f ms; %llu tests of %d codes, model %.1f MB "
                "(medians of %d)\n",
                label, qPrintable(f.source), median(total), median(read), median(build),
                static_cast<unsigned long long>(f.tests), f.codes, f.bytes / 1048576.0, rounds);
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    // The wait for the local copy below runs the event loop, which needs this object.
    QCoreApplication app(argc, argv);
    const QByteArray socket = qgetenv("QUORVEL_TEST_SOCKET");
    if (socket.isEmpty()) {
        std::fprintf(stderr, "bench_riskmodel needs QUORVEL_TEST_SOCKET (scripts/db-server start; source build/test-db/env)\n");
        return 2;
    }
    QByteArray database = "bench_report_5000000_372";
    int rounds = 5;
    bool copy = true;
    for (int i = 1; i < argc; ++i) {
        const QByteArray a = argv[i];
        // An option that is last with no value after it fails the i + 1 test and ends in the usage
        // message. A --rounds of 0, or one that is not a number, becomes 1.
        if (a == "--db" && i + 1 < argc)
            database = argv[++i];
        else if (a == "--rounds" && i + 1 < argc)
            rounds = std::max(1, atoi(argv[++i]));
        else if (a == "--no-copy")
            copy = false;
        else {
            std::fprintf(stderr, "usage: bench_riskmodel [--db NAME] [--rounds R] [--no-copy]\n");
            return 2;
        }
    }
    if (db_connect(socket, database, "root", "") != 0) {
        std::fprintf(stderr, "db_connect to %s failed: %s (make it with bench_report --tatgen 5000000 --days 372)\n",
                     database.constData(), qPrintable(db_session().last_error_text));
        return 1;
    }
    int records = 0;
    db_execute("SELECT COUNT(*) FROM hreqtest_tat",
               [](void *user, int, char **values) { return *static_cast<int *>(user) = atoi(values[0]), 0; }, &records);
    // The present: the end of tatgen's year, read as the server's clock.
    stamp_present present;
    // A fixed present keeps the window the same on whatever day the bench runs.
    present.utc = QDateTime(QDate(2026, 12, 1), QTime(0, 0), Qt::UTC);
    present.server_wall = present.utc;
    QByteArray from, to;
    risk_window(present, stamp_zone{true, QTimeZone()}, 28, &from, &to);
    std::printf("risk model refresh, %s: %d records, window %s to %s\n", database.constData(), records,
                from.constData(), to.constData());
    // The client, the session and both measured paths all use this one from and to, so their times
    // are for the same window.
    const QByteArray statement = risk_model_statement(from, to);
    mariadb_client_ms(socket, database, statement); // warms the server
    std::vector<double> client;
    for (int r = 0; r < rounds; ++r)
        client.push_back(mariadb_client_ms(socket, database, statement));
    // Overwritten by each run; the count printed is the last one.
    int rows = 0;
    std::vector<double> own;
    for (int r = 0; r < rounds; ++r)
        own.push_back(statement_ms(statement, &rows));
    std::printf("  the statement: mariadb client %.0f ms, through the session (rows dropped) %.0f ms, %d rows\n",
                median(client), median(own), rows);
    // Measured before the local copy is switched on below. It is also the divisor of the copy's
    // ratio.
    double by_statement = 0;
    if (!measure(from, to, rounds, "statement path", &by_statement))
        return 1;
    // The upper figure includes building the model, the client's only the fetch: 300 ms against
    // 200 ms prints 1.50.
    std::printf("  statement path against the client: ratio %.2f\n", by_statement / median(client));
    if (copy) {
        set_local_copy_settings(local_copy_mode::on, LOCAL_COPY_MAX_DEFAULT);
        QElapsedTimer built;
        built.start();
        local_copy_start();
        // Events are handled here for at most 50 ms a turn, and the short sleep keeps the wait
        // from taking a whole core. It gives up after 30 minutes (1,800,000 ms).
        while (local_copy_in_step().empty() && built.elapsed() < 30 * 60 * 1000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            QThread::msleep(2);
        }
        // The loop ends on success or on the time limit, so the state is asked again to tell them
        // apart.
        if (local_copy_in_step().empty()) {
            std::fprintf(stderr, "the local copy did not get in step\n");
            return 1;
        }
        std::printf("  local copy in step after %.1f s (%.0f MB)\n", built.nsecsElapsed() / 1e9,
                    local_copy_in_step().bytes() / 1048576.0);
        // Below 1 means the copy is faster: 50 ms against 200 ms prints 0.25.
        double by_copy = 0;
        if (!measure(from, to, rounds, "copy path", &by_copy))
            return 1;
        std::printf("  copy path against the statement path: ratio %.2f\n", by_copy / by_statement);
        local_copy_drop();
    }
    db_close();
    return 0;
}
