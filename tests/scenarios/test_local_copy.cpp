// The historic table's local copy as a person meets it: connected by the
// settings file (local_copy left at auto), the copy is built while the main
// screen says how far it got, new, removed and changed records are found by
// F5, a visit of the historic screen reads what was added, and Disconnect
// drops it; its connection lost while it is built, the report and the grid
// read the server as before.
#include "db/localcopy.h"
#include "db/session.h"
#include "db/sqlbuild.h"
#include "tests/scenarios/scenario.h"
#include "tests/support/cutproxy.h"
#include "tests/support/deadline.h"

#include <QRegularExpression>

namespace {
const QByteArray DATABASE = "quorvel_scenario_local_copy";
const QByteArray USER = "scenario_copy";
const QByteArray PASSWORD = "copy-reader-1";
constexpr int RECORDS = 250000; // above auto's threshold

// The copy's records, the server's count, and one record's first duration
// (seconds) in the copy, or -2 when it holds none of that key.
int32_t held_duration(int64_t key)
{
    const copy_snapshot copy = local_copy_in_step();
    for (uint64_t lo = 0, hi = copy.records(); lo < hi;) {
        const uint64_t mid = (lo + hi) / 2;
        const copy_record r = copy.at(mid);
        if (r.key == key)
            return r.durations[0];
        if (r.key < key)
            lo = mid + 1;
        else
            hi = mid;
    }
    return -2;
}

// The records: test codes of three kinds, all at 08:00 on the first of this
// month; those missing are put back.
QByteArray records_sql()
{
    return "DELETE FROM " + DATABASE + ".hreqtest_tat WHERE numhistoric>" + QByteArray::number(RECORDS) +
           "; INSERT IGNORE INTO " + DATABASE +
           ".hreqtest_tat (numhistoric,codoid,codsid,codtest,dattat0,timdiff01,timdiff12,"
           "timthresholdT0) SELECT seq, CONCAT('O',seq), CONCAT('S',seq), ELT(1+seq%3,'GLU','NA','K'),"
           " DATE_FORMAT(CURDATE(), '%Y-%m-01 08:00:00'), SEC_TO_TIME(seq%3600), '0:01:00',"
           " '1:00:00' FROM seq_1_to_" +
           QByteArray::number(RECORDS);
}

// Set by a listener once the copy was seen building.
bool building_seen = false;

uint64_t held_records()
{
    return local_copy_in_step().records();
}
} // namespace

class TestLocalCopyScenario : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (!test_server_available())
            QSKIP("no test server (QUORVEL_TEST_SOCKET)");
        QVERIFY(create_tat_database(DATABASE));
        QVERIFY(fixture_exec(records_sql()));
        QVERIFY(scenario::create_reader(DATABASE, USER, PASSWORD));
        QVERIFY(scenario::write_settings(DATABASE, USER, PASSWORD));
        QVERIFY(scenario::log_statements());
    }

    void built_then_kept_in_step_by_f5()
    {
        scenario::run([] {
            QVERIFY(scenario::connect());
            // Its progress on the main screen while it is read, then gone.
            QVERIFY(scenario::wait_until(
                [] { return !scenario::text_containing(QStringLiteral("Local copy: ")).isEmpty(); }, 20000));
            QVERIFY(scenario::text_containing(QStringLiteral("Local copy: ")).endsWith(QStringLiteral(" %")));
            QVERIFY(scenario::wait_until([] { return local_copy_state_now() == local_copy_state::in_step; }, 60000));
            QVERIFY(scenario::wait_until(
                [] { return scenario::text_containing(QStringLiteral("Local copy: ")).isEmpty(); }));
            QCOMPARE(held_records(), uint64_t(RECORDS));
            QCOMPARE(held_duration(4000), 400);

            // While the window is open: a record added, one removed, one changed.
            QVERIFY(fixture_exec("USE " + DATABASE +
                                 "; INSERT INTO hreqtest_tat (numhistoric,codsid,codtest,timdiff01) VALUES "
                                 "(250001,'S-new','GLU','0:00:42'); DELETE FROM hreqtest_tat WHERE numhistoric=7; "
                                 "UPDATE hreqtest_tat SET timdiff01='2:00:00' WHERE numhistoric=4000"));
            scenario::clear_statements();
            scenario::key(Qt::Key_F5);
            QVERIFY(scenario::wait_until([] { return local_copy_state_now() == local_copy_state::in_step; }, 20000));
            QCOMPARE(held_records(), uint64_t(RECORDS));
            QCOMPARE(held_duration(250001), 42);
            QCOMPARE(held_duration(7), -2);
            QCOMPARE(held_duration(4000), 7200);
            // One statement compared every range's count and checksum.
            const QStringList seen = scenario::statements(USER);
            QCOMPARE(seen.filter(QStringLiteral("numhistoric DIV ")).size(), 1);
            QVERIFY2(seen.filter(QStringLiteral("numhistoric BETWEEN -65535 AND 65535")).size() == 1,
                     qPrintable(seen.join('\n')));

            // A visit of the historic screen reads what was added since.
            QVERIFY(fixture_exec("USE " + DATABASE +
                                 "; INSERT INTO hreqtest_tat (numhistoric,codsid,codtest,timdiff01) VALUES "
                                 "(250002,'S-new2','NA','0:00:43')"));
            QVERIFY(scenario::click_text(QStringLiteral("Hreqtest (raw datas)")));
            QVERIFY(scenario::wait_until([] { return held_duration(250002) == 43; }, 20000));
            QCOMPARE(held_records(), uint64_t(RECORDS + 1));
            scenario::key(Qt::Key_Escape);
            QVERIFY(scenario::wait_until([] { return scenario::texts().contains(QStringLiteral("Online")); }));

            // Disconnect (Alt+D) drops it.
            scenario::key(Qt::Key_D, Qt::AltModifier);
            QVERIFY(scenario::wait_until([] { return scenario::texts().contains(QStringLiteral("Not connected")); }));
            QCOMPARE(local_copy_state_now(), local_copy_state::none);
            QVERIFY(local_copy_in_step().empty());
        });
    }

    void lost_while_building_leaves_the_server()
    {
        if (qEnvironmentVariableIsEmpty("QUORVEL_TEST_PORT"))
            QSKIP("no TCP port of the test server");
        // The session's connection passes; the copy's is cut within its rows.
        cut_proxy proxy;
        QVERIFY(proxy.start("127.0.0.1:" + qgetenv("QUORVEL_TEST_PORT"),
                            {QStringLiteral("cut-later"), QStringLiteral("2000000")}));
        QVERIFY(fixture_exec(records_sql() + "; UPDATE " + DATABASE + ".hreqtest_tat SET timdiff01='0:06:40' WHERE numhistoric=4000"));
        QVERIFY(scenario::write_settings(DATABASE, "root", "", proxy.server()));
        QVERIFY(scenario::write_setting_line("wkvx", "keepalive", "0"));
        const deadline guard(90000, proxy.killer());
        building_seen = false;
        static const bool listening = (add_local_copy_listener([] {
                                           if (local_copy_state_now() == local_copy_state::building)
                                               building_seen = true;
                                       }),
                                       true);
        Q_UNUSED(listening);
        scenario::run([&proxy] {
            QVERIFY(scenario::connect());
            const unsigned long session = db_connection_id();
            // Building (seen by a listener: the cut may come between two looks), then none.
            QVERIFY(scenario::wait_until([] { return building_seen; }, 20000));
            QVERIFY(scenario::wait_until([] { return local_copy_state_now() == local_copy_state::none; }, 20000));
            QVERIFY(scenario::wait_until(
                [] { return scenario::text_containing(QStringLiteral("Local copy: ")).isEmpty(); }));
            QVERIFY(scenario::texts().contains(QStringLiteral("Online")));
            QVERIFY2(proxy.output().contains("cut "), proxy.output().constData());
            // The report, from the server: every record at 08:00 on the 1st.
            QVERIFY(scenario::click_text(QStringLiteral("Date range report")));
            QVERIFY(scenario::wait_until([] { return scenario::grid() != nullptr; }));
            scenario::key(Qt::Key_F5);
            QVERIFY2(scenario::wait_until(
                         [] { return scenario::cell(26, 4).remove(QRegularExpression(QStringLiteral("[^0-9]"))) ==
                                     QString::number(RECORDS); },
                         30000),
                     qPrintable(scenario::row_texts(26).join('|')));
            // On the session's own connection, never lost meanwhile.
            QCOMPARE(db_connection_id(), session);
            scenario::key(Qt::Key_Escape);
            QVERIFY(scenario::wait_until([] { return scenario::texts().contains(QStringLiteral("Online")); }));
            // The grid, from the server.
            QVERIFY(scenario::click_text(QStringLiteral("Hreqtest (raw datas)")));
            QVERIFY(scenario::wait_until([] { return scenario::grid() != nullptr && scenario::cell(1, 1) == "1"; }));
            // The visit made the copy again (after a loss): not served until in step.
            QVERIFY(local_copy_state_now() != local_copy_state::in_step);
            QVERIFY(local_copy_in_step().empty());
            scenario::key(Qt::Key_Escape);
        });
    }
};

QUORVEL_TEST_MAIN(TestLocalCopyScenario)
#include "test_local_copy.moc"
