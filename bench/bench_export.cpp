// Export of a whole historic table as CSV at scale, side by side with the
// mariadb client writing the same rows, in the same order, to a file: time,
// rows, file size and the peak memory above the process before the export.
//   bench_export [DATABASE]   default paging_5000000 (filled by bench_paging)
// Needs QUORVEL_TEST_SOCKET (scripts/db-server start).
#include "bench/benchsupport.h"
#include "db/rowcache.h"
#include "db/session.h"
#include "grids/tableexport.h"
#include "kit/platform.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {

struct export_case {
    const char *name;
    int sort_key;       // as the grid sets it: column, negative for descending
    const char *order;  // the same order for the client
};

double client_seconds(const QByteArray &socket, const QByteArray &database, const QByteArray &order,
                      const QString &path)
{
    QProcess p;
    p.setStandardOutputFile(path);
    QElapsedTimer t;
    t.start();
    p.start(QStringLiteral("mariadb"), {"--no-defaults", "--socket=" + QString::fromUtf8(socket), "-uroot", "-B",
                                        "--quick", QString::fromUtf8(database), "-e",
                                        QString::fromUtf8("SELECT * FROM hreqtest_tat ORDER BY " + order)});
    if (!p.waitForStarted() || !p.waitForFinished(-1) || p.exitCode() != 0)
        return -1;
    return double(t.nsecsElapsed()) / 1e9;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QByteArray socket = qgetenv("QUORVEL_TEST_SOCKET");
    const QByteArray database = argc > 1 ? QByteArray(argv[1]) : QByteArray("paging_5000000");
    if (socket.isEmpty()) {
        std::fprintf(stderr, "bench_export: QUORVEL_TEST_SOCKET is not set (scripts/db-server start)\n");
        return 2;
    }
    set_message_box_handler([](const QString &text, unsigned) {
        std::fprintf(stderr, "database error: %s\n", qPrintable(text));
        return int(IDCANCEL);
    });
    if (db_connect(socket, database, "root", "") != 0) {
        std::fprintf(stderr, "bench_export: cannot connect: %s\n", qPrintable(last_error_text()));
        return 2;
    }
    const QTemporaryDir dir;
    const export_case cases[] = {{"unsorted (by key)", 0, "numhistoric"},
                                 {"sorted by dattat0, newest first", -5, "dattat0 DESC, numhistoric"}};
    for (const export_case &c : cases) {
        set_sort_key(c.sort_key);
        table_view_refresh(TABLE_HISTORIC);
        take_fresh_view(TABLE_HISTORIC);
        page_release(TABLE_HISTORIC);
        const long before_kib = status_kib("VmRSS:");
        reset_peak();
        QFile out(dir.filePath(QStringLiteral("ours.csv")));
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 2;
        QElapsedTimer t;
        t.start();
        const long long rows = export_table_csv(TABLE_HISTORIC, out, [](long long, long long) { return true; });
        out.close();
        const double ours = double(t.nsecsElapsed()) / 1e9;
        const long peak_kib = status_kib("VmHWM:");
        const QString client_path = dir.filePath(QStringLiteral("client.tsv"));
        const double client = client_seconds(socket, database, c.order, client_path);
        std::printf("%s: %lld rows, %.1f MB written in %.2f s; client %.2f s (%.1f MB); ratio %.2f; "
                    "peak %.1f MiB above the %.1f MiB before\n",
                    c.name, rows, double(QFile(out.fileName()).size()) / 1e6, ours, client,
                    double(QFile(client_path).size()) / 1e6, client > 0 ? ours / client : 0.0,
                    double(peak_kib - before_kib) / 1024.0, double(before_kib) / 1024.0);
        std::fflush(stdout);
    }
    set_sort_key(0);
    db_close();
    return 0;
}
