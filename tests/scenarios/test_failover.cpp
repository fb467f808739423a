// Two servers listed: a primary and its replica (private servers started here,
// MariaDB replication with GTID over TLS, one CA for both). Quorvel connects to
// the first; with it stopped under an open grid, the next page comes from the
// replica without a prompt; once the first is back, Connect returns to it.
// The main screen names the server in use, and a replica's lag when the
// account may read the replica's status.
#include "db/session.h"
#include "tests/scenarios/scenario.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <mysql.h>

namespace {

const QByteArray DATABASE = "quorvel_failover";
const QByteArray READER = "failover_reader";
const QByteArray MONITOR = "failover_monitor"; // may read the replica's status
const QByteArray PASSWORD = "failover-reader-1";
constexpr int ROWS = 250;

// A private server of this test in dir: "start" (the primary, with a binary
// log, on a fixed port once it has one) or "replica" of the primary.
struct own_server {
    QString dir;
    QByteArray port;

    bool run(const QStringList &arguments, const QByteArray &fixed_port = QByteArray())
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QUORVEL_DB_BINLOG"), QStringLiteral("on"));
        if (!fixed_port.isEmpty())
            env.insert(QStringLiteral("QUORVEL_DB_PORT"), QString::fromLatin1(fixed_port));
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral(QUORVEL_SCRIPTS "/db-server"), arguments);
        const bool ok = p.waitForFinished(300000) && p.exitCode() == 0;
        if (!ok)
            qWarning("db-server %s: %s", qPrintable(arguments.join(' ')), p.readAll().constData());
        QFile env_file(dir + QStringLiteral("/env"));
        if (ok && env_file.open(QIODevice::ReadOnly))
            for (const QByteArray &line : env_file.readAll().split('\n'))
                if (line.startsWith("export QUORVEL_TEST_PORT="))
                    port = line.mid(line.indexOf('=') + 1);
        return ok;
    }
    bool start() { return run({QStringLiteral("start"), dir}, port); }
    bool stop() { return run({QStringLiteral("stop"), dir}); }
    QByteArray address() const { return "127.0.0.1:" + port; }
    QByteArray socket() const { return QFile::encodeName(dir + QStringLiteral("/mysqld.sock")); }

    bool exec(const QByteArray &sql) const
    {
        MYSQL *m = mysql_init(nullptr);
        bool ok = m && mysql_real_connect(m, nullptr, "root", nullptr, nullptr, 0, socket().constData(),
                                          CLIENT_MULTI_STATEMENTS);
        if (ok && mysql_real_query(m, sql.constData(), sql.size()) != 0)
            ok = false;
        if (ok) {
            do {
                if (MYSQL_RES *r = mysql_store_result(m))
                    mysql_free_result(r);
            } while (mysql_next_result(m) == 0);
            ok = mysql_errno(m) == 0;
        }
        if (!ok && m)
            qWarning("%s: %s", qPrintable(dir), mysql_error(m));
        if (m)
            mysql_close(m);
        return ok;
    }
};

} // namespace

class TestFailover : public QObject {
    Q_OBJECT
    QTemporaryDir temp;
    own_server primary, replica;

private slots:
    void initTestCase()
    {
        QVERIFY(temp.isValid());
        primary.dir = temp.filePath(QStringLiteral("primary"));
        replica.dir = temp.filePath(QStringLiteral("replica"));
        QVERIFY(primary.start());
        QFile schema(QStringLiteral(QUORVEL_FIXTURES "/schema.sql"));
        QVERIFY(schema.open(QIODevice::ReadOnly));
        QByteArray rows;
        for (int i = 1; i <= ROWS; ++i)
            rows += QByteArray(i > 1 ? "," : "") + "(" + QByteArray::number(i) + ",'O" + QByteArray::number(i) +
                    "','S1','GLU','2014-06-05 08:10:00','0:10:00','','0:01:00','','0:01:00','','0:01:00','','','',"
                    "'','')";
        QVERIFY(primary.exec("CREATE DATABASE " + DATABASE + " CHARACTER SET utf8mb4; USE " + DATABASE + "; " +
                             schema.readAll() + " INSERT INTO hreqtest_tat VALUES " + rows));
        for (const QByteArray &user : {READER, MONITOR}) {
            QVERIFY(primary.exec("CREATE USER '" + user + "'@'127.0.0.1' IDENTIFIED BY '" + PASSWORD + "'; GRANT "
                                 "SELECT ON " + DATABASE + ".hreqtest_tat TO '" + user + "'@'127.0.0.1'; GRANT "
                                 "SELECT ON " + DATABASE + ".reqtest_tat TO '" + user + "'@'127.0.0.1'"));
        }
        QVERIFY(primary.exec("GRANT SLAVE MONITOR ON *.* TO '" + MONITOR + "'@'127.0.0.1'"));
        QVERIFY(replica.run({QStringLiteral("replica"), replica.dir, primary.dir}));
    }

    void cleanupTestCase()
    {
        replica.stop();
        primary.stop();
    }

    void cleanup() { db_close(); }

    // The server line of the main screen for an account with and without the
    // right to read the replica's status, on the primary and the replica.
    void server_line_data()
    {
        QTest::addColumn<bool>("on_replica");
        QTest::addColumn<QByteArray>("user");
        QTest::addColumn<QString>("lag"); // empty: the server alone
        QTest::newRow("primary, monitor") << false << MONITOR << "";
        QTest::newRow("replica, monitor") << true << MONITOR << "Replica, 0 s behind";
        QTest::newRow("replica, reader") << true << READER << "";
    }
    void server_line()
    {
        QFETCH(bool, on_replica);
        QFETCH(QByteArray, user);
        QFETCH(QString, lag);
        const own_server &server = on_replica ? replica : primary;
        db_connect_options options;
        options.tls = TLS_VERIFY;
        options.tls_ca = QFile::encodeName(primary.dir + QStringLiteral("/tls/ca.pem"));
        QVERIFY2(db_connect(server.address(), DATABASE, user, PASSWORD, options) == 0, qPrintable(last_error_text()));
        const uint32_t errors = db_session().statement_errors;
        db_read_replica_lag();
        const QString address = QString::fromUtf8(server.address());
        QCOMPARE(db_server_text(), lag.isEmpty() ? address : address + QStringLiteral(" \u00b7 ") + lag);
        QCOMPARE(db_session().statement_errors, errors);
    }

    void failover_and_back()
    {
        const QByteArray listed = primary.address() + ", " + replica.address();
        QVERIFY(scenario::write_settings(DATABASE, READER, PASSWORD, listed));
        QVERIFY(scenario::write_setting_line("wkvx", "tls", "verify"));
        QVERIFY(scenario::write_setting_line("wkvx", "tls_ca", primary.dir + "/tls/ca.pem"));
        QVERIFY(scenario::write_setting_line("wkvx", "connect_timeout", "3"));
        QVERIFY(scenario::write_setting_line("wkvx", "keepalive", "0"));
        scenario::run([&] {
            QVERIFY(scenario::connect());
            QVERIFY2(scenario::texts().contains(QString::fromUtf8(primary.address())),
                     qPrintable(scenario::texts().join(" | ")));
            QVERIFY(scenario::click_text(QStringLiteral("Hreqtest (raw datas)")));
            QVERIFY(scenario::wait_until([] { return scenario::grid() && scenario::cell(1, 2) == "O1"; }));

            QVERIFY(primary.stop());
            QElapsedTimer clock;
            clock.start();
            QVERIFY(scenario::click_cell(1, 2));
            scenario::key(Qt::Key_End, Qt::ControlModifier);
            QVERIFY(scenario::wait_until([] { return scenario::cell(ROWS, 2) == "O" + QString::number(ROWS); }));
            qInfo("first server stopped under the grid: the last page from the replica after %.2f s "
                  "(connect_timeout=3)",
                  clock.elapsed() / 1000.0);
            QCOMPARE(scenario::messages(), QStringList());
            QVERIFY2(scenario::click_text(QStringLiteral("\u2191")), qPrintable(scenario::texts().join(" | ")));
            QVERIFY(scenario::wait_until([&] {
                return scenario::texts().contains(QString::fromUtf8(replica.address()));
            }));
            QVERIFY(scenario::texts().contains(QStringLiteral("Online")));

            // The first server back (on its port): Connect returns to it.
            QVERIFY(primary.start());
            QVERIFY(scenario::connect());
            QVERIFY2(scenario::texts().contains(QString::fromUtf8(primary.address())),
                     qPrintable(scenario::texts().join(" | ")));
            QCOMPARE(scenario::messages(), QStringList());
        });
    }
};

QUORVEL_TEST_MAIN(TestFailover)
#include "test_failover.moc"
