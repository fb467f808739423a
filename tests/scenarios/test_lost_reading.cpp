// Three servers listed behind the proxy of tests/support/cut-proxy.py: the
// first cuts its connection after 100 kB of the month's report, the second
// trickles a byte every 0.5 s after 20 kB (timeout=3), the third is the test
// server. GO reads the whole month without a prompt: moved from the first to
// the second at the cut, from the second to the third once no row came for
// the timeout, the reading each time started again and nothing of the broken
// ones kept.
#include "db/session.h"
#include "tests/scenarios/scenario.h"
#include "tests/support/cutproxy.h"
#include "tests/support/deadline.h"

#include <QElapsedTimer>

namespace {

const QByteArray DATABASE = "quorvel_scenario_lost_reading";
constexpr int ROWS = 4000; // about 480 kB of the report's columns

QByteArray tcp_server()
{
    return "127.0.0.1:" + qgetenv("QUORVEL_TEST_PORT");
}

} // namespace

class TestLostReadingWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!test_server_available() || qEnvironmentVariableIsEmpty("QUORVEL_TEST_PORT"))
            QSKIP("no test server");
        QVERIFY(create_tat_database(DATABASE));
        // From the first day of this month on, every 20 s (22 hours).
        QVERIFY(fixture_exec("INSERT INTO `" + DATABASE + "`.hreqtest_tat SELECT seq, CONCAT('O', seq), "
                             "CONCAT('S', seq), 'GLU', DATE_FORMAT(DATE_FORMAT(NOW(), '%Y-%m-01') + INTERVAL seq * 20 "
                             "SECOND, '%Y-%m-%d %H:%i:%s'), '0:10:00', '', '0:01:00', '', '0:01:00', '', '0:01:00', '', "
                             "'1:00:00', '1:00:00', '1:00:00', '1:00:00' FROM seq_1_to_" + QByteArray::number(ROWS)));
    }

    void report_moves_on_without_a_prompt()
    {
        cut_proxy cutting, trickling;
        QVERIFY(cutting.start(tcp_server(), {QStringLiteral("cut-once"), QStringLiteral("100000")}));
        QVERIFY(trickling.start(tcp_server(), {QStringLiteral("trickle"), QStringLiteral("20000"), QStringLiteral("0.5")}));
        QVERIFY(scenario::write_settings(DATABASE, "root", "",
                                         cutting.server() + "," + trickling.server() + "," + tcp_server()));
        QVERIFY(scenario::write_setting_line("wkvx", "timeout", "3"));
        QVERIFY(scenario::write_setting_line("wkvx", "keepalive", "0"));
        qint64 took = -1;
        // A broken bound fails the assertions, not by a hang.
        const deadline guard(15000, [cut = cutting.killer(), trickle = trickling.killer()] {
            cut();
            trickle();
        });
        scenario::run([&] {
            QVERIFY(scenario::connect());
            QVERIFY(scenario::click_text(QStringLiteral("Date range report")));
            QVERIFY(scenario::wait_until([] { return !scenario::text_containing(QStringLiteral("GO")).isEmpty(); }));
            QElapsedTimer clock;
            clock.start();
            QVERIFY(scenario::click_text(QStringLiteral("GO")));
            QVERIFY(scenario::wait_until([] { return scenario::cell(26, 4) == QString::number(ROWS); }, 20000));
            took = clock.elapsed();
            QCOMPARE(scenario::cell(26, 1), QStringLiteral("0:13:00")); // every test's global TAT, once each
            QCOMPARE(scenario::messages(), QStringList());
            // The main screen names the server in use: the third.
            QVERIFY(scenario::click_text(QStringLiteral("\u2191")));
            QVERIFY2(scenario::wait_until([] { return scenario::texts().contains(QString::fromUtf8(tcp_server())); }),
                     qPrintable(scenario::texts().join(" | ")));
        });
        QVERIFY2(cutting.output().contains("cut 1"), cutting.output().constData());
        QVERIFY2(trickling.wait_for("trickle", 1000), trickling.output().constData());
        // The cut moves at once; the trickle after the timeout (3 s).
        QVERIFY2(took < 8000, qPrintable(QString::number(took)));
        qInfo("cut, then a trickle, then the third server: the month read in %.2f s (timeout=3)", took / 1000.0);
    }
};

QUORVEL_TEST_MAIN(TestLostReadingWindow)
#include "test_lost_reading.moc"
