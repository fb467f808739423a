#pragma once
// Helpers shared by the benchmarks: set-up statements on a plain connection,
// the process's memory figures and medians, a statement's time in the
// command-line client and in the session.
#include "db/session.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <mysql.h>
#include <vector>

// Runs one set-up statement, dropping any result; false (reported) on error.
inline bool run(MYSQL *m, const QByteArray &sql)
{
    if (mysql_real_query(m, sql.constData(), sql.size()) != 0) {
        std::fprintf(stderr, "setup failed: %s\n%s\n", mysql_error(m), sql.left(300).constData());
        return false;
    }
    if (MYSQL_RES *res = mysql_store_result(m))
        mysql_free_result(res);
    return true;
}

// A root connection to the test server's socket in `database`, made afresh with
// the fixture's TAT tables (QUORVEL_FIXTURES); null (reported) on failure.
inline MYSQL *open_tat_database(const QByteArray &socket, const char *database)
{
    MYSQL *m = mysql_init(nullptr);
    if (!m || !mysql_real_connect(m, nullptr, "root", nullptr, nullptr, 0, socket.constData(), 0)) {
        std::fprintf(stderr, "cannot reach the test server: %s\n", m ? mysql_error(m) : "no memory");
        if (m)
            mysql_close(m);
        return nullptr;
    }
    QFile schema(QStringLiteral(QUORVEL_FIXTURES "/schema.sql"));
    if (!schema.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read the schema\n");
        mysql_close(m);
        return nullptr;
    }
    const QByteArray db = database;
    bool ok = run(m, "DROP DATABASE IF EXISTS " + db) && run(m, "CREATE DATABASE " + db + " CHARACTER SET utf8mb4") &&
              run(m, "USE " + db);
    for (const QByteArray &statement : schema.readAll().split(';'))
        if (ok && statement.contains("CREATE TABLE"))
            ok = run(m, statement);
    if (!ok) {
        mysql_close(m);
        return nullptr;
    }
    return m;
}

// The command-line client fetching the whole result of the statement in
// `database`: its time in ms, -1 when it failed.
inline double mariadb_client_ms(const QByteArray &socket, const char *database, const QByteArray &statement)
{
    QProcess client;
    client.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    client.start(QStringLiteral("/usr/bin/mariadb"),
                 {QStringLiteral("--no-defaults"), QStringLiteral("-S"), QString::fromUtf8(socket),
                  QStringLiteral("-uroot"), QStringLiteral("-N"), QStringLiteral("-B"), QString::fromLatin1(database),
                  QStringLiteral("-e"), QString::fromUtf8(statement)});
    if (!client.waitForFinished(-1) || client.exitStatus() != QProcess::NormalExit || client.exitCode() != 0)
        return -1;
    return timer.nsecsElapsed() / 1e6;
}

// The statement through the session, rows counted and dropped: its time in ms.
inline double statement_ms(const QByteArray &statement, int *rows)
{
    *rows = 0;
    QElapsedTimer t;
    t.start();
    db_execute(statement, [](void *user, int, char **) { return ++*static_cast<int *>(user), 0; }, rows);
    return t.nsecsElapsed() / 1e6;
}

// A field of /proc/self/status in kB ("VmRSS:", "VmHWM:"), -1 when unreadable.
inline long status_kib(const char *field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').first().toLong();
    return -1;
}

// Starts the peak resident set (VmHWM) afresh from the present one; false
// when the kernel refused (the peak then stays the earlier high-water mark).
inline bool reset_peak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1 && f.flush();
}

// What a run did to the peak resident set, said honestly: how far it rose
// above the RSS the run began with, or that it did not move.
inline QByteArray peak_rise_text(bool reset, long rss_before_kib, long peak_kib, uint64_t per)
{
    if (!reset)
        return "not measured (the kernel refused to reset the high-water mark)";
    const long rise = peak_kib - rss_before_kib;
    if (rise <= 0)
        return QByteArray("peak unchanged: the run stayed within the ") +
               QByteArray::number(rss_before_kib / 1024.0, 'f', 1) + " MB it began with";
    QByteArray text = "the peak rose by " + QByteArray::number(rise / 1024.0, 'f', 1) + " MB above the RSS before (" +
                      QByteArray::number(rss_before_kib / 1024.0, 'f', 1) + " MB)";
    if (per)
        text += ", " + QByteArray::number(rise * 1024.0 / double(per), 'f', 1) + " bytes per test";
    return text;
}

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}
