#pragma once
// Helpers shared by the benchmarks: set-up statements on a plain connection,
// the process's memory figures and medians.
#include <QByteArray>
#include <QFile>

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

// Starts the peak resident set (VmHWM) afresh from the present one.
inline void reset_peak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}
