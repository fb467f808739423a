// The date range report against the private test server, written into a real
// report pane: the designed cells, then the figures added beside them (median,
// 90th percentile, share within target, tests left out, "All tests", the view
// per test code and the records behind a row) on small fixtures known by hand.
#include "tests/support/panes.h"
#include "tests/support/reportfixture.h"
#include "tests/support/testsupport.h"

#include "db/session.h"
#include "draw/surface.h"
#include "kit/text.h"
#include "reports/progress.h"
#include "reports/report.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QRegularExpression>

namespace {

// The same name serves the fixture loader, each reconnect and the raw SQL of the generated month,
// so the rows a test writes are the rows its report reads.
const QByteArray DATABASE = "quorvel_t_report";

// The stamp `seconds` after a "yyyy-MM-dd HH:mm:ss" stamp (UTC); other texts
// are returned as they are.
QByteArray stamp_after(const QByteArray &stamp, qint64 seconds)
{
    // The split cuts at each blank, so a stamp with two blanks gives three parts and is returned
    // unchanged further down. value() yields an empty text for a part that is not there, which
    // lets both parses run before the part count is checked.
    const QList<QByteArray> parts = stamp.split(' ');
    const QDate date = QDate::fromString(QString::fromLatin1(parts.value(0)), QStringLiteral("yyyy-MM-dd"));
    const QTime time = QTime::fromString(QString::fromLatin1(parts.value(1)), QStringLiteral("HH:mm:ss"));
    // Odd stamps must reach the table untouched because some tests are about them: "2014-06-05
    // 24:00:00" has no valid QTime and "2014-06-05 7:5" does not fit HH:mm:ss, so both come back
    // as given.
    if (parts.size() != 2 || !date.isValid() || !time.isValid())
        return stamp;
    // UTC has no clock changes, so the added seconds move the stamp by exactly that much:
    // "2014-06-05 23:40:00" plus 1800 is "2014-06-06 00:10:00".
    return QDateTime(date, time, Qt::UTC).addSecs(seconds).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toLatin1();
}

// Seconds of a well-formed "H:MM:SS" text; 0 for anything else.
qint64 fixture_seconds(const QByteArray &duration)
{
    // The hours field is not limited to two digits or to a day, so "25:00:00" gives 90000.
    // "0:10:00:99" has four fields and gives 0, which leaves the following stamp equal to the one
    // before it.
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
    // Each stamp builds on the one before, so the order of these four lines matters. With 08:50:00
    // and durations of 0:20:00, 0:45:00, 1:10:00 and 0:30:00 they become 09:10:00, 09:55:00,
    // 11:05:00 and 11:35:00.
    const QByteArray stamp1 = stamp_after(stamp, fixture_seconds(t01));
    const QByteArray stamp2 = stamp_after(stamp1, fixture_seconds(t12));
    const QByteArray stamp3 = stamp_after(stamp2, fixture_seconds(t23));
    const QByteArray stamp4 = stamp_after(stamp3, fixture_seconds(t34));
    // The seventeen values stand in the table's column order, the same order the generated month's
    // INSERT uses: number, order, tube, code, stage 0 stamp, then four pairs of duration and
    // stamp, then four thresholds. The code is fixed to GLU and the thresholds to one hour each,
    // so tests that vary those use lasting() or staged().
    return {QByteArray::number(number), "O" + QByteArray::number(number), tube, "GLU", stamp, t01, stamp1, t12,
            stamp2, t23, stamp3, t34, stamp4, "1:00:00", "1:00:00", "1:00:00", "1:00:00"};
}

// Twelve tests of 99,999 hours at 12:00: their sum passes 32 bits.
Rows twelve_long_tests()
{
    // 99,999 hours are 359,996,400 s. Eleven of them still fit an unsigned 32-bit sum, twelve make
    // 4,319,956,800 and pass its limit of 4,294,967,295, so the count must not be lowered. The
    // tubes "11" to "112" all differ.
    Rows rows;
    for (int i = 1; i <= 12; ++i)
        rows << record(i, "1" + QByteArray::number(i), "2014-06-05 12:00:00", "99999:00:00");
    return rows;
}


// A test of a global TAT of `seconds`, all of it before stage 1.
QList<QByteArray> lasting(int number, const QByteArray &tube, const QByteArray &code, const QByteArray &stamp0,
                          int seconds, const Texts &thresholds = ONE_HOUR_EACH)
{
    // The cast to unsigned means seconds must not be negative; negative durations are written as
    // text through staged() instead.
    const QByteArray t01 = format_duration_seconds(uint64_t(seconds)).toLatin1();
    // With the other three durations at zero, the global and the pre-analytic figure are equal and
    // the chain figure is 0:00:00, so one number decides the median, percentile and target of a
    // test.
    return staged(number, tube, code, stamp0, {t01, "0:00:00", "0:00:00", "0:00:00"}, thresholds);
}

} // namespace

class TestReport : public QObject {
    Q_OBJECT
    CGridCtrl *grid = nullptr;

    // QVERIFY returns from this helper alone, so after a failed load the calling test is marked
    // failed but still goes on to its next line.
    void load(const Rows &rows) { QVERIFY(load_historic(DATABASE, rows)); }

    // The run again over a compressed TCP connection (the path compress=on
    // and auto on a laboratory network take): both views cell for cell as
    // the streamed run over the socket gave them.
    void same_figures_compressed()
    {
        // Expects a finished run shown in the hour view. Both views are taken now because the
        // second run overwrites the grid, and switching the view redraws from the figures already
        // read.
        const QList<QStringList> hourly = grid_rows(grid);
        set_report_view(REPORT_BY_TEST);
        const QList<QStringList> by_test = grid_rows(grid);
        set_report_view(REPORT_BY_HOUR);
        db_connect_options options;
        options.compress = COMPRESS_ON;
        // A numeric host with a port makes this a TCP connection, with the port taken from the
        // environment. It replaces the session the other tests share.
        QVERIFY(db_connect("127.0.0.1:" + qgetenv("QUORVEL_TEST_PORT"), DATABASE, "root", "", options) == 0);
        // The outcome goes into locals and is judged after the usual session is back. A failing
        // check returns at once, and if it stood here the following tests would run over the
        // compressed connection.
        const bool compressed = db_compressed();
        const int rc = run_date_range_report();
        const QList<QStringList> hourly_compressed = grid_rows(grid);
        set_report_view(REPORT_BY_TEST);
        const QList<QStringList> by_test_compressed = grid_rows(grid);
        set_report_view(REPORT_BY_HOUR);
        QVERIFY(connect_session(DATABASE));
        // If the server had declined compression, equal cells would say nothing about that path,
        // so the flag is checked before the figures.
        QVERIFY(compressed);
        QCOMPARE(rc, 0);
        QCOMPARE(hourly_compressed, hourly);
        QCOMPARE(by_test_compressed, by_test);
    }

    // The run again when the server would scan the whole table for a range
    // its index narrows to at most a third of the rows by the server's
    // estimates (which run over the rows in large ranges; the server plans a
    // scan from about a sixth): 380 records in June 2014 whose dattat0 has
    // no blank (tests of "All tests", their code and day, in no hour row),
    // then `after` records after the range. The reading then names the
    // index, and every view is cell for cell as the server's own plan read it.
    void same_figures_by_index(int after)
    {
        const QByteArray table = "`" + DATABASE + "`.hreqtest_tat";
        QVERIFY(fixture_exec("INSERT INTO " + table + " (numhistoric, codsid, codtest, dattat0, timdiff01) SELECT "
                             "1000000 + seq, seq, 'GLU', '2014-06-05', '0:10:00' FROM seq_1_to_380"));
        QVERIFY(fixture_exec("ANALYZE TABLE " + table));
        QCOMPARE(run_date_range_report(), 0);
        QList<QList<QStringList>> views;
        for (report_view_id view : {REPORT_BY_HOUR, REPORT_BY_TEST, REPORT_BY_DAY, REPORT_DISTRIBUTION}) {
            set_report_view(view);
            views.append(grid_rows(grid));
        }
        set_report_view(REPORT_BY_HOUR);
        QVERIFY(fixture_exec("INSERT INTO " + table + " (numhistoric, codsid, codtest, dattat0, timdiff01) SELECT "
                             "1000380 + seq, seq, 'GLU', '2015-01-01 08:00:00', '0:10:00' FROM seq_1_to_" +
                             QByteArray::number(after)));
        QVERIFY(fixture_exec("ANALYZE TABLE " + table));
        const int rc = run_date_range_report();
        const QByteArray sent = report_read_statement();
        QList<QList<QStringList>> by_index;
        for (report_view_id view : {REPORT_BY_HOUR, REPORT_BY_TEST, REPORT_BY_DAY, REPORT_DISTRIBUTION}) {
            set_report_view(view);
            by_index.append(grid_rows(grid));
        }
        set_report_view(REPORT_BY_HOUR);
        QVERIFY(fixture_exec("DELETE FROM " + table + " WHERE numhistoric > 1000000"));
        QCOMPARE(rc, 0);
        QVERIFY2(sent.contains(" FROM hreqtest_tat FORCE INDEX (`dattat0`) WHERE "), sent.constData());
        QCOMPARE(by_index, views);
    }

private slots:
    void initTestCase()
    {
        QUORVEL_OPEN_TEST_DATABASE(DATABASE);
    }

    // QtTest calls this before each test function and again before each data row, so each row
    // starts with a new pane and the range of June 2014. Tests that need other dates overwrite the
    // two texts afterwards.
    void init()
    {
        grid = open_pane(3);
        QVERIFY(grid);
        report_from_text() = QStringLiteral("01/06/2014");
        report_to_text() = QStringLiteral("30/06/2014");
    }

    // This also runs after a failed test, so a test that stops in the test view does not hand that
    // view to the next one. The view is set back while the pane still exists.
    void cleanup()
    {
        set_report_view(REPORT_BY_HOUR);
        remove_pane(result_pane_element(3));
    }

    // A cell reads "row,column=text". An hour's row is the hour plus one, so 08 is row 9; row 25
    // holds the means and totals. In the first fixture hour 08 has a mean of 900 s and hour 09 of
    // 300 s, and row 25 takes the mean of these two, 600 s or 0:10:00. The mean over the three
    // tests would be 700 s. Hours without tests do not enter it.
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
        // 500 s and 501 s have a mean of 500.5 s, which is shown as 0:08:20 and not rounded up to
        // 0:08:21. The second stamp at 10:59 still belongs to hour 10.
        QTest::newRow("mean truncates")
            << Rows{record(1, "100", "2014-06-05 10:00:00", "0:08:20"),
                    record(2, "101", "2014-06-05 10:59:00", "0:08:21")}
            << QStringList{"11,1=0:08:20", "11,4=2", "25,1=Mean: 0:08:20"};
        // Both ends of the range count: the records at 23:59:59 on 30 June and at 00:00:00 on 1
        // June are in, while those one second outside are not.
        QTest::newRow("last second of the day and of the range")
            << Rows{record(1, "100", "2014-06-30 23:59:59", "0:00:10"),
                    record(2, "101", "2014-07-01 00:00:00", "0:00:10"),
                    record(3, "102", "2014-05-31 23:59:59", "0:00:10"),
                    record(4, "103", "2014-06-01 00:00:00", "0:00:20")}
            << QStringList{"24,4=1", "24,1=0:00:10", "1,4=1", "1,1=0:00:20", "25,4=Total: 2"};
        // Tubes are counted distinct within an hour and then added up. Tube 555 counts once in 08
        // and once in 09, so the total is 2 although there is a single tube.
        QTest::newRow("one tube in two hours")
            << Rows{record(1, "555", "2014-06-05 08:00:00", "0:01:00"),
                    record(2, "555", "2014-06-05 08:30:00", "0:01:00"),
                    record(3, "555", "2014-06-05 09:00:00", "0:01:00")}
            << QStringList{"9,4=2", "9,5=1", "10,4=1", "10,5=1", "25,4=Total: 3", "25,5=Total: 2"};
        // Both numbers exceed 2,147,483,647. A conversion that stops at the largest signed 32-bit
        // value would turn them into one tube.
        QTest::newRow("tubes beyond 32 bits")
            << Rows{record(1, "3000000001", "2014-06-05 08:00:00", "0:01:00"),
                    record(2, "3000000002", "2014-06-05 08:10:00", "0:01:00")}
            << QStringList{"9,5=2", "25,5=Total: 2"};
        // 4294967297 is 2^32 + 1, so cutting it to 32 bits leaves 1, the number of the other tube.
        // The expected 2 shows that the two stay apart.
        QTest::newRow("tubes equal modulo 2^32")
            << Rows{record(1, "4294967297", "2014-06-05 08:00:00", "0:01:00"),
                    record(2, "1", "2014-06-05 08:10:00", "0:01:00")}
            << QStringList{"9,4=2", "9,5=2", "25,5=Total: 2"};
        // Tubes are compared as text: "0123" and "123" are two tubes, while the repeated "0123"
        // adds a test but no tube.
        QTest::newRow("tubes with leading zeros")
            << Rows{record(1, "0123", "2014-06-05 08:00:00", "0:01:00"),
                    record(2, "123", "2014-06-05 08:10:00", "0:01:00"),
                    record(3, "0123", "2014-06-05 08:20:00", "0:01:00")}
            << QStringList{"9,4=3", "9,5=2", "25,5=Total: 2"};
        // Read as numbers, A123 and B123 would both be 0 and fall together. As texts they give
        // three tubes for four tests, since A123 occurs twice.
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
        // A duration over a day is shown in hours without wrapping, and the test stays in the hour
        // of its first stamp, row 8 for 07.
        QTest::newRow("hours beyond two digits")
            << Rows{record(1, "100", "2014-06-05 07:00:00", "25:00:00")}
            << QStringList{"8,1=25:00:00", "8,2=25:00:00", "8,3=0:00:00", "25,1=Mean: 25:00:00"};
        // A malformed duration leaves the test out of the means that need it;
        // it is still a test and a tube.
        QTest::newRow("duration without three fields is left out of its means")
            << Rows{record(1, "100", "2014-06-05 12:00:00", "0:10:00"),
                    record(2, "101", "2014-06-05 12:00:00", "0:10:00", "10:00")}
            << QStringList{"13,4=2", "13,5=2", "13,1=0:10:00", "13,2=0:10:00", "13,3=0:00:00", "13,9=1"};
        // The broken field is the first duration, which both the global and the pre-analytic mean
        // need, so these are blank. The chain mean uses the other three durations, which are sound
        // zeros, and shows 0:00:00.
        QTest::newRow("four duration fields are malformed")
            << Rows{record(1, "100", "2014-06-05 12:00:00", "0:10:00:99")}
            << QStringList{"13,1=", "13,2=", "13,3=0:00:00", "13,4=1", "13,9=1"};
        // The mean divides the sum back to 99,999 hours. A sum wrapped at 32 bits would leave
        // 24,989,504 s and show 578:27:38 instead.
        QTest::newRow("sums beyond 32 bits")
            << twelve_long_tests()
            << QStringList{"13,1=99999:00:00", "13,4=12"};
        // An empty duration is not read as zero: averaging it in would give 0:00:15 and not the
        // expected 0:00:30. Row 26 shows the same test and left-out counts for the whole range.
        QTest::newRow("an empty stage counts as a test and a tube, left out of the means")
            << Rows{record(1, "100", "2014-06-05 12:00:00", ""), record(2, "101", "2014-06-05 12:00:00", "0:00:30")}
            << QStringList{"13,4=2", "13,5=2", "13,1=0:00:30", "13,2=0:00:30", "13,9=1", "26,4=2", "26,9=1"};
        // A stamp without a blank or with an hour outside 0 to 23 is left out;
        // an hour field without digits reads as hour 0.
        QTest::newRow("odd time stamps")
            << Rows{record(1, "100", "2014-06-05", "0:01:00"), record(2, "101", "2014-06-05 24:00:00", "0:01:00"),
                    record(3, "102", "2014-06-05 -1:00:00", "0:01:00"),
                    record(4, "103", "2014-06-05  8:00:00", "0:02:00"), record(5, "104", "2014-06-05 x", "0:04:00"),
                    record(6, "105", "2014-06-05 7:5", "0:03:00"), record(7, "", "2014-06-05 07:10:00", "0:05:00")}
            << QStringList{"1,4=2", "1,5=2", "1,2=0:03:00", "8,4=2", "8,5=2", "8,2=0:04:00", "9,4=0",
                           "24,4=0", "25,2=Mean: 0:03:30", "25,4=Total: 4", "25,5=Total: 4"};
        // Without tests the counts show 0 but the times stay blank, and in row 25 the "Mean: "
        // prefix goes too, so that no mean looks like a measured zero.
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
        QCOMPARE(report_read_statement(), report_statement()); // the server's own plan
        same_figures_compressed();
        same_figures_by_index((int(rows.size()) + 380) * 42 / 10); // about a fifth in range
        // Header and hour labels stay.
        QCOMPARE(grid->GetItemText(0, 1), QStringLiteral("Global TAT"));
        QCOMPARE(grid->GetItemText(24, 0), QStringLiteral("23"));
    }

    // Reads the accumulators directly, since a cell shows the mean and not the sum. Their index is
    // the hour itself, 12, where the grid uses row 13.
    void accumulators_are_64_bit()
    {
        load(twelve_long_tests());
        QCOMPARE(run_date_range_report(), 0);
        QCOMPARE(report_sums().preana_tat_sum[12], uint64_t(4319956800ULL));
        QCOMPARE(report_sums().global_tat_sum[12], uint64_t(4319956800ULL));
        QCOMPARE(report_sums().chain_tat_sum[12], uint64_t(0));
        QCOMPARE(report_sums().tests_per_hour[12], uint64_t(12));
    }

    // A reversed range is well formed, so it is no error: the run returns 0 and shows the same
    // empty figures as a range without tests.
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

    // -1 stands for a bad From and -2 for a bad To. From is checked first, so two bad dates give
    // -1.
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
        // A good run comes first so that the grid holds figures; otherwise the blank cells
        // expected below could simply be those of a new pane.
        load({record(1, "100", "2014-06-05 08:10:00", "0:10:00")});
        QCOMPARE(run_date_range_report(), 0);
        QCOMPARE(grid->GetItemText(9, 4), QStringLiteral("1"));

        report_from_text() = from;
        report_to_text() = to;
        QVERIFY(report_statement().isEmpty());
        // The session's statement counter must not move: malformed dates are refused before
        // anything is sent to the server.
        const uint32_t sent = db_session().statements_executed;
        QCOMPARE(run_date_range_report(), result);
        QCOMPARE(db_session().statements_executed, sent);
        // Figures of the earlier range must not stand beside dates they do not belong to, so rows
        // 1 to 25 are blanked while the header and hour labels stay.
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
                 QByteArray("SELECT numhistoric,codsid,codtest,dattat0,timdiff01,timdiff12,timdiff23,timdiff34,timthresholdT0,"
                            "timthresholdT1,timthresholdT2,timthresholdT3 FROM hreqtest_tat WHERE "
                            "dattat0>='2014-06-01 00:00:00' AND "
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
        const report_accumulators again = report_sums();
        QVERIFY(memcmp(&sums, &again, sizeof sums) == 0);
    }

    void failed_statement()
    {
        load({record(1, "100", "2014-06-05 08:10:00", "0:10:00")});
        QCOMPARE(run_date_range_report(), 0);
        db_close(); // nothing open: the statement fails without a prompt
        const int result = run_date_range_report();
        // The session is reopened before the result is judged, so that a failing comparison does
        // not leave the following tests without a connection.
        QVERIFY(connect_session(DATABASE));
        QCOMPARE(result, -3);
        // The previous figures stay, greyed, beside the reason.
        QCOMPARE(grid->GetItemText(9, 4), QStringLiteral("1"));
        QCOMPARE(grid->GetItemText(25, 4), QStringLiteral("Total: 1"));
        // A colour other than the default marks the figures as left from an earlier run; the next
        // successful run must put the default back.
        QVERIFY(grid->GetItemFgColour(9, 4) != CLR_DEFAULT);
        QCOMPARE(report_status_text(), QStringLiteral("Not completed: Not connected"));
        // The next run counts its tubes afresh.
        QCOMPARE(run_date_range_report(), 0);
        QCOMPARE(grid->GetItemText(9, 5), QStringLiteral("1"));
        QCOMPARE(grid->GetItemFgColour(9, 4), CLR_DEFAULT);
    }

    void short_rows_are_ignored()
    {
        date_range_report report; // a report of its own, beside the window's
        // The statement's columns: key, tube, code, stamp, four durations, four thresholds.
        QByteArray values[12] = {"1",       "100",     "GLU", "2014-06-05 08:10:00", "0:10:00", "0:00:00",
                                 "0:00:00", "0:00:00", "",    "",                    "",        ""};
        char *pointers[12];
        for (int i = 0; i < 12; ++i)
            pointers[i] = values[i].data();
        report.add_row(11, pointers, nullptr);
        QCOMPARE(report.sums().tests_per_hour[8], uint64_t(0));
        report.add_row(12, pointers, nullptr);
        QCOMPARE(report.sums().tests_per_hour[8], uint64_t(1));
        QCOMPARE(report.sums().preana_tat_sum[8], uint64_t(600));
        // A stamp without a blank or with an hour out of range is in no hour row.
        values[3] = "2014-06-05";
        pointers[3] = values[3].data();
        report.add_row(12, pointers, nullptr);
        values[3] = "2014-06-05 24:00:00";
        pointers[3] = values[3].data();
        report.add_row(12, pointers, nullptr);
        uint64_t tests = 0;
        for (int h = 0; h < 24; ++h)
            tests += report.sums().tests_per_hour[h];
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
        // Opening the pane again gives a new grid, so the member is replaced before it is read.
        // The labels are there but the earlier figures are not.
        grid = open_pane(3);
        QCOMPARE(grid->GetItemText(9, 4), QString());
        QCOMPARE(grid->GetItemText(25, 4), QString());
        QCOMPARE(grid->GetItemText(9, 0), QStringLiteral("08"));
    }

    // The figures added beside the designed cells.
    void layout()
    {
        // The 27 rows are the header, 24 hours, the unlabelled row of means and totals, and "All
        // tests".
        QCOMPARE(grid->GetRowCount(), 27);
        QCOMPARE(grid_row(grid, 0), (QStringList{"Hours", "Global TAT", "Pre ana TAT", "Chain TAT", "Number of tests",
                                                 "Number of tubes", "Median TAT", "90th pct TAT", "Within target",
                                                 "Left out"}));
        QCOMPARE(grid->GetItemText(25, 0), QString());
        QCOMPARE(grid->GetItemText(26, 0), QStringLiteral("All tests"));
    }

    // Row 26 is computed from the tests themselves, unlike row 25. In the last fixture the tests
    // last 600, 1200 and 300 s: row 26 shows their mean, 700 s or 0:11:40, while row 25 shows
    // 0:10:00, the mean of the hour means 900 s and 300 s. Likewise its tube count is distinct
    // over the range, 1 against a total of 2.
    void new_figures_data()
    {
        QTest::addColumn<Rows>("rows");
        QTest::addColumn<QStringList>("cells");

        // Row 9 is the hour 08; columns 6 median, 7 90th percentile, 8 within
        // target, 9 left out; row 26 every test of the range.
        QTest::newRow("odd count")
            << Rows{lasting(1, "100", "GLU", "2014-06-05 08:10:00", 3000),
                    lasting(2, "101", "GLU", "2014-06-05 08:20:00", 600),
                    lasting(3, "102", "GLU", "2014-06-05 08:30:00", 1200)}
            << QStringList{"9,6=0:20:00", "9,7=0:50:00", "9,8=100.0 %", "9,9=0", "26,6=0:20:00", "26,7=0:50:00"};
        // Nearest rank: the median of 1, 2, 3, 4 minutes is the 2nd, the 90th
        // percentile the 4th.
        QTest::newRow("even count")
            << Rows{lasting(1, "100", "GLU", "2014-06-05 08:00:00", 240),
                    lasting(2, "101", "GLU", "2014-06-05 08:05:00", 60),
                    lasting(3, "102", "GLU", "2014-06-05 08:10:00", 180),
                    lasting(4, "103", "GLU", "2014-06-05 08:15:00", 120)}
            << QStringList{"9,1=0:02:30", "9,6=0:02:00", "9,7=0:04:00", "26,6=0:02:00", "26,7=0:04:00"};
        // With one value the mean, median and 90th percentile coincide. An hour without tests
        // leaves median, percentile and share blank but still shows 0 tests left out.
        QTest::newRow("one test")
            << Rows{lasting(1, "100", "GLU", "2014-06-05 14:00:00", 450)}
            << QStringList{"15,1=0:07:30", "15,6=0:07:30", "15,7=0:07:30", "15,8=100.0 %", "15,9=0", "9,6=",
                           "9,7=", "9,8=", "9,9=0", "26,1=0:07:30", "26,4=1", "26,5=1", "26,6=0:07:30",
                           "26,8=100.0 %"};
        QTest::newRow("equal values")
            << Rows{lasting(1, "100", "GLU", "2014-06-05 08:00:00", 600),
                    lasting(2, "101", "GLU", "2014-06-05 08:01:00", 600),
                    lasting(3, "102", "GLU", "2014-06-05 08:02:00", 600)}
            << QStringList{"9,1=0:10:00", "9,6=0:10:00", "9,7=0:10:00", "26,7=0:10:00"};
        // Negative (a clock set back), letters, an absurd value and four
        // fields: each test still counts, but only where its durations are
        // sound.
        QTest::newRow("malformed and negative durations")
            << Rows{staged(1, "100", "GLU", "2014-06-05 10:00:00", {"0:10:00", "0:00:00", "0:00:00", "0:00:00"}),
                    staged(2, "101", "GLU", "2014-06-05 10:05:00", {"0:10:00", "-1:00:00", "0:00:00", "0:00:00"}),
                    staged(3, "102", "GLU", "2014-06-05 10:10:00", {"0:10:00", "0:00:00", "0:00:00", "1:x0:00"}),
                    staged(4, "103", "GLU", "2014-06-05 10:15:00", {"200000:00:00", "0:00:00", "0:00:00", "0:00:00"}),
                    staged(5, "104", "GLU", "2014-06-05 10:20:00", {"0:10:00", "0:00:00:00", "0:00:00", "0:00:00"})}
            << QStringList{"11,1=0:10:00", "11,2=0:10:00", "11,3=0:00:00", "11,4=5", "11,5=5", "11,6=0:10:00",
                           "11,7=0:10:00", "11,8=100.0 %", "11,9=4", "25,1=Mean: 0:10:00", "25,4=Total: 5",
                           "26,1=0:10:00", "26,9=4"};
        // Targets: the sum of the test's four thresholds, reached or not;
        // a test with a threshold missing is left out of the share.
        const Texts half_hours{"0:30:00", "0:30:00", "0:30:00", "0:30:00"};
        // Four half hours make a target of 7200 s. The first test meets it exactly and counts as
        // within, the second exceeds it, the fourth is within, and the third has no complete
        // target: 2 of 3 give 66.7 %. A missing threshold does not count as left out in column 9,
        // which is about durations.
        QTest::newRow("within target")
            << Rows{lasting(1, "100", "GLU", "2014-06-05 11:00:00", 7200, half_hours),
                    lasting(2, "101", "GLU", "2014-06-05 11:10:00", 10800, half_hours),
                    lasting(3, "102", "GLU", "2014-06-05 11:20:00", 600, {"0:30:00", "0:30:00", "", "0:30:00"}),
                    lasting(4, "103", "GLU", "2014-06-05 11:30:00", 60, half_hours)}
            << QStringList{"12,4=4", "12,8=66.7 %", "12,9=0", "26,8=66.7 %"};
        // With no test to take a share of, the cell is blank and not 0.0 %. The median does not
        // need the thresholds and is still shown.
        QTest::newRow("thresholds all missing")
            << Rows{lasting(1, "100", "GLU", "2014-06-05 11:00:00", 600, {"", "", "", ""})}
            << QStringList{"12,4=1", "12,6=0:10:00", "12,8=", "26,8="};
        // The single record lies in July, so the range is empty though the table is not. Times and
        // shares are blank in row 26, and its counts are 0.
        QTest::newRow("range without tests")
            << Rows{lasting(1, "100", "GLU", "2014-07-05 11:00:00", 600)}
            << QStringList{"12,4=0", "12,6=", "12,7=", "12,8=", "12,9=0", "25,1=", "25,4=Total: 0", "26,0=All tests",
                           "26,1=", "26,2=", "26,3=", "26,4=0", "26,5=0", "26,6=", "26,7=", "26,8=", "26,9=0"};
        // One tube in two hours: a tube in each hour (the designed total 2),
        // one distinct tube over the range; the means over the tests, not
        // over the hours.
        QTest::newRow("all tests of the range")
            << Rows{lasting(1, "555", "GLU", "2014-06-05 08:10:00", 600),
                    lasting(2, "555", "NA", "2014-06-05 08:20:00", 1200),
                    lasting(3, "555", "GLU", "2014-06-06 09:30:00", 300)}
            << QStringList{"9,1=0:15:00", "10,1=0:05:00", "25,1=Mean: 0:10:00", "25,5=Total: 2", "26,1=0:11:40",
                           "26,2=0:11:40", "26,3=0:00:00", "26,4=3", "26,5=1", "26,6=0:10:00", "26,7=0:20:00"};
    }

    void new_figures()
    {
        QFETCH(Rows, rows);
        QFETCH(QStringList, cells);
        load(rows);
        QCOMPARE(run_date_range_report(), 0);
        check_cells(grid, cells);
        same_figures_compressed();
    }

    // The rank is p percent of the count, rounded up and counted from 1 in the sorted values. Most
    // lists are unsorted because the function must not depend on the order it is given.
    void nearest_rank_data()
    {
        QTest::addColumn<QList<uint32_t>>("values");
        QTest::addColumn<unsigned>("p");
        QTest::addColumn<uint32_t>("expected");
        QTest::newRow("median of four") << QList<uint32_t>{4, 1, 3, 2} << 50u << 2u;
        QTest::newRow("median of five") << QList<uint32_t>{5, 1, 4, 2, 3} << 50u << 3u;
        QTest::newRow("90th of ten") << QList<uint32_t>{10, 9, 8, 7, 6, 5, 4, 3, 2, 1} << 90u << 9u;
        // 90 percent of eleven is 9.9, so the rank is 10, whereas ten values give exactly rank 9.
        // The pair catches a rank that is off by one or rounded down.
        QTest::newRow("90th of eleven") << QList<uint32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11} << 90u << 10u;
        QTest::newRow("one value") << QList<uint32_t>{7} << 90u << 7u;
        // An empty list gives 0 and no element may be read.
        QTest::newRow("none") << QList<uint32_t>{} << 50u << 0u;
    }

    void nearest_rank()
    {
        QFETCH(QList<uint32_t>, values);
        QFETCH(unsigned, p);
        QFETCH(uint32_t, expected);
        // The leading :: is needed because the slot has the same name and would hide the function
        // under test.
        QCOMPARE(::nearest_rank(values.data(), size_t(values.size()), p), expected);
    }

    void shares()
    {
        QCOMPARE(share_text(927, 1000), QStringLiteral("92.7 %"));
        QCOMPARE(share_text(2, 3), QStringLiteral("66.7 %"));
        QCOMPARE(share_text(3, 3), QStringLiteral("100.0 %"));
        // 99.99 % would round to 100.0 %, but that text is kept for a full share, so it stops at
        // 99.9 %. In the same way 1 of 10000 is raised to 0.1 %, since 0.0 % means none.
        QCOMPARE(share_text(9999, 10000), QStringLiteral("99.9 %"));
        QCOMPARE(share_text(1, 10000), QStringLiteral("0.1 %"));
        QCOMPARE(share_text(0, 5), QStringLiteral("0.0 %"));
    }

    void by_test_view()
    {
        load({lasting(1, "100", "NA", "2014-06-05 08:00:00", 600), lasting(2, "101", "GLU", "2014-06-05 08:10:00", 300),
              lasting(3, "101", "GLU", "2014-06-05 09:10:00", 900), lasting(4, "102", "GLU", "2014-06-05 10:10:00", 1200),
              staged(5, "103", "K", "2014-06-05 11:00:00", {"-0:05:00", "0:00:00", "0:00:00", "0:00:00"}),
              lasting(6, "104", "NA", "2014-06-05 12:00:00", 1800, {"0:01:00", "0:01:00", "0:01:00", "0:01:00"})});
        QCOMPARE(report_view(), REPORT_BY_HOUR);
        QCOMPARE(report_view_label(), QStringLiteral("By test"));
        QCOMPARE(run_date_range_report(), 0);
        const QList<QStringList> hourly = grid_rows(grid);
        const uint32_t sent = db_session().statements_executed;

        set_report_view(REPORT_BY_TEST);
        QCOMPARE(db_session().statements_executed, sent); // no second reading
        QCOMPARE(report_view_label(), QStringLiteral("By hour"));
        QCOMPARE(grid->GetRowCount(), 5);
        QCOMPARE(grid_row(grid, 0), (QStringList{"Test", "Number of tests", "Number of tubes", "Global TAT",
                                                 "Median TAT", "90th pct TAT", "Within target", "Left out"}));
        // By the number of tests, most first; GLU: two tubes for three tests.
        QCOMPARE(grid_row(grid, 1),
                 (QStringList{"GLU", "3", "2", "0:13:20", "0:15:00", "0:20:00", "100.0 %", "0"}));
        QCOMPARE(grid_row(grid, 2), (QStringList{"NA", "2", "2", "0:20:00", "0:10:00", "0:30:00", "50.0 %", "0"}));
        QCOMPARE(grid_row(grid, 3), (QStringList{"K", "1", "1", "", "", "", "", "1"}));
        QCOMPARE(grid_row(grid, 4),
                 (QStringList{"All tests", "6", "5", "0:16:00", "0:15:00", "0:30:00", "80.0 %", "1"}));

        // Back to the hours: the same cells as before.
        set_report_view(REPORT_BY_HOUR);
        QCOMPARE(grid_rows(grid), hourly);
        // A run in the test view fills the test view.
        set_report_view(REPORT_BY_TEST);
        QCOMPARE(run_date_range_report(), 0);
        QCOMPARE(grid->GetItemText(1, 0), QStringLiteral("GLU"));
        QCOMPARE(grid->GetRowCount(), 5);
    }

    // A generated month (20,000 tests: every hour, 23 codes, tubes with
    // several tests, hours past 99, a few empty, signed, blank-led, letter
    // and four-field durations, thresholds missing or not): the same cells
    // through the streamed and the compressed path.
    void generated_month_through_each_path()
    {
        const auto duration = [](const QByteArray &s) {
            return "CONCAT((" + s + ") DIV 3600, ':', LPAD(((" + s + ") MOD 3600) DIV 60, 2, '0'), ':', LPAD((" + s +
                   ") MOD 60, 2, '0'))";
        };
        const QByteArray odd = "CASE WHEN seq MOD 97 = 0 THEN '' WHEN seq MOD 89 = 0 THEN CONCAT(' +', " +
                               duration("seq MOD 700") + ") WHEN seq MOD 83 = 0 THEN '1:x0:00' WHEN seq MOD 79 = 0 "
                               "THEN '0:00:00:01' WHEN seq MOD 73 = 0 THEN '-0:05:00' ELSE " +
                               duration("(seq * 37) MOD 5400 + IF(seq MOD 61 = 0, 400000, 0)") + " END";
        QVERIFY(fixture_exec("DELETE FROM `" + DATABASE + "`.hreqtest_tat"));
        QVERIFY(fixture_exec(
            "INSERT INTO `" + DATABASE + "`.hreqtest_tat SELECT seq, CONCAT('O', seq DIV 5), CONCAT('S', seq DIV 3), "
            "CONCAT('T', seq MOD 23), CONCAT('2014-06-', LPAD(1 + seq MOD 30, 2, '0'), ' ', LPAD((seq DIV 7) MOD 24, 2, "
            "'0'), ':', LPAD(seq MOD 60, 2, '0'), ':00'), " + odd + ", '', " + duration("(seq * 13) MOD 3600") +
            ", '', " + duration("(seq * 7) MOD 7200") + ", '', " + duration("seq MOD 600") +
            ", '', IF(seq MOD 11 = 0, '', '1:00:00'), '0:30:00', '1:00:00', '0:30:00' FROM seq_1_to_20000"));
        QCOMPARE(run_date_range_report(), 0);
        QCOMPARE(grid->GetItemText(25, 4).startsWith(QStringLiteral("Total: ")), true);
        QVERIFY(grid->GetItemText(25, 4) != QStringLiteral("Total: 0"));
        same_figures_compressed();
        same_figures_by_index(6 * 20380); // a seventh in range, estimated at a quarter
    }

    // Tubes per test code when there are more codes than a tube has bits for
    // (the first 64 codes are counted as they come, later ones at the end).
    void tubes_per_code_beyond_64_codes()
    {
        Rows rows;
        int n = 0;
        // Padding to two digits makes the text order of the codes equal to their number order. All
        // codes have four tests, so the sort by count ties throughout and the rows are expected in
        // the order C00 to C69.
        const auto code = [](int k) { return "C" + QByteArray::number(k).rightJustified(2, '0'); };
        for (int k = 0; k < 70; ++k) {
            const QByteArray tube = "T" + QByteArray::number(k);
            // Each code has two tests on one tube, one on a second and one on the tube "S" shared
            // by all codes: four tests, three tubes. The 70 codes cover both ways of counting, and
            // the repeated tube must count once in each.
            rows << lasting(n + 1, tube + "a", code(k), "2014-06-05 08:00:00", 600)
                 << lasting(n + 2, tube + "a", code(k), "2014-06-05 08:00:00", 600)
                 << lasting(n + 3, tube + "b", code(k), "2014-06-05 08:00:00", 600)
                 << lasting(n + 4, "S", code(k), "2014-06-05 08:00:00", 600);
            n += 4;
        }
        load(rows);
        set_report_view(REPORT_BY_TEST);
        QCOMPARE(run_date_range_report(), 0);
        QCOMPARE(grid->GetRowCount(), 72);
        for (int k = 0; k < 70; ++k) {
            QCOMPARE(grid->GetItemText(k + 1, 0), QString::fromLatin1(code(k)));
            QCOMPARE(grid->GetItemText(k + 1, 1), QStringLiteral("4"));
            QCOMPARE(grid->GetItemText(k + 1, 2), QStringLiteral("3"));
        }
        QCOMPARE(grid->GetItemText(71, 0), QStringLiteral("All tests"));
        // Two own tubes for each of 70 codes and the shared "S" make 141. Adding up the rows would
        // give 210, with "S" counted 70 times.
        QCOMPARE(grid->GetItemText(71, 2), QStringLiteral("141"));
    }

    void records_behind_a_row()
    {
        load({lasting(1, "100", "GLU", "2014-06-05 08:00:00", 600), lasting(2, "101", "NA", "2014-06-05 08:10:00", 1800),
              lasting(3, "102", "GLU", "2014-06-06 08:59:59", 1200), lasting(4, "103", "GLU", "2014-06-05 09:00:00", 60),
              lasting(5, "104", "glu", "2014-06-05 08:30:00", 30), lasting(6, "105", "GLU", "2014-07-01 08:00:00", 90),
              staged(7, "106", "GLU", "2014-06-05 08:40:00", {"0:01:00", "x", "0:00:00", "0:00:00"})});
        report_selection selection;
        QVERIFY(!report_row_selection(9, &selection)); // no run yet
        QCOMPARE(run_date_range_report(), 0);
        // The record number breaks ties, so the expected order is fixed.
        const QByteArray longest_first = global_tat_expression() + " DESC, numhistoric";

        // Row 9 is hour 08 on any day of the range. Record 4 lies in hour 09 and record 6 in July,
        // so 2, 3, 1 and 5 follow with 1800, 1200, 600 and 30 s, then 7.
        QVERIFY(report_row_selection(9, &selection));
        QCOMPARE(selection.hour, 8);
        // The hour's records, as many as the report counts, longest first;
        // the malformed one last.
        QCOMPARE(numbers_of(selection.condition, longest_first), (Texts{"2", "3", "1", "5", "7"}));
        QCOMPARE(grid->GetItemText(9, 4), QStringLiteral("5"));
        // The rows of totals stand for no single hour or code, so they have no records to open.
        QVERIFY(!report_row_selection(25, &selection));
        QVERIFY(!report_row_selection(26, &selection));

        // From here the same row numbers mean test codes, so a selection depends on the view shown
        // as well as on the row.
        set_report_view(REPORT_BY_TEST);
        QCOMPARE(grid->GetItemText(1, 0), QStringLiteral("GLU"));
        QVERIFY(report_row_selection(1, &selection));
        QCOMPARE(selection.test_code, QByteArray("GLU"));
        // The code byte for byte: "glu" is another code.
        QCOMPARE(numbers_of(selection.condition, longest_first), (Texts{"3", "1", "4", "7"}));
        QVERIFY(!report_row_selection(grid->GetRowCount() - 1, &selection)); // "All tests"
    }

    // A run's percentage: nothing within its first 0.2 s, then at most one
    // drawing per 0.1 s, below 100 % until the end, 100 % at the end.
    void progress_of_a_run()
    {
        // Sixty-four calls in a row contain one reading of the clock wherever the call count stood
        // before, so each use of this helper gives the display exactly one chance to draw.
        const auto rows = [](uint64_t done, uint64_t total) {
            for (int i = 0; i < 64; ++i) // the clock is read every 64th call
                progress_rows(done, total);
        };
        progress_start();
        rows(10, 100);
        progress_finish();
        QCOMPARE(progress_drawings(), 0u); // a quick run shows nothing

        progress_start();
        rows(10, 100);
        QCOMPARE(progress_drawings(), 0u);
        // The extra 30 ms put the next reading clearly past the first delay.
        QTest::qWait(PROGRESS_DELAY_MS + 30);
        QElapsedTimer since;
        since.start();
        rows(30, 100);
        QCOMPARE(progress_drawings(), 1u);
        QCOMPARE(surface().last_progress_percent, 30u);
        rows(40, 100);
        // On a slow machine the interval may already be over, and a second drawing would then be
        // right, so the check applies only when the calls came soon enough.
        if (since.elapsed() < PROGRESS_INTERVAL_MS)
            QCOMPARE(progress_drawings(), 1u);
        QTest::qWait(PROGRESS_INTERVAL_MS + 10);
        // The total is an estimate and may be too low. 250 of 100 is held at 99, because 100 is
        // drawn by progress_finish() alone.
        rows(250, 100); // more rows than the estimate
        QCOMPARE(surface().last_progress_percent, 99u);
        const unsigned before_end = progress_drawings();
        // The end is drawn without waiting for the interval. This holds for a run that has shown a
        // percentage; the quick run above ended with no drawing.
        progress_finish();
        QCOMPARE(progress_drawings(), before_end + 1);
        QCOMPARE(surface().last_progress_percent, 100u);
    }

    // Takes the real report path where the test before calls the progress functions by hand. It
    // relies on a one-record run ending within the first delay.
    void quick_run_draws_no_percentage()
    {
        load({lasting(1, "100", "GLU", "2014-06-05 08:00:00", 600)});
        QCOMPARE(run_date_range_report(), 0);
        QCOMPARE(progress_drawings(), 0u);
    }
};

// The class is declared in this source file and uses Q_OBJECT, so the generated moc code has to be
// included below it, where the full class is known.
QUORVEL_TEST_MAIN(TestReport)
#include "test_report.moc"
