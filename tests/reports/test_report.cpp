// The date range report against the private test server, written into a real
// report pane.
#include "tests/support/panes.h"
#include "tests/support/testsupport.h"

#include "db/session.h"
#include "reports/report.h"

#include <QDateTime>
#include <QRegularExpression>

using Rows = QList<QList<QByteArray>>;

namespace {

const QByteArray DATABASE = "quorvel_t_report";

// The stamp `seconds` after a "yyyy-MM-dd HH:mm:ss" stamp (UTC); other texts
// are returned as they are.
QByteArray stamp_after(const QByteArray &stamp, qint64 seconds)
{
    const QList<QByteArray> parts = stamp.split(' ');
    const QDate date = QDate::fromString(QString::fromLatin1(parts.value(0)), QStringLiteral("yyyy-MM-dd"));
    const QTime time = QTime::fromString(QString::fromLatin1(parts.value(1)), QStringLiteral("HH:mm:ss"));
    if (parts.size() != 2 || !date.isValid() || !time.isValid())
        return stamp;
    return QDateTime(date, time, Qt::UTC).addSecs(seconds).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toLatin1();
}

// Seconds of a well-formed "H:MM:SS" text; 0 for anything else.
qint64 fixture_seconds(const QByteArray &duration)
{
    const QList<QByteArray> f = duration.split(':');
    return f.size() == 3 ? f[0].toLongLong() * 3600 + f[1].toLongLong() * 60 + f[2].toLongLong() : 0;
}

// One hreqtest_tat record with the values the report reads. The stamps follow
// one another as a laboratory's do: each is the previous one plus the duration
// between them, so they cross hours and midnights where dattat0 does not.
QList<QByteArray> record(int number, const QByteArray &tube, const QByteArray &stamp, const QByteArray &t01,
                         const QByteArray &t12 = "0:00:00", const QByteArray &t23 = "0:00:00",
                         const QByteArray &t34 = "0:00:00")
{
    const QByteArray stamp1 = stamp_after(stamp, fixture_seconds(t01));
    const QByteArray stamp2 = stamp_after(stamp1, fixture_seconds(t12));
    const QByteArray stamp3 = stamp_after(stamp2, fixture_seconds(t23));
    const QByteArray stamp4 = stamp_after(stamp3, fixture_seconds(t34));
    return {QByteArray::number(number), "O" + QByteArray::number(number), tube, "GLU", stamp, t01, stamp1, t12,
            stamp2, t23, stamp3, t34, stamp4, "1:00:00", "1:00:00", "1:00:00", "1:00:00"};
}

// Expectations "row,column=text".
void check_cells(const CGridCtrl *grid, const QStringList &cells)
{
    static const QRegularExpression form(QStringLiteral("^(\\d+),(\\d+)=(.*)$"));
    for (const QString &cell : cells) {
        const QRegularExpressionMatch m = form.match(cell);
        QVERIFY2(m.hasMatch(), qPrintable(cell));
        const int row = m.captured(1).toInt();
        const int column = m.captured(2).toInt();
        QCOMPARE(QStringLiteral("%1,%2=%3").arg(row).arg(column).arg(grid->GetItemText(row, column)), cell);
    }
}

} // namespace

class TestReport : public QObject {
    Q_OBJECT
    CGridCtrl *grid = nullptr;

    void load(const Rows &rows)
    {
        QVERIFY(fixture_exec("DELETE FROM `" + DATABASE + "`.hreqtest_tat"));
        QVERIFY(insert_rows(DATABASE, "hreqtest_tat", rows));
    }

private slots:
    void initTestCase()
    {
        if (!test_server_available())
            QSKIP("no test server (QUORVEL_TEST_SOCKET)");
        QVERIFY(create_tat_database(DATABASE));
        QVERIFY(connect_session(DATABASE));
    }

    void init()
    {
        grid = open_pane(3);
        QVERIFY(grid);
        report_from_text() = QStringLiteral("01/06/2014");
        report_to_text() = QStringLiteral("30/06/2014");
    }

    void cleanup() { remove_pane(result_pane_element(3)); }

    void figures_data()
    {
        QTest::addColumn<Rows>("rows");
        QTest::addColumn<QStringList>("cells");

        // Global TAT 600 and 1200 s at 08:10, 300 s at 09:30.
        QTest::newRow("hourly means and mean of means")
            << Rows{record(1, "100", "2014-06-05 08:10:00", "0:02:00", "0:03:00", "0:04:00", "0:01:00"),
                    record(2, "101", "2014-06-05 08:10:00", "0:04:00", "0:06:00", "0:08:00", "0:02:00"),
                    record(3, "102", "2014-06-06 09:30:00", "0:01:00", "0:02:00", "0:01:00", "0:01:00")}
            << QStringList{"9,0=08", "9,1=0:15:00", "9,2=0:03:00", "9,3=0:12:00", "9,4=2", "9,5=2",
                           "10,1=0:05:00", "10,2=0:01:00", "10,3=0:04:00", "10,4=1", "10,5=1",
                           "1,1=", "1,4=0", "1,5=0", "25,0=", "25,1=Mean: 0:10:00", "25,2=Mean: 0:02:00",
                           "25,3=Mean: 0:08:00", "25,4=Total: 3", "25,5=Total: 3"};
        QTest::newRow("mean truncates")
            << Rows{record(1, "100", "2014-06-05 10:00:00", "0:08:20"),
                    record(2, "101", "2014-06-05 10:59:00", "0:08:21")}
            << QStringList{"11,1=0:08:20", "11,4=2", "25,1=Mean: 0:08:20"};
        QTest::newRow("last second of the day and of the range")
            << Rows{record(1, "100", "2014-06-30 23:59:59", "0:00:10"),
                    record(2, "101", "2014-07-01 00:00:00", "0:00:10"),
                    record(3, "102", "2014-05-31 23:59:59", "0:00:10"),
                    record(4, "103", "2014-06-01 00:00:00", "0:00:20")}
            << QStringList{"24,4=1", "24,1=0:00:10", "1,4=1", "1,1=0:00:20", "25,4=Total: 2"};
        QTest::newRow("one tube in two hours")
            << Rows{record(1, "555", "2014-06-05 08:00:00", "0:01:00"),
                    record(2, "555", "2014-06-05 08:30:00", "0:01:00"),
                    record(3, "555", "2014-06-05 09:00:00", "0:01:00")}
            << QStringList{"9,4=2", "9,5=1", "10,4=1", "10,5=1", "25,4=Total: 3", "25,5=Total: 2"};
        QTest::newRow("tubes beyond 32 bits")
            << Rows{record(1, "3000000001", "2014-06-05 08:00:00", "0:01:00"),
                    record(2, "3000000002", "2014-06-05 08:10:00", "0:01:00")}
            << QStringList{"9,5=2", "25,5=Total: 2"};
        QTest::newRow("tubes equal modulo 2^32")
            << Rows{record(1, "4294967297", "2014-06-05 08:00:00", "0:01:00"),
                    record(2, "1", "2014-06-05 08:10:00", "0:01:00")}
            << QStringList{"9,4=2", "9,5=2", "25,5=Total: 2"};
        QTest::newRow("tubes with leading zeros")
            << Rows{record(1, "0123", "2014-06-05 08:00:00", "0:01:00"),
                    record(2, "123", "2014-06-05 08:10:00", "0:01:00"),
                    record(3, "0123", "2014-06-05 08:20:00", "0:01:00")}
            << QStringList{"9,4=3", "9,5=2", "25,5=Total: 2"};
        QTest::newRow("tubes with letters")
            << Rows{record(1, "A123", "2014-06-05 08:00:00", "0:01:00"),
                    record(2, "B123", "2014-06-05 08:10:00", "0:01:00"),
                    record(3, "123", "2014-06-05 08:20:00", "0:01:00"),
                    record(4, "A123", "2014-06-05 08:30:00", "0:01:00")}
            << QStringList{"9,4=4", "9,5=3"};
        // Every later stage falls in another hour (the first) or on the next
        // day (the second); the hour is that of stage 0.
        QTest::newRow("stages past the hour and past midnight")
            << Rows{record(1, "100", "2014-06-05 08:50:00", "0:20:00", "0:45:00", "1:10:00", "0:30:00"),
                    record(2, "101", "2014-06-05 23:40:00", "0:30:00", "2:00:00", "0:15:00", "0:05:00")}
            << QStringList{"9,4=1", "9,1=2:45:00", "9,2=0:20:00", "9,3=2:25:00", "10,4=0", "24,4=1",
                           "24,1=2:50:00", "24,2=0:30:00", "24,3=2:20:00", "1,4=0", "25,4=Total: 2"};
        QTest::newRow("hours beyond two digits")
            << Rows{record(1, "100", "2014-06-05 07:00:00", "25:00:00")}
            << QStringList{"8,1=25:00:00", "8,2=25:00:00", "8,3=0:00:00", "25,1=Mean: 25:00:00"};
        QTest::newRow("duration without three fields counts but adds nothing")
            << Rows{record(1, "100", "2014-06-05 12:00:00", "0:10:00"),
                    record(2, "101", "2014-06-05 12:00:00", "0:10:00", "10:00")}
            << QStringList{"13,4=2", "13,5=2", "13,1=0:05:00", "13,2=0:05:00"};
        QTest::newRow("extra duration fields are ignored")
            << Rows{record(1, "100", "2014-06-05 12:00:00", "0:10:00:99")}
            << QStringList{"13,1=0:10:00", "13,4=1"};
        QTest::newRow("sums beyond 32 bits")
            << Rows{record(1, "100", "2014-06-05 12:00:00", "1000000:00:00"),
                    record(2, "101", "2014-06-05 12:00:00", "1000000:00:00")}
            << QStringList{"13,1=1000000:00:00", "13,4=2"};
        QTest::newRow("empty durations are not selected")
            << Rows{record(1, "100", "2014-06-05 12:00:00", ""), record(2, "101", "2014-06-05 12:00:00", "0:00:30")}
            << QStringList{"13,4=1", "13,1=0:00:30"};
        // A stamp without a blank or with an hour outside 0 to 23 is left out;
        // an hour field without digits reads as hour 0.
        QTest::newRow("odd time stamps")
            << Rows{record(1, "100", "2014-06-05", "0:01:00"), record(2, "101", "2014-06-05 24:00:00", "0:01:00"),
                    record(3, "102", "2014-06-05 -1:00:00", "0:01:00"),
                    record(4, "103", "2014-06-05  8:00:00", "0:02:00"), record(5, "104", "2014-06-05 x", "0:04:00"),
                    record(6, "105", "2014-06-05 7:5", "0:03:00"), record(7, "", "2014-06-05 07:10:00", "0:05:00")}
            << QStringList{"1,4=2", "1,5=2", "1,2=0:03:00", "8,4=2", "8,5=2", "8,2=0:04:00", "9,4=0",
                           "24,4=0", "25,2=Mean: 0:03:30", "25,4=Total: 4", "25,5=Total: 4"};
        QTest::newRow("no records")
            << Rows{}
            << QStringList{"1,4=0", "24,5=0", "1,1=", "25,1=", "25,2=", "25,3=", "25,4=Total: 0",
                           "25,5=Total: 0"};
    }

    void figures()
    {
        QFETCH(Rows, rows);
        QFETCH(QStringList, cells);
        load(rows);
        QCOMPARE(run_date_range_report(), 0);
        check_cells(grid, cells);
        // Header and hour labels stay.
        QCOMPARE(grid->GetItemText(0, 1), QStringLiteral("Global TAT"));
        QCOMPARE(grid->GetItemText(24, 0), QStringLiteral("23"));
    }

    void accumulators_are_64_bit()
    {
        load({record(1, "100", "2014-06-05 12:00:00", "1000000:00:00"),
              record(2, "101", "2014-06-05 12:00:00", "1000000:00:00")});
        QCOMPARE(run_date_range_report(), 0);
        QCOMPARE(report_sums().preana_tat_sum[12], uint64_t(7200000000ULL));
        QCOMPARE(report_sums().global_tat_sum[12], uint64_t(7200000000ULL));
        QCOMPARE(report_sums().chain_tat_sum[12], uint64_t(0));
        QCOMPARE(report_sums().tests_per_hour[12], uint64_t(2));
    }

    void from_after_to()
    {
        load({record(1, "100", "2014-06-05 08:10:00", "0:10:00")});
        report_from_text() = QStringLiteral("30/06/2014");
        report_to_text() = QStringLiteral("01/06/2014");
        QCOMPARE(run_date_range_report(), 0);
        for (int r = 1; r <= 24; ++r) {
            QCOMPARE(grid->GetItemText(r, 4), QStringLiteral("0"));
            QCOMPARE(grid->GetItemText(r, 5), QStringLiteral("0"));
            for (int c = 1; c <= 3; ++c)
                QCOMPARE(grid->GetItemText(r, c), QString());
        }
        check_cells(grid, {"25,1=", "25,2=", "25,3=", "25,4=Total: 0", "25,5=Total: 0"});
    }

    void malformed_dates_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<int>("result");
        QTest::newRow("From with dashes") << "2014-06-01" << "30/06/2014" << -1;
        QTest::newRow("From with four fields") << "01/06/2014/1" << "30/06/2014" << -1;
        QTest::newRow("To with two fields") << "01/06/2014" << "30/06" << -2;
        QTest::newRow("both") << "" << "" << -1;
    }

    void malformed_dates()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(int, result);
        load({record(1, "100", "2014-06-05 08:10:00", "0:10:00")});
        QCOMPARE(run_date_range_report(), 0);
        QCOMPARE(grid->GetItemText(9, 4), QStringLiteral("1"));

        report_from_text() = from;
        report_to_text() = to;
        QVERIFY(report_statement().isEmpty());
        const uint32_t sent = db_session().statements_executed;
        QCOMPARE(run_date_range_report(), result);
        QCOMPARE(db_session().statements_executed, sent);
        for (int r = 1; r <= 25; ++r)
            for (int c = 1; c <= 5; ++c)
                QCOMPARE(grid->GetItemText(r, c), QString());
        QCOMPARE(grid->GetItemText(0, 5), QStringLiteral("Number of tubes"));
        QCOMPARE(grid->GetItemText(9, 0), QStringLiteral("08"));
    }

    void statement()
    {
        report_from_text() = QStringLiteral("1/6/2014");
        report_to_text() = QStringLiteral(" 30/x/14");
        QCOMPARE(report_statement(),
                 QByteArray("SELECT * FROM hreqtest_tat WHERE timdiff01<>'' AND timdiff12<>'' AND "
                            "timdiff23<>'' AND timdiff34<>'' AND dattat0>='2014-06-01 00:00:00' AND "
                            "dattat0<='0014-00-30 23:59:59'"));
    }

    void run_twice_gives_the_same()
    {
        load({record(1, "100", "2014-06-05 08:10:00", "0:10:00"), record(2, "100", "2014-06-05 08:20:00", "0:20:00"),
              record(3, "200", "2014-06-05 09:10:00", "1:10:00"), record(4, "100", "2014-06-07 09:10:00", "0:01:00")});
        QCOMPARE(run_date_range_report(), 0);
        const QList<QStringList> first = grid_rows(grid);
        const report_accumulators sums = report_sums();
        QCOMPARE(first.at(9).at(5), QStringLiteral("1"));
        QCOMPARE(first.at(10).at(5), QStringLiteral("2"));
        QCOMPARE(run_date_range_report(), 0);
        QCOMPARE(grid_rows(grid), first);
        QVERIFY(memcmp(&sums, &report_sums(), sizeof sums) == 0);
    }

    void failed_statement()
    {
        load({record(1, "100", "2014-06-05 08:10:00", "0:10:00")});
        QCOMPARE(run_date_range_report(), 0);
        db_close(); // nothing open: the statement fails without a prompt
        const int result = run_date_range_report();
        QVERIFY(connect_session(DATABASE));
        QCOMPARE(result, -3);
        QCOMPARE(grid->GetItemText(9, 4), QString());
        QCOMPARE(grid->GetItemText(25, 4), QString());
        // The next run counts its tubes afresh.
        QCOMPARE(run_date_range_report(), 0);
        QCOMPARE(grid->GetItemText(9, 5), QStringLiteral("1"));
    }

    void short_rows_are_ignored()
    {
        report_sums() = report_accumulators{};
        QByteArray values[17] = {"1", "O1", "100", "GLU", "2014-06-05 08:10:00", "0:10:00", "", "0:00:00", "",
                                 "0:00:00", "", "0:00:00", "", "", "", "", ""};
        char *pointers[17];
        for (int i = 0; i < 17; ++i)
            pointers[i] = values[i].data();
        QCOMPARE(report_row_callback(nullptr, 12, pointers), 0);
        QCOMPARE(report_sums().tests_per_hour[8], uint64_t(0));
        QCOMPARE(report_row_callback(nullptr, 17, pointers), 0);
        QCOMPARE(report_sums().tests_per_hour[8], uint64_t(1));
        QCOMPARE(report_sums().preana_tat_sum[8], uint64_t(600));
        // A stamp without a blank or with an hour out of range is not counted.
        values[4] = "2014-06-05";
        pointers[4] = values[4].data();
        QCOMPARE(report_row_callback(nullptr, 17, pointers), 0);
        values[4] = "2014-06-05 24:00:00";
        pointers[4] = values[4].data();
        QCOMPARE(report_row_callback(nullptr, 17, pointers), 0);
        uint64_t tests = 0;
        for (int h = 0; h < 24; ++h)
            tests += report_sums().tests_per_hour[h];
        QCOMPARE(tests, uint64_t(1));
    }

    void labels()
    {
        report_from_text() = QStringLiteral("01/06/2014");
        report_to_text() = QStringLiteral("30/06/2014");
        QCOMPARE(from_label(), QStringLiteral("From: 01/06/2014"));
        QCOMPARE(to_label(), QStringLiteral("to: 30/06/2014"));
    }

    void new_visit_starts_empty()
    {
        load({record(1, "100", "2014-06-05 08:10:00", "0:10:00")});
        QCOMPARE(run_date_range_report(), 0);
        QCOMPARE(grid->GetItemText(9, 4), QStringLiteral("1"));
        grid = open_pane(3);
        QCOMPARE(grid->GetItemText(9, 4), QString());
        QCOMPARE(grid->GetItemText(25, 4), QString());
        QCOMPARE(grid->GetItemText(9, 0), QStringLiteral("08"));
    }
};

QUORVEL_TEST_MAIN(TestReport)
#include "test_report.moc"
