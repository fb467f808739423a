// The date range report served from the local copy: a person connects, the
// copy is built in the background, and GO gives this month's report in every
// view and its comparison with the month before without the report's
// statement reaching the server; a row still opens its records.
#include "db/localcopy.h"
#include "gridview/gridctrl.h"
#include "tests/scenarios/scenario.h"

#include <QDate>

namespace {
const QByteArray DATABASE = "quorvel_scenario_copy_report";
const QByteArray USER = "scenario_copy_report";
const QByteArray PASSWORD = "copy-report-reader-1";

QDate day(int d, int months_back = 0)
{
    const QDate first = QDate(QDate::currentDate().year(), QDate::currentDate().month(), 1).addMonths(-months_back);
    return QDate(first.year(), first.month(), d);
}

// A finished test: number, its day, hour, tube, test code, its four durations.
QList<QByteArray> record(int id, const QDate &d, int hour, const QByteArray &tube, const QByteArray &code,
                         const QList<QByteArray> &durations)
{
    const QByteArray stamp = d.toString(Qt::ISODate).toLatin1() + ' ' +
                             QByteArray::number(hour).rightJustified(2, '0') + ":00:00";
    return {QByteArray::number(id), "O" + QByteArray::number(id), tube, code,
            stamp, durations[0], stamp, durations[1], stamp, durations[2], stamp, durations[3], stamp,
            "1:00:00", "1:00:00", "1:00:00", "1:00:00"};
}

QList<QByteArray> all(const QByteArray &duration)
{
    return {duration, duration, duration, duration};
}

bool on_report_screen()
{
    return scenario::texts().contains(QStringLiteral("Date range report")) && scenario::grid();
}

bool on_historic_screen()
{
    return scenario::texts().contains(QStringLiteral("Hreqtest (raw datas)")) && scenario::grid();
}

// The report's own reading of a range (the copy's reads are by key).
int report_statements()
{
    return int(scenario::statements(USER).filter(QStringLiteral("FROM hreqtest_tat WHERE dattat0")).size());
}
} // namespace

class TestReportFromCopy : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (!test_server_available())
            QSKIP("no test server (QUORVEL_TEST_SOCKET)");
        QVERIFY(create_tat_database(DATABASE));
        QVERIFY(insert_rows(DATABASE, "hreqtest_tat",
                            {record(1, day(1), 8, "S1", "GLU", all("0:10:00")),
                             record(2, day(1), 8, "S1", "GLU", all("0:20:00")),
                             record(3, day(2), 9, "S2", "NA", all("0:05:00")),
                             record(4, day(2), 9, "S3", "glu", all("0:01:00")),
                             // A stage never stamped: a test and a tube, in no mean that needs it.
                             record(5, day(3), 10, "S4", "GLU", {"", "0:10:00", "0:10:00", "0:10:00"}),
                             // The month before.
                             record(6, day(5, 1), 8, "P1", "GLU", all("0:30:00")),
                             record(7, day(6, 1), 9, "P2", "NA", all("0:02:00"))}));
        QVERIFY(scenario::create_reader(DATABASE, USER, PASSWORD));
        QVERIFY(scenario::write_settings(DATABASE, USER, PASSWORD));
        QVERIFY(scenario::write_setting_line(QStringLiteral("wkvx"), QStringLiteral("local_copy"),
                                             QStringLiteral("on")));
        QVERIFY(scenario::log_statements());
    }

    void month_from_the_copy()
    {
        scenario::run([&] {
            QVERIFY(scenario::connect());
            // Built in the background after connecting.
            QVERIFY(scenario::wait_until(
                [] { return local_copy_state_now() == local_copy_state::in_step; }, 30000));

            QVERIFY(scenario::click_text(QStringLiteral("Date range report")));
            QVERIFY(scenario::wait_until(on_report_screen));
            scenario::clear_statements();
            QVERIFY(scenario::click_text(QStringLiteral("GO")));
            QVERIFY(scenario::wait_until([] { return scenario::cell(26, 4) == QStringLiteral("5"); }));
            QCOMPARE(scenario::cell(9, 4), QStringLiteral("2")); // 08:00
            QCOMPARE(scenario::cell(9, 1), QStringLiteral("1:00:00"));
            QCOMPARE(scenario::row_texts(11), (QStringList{"", "", "0:30:00", "1", "1", "", "", "", "1"}));
            QCOMPARE(report_statements(), 0);

            // Compared with the month before: the Δ columns, still from the copy.
            QVERIFY(scenario::click_text_containing(QStringLiteral("Compare with the previous period")));
            QVERIFY(scenario::click_text(QStringLiteral("GO")));
            QVERIFY(scenario::wait_until([] { return scenario::grid()->GetColumnCount() == 13; }));
            QCOMPARE(scenario::cell(0, 10), QStringLiteral("Δ Median"));
            // 08:00: a median of 0:40:00 against 2:00:00 the month before.
            QCOMPARE(scenario::cell(9, 10), QStringLiteral("-1:20:00"));
            QCOMPARE(report_statements(), 0);

            // By test: most frequent first; "glu" is a code of its own.
            QVERIFY(scenario::click_text(QStringLiteral("By test")));
            QVERIFY(scenario::wait_until([] { return scenario::cell(1, 0) == QStringLiteral("GLU"); }));
            QCOMPARE(scenario::row_texts(1).mid(0, 3), (QStringList{"3", "2", "1:00:00"}));
            QCOMPARE(scenario::cell(3, 0), QStringLiteral("glu"));

            // A row opens its records (read from the server by key).
            QVERIFY(scenario::double_click_cell(1, 0));
            QVERIFY(scenario::wait_until(on_historic_screen));
            QVERIFY(scenario::wait_until([] {
                return scenario::cell(1, 4) == QStringLiteral("GLU") && scenario::cell(3, 4) == QStringLiteral("GLU");
            }));
            QCOMPARE(scenario::cell(3, 1), QStringLiteral("5")); // records 1, 2 and 5
            scenario::key(Qt::Key_Escape);
            QVERIFY(scenario::wait_until(on_report_screen));
            QCOMPARE(report_statements(), 0);
        });
    }
};

QUORVEL_TEST_MAIN(TestReportFromCopy)
#include "test_report_from_copy.moc"
