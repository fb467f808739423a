// Exports of tables that change while Quorvel reads them:
//  - reqtest_tat (3,000 rows) exported while a second connection inserts
//    10,000 rows one by one: lines written against the count at the start,
//    duplicated lines (goal 0);
//  - hreqtest_tat (20,000 rows) shown sorted (its order of keys read), then
//    1,000 rows deleted before the export: empty lines (goal 0), lines
//    against the count at the start.
// Needs QUORVEL_TEST_SOCKET (scripts/db-server start, then source DIR/env).
#include "bench/benchsupport.h"
#include "db/rowcache.h"
#include "db/session.h"
#include "grids/tableexport.h"
#include "kit/platform.h"

#include <QApplication>
#include <QBuffer>
#include <QSet>

#include <atomic>
#include <cstdio>
#include <thread>

namespace {

const QByteArray DATABASE = "export_live";

struct export_figures {
    long long total = -1; // the view's count announced at the start
    long long written = 0;
    qsizetype lines = 0;
    qsizetype duplicates = 0;
    qsizetype empty = 0; // lines of commas alone
};

export_figures export_now(int t)
{
    export_figures f;
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    f.written = export_table_csv(t, out, [&f](long long written, long long total) {
        if (written == 0)
            f.total = total;
        return true;
    });
    QList<QByteArray> lines = out.data().split('\n');
    lines.removeLast();
    lines.removeFirst();
    f.lines = lines.size();
    f.duplicates = lines.size() - QSet<QByteArray>(lines.begin(), lines.end()).size();
    for (const QByteArray &line : lines)
        if (line.trimmed().count(',') == line.trimmed().size())
            ++f.empty;
    return f;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QByteArray socket = qgetenv("QUORVEL_TEST_SOCKET");
    if (socket.isEmpty()) {
        std::fprintf(stderr, "bench_export_live: QUORVEL_TEST_SOCKET is not set (scripts/db-server start)\n");
        return 2;
    }
    set_message_box_handler([](const QString &text, unsigned) {
        std::fprintf(stderr, "database error: %s\n", qPrintable(text));
        return int(IDIGNORE);
    });
    MYSQL *m = mysql_init(nullptr);
    if (!mysql_real_connect(m, nullptr, "root", "", nullptr, 0, socket.constData(), 0))
        return 2;
    QFile schema(QStringLiteral(QUORVEL_FIXTURES "/schema.sql"));
    if (!schema.open(QIODevice::ReadOnly))
        return 2;
    bool ok = run(m, "DROP DATABASE IF EXISTS " + DATABASE) && run(m, "CREATE DATABASE " + DATABASE) &&
              run(m, "USE " + DATABASE);
    for (const QByteArray &statement : schema.readAll().split(';'))
        if (ok && statement.contains("CREATE TABLE"))
            ok = run(m, statement);
    ok = ok &&
         run(m, "INSERT INTO reqtest_tat SELECT CONCAT('O', seq), CONCAT('S', seq), 'GLU', '2014-01-01 08:00:00', "
                "'0:10:00', '', '', '', '', '', '', '', '1:00:00', '1:00:00', '1:00:00', '1:00:00' FROM seq_1_to_3000") &&
         run(m, "INSERT INTO hreqtest_tat SELECT seq, CONCAT('O', seq), CONCAT('S', seq), 'GLU', "
                "CONCAT('2014-01-01 ', SEC_TO_TIME(seq)), '0:10:00', '', '', '', '', '', '', '', '', '', '', '' "
                "FROM seq_1_to_20000");
    if (!ok || db_connect(socket, DATABASE, "root", "") != 0)
        return 2;

    // The current tests during 10,000 single inserts of a second connection.
    table_view_refresh(TABLE_CURRENT);
    std::atomic<bool> started{false};
    std::atomic<int> inserted{0};
    std::thread writer([&] {
        MYSQL *w = mysql_init(nullptr);
        if (!mysql_real_connect(w, nullptr, "root", "", DATABASE.constData(), 0, socket.constData(), 0))
            return;
        started = true;
        for (int i = 1; i <= 10000; ++i) {
            const QByteArray sql = "INSERT INTO reqtest_tat (codoid, codsid, codtest) VALUES ('N" +
                                   QByteArray::number(i) + "', 'S', 'NEW')";
            if (mysql_real_query(w, sql.constData(), sql.size()) == 0)
                ++inserted;
        }
        mysql_close(w);
    });
    while (!started)
        std::this_thread::yield();
    while (inserted < 100)
        std::this_thread::yield();
    const int inserted_before = inserted;
    const export_figures current = export_now(TABLE_CURRENT);
    const int inserted_after = inserted;
    writer.join();
    std::printf("reqtest_tat exported during 10,000 inserts (%d inserted while it read): count at the start %lld, "
                "lines written %lld (%lld in the file), duplicated lines %lld (goal 0)\n",
                inserted_after - inserted_before, current.total, current.written, (long long)current.lines,
                (long long)current.duplicates);

    // The finished tests, sorted as the grid shows them, 1,000 deleted since.
    set_sort_key(-5);
    table_view_refresh(TABLE_HISTORIC);
    take_fresh_view(TABLE_HISTORIC);
    if (page_load(TABLE_HISTORIC, 1, 101) != 0)
        return 2;
    run(m, "DELETE FROM hreqtest_tat WHERE numhistoric % 20 = 0");
    const export_figures historic = export_now(TABLE_HISTORIC);
    std::printf("hreqtest_tat sorted, exported after 1,000 deletes: count at the start %lld, lines written %lld, "
                "empty lines %lld (goal 0), duplicated lines %lld\n",
                historic.total, historic.written, (long long)historic.empty, (long long)historic.duplicates);
    set_sort_key(0);
    db_close();
    mysql_close(m);
    return 0;
}
