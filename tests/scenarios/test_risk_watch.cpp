// A technician on the alarm list by the keyboard alone: a test that has
// reached no threshold yet but whose code's history says it will miss its
// target is listed at risk, in amber, after the late one; the check box
// "Show tests at risk" hides it by Space and shows it again; the history is
// read once, not at every run.
#include "tests/scenarios/scenario.h"

#include "draw/accessible.h"
#include "draw/focus.h"
#include "gridview/gridctrl.h"
#include "kit/settings.h"
#include "reports/alarms.h"
#include "shell/screens.h"

namespace {
const QByteArray DATABASE = "quorvel_scenario_risk";
const QByteArray USER = "scenario_risk";
const QByteArray PASSWORD = "risk-reader-1";

QByteArray ago(int seconds)
{
    return "DATE_FORMAT(NOW() - INTERVAL " + QByteArray::number(seconds) + " SECOND,'%Y-%m-%d %H:%i:%s')";
}

// n finished tests of GLU a day ago: 10 minutes a step, then `last`.
bool insert_history(int first, int n, const QByteArray &last)
{
    QByteArray sql = "INSERT INTO `" + DATABASE + "`.hreqtest_tat VALUES ";
    for (int i = 0; i < n; ++i) {
        const QByteArray key = QByteArray::number(first + i);
        sql += (i > 0 ? "," : "") + QByteArray("(") + key + ",'H" + key + "','HS" + key + "','GLU'," + ago(86400) +
               ",'0:10:00'," + ago(86400) + ",'0:10:00'," + ago(86400) + ",'0:10:00'," + ago(86400) + ",'" + last +
               "'," + ago(86400) + ",'1:00:00','1:00:00','1:00:00','1:00:00')";
    }
    return fixture_exec(sql);
}

QString focused_name()
{
    const screen_element *e = focused_element();
    if (!e)
        return QString();
    if (e->type == ELEMENT_TABLE_PANE || e->type == ELEMENT_RESULT_PANE)
        return QStringLiteral("<grid>");
    return accessible_name(*e);
}

bool tab_to(const QString &name)
{
    for (int i = 0; i < 30; ++i) {
        scenario::key(Qt::Key_Tab);
        scenario::wait(20);
        if (focused_name() == name)
            return true;
    }
    return false;
}

int row_of(const QString &order)
{
    const CGridCtrl *grid = scenario::grid();
    for (int r = 1; grid && r < grid->GetRowCount(); ++r)
        if (scenario::cell(r, ALARM_ORDER_COLUMN) == order)
            return r;
    return -1;
}

int history_statements()
{
    return int(scenario::statements(USER).filter(QStringLiteral("FROM hreqtest_tat WHERE dattat0>=")).size());
}
} // namespace

class TestRiskWatch : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (!test_server_available())
            QSKIP("no test server (QUORVEL_TEST_SOCKET)");
        QVERIFY(create_tat_database(DATABASE));
        // 15 of 100 took 30 minutes from stage 3 to stage 4, 85 took 5 hours.
        QVERIFY(insert_history(1, 15, "0:30:00"));
        QVERIFY(insert_history(16, 85, "5:00:00"));
        // L1 waits at stage 1 for two hours (late); R1 reached stage 3 twenty
        // minutes ago, 50 minutes after its request (no threshold reached).
        QVERIFY(fixture_exec("INSERT INTO `" + DATABASE + "`.reqtest_tat VALUES ('L1','SL1','GLU'," + ago(7800) +
                             ",'0:10:00'," + ago(7200) + ",'','','','','','','1:00:00','1:00:00','1:00:00','1:00:00'),"
                             "('R1','SR1','GLU'," + ago(3000) + ",'0:10:00'," + ago(2400) + ",'0:10:00'," + ago(1800) +
                             ",'0:10:00'," + ago(1200) + ",'','','1:00:00','1:00:00','1:00:00','1:00:00')"));
        QVERIFY(scenario::create_reader(DATABASE, USER, PASSWORD));
        QVERIFY(scenario::write_settings(DATABASE, USER, PASSWORD));
        QVERIFY(scenario::log_statements());
    }

    void at_risk_by_keys()
    {
        scenario::run([] {
            QVERIFY(scenario::connect());
            QVERIFY(tab_to(QStringLiteral("Alarms list")));
            scenario::key(Qt::Key_Return);
            QVERIFY(scenario::wait_until([] { return screen_machine().screen_state == SCREEN_ALARMS && scenario::grid(); }));
            scenario::clear_statements();
            QVERIFY(tab_to(QStringLiteral("GO")));
            scenario::key(Qt::Key_Return);
            QVERIFY(scenario::wait_until([] { return row_of("L1") > 0 && row_of("R1") > 0; }));
            // At risk, after the late test, in amber with its chance.
            QCOMPARE(row_of("L1"), 1);
            QCOMPARE(row_of("R1"), 2);
            QCOMPARE(scenario::cell(2, ALARM_STAGE_COLUMN), QStringLiteral("At risk 85 %"));
            QCOMPARE(scenario::cell(2, ALARM_RISK_COLUMN), QStringLiteral("85 %"));
            QCOMPARE(scenario::cell(1, ALARM_RISK_COLUMN), QString());
            QCOMPARE(scenario::grid()->GetItemBkColour(2, ALARM_STAGE_COLUMN), ALARM_RISK_BACKGROUND);
            QVERIFY(!scenario::text_containing(QStringLiteral("Amber: at risk")).isEmpty());
            scenario::screenshot(QStringLiteral("alarms-at-risk"));
            // Again: the model is fresh, the history is not read again.
            scenario::key(Qt::Key_Return);
            QVERIFY(scenario::wait_until([] {
                return scenario::statements(USER).filter(QStringLiteral("FROM reqtest_tat) w WHERE")).size() == 2;
            }));
            QCOMPARE(history_statements(), 1);

            // The check box by Space: the test at risk leaves the list, the
            // late one stays; the choice is kept in the settings.
            QVERIFY(tab_to(QStringLiteral("Show tests at risk")));
            scenario::key(Qt::Key_Space);
            QVERIFY(scenario::wait_until([] { return row_of("R1") < 0; }, 3000));
            QVERIFY(row_of("L1") > 0);
            QVERIFY(!scenario::texts().filter(QStringLiteral("\u2610 Show tests at risk")).isEmpty());
            QCOMPARE(read_setting(QStringLiteral("alarms"), QStringLiteral("showrisk"), QString()), QStringLiteral("0"));
            // And again: shown at once.
            scenario::key(Qt::Key_Space);
            QVERIFY(scenario::wait_until([] { return row_of("R1") == 2; }, 5000));
            QVERIFY(!scenario::texts().filter(QStringLiteral("\u2611 Show tests at risk")).isEmpty());
        });
    }
};

QUORVEL_TEST_MAIN(TestRiskWatch)
#include "test_risk_watch.moc"
