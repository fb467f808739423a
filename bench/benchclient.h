#pragma once
// The mariadb command-line client, run against the private test server for
// side-by-side figures.
#include <QByteArray>
#include <QProcess>
#include <QStringList>

#include <cstdio>

// Runs SQL (fed on standard input) with the client on the server's socket,
// with the extra arguments (a database name, options); returns its output
// (tab-separated, no column names), or a null array on failure.
inline QByteArray run_client(const QByteArray &socket, const QByteArray &sql, const QStringList &extra = {})
{
    QProcess p;
    QStringList args{"--no-defaults", "--socket=" + QString::fromUtf8(socket), "-uroot", "-N", "-B"};
    args << extra;
    p.start(QStringLiteral("mariadb"), args);
    if (!p.waitForStarted())
        return QByteArray();
    p.write(sql);
    p.closeWriteChannel();
    p.waitForFinished(-1);
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "mariadb: %s\n", p.readAllStandardError().constData());
        return QByteArray();
    }
    QByteArray out = p.readAllStandardOutput();
    return out.isNull() ? QByteArray("") : out;
}
