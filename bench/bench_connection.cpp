// Connection figures, on a private MariaDB server with TLS started here
// (scripts/db-server in a temporary folder) and on the fake peer of the tests:
//   - bytes of the password a peer without TLS that asks for clear-text
//     authentication receives, per TLS mode;
//   - a peer that trickles junk, connect_timeout=10: time until the connect
//     ends; beside it the mariadb client with --connect-timeout=10;
//   - the server frozen (SIGSTOP) under an encrypted session with timeout=2:
//     time to the prompt in the window's event loop, and to the end of
//     `quorvel report` (its status);
//   - cancel on TLS: time from the cancel to the statement's end, median of 20
//     (SELECT SLEEP(30)); beside it the mariadb client's KILL QUERY from a
//     second process (which logs in afresh each time, as Quorvel did);
//   - keepalive=1, the server killed while idle: time until the state says
//     "Connection lost";
//   - two servers listed (the server and its replica): the first stopped, the
//     time of the next statement (answered by the replica), and its prompts,
//     beside connect_timeout.
//   bench_connection
#include "db/session.h"
#include "kit/platform.h"
#include "res/strings.h"
#include "shell/dbprompt.h"
#include "tests/support/fakeserver.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <vector>

namespace {

// Points at the temporary folder that main owns on its stack. The server's socket, pid file, port
// file and CA certificate are all looked up under it, so main must set it before any function here
// runs.
QTemporaryDir *folder = nullptr;
// Sent to the fake peers only; the real server is logged in to as root with an empty password.
const QByteArray PASSWORD = "Bench-secret 42";

// Empty during the first start, which therefore passes no QUORVEL_DB_PORT. Main then records the
// port in use, and later starts ask for the same one, so that BENCH_PORT and the server lists
// built from it stay valid after a restart.
QByteArray primary_port;

// Runs the script on the shared folder and waits up to three minutes. True means that it ended in
// time with status 0; a script that cannot be started gives false as well.
bool db_server(const char *command)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUORVEL_DB_BINLOG"), QStringLiteral("on"));
    if (!primary_port.isEmpty())
        env.insert(QStringLiteral("QUORVEL_DB_PORT"), QString::fromLatin1(primary_port));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(QUORVEL_SCRIPTS "/db-server"), {QString::fromLatin1(command), folder->path()});
    return p.waitForFinished(180000) && p.exitCode() == 0;
}

// Takes the text after the equals sign of the export line: "export QUORVEL_TEST_PORT=3400" gives
// "3400". Empty when the file cannot be opened or has no such line.
QByteArray port_of(const QString &dir)
{
    QFile env(dir + QStringLiteral("/env"));
    if (env.open(QIODevice::ReadOnly))
        for (const QByteArray &line : env.readAll().split('\n'))
            if (line.startsWith("export QUORVEL_TEST_PORT="))
                return line.mid(line.indexOf('=') + 1);
    return QByteArray();
}

QByteArray socket_path()
{
    return QFile::encodeName(folder->filePath(QStringLiteral("mysqld.sock")));
}

// The pid changes when the server is started again, so the callers read it for each measurement
// instead of keeping it.
pid_t server_pid()
{
    QFile f(folder->filePath(QStringLiteral("mysqld.pid")));
    return f.open(QIODevice::ReadOnly) ? pid_t(f.readAll().trimmed().toLong()) : 0;
}

// Sorts its own copy, so the caller's samples keep their order. For an even count it takes the
// upper of the two middle values: of 20 samples, v[10], the eleventh smallest. Returns -1 without
// samples.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

// The longest run of the password's bytes found in what was received.
qsizetype password_bytes(const QByteArray &received)
{
    // Goes from the longest run to the shortest, so the first hit is the answer: all 15 bytes at
    // one position, then 14 at two, and so on. Short runs also match by chance: the user name
    // "user" in the received bytes already gives 2, because "se" is in "secret" too. Only a figure
    // near 15 speaks of the password itself.
    for (qsizetype n = PASSWORD.size(); n > 0; --n)
        for (qsizetype at = 0; at + n <= PASSWORD.size(); ++at)
            if (received.contains(PASSWORD.mid(at, n)))
                return n;
    return 0;
}

// Six connects, two kinds of peer by three TLS modes, each with a fake server of its own. A
// refused connect is a result here, not an error: its code and text are printed with the byte
// counts.
void password_figures()
{
    for (const char *peer : {"switch", "greeting"}) {
        for (int mode : {int(TLS_PREFERRED), int(TLS_REQUIRED), int(TLS_VERIFY)}) {
            fake_server fake;
            if (!fake.start(QString::fromLatin1(peer), folder->filePath(QStringLiteral("received")))) {
                std::printf("fake server did not start\n");
                return;
            }
            db_connect_options options;
            options.tls = mode;
            options.connect_timeout = 5;
            options.tls_ca = mode == TLS_VERIFY ? QByteArray(folder->filePath("tls/ca.pem").toUtf8()) : QByteArray();
            const int rc = db_connect(fake.server(), "db", "user", PASSWORD, options);
            // Collected before db_close, so that nothing sent while closing is counted.
            const QByteArray received = fake.received();
            std::printf("peer without TLS asking for clear text (%s), tls=%s: received %lld bytes, "
                        "the longest run of the password's bytes in them %lld of %lld (connect %d: %s)\n",
                        peer, mode == TLS_PREFERRED ? "preferred" : mode == TLS_REQUIRED ? "required" : "verify",
                        qlonglong(received.size()), qlonglong(password_bytes(received)), qlonglong(PASSWORD.size()),
                        rc, qPrintable(last_error_text()));
            db_close();
        }
    }
}

// The session and the command-line client are timed one after the other against the same peer, so
// both face the same trickle.
void trickle_figures()
{
    fake_server fake;
    if (!fake.start(QStringLiteral("trickle"), folder->filePath(QStringLiteral("trickled"))))
        return;
    db_connect_options options;
    options.connect_timeout = 10;
    QElapsedTimer clock;
    clock.start();
    const int rc = db_connect(fake.server(), "db", "user", PASSWORD, options);
    const double quorvel_s = clock.elapsed() / 1000.0;
    clock.restart();
    QProcess client;
    client.start(QStringLiteral("mariadb"), {"--no-defaults", "--connect-timeout=10", "-h", "127.0.0.1",
                                             "-P", QString::fromLatin1(fake.port), "-uuser", "-e", "SELECT 1"});
    // The cap is for a client whose own timeout does not end the wait. It is then reported as
    // still waiting, and the ratio is taken against about 30 s: a connect of 10 s would show
    // 0.333.
    const bool ended = client.waitForFinished(30000);
    const double client_s = clock.elapsed() / 1000.0;
    if (!ended)
        client.kill();
    std::printf("trickling peer, connect_timeout=10: Quorvel's connect ended after %.2f s (%d: %s); "
                "mariadb client --connect-timeout=10: %s%.2f s (ratio %.3f)\n",
                quorvel_s, rc, qPrintable(last_error_text()), ended ? "" : "still waiting at ", client_s,
                quorvel_s / client_s);
}

// One limit, in seconds, serves for connecting, reading and writing. Keepalive is off, so that it
// does not affect the statement times; callers that need another keepalive or connect limit change
// the returned options.
db_connect_options tls_options(unsigned timeout)
{
    db_connect_options options;
    options.tls = TLS_VERIFY;
    options.tls_ca = folder->filePath(QStringLiteral("tls/ca.pem")).toUtf8();
    options.read_timeout = options.write_timeout = timeout;
    options.connect_timeout = timeout;
    options.keepalive = 0;
    return options;
}

void frozen_figures()
{
    const QByteArray server = "127.0.0.1:" + qgetenv("BENCH_PORT");
    if (db_connect(server, "", "root", "", tls_options(2)) != 0) {
        std::printf("connect failed: %s\n", qPrintable(last_error_text()));
        return;
    }
    QElapsedTimer clock;
    double prompt_s = -1;
    // Answers the prompt at once, so that the benchmark needs nobody at the screen. The time stays
    // -1 if no prompt comes; with several, the last one counts.
    set_message_box_handler([&](const QString &, unsigned) {
        prompt_s = clock.elapsed() / 1000.0;
        return int(IDIGNORE);
    });
    const QString encryption = db_encryption_text();
    const pid_t pid = server_pid();
    int rc = 1;
    // The statement has to run inside the event loop, as it does in the window. The timer fires
    // once exec has started; quitting before that would have no effect and exec would not return.
    QTimer::singleShot(0, [&] {
        ::kill(pid, SIGSTOP);
        clock.start();
        rc = int(db_execute("SELECT 1", nullptr, nullptr).outcome);
        ::kill(pid, SIGCONT);
        QCoreApplication::quit();
    });
    QCoreApplication::exec();
    // The handler refers to local variables of this function, so it must be gone before they are.
    set_message_box_handler({});
    std::printf("server frozen under TLS (%s), timeout=2: the prompt after %.2f s (outcome %d)\n",
                qPrintable(encryption),
                prompt_s, rc);
    db_close();

    // The command line, frozen once connected (its statement sleeps 1 s first).
    QTemporaryDir home;
    QDir().mkpath(home.filePath(QStringLiteral("wquorvel")));
    QFile settings(home.filePath(QStringLiteral("wquorvel/quorvel.conf")));
    if (!settings.open(QIODevice::WriteOnly))
        return;
    // The database named here is the one main fills, where reading hreqtest_tat sleeps. Its single
    // row is of 05/06/2014, inside the period that the report is asked for.
    settings.write("[wkvx]\nserver=" + server + "\ndbname=bench\nusername=root\ntls=verify\ntls_ca=" +
                   folder->filePath(QStringLiteral("tls/ca.pem")).toUtf8() + "\ntimeout=2\nconnect_timeout=2\n");
    settings.close();
    QProcess quorvel;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
    quorvel.setProcessEnvironment(environment);
    quorvel.start(QStringLiteral(QUORVEL_BINARY), {"report", "--from", "01/06/2014", "--to", "30/06/2014"});
    quorvel.waitForStarted();
    // The freeze should fall between the login and the end of the sleeping statement. If the
    // program is connected after 200 ms, say, its statement runs until about 1200 ms, and the stop
    // at 1000 ms hits it.
    QThread::msleep(1000);
    ::kill(pid, SIGSTOP);
    clock.restart();
    const bool ended = quorvel.waitForFinished(60000);
    const double exit_s = clock.elapsed() / 1000.0;
    ::kill(pid, SIGCONT);
    std::printf("server frozen under TLS, timeout=2: quorvel report ended %.2f s after the freeze, status %d: %s\n",
                exit_s, ended ? quorvel.exitCode() : -1,
                quorvel.readAllStandardError().trimmed().replace('\n', " / ").constData());
}

void cancel_figures()
{
    const QByteArray server = "127.0.0.1:" + qgetenv("BENCH_PORT");
    if (db_connect(server, "", "root", "", tls_options(60)) != 0) {
        std::printf("connect failed: %s\n", qPrintable(last_error_text()));
        return;
    }
    std::vector<double> quorvel_ms, client_ms;
    for (int i = 0; i < 20; ++i) {
        QElapsedTimer clock;
        int rc = 0;
        // Two timers: the outer one starts the statement inside the event loop, the inner one
        // fires 300 ms later, while db_execute is still waiting, and cancels it. The clock starts
        // just before db_cancel, so the 300 ms are not in the figure.
        QTimer::singleShot(0, [&] {
            QTimer::singleShot(300, [&] {
                clock.start();
                db_cancel();
            });
            rc = int(db_execute("SELECT SLEEP(30)", nullptr, nullptr).outcome);
            quorvel_ms.push_back(clock.nsecsElapsed() / 1e6);
            QCoreApplication::quit();
        });
        QCoreApplication::exec();
        // A run that ends in another way is reported, but its time stays among the 20 samples.
        if (rc != int(db_outcome::cancelled))
            std::printf("cancel %d: db_execute %d\n", i, rc);
    }
    // The session is idle during this loop. Each sample covers the start of the client, its TLS
    // login and the command.
    const QByteArray id = QByteArray::number(qulonglong(db_connection_id()));
    for (int i = 0; i < 20; ++i) {
        QElapsedTimer clock;
        clock.start();
        QProcess::execute(QStringLiteral("mariadb"),
                          {"--no-defaults", "-h", "127.0.0.1", "-P", QString::fromLatin1(qgetenv("BENCH_PORT")),
                           "-uroot", "--ssl", "--ssl-ca=" + folder->filePath(QStringLiteral("tls/ca.pem")), "-e",
                           "KILL QUERY " + QString::fromLatin1(id)});
        client_ms.push_back(clock.nsecsElapsed() / 1e6);
    }
    std::printf("cancel on TLS (%s), SELECT SLEEP(30): median of 20 %.1f ms (max %.1f); mariadb client's KILL QUERY "
                "from a second process: median %.1f ms (ratio %.3f)\n",
                qPrintable(db_encryption_text()), median(quorvel_ms),
                *std::max_element(quorvel_ms.begin(), quorvel_ms.end()), median(client_ms),
                median(quorvel_ms) / median(client_ms));
    db_close();
}

void keepalive_figures()
{
    const QByteArray server = "127.0.0.1:" + qgetenv("BENCH_PORT");
    db_connect_options options = tls_options(2);
    options.keepalive = 1;
    if (db_connect(server, "", "root", "", options) != 0) {
        std::printf("connect failed: %s\n", qPrintable(last_error_text()));
        return;
    }
    QElapsedTimer clock;
    double lost_s = -1;
    const pid_t pid = server_pid();
    QTimer::singleShot(0, [&] {
        ::kill(pid, SIGKILL); // gone at once: the time is the keepalive's alone
        clock.start();
        // Polling every 5 ms limits the precision of the figure to about that. After 10 s the wait
        // is given up and -1 is printed. The timer deletes itself, and the captured locals outlive
        // it because exec returns only after the quit.
        QTimer *poll = new QTimer;
        QObject::connect(poll, &QTimer::timeout, [&, poll] {
            if (db_connection_state() == CONNECTION_LOST || clock.elapsed() > 10000) {
                lost_s = db_connection_state() == CONNECTION_LOST ? clock.elapsed() / 1000.0 : -1;
                poll->deleteLater();
                QCoreApplication::quit();
            }
        });
        poll->start(5);
    });
    QCoreApplication::exec();
    std::printf("server killed while idle, keepalive=1: \"%s\" after %.2f s (goal <= 2 s)\n",
                qPrintable(resource_text(STR_CONNECTION_LOST)), lost_s);
    db_close();
    // Signal 0 only asks whether the process still exists. The old server gets up to 5 s (100
    // times 50 ms) to disappear before a new one starts on the same folder; the failover figures
    // need it running again.
    for (int i = 0; i < 100 && ::kill(pid, 0) == 0; ++i)
        QThread::msleep(50);
    db_server("start");
}

void failover_figures()
{
    const QString replica_dir = folder->filePath(QStringLiteral("replica"));
    QProcess p;
    p.start(QStringLiteral(QUORVEL_SCRIPTS "/db-server"), {"replica", replica_dir, folder->path()});
    if (!p.waitForFinished(300000) || p.exitCode() != 0) {
        std::printf("the replica did not start: %s\n", p.readAllStandardError().constData());
        return;
    }
    // The primary comes first in the list, and it is the one stopped below.
    const QByteArray servers = "127.0.0.1:" + primary_port + ",127.0.0.1:" + port_of(replica_dir);
    db_connect_options options = tls_options(60);
    options.connect_timeout = 10;
    if (db_connect(servers, "bench", "root", "", options) != 0) {
        std::printf("connect failed: %s\n", qPrintable(last_error_text()));
        return;
    }
    int prompts = 0;
    set_message_box_handler([&](const QString &, unsigned) {
        ++prompts;
        return int(IDIGNORE);
    });
    // Copied before the stop, because the session names another server once the replica has
    // answered.
    const QByteArray before = db_session().server;
    db_server("stop");
    QElapsedTimer clock;
    int rc = 1;
    QTimer::singleShot(0, [&] {
        clock.start();
        rc = int(db_execute("SELECT COUNT(*) FROM bench.reqtest_tat", nullptr, nullptr).outcome);
        QCoreApplication::quit();
    });
    QCoreApplication::exec();
    std::printf("server in use (%s) stopped, replica listed: the next statement answered by %s after %.3f s "
                "(outcome %d), %d prompts; connect_timeout=10\n",
                before.constData(), db_session().server.constData(), clock.elapsed() / 1000.0, rc, prompts);
    set_message_box_handler({});
    db_close();
    db_server("start");
    // The replica's folder lies inside the shared one, so its server must be stopped before main's
    // temporary folder is removed.
    QProcess::execute(QStringLiteral(QUORVEL_SCRIPTS "/db-server"), {"stop", replica_dir});
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    install_database_prompt(); // the window's prompt: its boxes are counted
    QTemporaryDir dir;
    folder = &dir;
    if (!db_server("start")) {
        std::printf("the private server did not start\n");
        return 1;
    }
    QFile env(dir.filePath(QStringLiteral("env")));
    if (env.open(QIODevice::ReadOnly))
        for (const QByteArray &line : env.readAll().split('\n'))
            if (line.startsWith("export QUORVEL_TEST_PORT="))
                qputenv("BENCH_PORT", line.mid(line.indexOf('=') + 1));
    primary_port = qgetenv("BENCH_PORT");
    // The table is renamed first to free its name for the view. SLEEP(1) returns 0 when it runs to
    // its end, so the row passes the condition after one second; with one row in h_rows, a read of
    // the view takes about 1 s, the time in which the report is frozen.
    QProcess::execute(QStringLiteral("mariadb"),
                      {"--no-defaults", "--socket=" + QString::fromUtf8(socket_path()), "-uroot", "-e",
                       "CREATE DATABASE bench; USE bench; SOURCE " QUORVEL_FIXTURES "/schema.sql; "
                       "RENAME TABLE hreqtest_tat TO h_rows; "
                       "CREATE VIEW hreqtest_tat AS SELECT * FROM h_rows WHERE SLEEP(1) = 0; "
                       "INSERT INTO h_rows VALUES (1,'O1','S1','GLU','2014-06-05 08:10:00','0:10:00','','0:01:00',"
                       "'','0:01:00','','0:01:00','','','','','')"});
    // The first two need only the folder and the fake peers. The others need the server running,
    // so the keepalive and failover figures start it again after taking it down.
    password_figures();
    trickle_figures();
    frozen_figures();
    cancel_figures();
    keepalive_figures();
    failover_figures();
    db_server("stop");
    return 0;
}
