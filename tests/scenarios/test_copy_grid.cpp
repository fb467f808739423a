// The finished tests sorted and filtered from the workstation's local copy:
// once the copy is built, a header click on a duration, a jump to the end and
// a duration range send no sort, count or key statement to the server, only
// the rows shown, read by their keys; the rows and counts are the server's.
#include "db/localcopy.h"
#include "gridview/gridctrl.h"
#include "tests/scenarios/scenario.h"

#include <QAbstractButton>
#include <QLineEdit>

namespace {
const QByteArray DATABASE = "quorvel_scenario_copy_grid";
const QByteArray USER = "scenario_copygrid";
const QByteArray PASSWORD = "copygrid-reader-1";
constexpr int ROWS = 3000;
constexpr int TIMDIFF01 = 6; // grid column
constexpr int DATTAT0 = 5;

// timdiff01 of record n: n seconds.
QString duration_of(int n)
{
    return QString::asprintf("%d:%02d:%02d", n / 3600, (n / 60) % 60, n % 60);
}

void answer_range(const QString &lower_minutes, const QString &upper_minutes)
{
    scenario::on_next_dialog([=](QWidget *dialog) {
        const auto edit = [dialog](const char *name) { return dialog->findChild<QLineEdit *>(name); };
        scenario::type_into(edit("lower_hours"), QStringLiteral("0"));
        scenario::type_into(edit("lower_minutes"), lower_minutes);
        scenario::type_into(edit("lower_seconds"), QStringLiteral("0"));
        scenario::type_into(edit("upper_hours"), QStringLiteral("0"));
        scenario::type_into(edit("upper_minutes"), upper_minutes);
        scenario::type_into(edit("upper_seconds"), QStringLiteral("0"));
        if (auto *box = dialog->findChild<QAbstractButton *>("filter_check"); box && !box->isChecked())
            QTest::mouseClick(box, Qt::LeftButton);
        scenario::press_button(dialog, QStringLiteral("OK"));
    });
}

// Statements of the window's session that sort, count or list keys of the
// historic table on the server (the copy's own reading by key ranges aside).
QStringList server_sorts_and_counts()
{
    QStringList found;
    for (const QString &s : scenario::statements(USER)) {
        if (!s.contains(QStringLiteral("hreqtest_tat")))
            continue;
        if (s.contains(QStringLiteral("ORDER BY (CASE")) || s.contains(QStringLiteral("ORDER BY dattat0")) ||
            (s.contains(QStringLiteral("count(")) && s.contains(QStringLiteral("BETWEEN"))))
            found << s.left(120);
    }
    return found;
}

int rows_by_key_statements()
{
    int n = 0;
    for (const QString &s : scenario::statements(USER))
        n += s.contains(QStringLiteral("WHERE numhistoric IN ("));
    return n;
}
} // namespace

class TestCopyGridScenario : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (!test_server_available())
            QSKIP("no test server (QUORVEL_TEST_SOCKET)");
        QVERIFY(create_tat_database(DATABASE));
        QVERIFY(scenario::insert_timed_records(DATABASE, ROWS));
        // Equal stamps: every tenth record at the same minute.
        QVERIFY(fixture_exec("UPDATE `" + DATABASE + "`.hreqtest_tat SET dattat0 = '2026-12-01 07:00:00' "
                             "WHERE numhistoric % 10 = 0"));
        QVERIFY(scenario::create_reader(DATABASE, USER, PASSWORD));
        QVERIFY(scenario::write_settings(DATABASE, USER, PASSWORD));
        QVERIFY(scenario::write_setting_line(QStringLiteral("wkvx"), QStringLiteral("local_copy"),
                                             QStringLiteral("on")));
        QVERIFY(scenario::log_statements());
    }

    void sorted_and_filtered_from_the_copy()
    {
        scenario::run([&] {
            QVERIFY(scenario::connect());
            QVERIFY(scenario::click_text(QStringLiteral("Hreqtest (raw datas)")));
            QVERIFY(scenario::wait_until([] { return scenario::grid() && scenario::cell(1, 1) == "1"; }));
            // The copy is built behind the screen, then in step.
            QVERIFY(scenario::wait_until([] { return local_copy_state_now() == local_copy_state::in_step; }, 30000));
            scenario::clear_statements();

            // Longest first by two clicks on the column name; the end of the
            // view by Ctrl+End shows the shortest.
            QVERIFY(scenario::click_cell(0, TIMDIFF01));
            QVERIFY(scenario::wait_until([] { return scenario::cell(1, TIMDIFF01) == duration_of(1); }));
            QVERIFY(scenario::click_cell(0, TIMDIFF01));
            QVERIFY(scenario::wait_until([] { return scenario::cell(1, TIMDIFF01) == duration_of(ROWS); }));
            QCOMPARE(scenario::cell(2, TIMDIFF01), duration_of(ROWS - 1));
            scenario::click_cell(1, 2);
            scenario::key(Qt::Key_End, Qt::ControlModifier);
            QVERIFY(scenario::wait_until([] { return scenario::cell(ROWS, TIMDIFF01) == duration_of(1); }));
            QCOMPARE(scenario::cell(ROWS, 1), QStringLiteral("1"));
            scenario::key(Qt::Key_Home, Qt::ControlModifier);
            QVERIFY(scenario::wait_until([] { return scenario::cell(1, 1) == QString::number(ROWS); }));

            // dattat0: the equal stamps first, by their keys.
            QVERIFY(scenario::click_cell(0, DATTAT0));
            QVERIFY(scenario::wait_until([] { return scenario::cell(1, 1) == QStringLiteral("10"); }));
            QCOMPARE(scenario::cell(2, 1), QStringLiteral("20"));
            QCOMPARE(scenario::cell(1, DATTAT0), QStringLiteral("2026-12-01 07:00:00"));

            // A range 0:10:00 to 0:20:00: 601 records, counted from the copy.
            answer_range(QStringLiteral("10"), QStringLiteral("20"));
            QVERIFY(scenario::right_click_cell(0, TIMDIFF01));
            QVERIFY2(scenario::wait_until(
                         [] { return scenario::texts().contains(QStringLiteral("%1 (601 in range)").arg(ROWS)); }),
                     qPrintable(scenario::texts().join('|')));
            QCOMPARE(scenario::grid()->GetRowCount(), 602);
            QVERIFY(scenario::click_cell(0, TIMDIFF01));
            QVERIFY(scenario::wait_until([] { return scenario::cell(1, TIMDIFF01) == duration_of(600); }));
            scenario::key(Qt::Key_End, Qt::ControlModifier);
            QVERIFY(scenario::wait_until([] { return scenario::cell(601, TIMDIFF01) == duration_of(1200); }));

            // The server sorted and counted nothing of it; it sent the rows
            // shown by their keys.
            const QStringList sorts = server_sorts_and_counts();
            QVERIFY2(sorts.isEmpty(), qPrintable(sorts.join('\n')));
            QVERIFY(rows_by_key_statements() >= 4);
            scenario::screenshot(QStringLiteral("scenario_copy_grid"));
        });
    }
};

QUORVEL_TEST_MAIN(TestCopyGridScenario)
#include "test_copy_grid.moc"
