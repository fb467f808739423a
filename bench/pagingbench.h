#pragma once
// What the benchmarks over the historic grid at scale share: the tatgen
// database (paging_ROWS, filled when it does not hold ROWS records, reused
// after), the session on it, and a warm client connection in this process.
#include "bench/benchclient.h"
#include "db/session.h"
#include "kit/platform.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <mysql.h>

struct paging_bench {
    long long rows = 0;
    QByteArray socket_path;
    QByteArray database;
    MYSQL *warm = nullptr; // the plain client's connection, on the bench database
};

inline bool paging_ensure_database(const paging_bench &b)
{
    const QByteArray have = run_client(b.socket_path, "SELECT count(*) FROM " + b.database + ".hreqtest_tat;").trimmed();
    if (have.toLongLong() == b.rows) {
        std::printf("database %s: reused (%lld rows)\n", b.database.constData(), b.rows);
        return true;
    }
    std::printf("filling %s with %lld rows (tatgen)...\n", b.database.constData(), b.rows);
    std::fflush(stdout);
    QTemporaryDir dir;
    const QString tatgen = QCoreApplication::applicationDirPath() + "/../tools/tatgen";
    if (!dir.isValid() ||
        QProcess::execute(tatgen, {"--historic", QString::number(b.rows), "--current", "2000", "--days", "1500",
                                   "--seed", "7", "--out", dir.path()}) != 0)
        return false;
    QFile schema(QStringLiteral(QUORVEL_FIXTURES "/schema.sql"));
    QFile load(dir.filePath("load.sql"));
    if (!schema.open(QIODevice::ReadOnly) || !load.open(QIODevice::ReadOnly))
        return false;
    return !run_client(b.socket_path,
                       "DROP DATABASE IF EXISTS " + b.database + "; CREATE DATABASE " + b.database +
                           " CHARACTER SET utf8mb4; USE " + b.database + ";" + schema.readAll() + ";" +
                           load.readAll(),
                       {"--local-infile=1"})
                .isNull();
}

// Reads `bench [ROWS [DATABASE ...]]`, fills or reuses the database, connects
// the session (a failed statement printed and cancelled) and the warm
// client. False, with the reason on standard error, when any of it fails.
inline bool paging_bench_start(const char *name, int argc, char *argv[], paging_bench &b)
{
    b.rows = argc > 1 ? QByteArray(argv[1]).toLongLong() : 5000000;
    if (b.rows < 1000) {
        std::fprintf(stderr, "%s: ROWS must be at least 1000\n", name);
        return false;
    }
    b.socket_path = qgetenv("QUORVEL_TEST_SOCKET");
    if (b.socket_path.isEmpty()) {
        std::fprintf(stderr, "%s: QUORVEL_TEST_SOCKET is not set (scripts/db-server start)\n", name);
        return false;
    }
    b.database = argc > 2 ? QByteArray(argv[2]) : "paging_" + QByteArray::number(b.rows);
    if (!paging_ensure_database(b)) {
        std::fprintf(stderr, "%s: cannot prepare %s\n", name, b.database.constData());
        return false;
    }
    set_message_box_handler([](const QString &text, unsigned) {
        std::fprintf(stderr, "database error: %s\n", qPrintable(text));
        return int(IDCANCEL);
    });
    if (db_connect(b.socket_path, b.database, "root", "") != 0) {
        std::fprintf(stderr, "%s: cannot connect: %s\n", name, qPrintable(last_error_text()));
        return false;
    }
    b.warm = mysql_init(nullptr);
    if (!b.warm || !mysql_real_connect(b.warm, nullptr, "root", nullptr, b.database.constData(), 0,
                                       b.socket_path.constData(), 0)) {
        std::fprintf(stderr, "%s: the plain client cannot connect\n", name);
        return false;
    }
    return true;
}

// Milliseconds for the warm client to run the statements (separated by ';')
// and read every row; -1 when one fails.
inline double paging_client_ms(const paging_bench &b, const QByteArray &sql)
{
    QElapsedTimer t;
    t.start();
    for (const QByteArray &statement : sql.split(';')) {
        if (statement.trimmed().isEmpty())
            continue;
        if (mysql_real_query(b.warm, statement.constData(), statement.size()) != 0) {
            std::fprintf(stderr, "client: %s\n", mysql_error(b.warm));
            return -1;
        }
        if (MYSQL_RES *res = mysql_use_result(b.warm)) {
            while (mysql_fetch_row(res)) {
            }
            mysql_free_result(res);
        }
    }
    return double(t.nsecsElapsed()) / 1e6;
}
