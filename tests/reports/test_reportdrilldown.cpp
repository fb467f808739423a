// A report row's records on the private server: on every row of the hour,
// test and day views, the historic table's selection holds exactly the
// row's "Number of tests" (the count its screen shows), whatever the stamps
// hold and whatever the table's character set.
#include "db/rowcache.h"
#include "db/session.h"
#include "reports/report.h"
#include "tests/support/reportfixture.h"
#include "tests/support/testsupport.h"

#include <QTest>

namespace {

const QByteArray DATABASE = "quorvel_t_report_drilldown";

QList<QByteArray> record(int n, const QByteArray &code, const QByteArray &stamp, const QByteArray &t01 = "0:10:00")
{
    return {QByteArray::number(n), "O" + QByteArray::number(n), "T" + QByteArray::number(n % 7), code, stamp,
            t01, "2014-06-15 08:10:00", "0:00:00", "2014-06-15 08:10:00", "0:00:00", "2014-06-15 08:10:00", "0:01:00",
            "2014-06-15 08:11:00", "1:00:00", "1:00:00",
            "1:00:00", "1:00:00"};
}

// Stamps the program reads by its rule, not as the server compares them.
Rows odd_records()
{
    Rows rows;
    int n = 1;
    const QList<QByteArray> stamps = {
        "2014-06-15 08:00:00",  "2014-06-15 8:00:00",    "2014-06-15  08:00:00",
        "2014-06-2 10:00:00",   "2014-06-15 24:00:00",   "2014-06-15 25:00:00",
        "2014-06-15",           "2014-06-15 9:5",        "2014-06-16 23:59:59",
        QByteArray("2014-06-1\0 07:00:00", 19),          QByteArray("2014-06-15 09\0:00:00", 19),
        "2014-06-03 00:00:00",  "2014-06-30 12:00:00"};
    const QList<QByteArray> codes = {"GLU", "NA", "\xc3\x89LEC", "K", "O'K"}; // ÉLEC in UTF-8
    for (int round = 0; round < 3; ++round)
        for (const QByteArray &stamp : stamps)
            rows.append(record(n, codes[n % codes.size()], stamp, n % 5 == 0 ? "x" : "0:10:00")), ++n;
    return rows;
}

} // namespace

class TestReportDrillDown : public QObject {
    Q_OBJECT
    CGridCtrl *grid = nullptr;

private slots:
    void initTestCase() { QUORVEL_OPEN_TEST_DATABASE(DATABASE); }
    void cleanupTestCase()
    {
        db_close();
        fixture_exec("DROP DATABASE IF EXISTS `" + DATABASE + "`;");
    }

    void row_opens_its_tests_data()
    {
        QTest::addColumn<QByteArray>("charset");
        QTest::newRow("utf8mb4") << QByteArray("utf8mb4");
        QTest::newRow("latin1") << QByteArray("latin1");
    }

    void row_opens_its_tests()
    {
        QFETCH(QByteArray, charset);
        // Room for a stamp of two blanks.
        QVERIFY(fixture_exec("ALTER TABLE `" + DATABASE + "`.hreqtest_tat CONVERT TO CHARACTER SET " + charset +
                             ", MODIFY dattat0 VARCHAR(24) DEFAULT ''"));
        QVERIFY(load_historic(DATABASE, odd_records()));
        report_from_text() = QStringLiteral("01/06/2014");
        report_to_text() = QStringLiteral("30/06/2014");
        QCOMPARE(run_date_range_report(), 0);
        int opened = 0;
        bool accented = false;
        for (const report_view_id view : {REPORT_BY_HOUR, REPORT_BY_TEST, REPORT_BY_DAY}) {
            set_report_view(view);
            const QList<QStringList> rows = report_rows(view);
            const int count_column = view == REPORT_BY_TEST ? 1 : 4;
            for (int r = 1; r < rows.size(); ++r) {
                report_selection selection;
                if (!report_row_selection(r, &selection)) {
                    // Only the summary and "All tests" stand for no records of their own.
                    QVERIFY2(rows[r][0].isEmpty() || rows[r][0] == QStringLiteral("All tests"),
                             qPrintable(rows[r].join(',')));
                    continue;
                }
                const uint64_t tests = rows[r][count_column].toULongLong();
                QCOMPARE(selection.count, tests);
                // What the historic screen counts and shows for the row.
                set_table_selection(TABLE_HISTORIC, selection.condition, global_tat_expression() + " DESC, numhistoric");
                const int counted = row_count_refresh(TABLE_HISTORIC);
                const int held = held_row_count(TABLE_HISTORIC);
                QCOMPARE(counted, held);
                clear_table_selection(TABLE_HISTORIC);
                QVERIFY2(uint64_t(held) == tests, qPrintable(QStringLiteral("%1: %2 tests, %3 opened")
                                                                 .arg(rows[r][0], rows[r][count_column])
                                                                 .arg(held)));
                QCOMPARE(numbers_of(selection.condition).size(), qsizetype(tests));
                accented = accented || rows[r][0] == QStringLiteral("\u00c9LEC");
                opened += tests > 0;
            }
        }
        set_report_view(REPORT_BY_HOUR);
        QVERIFY(accented);
        QVERIFY2(opened >= 15, qPrintable(QString::number(opened))); // 8 hours, 5 codes, 5 days
        // Every record of the range is a test of "All tests".
        const QList<QStringList> hourly = report_rows(REPORT_BY_HOUR);
        QCOMPARE(hourly[REPORT_ALL_ROW][4], QString::number(odd_records().size()));
    }
};

QUORVEL_TEST_MAIN(TestReportDrillDown)
#include "test_reportdrilldown.moc"
