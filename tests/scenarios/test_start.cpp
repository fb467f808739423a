// Quorvel started as `main` starts it: the settings file's connection, the
// main screen, a report run by its button, closed by Ctrl+Q.
#include "tests/scenarios/scenario.h"

#include <QDate>

namespace {
const QByteArray DATABASE = "quorvel_scenario_start";
const QByteArray USER = "scenario_start";
const QByteArray PASSWORD = "start-reader-1";

// A finished test of this month at 08:00 with four durations of `each`.
QList<QByteArray> record(int id, const QByteArray &each)
{
    // The first of the current month is never later than today, so the records are in the past on
    // whatever day the test runs.
    const QByteArray stamp =
        QDate(QDate::currentDate().year(), QDate::currentDate().month(), 1).toString(Qt::ISODate).toLatin1() +
        " 08:00:00";
    // The four durations add up to the test's whole time: 0:10:00 each gives 40 minutes, 0:20:00
    // each gives 80.
    return {QByteArray::number(id), "O" + QByteArray::number(id), "S" + QByteArray::number(id), "GLU",
            stamp, each, stamp, each, stamp, each, stamp, each, stamp, "1:00:00", "1:00:00", "1:00:00", "1:00:00"};
}
} // namespace

class TestStart : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // A skip here also skips the test function below, which needs the database.
        if (!test_server_available())
            QSKIP("no test server (QUORVEL_TEST_SOCKET)");
        QVERIFY(create_tat_database(DATABASE));
        QVERIFY(insert_rows(DATABASE, "hreqtest_tat", {record(1, "0:10:00"), record(2, "0:20:00")}));
        QVERIFY(scenario::create_reader(DATABASE, USER, PASSWORD));
        QVERIFY(scenario::write_settings(DATABASE, USER, PASSWORD));
        QVERIFY(scenario::log_statements());
    }

    void connect_and_run_a_report()
    {
        scenario::run([] {
            QCOMPARE(scenario::window()->windowTitle(), QStringLiteral("Quorvel"));
            // Starting the program does not connect it; that takes the step below.
            QVERIFY(scenario::texts().contains(QStringLiteral("Not connected")));
            QVERIFY(scenario::connect());
            QVERIFY(scenario::texts().contains(QStringLiteral("2"))); // the historic count
            QVERIFY(scenario::click_text(QStringLiteral("Date range report")));
            QVERIFY(scenario::wait_until([] { return scenario::grid() != nullptr; }));
            // Drops what connecting has logged, so that the statement looked for below must come
            // from GO.
            scenario::clear_statements();
            QVERIFY(scenario::click_text(QStringLiteral("GO")));
            // Row 26 comes after the hourly rows and column 4 holds the number of tests, so both
            // records have been read once it shows 2.
            QVERIFY(scenario::wait_until([] { return scenario::cell(26, 4) == QStringLiteral("2"); }));
            // Row 1 is hour 0, which puts 08:00 in row 9. Column 1 is the mean whole time: (40 +
            // 80) / 2 = 60 minutes.
            QCOMPARE(scenario::cell(9, 1), QStringLiteral("1:00:00")); // 08:00, the mean of 40 and 80 min
            const QStringList seen = scenario::statements(USER);
            QVERIFY2(!seen.filter(QStringLiteral("FROM hreqtest_tat WHERE")).isEmpty(), qPrintable(seen.join('\n')));
            scenario::key(Qt::Key_Escape);
            QVERIFY(scenario::wait_until([] { return scenario::texts().contains(QStringLiteral("Online")); }));
        });
    }
};

QUORVEL_TEST_MAIN(TestStart)
#include "test_start.moc"
