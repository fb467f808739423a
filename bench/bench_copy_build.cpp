// The local copy's building and keeping in step on the private test server
// (QUORVEL_TEST_SOCKET), beside a bare reader of the same columns through the
// client library (a few lines that fetch every row):
//
//   bench_copy_build [--tatgen N] [--rounds R]    N tatgen records (default 1000000)
//
// Prints one "name: value" line per figure: bare_reader_s (the median of R
// reads of the copy's columns in one statement), copy_build_s (the median of
// R builds, from local_copy_start to in step, on its own connection from the
// event loop), copy_build_ratio, longest_slice_ms (the longest the copy held
// the event loop in one step), longest_block_ms (the longest gap between the
// ticks of a 1 ms timer during the builds), in_step_ms (1,000 new records read
// on a visit), check_ms (F5 with nothing changed: every range's sums compared),
// check_changed_ms (F5 after 10 records changed in 10 ranges),
// rss_per_record_bytes (resident memory above the process before the build,
// per record).
#include "bench/benchsupport.h"
#include "db/localcopy.h"
#include "db/sqlbuild.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTimer>

namespace {

QByteArray DATABASE;

bool client(const QByteArray &socket, const QStringList &extra, const QByteArray &sql)
{
    QProcess c;
    c.start(QStringLiteral("/usr/bin/mariadb"), QStringList{QStringLiteral("--no-defaults"), QStringLiteral("-S"),
                                                            QString::fromUtf8(socket), QStringLiteral("-uroot")} +
                                                    extra);
    c.write(sql);
    c.closeWriteChannel();
    c.waitForFinished(-1);
    if (c.exitCode() != 0)
        std::fprintf(stderr, "mariadb: %s\n", c.readAllStandardError().constData());
    return c.exitCode() == 0;
}

// tatgen data in a database named after its size, made once.
bool create_tatgen_database(const QByteArray &socket, long long records)
{
    DATABASE = "bench_copy_" + QByteArray::number(records);
    QProcess check;
    check.start(QStringLiteral("/usr/bin/mariadb"),
                {QStringLiteral("--no-defaults"), QStringLiteral("-S"), QString::fromUtf8(socket),
                 QStringLiteral("-uroot"), QStringLiteral("-N"), QStringLiteral("-e"),
                 QStringLiteral("SELECT count(*) FROM %1.hreqtest_tat").arg(QString::fromLatin1(DATABASE))});
    check.waitForFinished(-1);
    if (check.exitCode() == 0 && check.readAllStandardOutput().trimmed().toLongLong() == records)
        return true;
    const QString tatgen = QCoreApplication::applicationDirPath() + QStringLiteral("/../tools/tatgen");
    QFile schema(QStringLiteral(QUORVEL_FIXTURES "/schema.sql"));
    QTemporaryDir out;
    if (!schema.open(QIODevice::ReadOnly))
        return false;
    QProcess gen;
    gen.start(tatgen, {QStringLiteral("--historic"), QString::number(records), QStringLiteral("--current"),
                       QStringLiteral("100"), QStringLiteral("--days"), QStringLiteral("365"), QStringLiteral("--seed"),
                       QStringLiteral("7"), QStringLiteral("--now"), QStringLiteral("2026-12-01 00:00:00"),
                       QStringLiteral("--out"), out.path()});
    gen.waitForFinished(-1);
    QFile load(out.filePath(QStringLiteral("load.sql")));
    if (gen.exitCode() != 0 || !load.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "tatgen failed\n");
        return false;
    }
    return client(socket, {}, "DROP DATABASE IF EXISTS " + DATABASE + "; CREATE DATABASE " + DATABASE +
                                  " CHARACTER SET utf8mb4; USE " + DATABASE + "; " + schema.readAll()) &&
           client(socket, {QStringLiteral("--local-infile=1"), QString::fromLatin1(DATABASE)}, load.readAll());
}

// The bare reader: the copy's columns in one statement, every row fetched.
double bare_reader_s(const QByteArray &socket, long long *rows)
{
    MYSQL *m = mysql_init(nullptr);
    if (!mysql_real_connect(m, nullptr, "root", nullptr, DATABASE.constData(), 0, socket.constData(), 0))
        return -1;
    QElapsedTimer t;
    t.start();
    const QByteArray sql = sql_copy_read(INT64_MIN, INT64_MAX, INT64_MAX);
    mysql_real_query(m, sql.constData(), sql.size());
    MYSQL_RES *res = mysql_use_result(m);
    *rows = 0;
    while (MYSQL_ROW row = mysql_fetch_row(res))
        *rows += row[0] != nullptr;
    mysql_free_result(res);
    const double s = t.nsecsElapsed() / 1e9;
    mysql_close(m);
    return s;
}

// Runs the event loop until the copy is in step; the seconds, and with
// longest_gap_ms the longest gap between a 1 ms timer's ticks.
double until_in_step(double *longest_gap_ms)
{
    QElapsedTimer t, tick;
    t.start();
    tick.start();
    double gap = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        gap = std::max(gap, tick.nsecsElapsed() / 1e6);
        tick.restart();
    });
    if (longest_gap_ms)
        ticker.start(1);
    while (local_copy_state_now() != local_copy_state::in_step && t.elapsed() < 600000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    if (longest_gap_ms)
        *longest_gap_ms = std::max(*longest_gap_ms, gap);
    return t.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    long long records = 1000000;
    int rounds = 3;
    for (int i = 1; i + 1 < argc; ++i) {
        const QByteArray a = argv[i];
        if (a == "--tatgen")
            records = QByteArray(argv[++i]).toLongLong();
        else if (a == "--rounds")
            rounds = std::max(1, QByteArray(argv[++i]).toInt());
    }
    const QByteArray socket = qgetenv("QUORVEL_TEST_SOCKET");
    if (socket.isEmpty() || !create_tatgen_database(socket, records)) {
        std::fprintf(stderr, "no test server or no data\n");
        return 1;
    }
    db_connect_options options;
    options.keepalive = 0;
    if (db_connect(socket, DATABASE, "root", "", options) != 0) {
        std::fprintf(stderr, "cannot connect: %s\n", qPrintable(last_error_text()));
        return 1;
    }
    set_local_copy_settings(local_copy_mode::on, LOCAL_COPY_MAX_DEFAULT);
    std::vector<double> bare, built;
    double longest_gap = 0;
    long long rows = 0;
    long rss_before = 0, rss_after = 0;
    for (int r = 0; r < rounds; ++r) {
        bare.push_back(bare_reader_s(socket, &rows));
        local_copy_drop();
        rss_before = status_kib("VmRSS:");
        local_copy_start();
        built.push_back(until_in_step(nullptr));
        rss_after = status_kib("VmRSS:");
    }
    // Once more with a 1 ms timer beside it: the longest the event loop
    // waited for its next round (the timer itself slows the build).
    local_copy_drop();
    local_copy_start();
    until_in_step(&longest_gap);
    std::printf("records: %lld\n", rows);
    std::printf("bare_reader_s: %.3f\n", median(bare));
    std::printf("copy_build_s: %.3f\n", median(built));
    std::printf("copy_build_ratio: %.2f\n", median(built) / median(bare));
    std::printf("longest_slice_ms: %lld\n", (long long)local_copy_stats().longest_slice_ms);
    std::printf("longest_block_ms: %.1f\n", longest_gap);
    std::printf("rss_per_record_bytes: %.1f\n", rows ? (rss_after - rss_before) * 1024.0 / double(rows) : 0.0);

    // A visit after 1,000 new records.
    MYSQL *m = mysql_init(nullptr);
    mysql_real_connect(m, nullptr, "root", nullptr, DATABASE.constData(), 0, socket.constData(), 0);
    const int64_t top = local_copy_in_step().largest_key();
    run(m, "INSERT INTO hreqtest_tat (numhistoric,codoid,codsid,codtest,dattat0,timdiff01) SELECT " +
               QByteArray::number(qlonglong(top)) + "+seq, 'O', CONCAT('S',seq), 'GLU', '2026-12-01 08:00:00', "
               "'0:10:00' FROM seq_1_to_1000");
    local_copy_bring_in_step(false);
    std::printf("in_step_ms: %.1f\n", until_in_step(nullptr) * 1000);
    local_copy_bring_in_step(true);
    std::printf("check_ms: %.1f\n", until_in_step(nullptr) * 1000);
    run(m, "UPDATE hreqtest_tat SET timdiff12=SEC_TO_TIME(1+FLOOR(RAND()*99999)) WHERE numhistoric IN (1,65537,131073,196609,262145,327681,"
           "393217,458753,524289,589825)");
    local_copy_bring_in_step(true);
    std::printf("check_changed_ms: %.1f\n", until_in_step(nullptr) * 1000);
    std::printf("ranges_read_again: %llu\n", (unsigned long long)local_copy_stats().ranges_read_again);
    run(m, "DELETE FROM hreqtest_tat WHERE numhistoric>" + QByteArray::number(qlonglong(top)));
    mysql_close(m);
    db_close();
    return 0;
}
