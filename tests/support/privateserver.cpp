/*
 * Drives a database server in one folder through the db-server script, so that a test can stop,
 * freeze, replicate or query it. Starting, stopping and replicating go through run(), which waits
 * for the script and then takes the TCP port from the folder's env file. Freezing and thawing
 * bypass the script and signal the process named in the pid file. SQL goes over a root connection
 * opened for that one call.
 */
#include "tests/support/privateserver.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <mysql.h>
#include <signal.h>

private_server::private_server() : folder(temporary.path()) {}

private_server::private_server(const QString &dir) : folder(dir)
{
    // The member is built before this body runs, so its unused directory is deleted at once.
    temporary.remove();
}

private_server::~private_server()
{
    // A process held by SIGSTOP cannot act on a shutdown request, so it must run again first.
    thaw();
    stop();
}

bool private_server::valid() const
{
    return !folder.isEmpty();
}

QByteArray private_server::socket() const
{
    return QFile::encodeName(folder + QStringLiteral("/mysqld.sock"));
}

QByteArray private_server::address() const
{
    return "127.0.0.1:" + tcp_port;
}

bool private_server::run(const QStringList &arguments)
{
    QStringList with_dir = arguments;
    // A lone command such as start gets the folder; replica brings its own two and is passed as
    // given.
    if (with_dir.size() == 1)
        with_dir << folder;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (binlog)
        env.insert(QStringLiteral("QUORVEL_DB_BINLOG"), QStringLiteral("on"));
    // Empty before the first successful start, which therefore leaves the choice of port to the
    // script.
    if (same_port && !tcp_port.isEmpty())
        env.insert(QStringLiteral("QUORVEL_DB_PORT"), QString::fromLatin1(tcp_port));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(QUORVEL_SCRIPTS "/db-server"), with_dir);
    if (!p.waitForFinished(300000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning("db-server %s: %s", qPrintable(with_dir.join(QLatin1Char(' '))), p.readAll().constData());
        return false;
    }
    QFile env_file(folder + QStringLiteral("/env"));
    if (env_file.open(QIODevice::ReadOnly))
        for (const QByteArray &line : env_file.readAll().split('\n'))
            if (line.startsWith("export QUORVEL_TEST_PORT="))
                tcp_port = line.mid(line.indexOf('=') + 1).trimmed();
    return true;
}

bool private_server::start()
{
    return run({QStringLiteral("start")});
}

bool private_server::stop()
{
    return run({QStringLiteral("stop")});
}

bool private_server::start_replica_of(const private_server &primary)
{
    return run({QStringLiteral("replica"), folder, primary.dir()});
}

pid_t private_server::pid() const
{
    QFile f(folder + QStringLiteral("/mysqld.pid"));
    return f.open(QIODevice::ReadOnly) ? pid_t(f.readAll().trimmed().toLong()) : 0;
}

void private_server::freeze()
{
    frozen = pid();
    // pid() gives 0 without a readable number, and kill() on 0 would signal the test's own process
    // group.
    if (frozen > 0)
        ::kill(frozen, SIGSTOP);
}

void private_server::thaw()
{
    if (frozen > 0)
        ::kill(frozen, SIGCONT);
    frozen = 0;
}

bool private_server::exec(const QByteArray &sql) const
{
    MYSQL *m = mysql_init(nullptr);
    const QByteArray path = socket();
    bool ok = m && mysql_real_connect(m, nullptr, "root", nullptr, nullptr, 0, path.constData(),
                                      CLIENT_MULTI_STATEMENTS);
    if (ok && mysql_real_query(m, sql.constData(), sql.size()) != 0)
        ok = false;
    if (ok) {
        do {
            if (MYSQL_RES *r = mysql_store_result(m))
                mysql_free_result(r);
        } while (mysql_next_result(m) == 0);
        // The loop ends both after the last result and on a failing later statement; only the
        // error number tells them apart.
        ok = mysql_errno(m) == 0;
    }
    if (!ok && m)
        qWarning("private server %s: %s", qPrintable(folder), mysql_error(m));
    if (m)
        mysql_close(m);
    return ok;
}
