// Two servers listed: a primary and its replica (private servers started here,
// MariaDB replication with GTID over TLS, one CA for both). Quorvel connects to
// the first; with it stopped under an open grid, the next page comes from the
// replica without a prompt; once the first is back, Connect returns to it.
// The main screen names the server in use, and a replica's lag when the
// account may read the replica's status.
#include "db/session.h"
#include "tests/scenarios/scenario.h"
#include "tests/support/privateserver.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

namespace {

const QByteArray DATABASE = "quorvel_failover";
const QByteArray READER = "failover_reader";
const QByteArray MONITOR = "failover_monitor"; // may read the replica's status
const QByteArray PASSWORD = "failover-reader-1";
constexpr int ROWS = 250;

} // namespace

class TestFailover : public QObject {
    Q_OBJECT
    QTemporaryDir temp;
    // The primary with a binary log for its replica, each back on its port
    // when started again (the settings list both addresses).
    private_server primary{temp.filePath(QStringLiteral("primary"))};
    private_server replica{temp.filePath(QStringLiteral("replica"))};

private slots:
    void initTestCase()
    {
        QVERIFY(temp.isValid());
        for (private_server *server : {&primary, &replica}) {
            server->binlog = true;
            server->same_port = true;
        }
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
        QVERIFY(replica.start_replica_of(primary));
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
        const private_server &server = on_replica ? replica : primary;
        db_connect_options options;
        options.tls = TLS_VERIFY;
        options.tls_ca = QFile::encodeName(primary.dir() + QStringLiteral("/tls/ca.pem"));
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
        QVERIFY(scenario::write_setting_line("wkvx", "tls_ca", primary.dir() + "/tls/ca.pem"));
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
