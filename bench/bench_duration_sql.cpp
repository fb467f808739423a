// The server's cost of reading durations by the program's rule
// (sql_duration_seconds) against TIME_TO_SEC, over the four duration columns
// of N rows (default 1,000,000) of durations as a laboratory has them: mostly
// H:MM:SS, some hours beyond 23, a few empty or odd texts. Beside it, the
// previous form of the expression and the two pieces of its common case alone
// (the pattern, the TIME conversion), which bound what any form can reach.
// Each statement is timed in interleaved rounds; the fastest of each is kept.
// Needs QUORVEL_TEST_SOCKET; uses and keeps the database `bench_duration_sql`.
//   bench_duration_sql [rows] [rounds]
#include "db/rowcache.h"
#include "db/session.h"
#include "kit/text.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <functional>
#include <cstdio>
#include <vector>

namespace {

struct result_sum {
    QByteArray text;
};

int keep_first(void *user, int count, char **values)
{
    if (count > 0)
        static_cast<result_sum *>(user)->text = values[0];
    return 0;
}

const QByteArray pattern_end = "CHAR(92 USING utf8mb4),'z')";
const QByteArray common_form = "CONCAT('^[0-9]{1,2}:[0-5][0-9]:[0-5][0-9]'," + pattern_end;

// sql_duration_seconds as it was before the rare forms were read more cheaply:
// nine-digit fields summed under a bound, the whole rule's fields read by
// REGEXP_SUBSTR.
QByteArray previous_duration_seconds(const QByteArray &x)
{
    const QByteArray limit = QByteArray::number(qint64(DURATION_MAX_SECONDS));
    const QByteArray digits = "CONCAT('^[0-9]{1,9}:[0-9]{1,9}:[0-9]{1,9}'," + pattern_end;
    const QByteArray field_pattern = "CONCAT('^[ ',CHAR(9 USING utf8mb4),']*[+]?[0-9]+'," + pattern_end;
    const QByteArray fields[3] = {"SUBSTRING_INDEX(" + x + ",':',1)",
                                  "SUBSTRING_INDEX(SUBSTRING_INDEX(" + x + ",':',2),':',-1)",
                                  "SUBSTRING_INDEX(" + x + ",':',-1)"};
    const QByteArray sum = "(CAST(" + fields[0] + " AS SIGNED)*3600+CAST(" + fields[1] + " AS SIGNED)*60+CAST(" +
                           fields[2] + " AS SIGNED))";
    QByteArray n[3];
    for (int i = 0; i < 3; ++i)
        n[i] = "CAST(REGEXP_SUBSTR(" + fields[i] + ",'[0-9]+') AS DECIMAL(65,0))";
    const QByteArray total = n[0] + "*3600+" + n[1] + "*60+" + n[2];
    return "(CASE WHEN " + x + " RLIKE " + common_form + " THEN TIME_TO_SEC(CAST(" + x + " AS TIME)) WHEN " + x +
           " RLIKE " + digits + " THEN IF(" + sum + ">" + limit + ",NULL," + sum + ") WHEN " + x +
           " NOT LIKE '%:%:%' THEN NULL WHEN CHAR_LENGTH(" + x + ")-CHAR_LENGTH(REPLACE(" + x +
           ",':',''))<>2 THEN NULL WHEN NOT (" + fields[0] + " RLIKE " + field_pattern + " AND " + fields[1] +
           " RLIKE " + field_pattern + " AND " + fields[2] + " RLIKE " + field_pattern + ") THEN NULL WHEN GREATEST(" +
           n[0] + "," + n[1] + "," + n[2] + ")>" + limit + " OR " + total + ">" + limit + " THEN NULL ELSE CAST(" +
           total + " AS SIGNED) END)";
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const long long rows = argc > 1 ? QByteArray(argv[1]).toLongLong() : 1000000;
    const int rounds = argc > 2 ? std::max(1, QByteArray(argv[2]).toInt()) : 7;
    const QByteArray socket = qgetenv("QUORVEL_TEST_SOCKET");
    if (socket.isEmpty()) {
        std::fprintf(stderr, "bench_duration_sql needs QUORVEL_TEST_SOCKET\n");
        return 2;
    }
    if (db_connect(socket, "", "root", "") != 0) {
        std::fprintf(stderr, "db_connect failed: %s\n", qPrintable(db_session().last_error_text));
        return 1;
    }
    const QByteArray n = QByteArray::number(rows);
    result_sum count;
    db_execute("CREATE DATABASE IF NOT EXISTS bench_duration_sql", nullptr, nullptr);
    db_execute("USE bench_duration_sql", nullptr, nullptr);
    db_execute("SELECT count(*) FROM information_schema.tables WHERE table_schema='bench_duration_sql' AND "
               "table_name='d" + n + "'",
               keep_first, &count);
    if (count.text != "1") {
        // Durations of seconds to days; every 50th hours past 838, every 97th
        // empty, every 199th with a blank or a sign, every 499th not a duration.
        const auto duration = [](const QByteArray &s) {
            return "CONCAT(" + s + " DIV 3600, ':', LPAD((" + s + " MOD 3600) DIV 60, 2, '0'), ':', LPAD(" + s +
                   " MOD 60, 2, '0'))";
        };
        const auto column = [&](const char *factor) {
            const QByteArray text =
                duration("((seq * " + QByteArray(factor) + ") MOD 20000 + IF(seq MOD 50 = 0, 3100000, 0))");
            return "CASE WHEN seq MOD 97 = 0 THEN '' WHEN seq MOD 199 = 0 THEN CONCAT(' +', " + text +
                   ") WHEN seq MOD 499 = 0 THEN 'n/a' ELSE " + text + " END";
        };
        if (!db_execute("CREATE TABLE d" + n + " (id INT PRIMARY KEY, a VARCHAR(16), b VARCHAR(16), c VARCHAR(16), "
                       "e VARCHAR(16)) DEFAULT CHARSET=utf8mb4",
                       nullptr, nullptr).done() ||
            !db_execute("INSERT INTO d" + n + " SELECT seq, " + column("7") + ", " + column("13") + ", " + column("31") +
                           ", " + column("101") + " FROM seq_1_to_" + n,
                       nullptr, nullptr).done()) {
            std::fprintf(stderr, "setup failed\n");
            return 1;
        }
    }
    const QList<QByteArray> columns{"a", "b", "c", "e"};
    const auto sum_of = [&](const std::function<QByteArray(const QByteArray &)> &f) {
        QByteArray s = "SELECT SUM(";
        for (int i = 0; i < columns.size(); ++i)
            s += (i ? "+IFNULL(" : "IFNULL(") + f(columns[i]) + ",0)";
        return s + ") FROM d" + n;
    };
    struct candidate {
        const char *name;
        QByteArray statement;
        double best;
        QByteArray sum;
    };
    std::vector<candidate> candidates{
        {"scan only (SUM of CHAR_LENGTH)", sum_of([](const QByteArray &c) { return "CHAR_LENGTH(" + c + ")"; }), 1e9,
         {}},
        {"TIME_TO_SEC", sum_of([](const QByteArray &c) { return "TIME_TO_SEC(" + c + ")"; }), 1e9, {}},
        {"sql_duration_seconds", sum_of([](const QByteArray &c) { return sql_duration_seconds(c); }), 1e9, {}},
        {"previous sql_duration_seconds", sum_of(previous_duration_seconds), 1e9, {}},
        {"common-form pattern alone", sum_of([](const QByteArray &c) { return c + " RLIKE " + common_form; }), 1e9,
         {}},
        {"TIME_TO_SEC(CAST(x AS TIME)) alone",
         sum_of([](const QByteArray &c) { return "TIME_TO_SEC(CAST(" + c + " AS TIME))"; }), 1e9, {}},
    };
    for (int r = 0; r < rounds; ++r) {
        for (candidate &c : candidates) {
            result_sum got;
            QElapsedTimer t;
            t.start();
            if (!db_execute(c.statement, keep_first, &got).done())
                return 1;
            c.best = std::min(c.best, t.nsecsElapsed() / 1e9);
            c.sum = got.text;
        }
    }
    std::printf("%lld rows x 4 duration columns, fastest of %d rounds (goal: sql_duration_seconds <= 1.5x the scan)\n",
                rows, rounds);
    const double scan = candidates[0].best, ttc = candidates[1].best;
    for (const candidate &c : candidates)
        std::printf("%-36s %.3f s  %.2fx the scan  (%.2fx TIME_TO_SEC; "
                    "beyond the scan %.3f s, %.2fx)  sum %s\n",
                    c.name, c.best, c.best / std::max(1e-9, scan), c.best / ttc, c.best - scan,
                    (c.best - scan) / std::max(1e-9, ttc - scan), c.sum.constData());
    db_close();
    return 0;
}
