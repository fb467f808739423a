// A technician's hour on the alarm screen: the list refreshes by itself
// through the window's real timer and gating (a refresh minute shortened to
// two seconds by QUORVEL_TEST_REFRESH_MINUTE), a finished test leaves it, a
// waiting time grows, new alarms found while the technician is elsewhere show
// in the title until the window is looked at again.
#include "tests/scenarios/scenario.h"

#include "gridview/gridctrl.h"
#include "kit/text.h"
#include "reports/alarms.h"

#include <QWidget>

namespace {
const QByteArray DATABASE = "quorvel_scenario_technician";
const QByteArray USER = "scenario_tech";
const QByteArray PASSWORD = "tech-reader-1";

// A current test whose last stamp (stage `stage`) is `waited` seconds old by
// the server's clock, the earlier ones an hour apart before it.
bool insert_waiting(const QByteArray &order, int stage, int waited)
{
    QByteArray sql = "INSERT INTO `" + DATABASE + "`.reqtest_tat VALUES ('" + order + "','S" + order + "','GLU'";
    for (int i = 0; i < 5; ++i) {
        sql += i <= stage ? ",DATE_FORMAT(NOW() - INTERVAL " + QByteArray::number(waited + 3600 * (stage - i)) +
                                " SECOND,'%Y-%m-%d %H:%i:%s')"
                          : QByteArray(",''");
        if (i < 4)
            sql += i < stage ? ",'0:10:00'" : ",''";
    }
    return fixture_exec(sql + ",'','','','')");
}

// The alarm grid's row of an order code, or -1.
int row_of(const QString &order)
{
    const CGridCtrl *grid = scenario::grid();
    for (int r = 1; grid && r < grid->GetRowCount(); ++r)
        if (scenario::cell(r, ALARM_ORDER_COLUMN) == order)
            return r;
    return -1;
}

int64_t waited_seconds(const QString &order)
{
    int64_t seconds = -1;
    const int r = row_of(order);
    if (r < 0 || !duration_seconds(scenario::cell(r, ALARM_WAITING_COLUMN), &seconds))
        return -1;
    return seconds;
}

int alarm_statements()
{
    return int(scenario::statements(USER).filter(QStringLiteral("FROM reqtest_tat) w WHERE")).size());
}
} // namespace

class TestTechnicianHour : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (!test_server_available())
            QSKIP("no test server (QUORVEL_TEST_SOCKET)");
        QVERIFY(create_tat_database(DATABASE));
        QVERIFY(insert_waiting("T1", 1, 7200));
        QVERIFY(insert_waiting("T2", 0, 4200));
        QVERIFY(insert_waiting("T3", 2, 600)); // not late
        QVERIFY(scenario::create_reader(DATABASE, USER, PASSWORD));
        QVERIFY(scenario::write_settings(DATABASE, USER, PASSWORD));
        QVERIFY(scenario::write_setting_line(QStringLiteral("alarms"), QStringLiteral("refresh"), QStringLiteral("1")));
        qputenv("QUORVEL_TEST_REFRESH_MINUTE", "2");
        QVERIFY(scenario::log_statements());
    }

    void an_hour_on_the_alarm_list()
    {
        scenario::run([] {
            QVERIFY(scenario::connect());
            // The window the technician works in (the window manager makes the
            // clicked window active; the offscreen platform needs telling).
            scenario::window()->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(scenario::window()));
            QVERIFY(scenario::click_text(QStringLiteral("Alarms list")));
            QVERIFY(scenario::wait_until([] { return scenario::grid() != nullptr; }));
            QVERIFY(scenario::texts().contains(QStringLiteral("Refresh every 1 min")));
            scenario::clear_statements();
            QVERIFY(scenario::click_text(QStringLiteral("GO")));
            QVERIFY(scenario::wait_until([] { return row_of("T1") > 0 && row_of("T2") > 0; }));
            QCOMPARE(row_of("T3"), -1);
            QCOMPARE(scenario::cell(row_of("T1"), ALARM_STAGE_COLUMN), QStringLiteral("1 \u2192 2"));
            const int64_t first_wait = waited_seconds("T1");
            QVERIFY2(first_wait >= 7200 && first_wait < 7260, qPrintable(QString::number(first_wait)));
            const QString alarm_time = scenario::cell(row_of("T1"), ALARM_TIME_COLUMN);
            QCOMPARE(alarm_statements(), 1);

            // Nobody touches anything: the refresh runs the statement again
            // and the waiting time grows.
            QVERIFY(scenario::wait_until([] { return alarm_statements() >= 2; }, 8000));
            QVERIFY(scenario::wait_until([&] { return waited_seconds("T1") > first_wait; }, 3000));
            QCOMPARE(scenario::cell(row_of("T1"), ALARM_TIME_COLUMN), alarm_time);

            // T2 is finished: the laboratory system takes it out of the current
            // tests, and the next refresh takes it off the list.
            QVERIFY(fixture_exec("DELETE FROM `" + DATABASE + "`.reqtest_tat WHERE codoid='T2'"));
            QVERIFY(scenario::wait_until([] { return row_of("T2") < 0; }, 8000));
            QVERIFY(row_of("T1") > 0);
            QCOMPARE(scenario::window()->windowTitle(), QStringLiteral("Quorvel"));

            // The technician goes to another window; two tests become late.
            QWidget elsewhere;
            elsewhere.resize(200, 100);
            elsewhere.show();
            QTest::mouseClick(&elsewhere, Qt::LeftButton);
            elsewhere.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&elsewhere));
            QVERIFY(insert_waiting("T4", 3, 5000));
            QVERIFY(insert_waiting("T5", 0, 9000));
            QVERIFY(scenario::wait_until(
                [] { return scenario::window()->windowTitle() == QStringLiteral("Quorvel - 2 new alarms"); }, 8000));
            QVERIFY(row_of("T4") > 0 && row_of("T5") > 0);
            QCOMPARE(scenario::grid()->GetItemBkColour(row_of("T4"), ALARM_ORDER_COLUMN), ALARM_NEW_BACKGROUND);

            // Back to the window: looked at, the count goes; the new tests stay
            // marked as new while the technician looks.
            elsewhere.hide();
            scenario::window()->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(scenario::window()));
            QTest::mouseMove(scenario::surface(), QPoint(20, 20));
            QVERIFY(scenario::wait_until(
                [] { return scenario::window()->windowTitle() == QStringLiteral("Quorvel"); }, 3000));
            QCOMPARE(scenario::grid()->GetItemBkColour(row_of("T5"), ALARM_ORDER_COLUMN), ALARM_NEW_BACKGROUND);
            QVERIFY(scenario::grid()->GetItemBkColour(row_of("T1"), ALARM_ORDER_COLUMN) != ALARM_NEW_BACKGROUND);
            QVERIFY(!scenario::text_containing(QStringLiteral("Updated ")).isEmpty());
        });
    }
};

QUORVEL_TEST_MAIN(TestTechnicianHour)
#include "test_technician_hour.moc"
