// The whole finished-tests table exported as CSV and as an .xlsx workbook with
// typed cells (Export... of the raw grid), beside a bare reader of the same
// statement through the client library: 200,000 rows of 17 columns. Prints
// each one's time, its ratio to the bare reader, the file's size and the
// export's peak memory above the process's resident set before it.
// Needs QUORVEL_TEST_SOCKET (scripts/db-server start, then source DIR/env).
#include "bench/benchsupport.h"
#include "db/rowcache.h"
#include "db/schema.h"
#include "grids/tableexport.h"
#include "kit/workbook.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Fills a fresh database over one plain connection, then runs the bare reader and the two exports
// in turn, round after round, so that a drift in the machine's speed touches all three alike. ROWS
// is both the number of rows inserted and the count each run must reach; a run that reads or
// writes any other number reports -1 instead of a time. The session is connected before the first
// round and closed after the last, while the bare reader opens a connection of its own each time.
constexpr int ROWS = 200000;
const char *const DATABASE = "bench_workbook";

double bare_reader_ms(const QByteArray &socket, const QByteArray &statement)
{
    MYSQL *m = mysql_init(nullptr);
    if (!mysql_real_connect(m, nullptr, "root", "", DATABASE, 0, socket.constData(), 0))
        return -1;
    // Started after the connection is made, so only the statement and its rows are timed.
    QElapsedTimer t;
    t.start();
    long long rows = 0;
    if (mysql_real_query(m, statement.constData(), statement.size()) == 0)
        if (MYSQL_RES *res = mysql_use_result(m)) {
            // Rows are streamed, not stored first. A null row means either the end or an error,
            // which the row count below tells apart.
            while (mysql_fetch_row(res))
                ++rows;
            mysql_free_result(res);
        }
    const double ms = t.nsecsElapsed() / 1e6;
    mysql_close(m);
    return rows == ROWS ? ms : -1;
}

struct export_figures {
    double ms = -1;
    qint64 bytes = 0;
    long peak_kib = 0;
};

export_figures export_once(bool workbook, const QString &path)
{
    export_figures f;
    reset_peak();
    const long before = status_kib("VmRSS:");
    QElapsedTimer t;
    t.start();
    // Stays -1 when the file cannot be opened, so the run counts as failed.
    long long rows = -1;
    if (workbook) {
        typed_workbook book;
        QString reason;
        if (book.open(path, QStringLiteral("hreqtest_tat"), &reason)) {
            rows = export_table_workbook(TABLE_HISTORIC, book, {});
            // Closing belongs to the timed work, and its failure voids the run even if every row
            // was exported.
            if (rows < 0 || !book.close(&reason))
                rows = -1;
        }
    } else {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            rows = export_table_csv(TABLE_HISTORIC, file, {});
    }
    // Read after the block above has destroyed the file object, so flushing buffered output is
    // included and the size below is complete.
    f.ms = rows == ROWS ? t.nsecsElapsed() / 1e6 : -1;
    f.peak_kib = status_kib("VmHWM:") - before;
    f.bytes = QFile(path).size();
    return f;
}

} // namespace

int main(int argc, char *argv[])
{
    // Has to be set before QApplication is constructed, which picks the platform plugin.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QByteArray socket = qgetenv("QUORVEL_TEST_SOCKET");
    if (socket.isEmpty()) {
        std::fprintf(stderr, "bench_workbook: QUORVEL_TEST_SOCKET is not set (scripts/db-server start)\n");
        return 1;
    }
    MYSQL *m = open_tat_database(socket, DATABASE);
    // The rows come from MariaDB's sequence engine: seq 7 gives 0000000007, 0000000002 (7 DIV 3),
    // T7 and 2014-01-01 00:00:07; the remaining twelve columns are constant.
    if (!m ||
        !run(m, "INSERT INTO hreqtest_tat SELECT seq, LPAD(seq, 10, '0'), LPAD(seq DIV 3, 10, '0'), "
                "CONCAT('T', seq % 50), DATE_FORMAT(TIMESTAMP('2014-01-01') + INTERVAL seq SECOND, "
                "'%Y-%m-%d %H:%i:%s'), '0:10:00', '2014-01-01 08:10:00', '0:20:00', '2014-01-01 08:30:00', "
                "'1:00:00', '2014-01-01 09:30:00', '152:43:19', '2014-01-01 09:35:00', '0:15:00', '0:20:00', "
                "'1:30:00', '0:01:00' FROM seq_1_to_" + QByteArray::number(ROWS)))
        return 1;
    mysql_close(m);
    if (db_connect(socket, DATABASE, "root", "") != 0) {
        std::fprintf(stderr, "bench_workbook: cannot connect\n");
        return 1;
    }
    const QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("table.csv"));
    const QString xlsx = dir.filePath(QStringLiteral("table.xlsx"));
    const QByteArray statement = view_statement(TABLE_HISTORIC);
    const int rounds = 5;
    std::vector<double> bare, csv_ms, xlsx_ms;
    // Overwritten each round: the sizes and peaks printed are the last round's, whereas the times
    // are medians.
    export_figures c, x;
    for (int r = 0; r < rounds; ++r) {
        bare.push_back(bare_reader_ms(socket, statement));
        c = export_once(false, csv);
        csv_ms.push_back(c.ms);
        x = export_once(true, xlsx);
        xlsx_ms.push_back(x.ms);
    }
    db_close();
    const double b = median(bare), cm = median(csv_ms), xm = median(xlsx_ms);
    std::printf("hreqtest_tat, %d rows x 17 columns, whole-table export, median of %d alternating rounds\n", ROWS,
                rounds);
    std::printf("bare reader (client library, rows dropped): %8.1f ms\n", b);
    std::printf("CSV:                       %8.1f ms (%.2fx the bare reader), %lld bytes, peak +%ld kB\n", cm, cm / b,
                static_cast<long long>(c.bytes), c.peak_kib);
    std::printf("xlsx, typed cells:         %8.1f ms (%.2fx the bare reader, %.2fx CSV), %lld bytes, peak +%ld kB\n",
                xm, xm / b, xm / cm, static_cast<long long>(x.bytes), x.peak_kib);
    return 0;
}
