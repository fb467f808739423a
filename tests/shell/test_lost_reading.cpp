// A reading lost or held back by its link, on the command line (the built
// program as its own process): behind the proxy of tests/support/cut-proxy.py,
// a result that trickles ends with status 1 within twice the timeout; with a
// second server listed, a connection cut in the middle of the rows moves to
// the next server at once (never back to the lost one first) and the output is
// the clean run's, byte for byte.
#include "tests/support/cutproxy.h"
#include "tests/support/deadline.h"
#include "tests/support/programrun.h"
#include "tests/support/testsupport.h"

#include <QElapsedTimer>

#include <memory>

namespace {

const QByteArray DATABASE = "quorvel_t_lost_reading";
constexpr int MONTH_ROWS = 4000; // about 480 kB of the report's columns
constexpr int CURRENT_ROWS = 2000;

QByteArray tcp_server()
{
    return "127.0.0.1:" + qgetenv("QUORVEL_TEST_PORT");
}

QByteArray settings(const QByteArray &servers, const QByteArray &extra = QByteArray())
{
    return "[wkvx]\nserver=" + servers + "\ndbname=" + DATABASE + "\nusername=root\ntimeout=3\n" + extra;
}

const QStringList MONTH{"report", "--from", "01/06/2014", "--to", "30/06/2014"};

} // namespace

class TestLostReading : public QObject {
    Q_OBJECT
    QByteArray clean_report;

private slots:
    void initTestCase()
    {
        if (!test_server_available() || qEnvironmentVariableIsEmpty("QUORVEL_TEST_PORT"))
            QSKIP("no test server");
        QVERIFY(create_tat_database(DATABASE));
        QVERIFY(fixture_exec(
            "INSERT INTO `" + DATABASE + "`.hreqtest_tat SELECT seq, CONCAT('O', seq), CONCAT('S', seq), "
            "ELT(1 + seq % 3, 'GLU', 'NA', 'K'), DATE_FORMAT('2014-06-01' + INTERVAL seq * 10 MINUTE, "
            "'%Y-%m-%d %H:%i:%s'), SEC_TO_TIME(seq % 5000), '', '0:01:00', '', '0:02:00', '', '0:03:00', '', "
            "'1:00:00', '1:00:00', '1:00:00', '1:00:00' FROM seq_1_to_" + QByteArray::number(MONTH_ROWS)));
        QVERIFY(fixture_exec(
            "INSERT INTO `" + DATABASE + "`.reqtest_tat SELECT CONCAT('O', seq), CONCAT('S', seq), 'GLU', "
            "DATE_FORMAT(NOW() - INTERVAL seq MINUTE, '%Y-%m-%d %H:%i:%s'), '', '', '', '', '', '', '', '', "
            "'0:01:00', '0:01:00', '0:01:00', '0:01:00' FROM seq_1_to_" + QByteArray::number(CURRENT_ROWS)));
        const program_run clean = run_program(settings(tcp_server()), MONTH);
        QVERIFY2(clean.status == 0, qPrintable(clean.err));
        QVERIFY(clean.out.count('\n') > 10);
        clean_report = clean.out;
    }

    // Each row: the servers listed ("proxy" stands for the proxy in its mode,
    // "server" for the test server, "refused" for a closed port), the
    // command, the status, whether the output must be the clean run's, the
    // time the run may take, and the connections the proxy may accept (the
    // session's and the one kept for a cancel).
    void lost_or_held_back_data()
    {
        QTest::addColumn<QStringList>("proxy_mode");
        QTest::addColumn<QByteArray>("servers");
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("as_clean");
        QTest::addColumn<int>("within_ms");
        QTest::addColumn<int>("accepted");
        // A byte every 0.5 s after 20 kB (timeout 3): status 1 within twice
        // the timeout, the start of the program aside.
        QTest::newRow("report, trickle, one server")
            << QStringList{"trickle", "20000", "0.5"} << QByteArray("proxy") << MONTH << 1 << false << 7500 << 2;
        QTest::newRow("alarms, trickle, one server")
            << QStringList{"trickle", "20000", "0.5"} << QByteArray("proxy") << QStringList{"alarms"} << 1 << false
            << 7500 << 2;
        QTest::newRow("report, trickle, then the next server")
            << QStringList{"trickle", "20000", "0.5"} << QByteArray("proxy,server") << MONTH << 0 << true << 7500 << 2;
        QTest::newRow("report, cut after 100 kB, then the next server")
            << QStringList{"cut", "100000"} << QByteArray("proxy,server") << MONTH << 0 << true << 5000 << 2;
        // The lost server accepts again but never answers: the next one is
        // tried first, well within the connect timeout (20 s).
        QTest::newRow("report, cut, the lost server silent after")
            << QStringList{"cut-then-silent", "100000"} << QByteArray("proxy,server") << MONTH << 0 << true << 5000 << 2;
        QTest::newRow("report, cut, one server")
            << QStringList{"cut", "100000"} << QByteArray("proxy") << MONTH << 1 << false << 5000 << 2;
        // Cut again on every server that answers: status 1, not an endless
        // round.
        QTest::newRow("report, cut, the next refused")
            << QStringList{"cut", "100000"} << QByteArray("proxy,refused") << MONTH << 1 << false << 8000 << 4;
    }
    void lost_or_held_back()
    {
        QFETCH(QStringList, proxy_mode);
        QFETCH(QByteArray, servers);
        QFETCH(QStringList, command);
        QFETCH(int, status);
        QFETCH(bool, as_clean);
        QFETCH(int, within_ms);
        QFETCH(int, accepted);
        cut_proxy proxy;
        QVERIFY(proxy.start(tcp_server(), proxy_mode));
        servers.replace("proxy", proxy.server()).replace("server", tcp_server()).replace("refused", "127.0.0.1:1");
        QElapsedTimer clock;
        clock.start();
        program_run run;
        {
            // A broken bound fails the assertions below, not by a hang.
            const deadline guard(within_ms + 3000, proxy.killer());
            run = run_program(settings(servers, "connect_timeout=20\n"), command);
        }
        const qint64 took = clock.elapsed();
        QVERIFY2(run.status == status, qPrintable(QString::number(run.status) + ": " + run.err));
        QVERIFY2(took < within_ms, qPrintable(QString::number(took) + " ms"));
        if (as_clean)
            QVERIFY(run.out == clean_report);
        if (status == 1)
            QVERIFY2(run.out.isEmpty() || command != MONTH, run.out.left(200).constData());
        QVERIFY2(proxy.accepted() <= accepted, proxy.output().constData());
        QVERIFY2(proxy.output().contains(proxy_mode.first() == "trickle" ? "trickle 1" : "cut 1"),
                 proxy.output().constData());
    }

    // The tables as views of another database, read by an account that may
    // read the views alone: the server refuses their EXPLAIN ("lacking
    // privileges for underlying table"), and the report is read without a
    // plan, as the clean run.
    void report_with_a_refused_plan()
    {
        const QByteArray views = DATABASE + "_views";
        QVERIFY(fixture_exec("DROP DATABASE IF EXISTS `" + views + "`; CREATE DATABASE `" + views + "`"));
        QVERIFY(fixture_exec("CREATE VIEW `" + views + "`.hreqtest_tat AS SELECT * FROM `" + DATABASE +
                             "`.hreqtest_tat"));
        QVERIFY(fixture_exec("CREATE VIEW `" + views + "`.reqtest_tat AS SELECT * FROM `" + DATABASE +
                             "`.reqtest_tat"));
        QVERIFY(fixture_exec("CREATE OR REPLACE USER 'q_view_reader'@'127.0.0.1'"));
        QVERIFY(fixture_exec("GRANT SELECT ON `" + views + "`.* TO 'q_view_reader'@'127.0.0.1'"));
        const QByteArray settings_text =
            "[wkvx]\nserver=" + tcp_server() + "\ndbname=" + views + "\nusername=q_view_reader\n";
        const program_run run = run_program(settings_text, MONTH);
        QVERIFY2(run.status == 0, qPrintable(run.err));
        QVERIFY(run.out == clean_report);
        QVERIFY(fixture_exec("DROP USER 'q_view_reader'@'127.0.0.1'; DROP DATABASE `" + views + "`"));
    }
};

QUORVEL_TEST_MAIN(TestLostReading)
#include "test_lost_reading.moc"
