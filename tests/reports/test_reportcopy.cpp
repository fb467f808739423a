// The date range report read from the local copy (in step with the server)
// against the same report read by its statement, on the private test
// server: every view's cells with the comparison, the figures the charts
// draw and the records behind every row, on hand-made odd records, a
// generated month and tatgen's.
#include "tests/support/panes.h"
#include "tests/support/reportcompare.h"
#include "tests/support/reportfixture.h"
#include "tests/support/testsupport.h"

#include "db/copystore.h"
#include "db/localcopy.h"
#include "db/session.h"
#include "kit/text.h"
#include "kit/waiting.h"
#include "reports/report.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

namespace {

const QByteArray DATABASE = "quorvel_t_reportcopy";

// What a run shows: each view's rows (with the comparison), the figures of
// the range and of the period before, and each row's records.
struct shown_run {
    QList<QList<QStringList>> views;
    QList<QList<QStringList>> grids;
    report_figures now, before;
    QList<QList<QByteArray>> selections; // per view: per row, its condition and count ("" when none)
    QString previous_range;
};

shown_run shown(CGridCtrl *grid)
{
    shown_run run;
    for (report_view_id view : {REPORT_BY_HOUR, REPORT_BY_TEST, REPORT_BY_DAY, REPORT_DISTRIBUTION}) {
        set_report_view(view);
        run.views.append(report_rows(view));
        run.grids.append(grid_rows(grid));
        QList<QByteArray> rows;
        for (int row = 0; row < grid->GetRowCount(); ++row) {
            report_selection s;
            rows.append(report_row_selection(row, &s)
                            ? s.condition + " / " + QByteArray::number(s.count) + " / " + s.what.toUtf8()
                            : QByteArray());
        }
        run.selections.append(rows);
    }
    set_report_view(REPORT_BY_HOUR);
    run.now = report_current_figures();
    run.before = report_previous_figures();
    run.previous_range = report_previous_range();
    return run;
}

// Odd records: stamps without a time, with one-digit or out-of-range hours,
// at and past the range's bounds (a trailing blank, letters); tubes and
// codes with bytes past ASCII, codes that differ only by case; empty tubes,
// NULL stamps and durations; malformed and missing thresholds; and the month
// before, for the comparison.
Rows odd_records()
{
    Rows rows;
    int n = 0;
    const QList<QByteArray> stamps{
        "2014-06-15 8:00:00",  "2014-06-15  8:00:00", "2014-06-2 10:00:00", "2014-06-15 24:00:00",
        "2014-06-15",          "2014-06-15 -1:00:00",  "2014-06-31 08:00:00", "2014-06-30 23:59:59",
        "2014-06-30 23:59:5x", "2014-06-01 00:00:00",  "2014-06-01 ",         "2014-07-01 00:00:00",
        "2014-05-31 23:59:59", "2014-06-05 +7:00:00",  "2014-06-05 07",       "2014-06-05T07:00:00",
        "2014-06-1A 08:00:00", "2014-06-30 23:59",     "2014-06-10 12:00:00", "2014-06-01 00:00:0 ",
        "2014-06-01 00:00:0",  "2014-06-30 23:59:6",   "2014-06-15 08:00:00"};
    for (const QByteArray &stamp : stamps) {
        const QByteArray tube = "T" + QByteArray::number(n % 4);
        rows << staged(++n, tube, "GLU", stamp, {"0:10:00", "0:05:00", "0:00:00", "1:00:00"});
        rows << staged(++n, "", "glu", stamp, {"0:20:00", "0:00:00", "x", "0:00:00"});
        rows << staged(++n, "Té", "ÉLEC", stamp, {"99999:59:59", "0:00:01", "0:00:00", "0:00:00"},
                       {"1:00:00", "", "1:00:00", "1:00:00"});
    }
    // NULL stamp, durations and thresholds (tube and code are NOT NULL).
    QList<QByteArray> null_stamp = staged(++n, "T1", "NA", "2014-06-12 09:00:00", ONE_HOUR_EACH);
    null_stamp[4] = QByteArray();
    rows << null_stamp;
    QList<QByteArray> nulls = staged(++n, "T1", "NA", "2014-06-12 09:00:00", ONE_HOUR_EACH);
    nulls[5] = QByteArray();
    nulls[13] = QByteArray();
    rows << nulls;
    QList<QByteArray> null_threshold = staged(++n, "T2", "NA", "2014-06-12 09:30:00", ONE_HOUR_EACH);
    null_threshold[16] = QByteArray();
    rows << null_threshold;
    const QList<QByteArray> durations{"100000:00:00", "-0:01:00", " +1:02:03", "1:2:3", "abc", "", "1:00", "0:60:00"};
    for (const QByteArray &d : durations) {
        rows << staged(++n, "T9", "K", "2014-06-10 13:00:00", {d, "0:00:00", "0:00:00", "0:00:00"});
        rows << staged(++n, "T9", "K", "2014-06-10 14:00:00", ONE_HOUR_EACH, {"1:00:00", d, "1:00:00", "1:00:00"});
    }
    // Within its target exactly, and a second past it.
    rows << staged(++n, "T8", "K", "2014-06-11 14:00:00", ONE_HOUR_EACH);
    rows << staged(++n, "T8", "K", "2014-06-11 15:00:00", {"1:00:01", "1:00:00", "1:00:00", "1:00:00"});
    // The month before (the comparison's period): 2014-05-02 to 2014-05-31.
    for (int i = 0; i < 40; ++i)
        rows << staged(n + 1 + i, "P" + QByteArray::number(i % 7), i % 3 ? "GLU" : "glu",
                       "2014-05-" + QByteArray::number(2 + i % 29).rightJustified(2, '0') + " " +
                           QByteArray::number(i % 24).rightJustified(2, '0') + ":15:00",
                       {format_duration_seconds(uint64_t(300 + 97 * i)).toLatin1(), "0:01:00", "0:00:00", "0:00:00"});
    return rows;
}

// A generated month (20,000 tests in June 2014 unless given: every hour, 23
// codes, tubes with several tests, odd durations, thresholds missing or not)
// and 6,000 in May.
bool load_generated_month(int june = 20000)
{
    const auto duration = [](const QByteArray &s) {
        return "CONCAT((" + s + ") DIV 3600, ':', LPAD(((" + s + ") MOD 3600) DIV 60, 2, '0'), ':', LPAD((" + s +
               ") MOD 60, 2, '0'))";
    };
    const QByteArray odd = "CASE WHEN seq MOD 97 = 0 THEN '' WHEN seq MOD 89 = 0 THEN CONCAT(' +', " +
                           duration("seq MOD 700") + ") WHEN seq MOD 83 = 0 THEN '1:x0:00' WHEN seq MOD 79 = 0 "
                           "THEN '0:00:00:01' WHEN seq MOD 73 = 0 THEN '-0:05:00' ELSE " +
                           duration("(seq * 37) MOD 5400 + IF(seq MOD 61 = 0, 400000, 0)") + " END";
    const auto insert = [&](const QByteArray &first, const QByteArray &month, int days, int count) {
        return fixture_exec(
            "INSERT INTO `" + DATABASE + "`.hreqtest_tat SELECT " + first + " + seq, CONCAT('O', seq DIV 5), "
            "CONCAT('S', seq DIV 3), CONCAT('T', seq MOD 23), CONCAT('" + month + "-', LPAD(1 + seq MOD " +
            QByteArray::number(days) + ", 2, '0'), ' ', LPAD((seq DIV 7) MOD 24, 2, '0'), ':', LPAD(seq MOD 60, 2, "
            "'0'), ':00'), " + odd + ", '', " + duration("(seq * 13) MOD 3600") + ", '', " +
            duration("(seq * 7) MOD 7200") + ", '', " + duration("seq MOD 600") +
            ", '', IF(seq MOD 11 = 0, '', '1:00:00'), '0:30:00', '1:00:00', '0:30:00' FROM seq_1_to_" +
            QByteArray::number(count));
    };
    return fixture_exec("DELETE FROM `" + DATABASE + "`.hreqtest_tat") && insert("0", "2014-06", 30, june) &&
           insert(QByteArray::number(june), "2014-05", 31, 6000);
}


// tatgen's January and February 2026 (60,000 tests as a laboratory's: tubes
// of several tests, stamps and durations as its instruments write them).
bool load_tatgen_months()
{
    QTemporaryDir dir;
    QProcess gen;
    gen.start(QStringLiteral(QUORVEL_TATGEN),
              {"--historic", "60000", "--current", "10", "--days", "62", "--seed", "39", "--now",
               "2026-03-02 10:30:00", "--first-number", "1", "--out", dir.path()});
    if (!gen.waitForFinished(120000) || gen.exitCode() != 0)
        return false;
    QFile tsv(dir.filePath(QStringLiteral("hreqtest_tat.tsv")));
    if (!tsv.open(QIODevice::ReadOnly) || !fixture_exec("DELETE FROM `" + DATABASE + "`.hreqtest_tat"))
        return false;
    Rows batch;
    while (!tsv.atEnd()) {
        batch << tsv.readLine().chopped(1).split('\t');
        if (batch.back().size() != 17)
            return false;
        if (batch.size() == 4000 || tsv.atEnd()) {
            if (!insert_rows(DATABASE, "hreqtest_tat", batch))
                return false;
            batch.clear();
        }
    }
    return true;
}

// The table's copied columns read by the session and fed to a store as the
// process's copy is fed: texts as the server sent them, NULL as NULL.
copy_snapshot copy_of_table()
{
    struct read {
        QList<QList<QByteArray>> rows;
    } got;
    const auto keep = [](void *user, int count, char **values) {
        QList<QByteArray> row;
        for (int i = 0; i < count; ++i)
            row.append(values[i] ? QByteArray(values[i], qsizetype(db_session().row_lengths[i])) : QByteArray());
        static_cast<read *>(user)->rows.append(row);
        return 0;
    };
    if (!db_execute("SELECT numhistoric,codsid,codtest,dattat0,timdiff01,timdiff12,timdiff23,timdiff34,"
                    "timthresholdT0,timthresholdT1,timthresholdT2,timthresholdT3 FROM hreqtest_tat ORDER BY numhistoric",
                    keep, &got)
             .done())
        return {};
    const auto view = [](const QByteArray &b) {
        return b.isNull() ? std::string_view() : std::string_view(b.constData(), size_t(b.size()));
    };
    std::vector<copy_source_record> records;
    for (const QList<QByteArray> &row : got.rows) {
        copy_source_record r;
        r.key = row[0].toLongLong();
        r.tube = view(row[1]);
        r.null_tube = row[1].isNull();
        r.test_code = view(row[2]);
        r.null_test_code = row[2].isNull();
        r.stamp = view(row[3]);
        r.null_stamp = row[3].isNull();
        for (int k = 0; k < 4; ++k) {
            r.durations[k] = view(row[4 + k]);
            r.null_durations[k] = row[4 + k].isNull();
            r.thresholds[k] = view(row[8 + k]);
            r.null_thresholds[k] = row[8 + k].isNull();
        }
        records.push_back(r);
    }
    copy_store store;
    if (!store.append(records.data(), records.size(), nullptr))
        return {};
    return store.snapshot();
}

} // namespace

class TestReportCopy : public QObject {
    Q_OBJECT
    CGridCtrl *grid = nullptr;

    void run_report(const QString &from = QStringLiteral("01/06/2014"),
                    const QString &to = QStringLiteral("30/06/2014"))
    {
        report_from_text() = from;
        report_to_text() = to;
        QCOMPARE(run_date_range_report(), 0);
    }

private slots:
    void initTestCase()
    {
        QUORVEL_OPEN_TEST_DATABASE(DATABASE);
    }

    void init()
    {
        grid = open_pane(3);
        QVERIFY(grid);
    }

    void cleanup()
    {
        set_report_compare(false);
        set_report_view(REPORT_BY_HOUR);
        remove_pane(result_pane_element(3));
        local_copy_drop();
        set_local_copy_settings(local_copy_mode::off, LOCAL_COPY_MAX_DEFAULT);
    }

    void same_report_from_the_copy_data()
    {
        QTest::addColumn<QString>("records");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        const QString june = QStringLiteral("01/06/2014"), june_end = QStringLiteral("30/06/2014");
        QTest::newRow("hand-made odd records") << QStringLiteral("odd") << june << june_end;
        QTest::newRow("generated month") << QStringLiteral("generated") << june << june_end;
        QTest::newRow("tatgen's month") << QStringLiteral("tatgen") << QStringLiteral("01/02/2026")
                                        << QStringLiteral("28/02/2026");
        // No such day: the range's texts as the statement has them, no day
        // rows, no previous period.
        QTest::newRow("from a day that does not exist") << QStringLiteral("odd") << QStringLiteral("32/05/2014")
                                                        << june_end;
    }

    void same_report_from_the_copy()
    {
        QFETCH(QString, records);
        QFETCH(QString, from);
        QFETCH(QString, to);
        if (records == "odd")
            QVERIFY(load_historic(DATABASE, odd_records()));
        else if (records == "tatgen")
            QVERIFY(load_tatgen_months());
        else
            QVERIFY(load_generated_month());
        set_report_compare(true);

        // By the statement: no copy.
        local_copy_drop();
        set_local_copy_settings(local_copy_mode::off, LOCAL_COPY_MAX_DEFAULT);
        run_report(from, to);
        QVERIFY(!window_report().read_from_copy());
        QVERIFY(!report_read_statement().isEmpty());
        const shown_run by_statement = shown(grid);
        const bool real_days = !from.startsWith(QStringLiteral("32/"));
        QVERIFY(by_statement.now.present && by_statement.before.present == real_days);
        QVERIFY(by_statement.now.all.tests > 0 && (!real_days || by_statement.before.all.tests > 0));

        // From the copy, once in step.
        set_local_copy_settings(local_copy_mode::on, LOCAL_COPY_MAX_DEFAULT);
        local_copy_start();
        QTRY_VERIFY_WITH_TIMEOUT(local_copy_state_now() == local_copy_state::in_step, 30000);
        QVERIFY(!local_copy_in_step().empty());
        report_forget();
        run_report(from, to);
        QVERIFY(window_report().read_from_copy());
        QVERIFY(report_read_statement().isEmpty()); // nothing sent
        const shown_run from_copy = shown(grid);

        for (qsizetype v = 0; v < by_statement.views.size(); ++v) {
            QCOMPARE(from_copy.views[v], by_statement.views[v]);
            QCOMPARE(from_copy.grids[v], by_statement.grids[v]);
            QCOMPARE(from_copy.selections[v], by_statement.selections[v]);
        }
        compare_report_figures(by_statement.now, from_copy.now);
        if (QTest::currentTestFailed())
            return;
        compare_report_figures(by_statement.before, from_copy.before);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(from_copy.previous_range, by_statement.previous_range);
        // A row's records are the statement's: the hour of 08:00 opens them.
        report_selection s;
        QVERIFY(report_row_selection(9, &s));
        QCOMPARE(uint64_t(numbers_of(s.condition).size()), s.count);
    }

    // The report of a store fed with the table's texts (the copy's own
    // reading, without the process's copy) against the statement's, with the
    // comparison: every view's cells and the figures.
    void same_report_from_a_store_data()
    {
        QTest::addColumn<QString>("records");
        QTest::newRow("hand-made odd records") << QStringLiteral("odd");
        QTest::newRow("generated month") << QStringLiteral("generated");
    }

    void same_report_from_a_store()
    {
        QFETCH(QString, records);
        if (records == "odd")
            QVERIFY(load_historic(DATABASE, odd_records()));
        else
            QVERIFY(load_generated_month());
        set_report_compare(true);
        local_copy_drop();
        run_report();
        QVERIFY(!window_report().read_from_copy());
        const copy_snapshot copy = copy_of_table();
        QVERIFY(!copy.empty());
        QVERIFY(copy.stamp_order_exact());
        const QDate first(2014, 6, 1), last(2014, 6, 30);
        const report_output now = report_from_copy(copy, first, last);
        const report_output before =
            report_from_copy(copy, QDate(2014, 5, 2), QDate(2014, 5, 31), &now.figures.distribution);
        QVERIFY(now.present && before.present);
        QCOMPARE(report_rows(REPORT_BY_HOUR), view_entry(REPORT_BY_HOUR).rows(now, &before));
        QCOMPARE(report_rows(REPORT_BY_TEST), view_entry(REPORT_BY_TEST).rows(now, &before));
        QCOMPARE(report_rows(REPORT_BY_DAY), view_entry(REPORT_BY_DAY).rows(now, &before));
        QCOMPARE(report_rows(REPORT_DISTRIBUTION), view_entry(REPORT_DISTRIBUTION).rows(now, &before));
        compare_report_figures(report_current_figures(), now.figures);
        if (QTest::currentTestFailed())
            return;
        compare_report_figures(report_previous_figures(), before.figures);
        if (QTest::currentTestFailed())
            return;
        // A stop asked for before the start: nothing.
        const std::atomic<bool> stop{true};
        QVERIFY(!report_from_copy(copy, first, last, nullptr, &stop).present);
    }

    // Records added on the server after the copy was last in step are in the
    // next report from it (GO brings the copy in step first).
    void records_added_since_are_counted()
    {
        QVERIFY(load_historic(DATABASE, odd_records()));
        set_local_copy_settings(local_copy_mode::on, LOCAL_COPY_MAX_DEFAULT);
        local_copy_start();
        QTRY_VERIFY_WITH_TIMEOUT(local_copy_state_now() == local_copy_state::in_step, 30000);
        run_report();
        QVERIFY(window_report().read_from_copy());
        const uint64_t before = report_current_figures().all.tests;
        QVERIFY(insert_rows(DATABASE, "hreqtest_tat",
                            {staged(5000, "N1", "GLU", "2014-06-20 10:00:00", ONE_HOUR_EACH),
                             staged(5001, "N2", "GLU", "2014-06-21 11:00:00", ONE_HOUR_EACH)}));
        run_report();
        QVERIFY(window_report().read_from_copy());
        QCOMPARE(report_current_figures().all.tests, before + 2);
        QCOMPARE(report_rows(REPORT_BY_HOUR)[11][4], QString::number(report_current_figures().hours[10].tests));
    }

    // The copy dropped (or not yet in step): the statement again.
    void statement_once_the_copy_is_dropped()
    {
        QVERIFY(load_historic(DATABASE, odd_records()));
        set_local_copy_settings(local_copy_mode::on, LOCAL_COPY_MAX_DEFAULT);
        local_copy_start();
        QTRY_VERIFY_WITH_TIMEOUT(local_copy_state_now() == local_copy_state::in_step, 30000);
        run_report();
        QVERIFY(window_report().read_from_copy());
        const QList<QStringList> hourly = report_rows(REPORT_BY_HOUR);
        local_copy_drop();
        run_report();
        QVERIFY(!window_report().read_from_copy());
        QCOMPARE(report_rows(REPORT_BY_HOUR), hourly);
    }

    // Escape while the copy's figures are computed: "Cancelled", the figures
    // shown before stay, and the next GO reads the copy again (the worker
    // left behind hands nothing back).
    void escape_cancels_the_copy_reading()
    {
        QVERIFY(load_generated_month(300000));
        set_local_copy_settings(local_copy_mode::on, LOCAL_COPY_MAX_DEFAULT);
        local_copy_start();
        QTRY_VERIFY_WITH_TIMEOUT(local_copy_state_now() == local_copy_state::in_step, 120000);
        report_from_text() = QStringLiteral("01/05/2014");
        report_to_text() = QStringLiteral("31/05/2014");
        QCOMPARE(run_date_range_report(), 0);
        QVERIFY(window_report().read_from_copy());
        const QList<QStringList> may = report_rows(REPORT_BY_HOUR);
        QCOMPARE(may[26][4], QStringLiteral("6000"));
        // June's 300,000 records: Escape once the copy is in step again and
        // its figures are being computed (the wait shown).
        report_from_text() = QStringLiteral("01/06/2014");
        report_to_text() = QStringLiteral("30/06/2014");
        QTimer press;
        bool pressed = false;
        QObject::connect(&press, &QTimer::timeout, grid, [&] {
            if (!pressed && wait_display_active() && local_copy_state_now() == local_copy_state::in_step) {
                pressed = true;
                QTest::keyClick(grid, Qt::Key_Escape);
            }
        });
        press.start(0);
        QCOMPARE(run_date_range_report(), -3);
        press.stop();
        QVERIFY(pressed);
        QCOMPARE(report_status_text(), QStringLiteral("Cancelled"));
        QCOMPARE(report_rows(REPORT_BY_HOUR), may);
        run_report();
        QVERIFY(window_report().read_from_copy());
        QCOMPARE(report_rows(REPORT_BY_HOUR)[26][4], QStringLiteral("300000"));
        QCOMPARE(report_status_text(), QString());
    }

    // A stamp past ASCII: the copy cannot order stamps as the server's
    // collation does, so the range is the statement's.
    void statement_for_a_stamp_past_ascii()
    {
        Rows rows = odd_records();
        rows << staged(900, "T1", "GLU", "2014-06-1é 08:00:00", ONE_HOUR_EACH);
        QVERIFY(load_historic(DATABASE, rows));
        set_local_copy_settings(local_copy_mode::on, LOCAL_COPY_MAX_DEFAULT);
        local_copy_start();
        QTRY_VERIFY_WITH_TIMEOUT(local_copy_state_now() == local_copy_state::in_step, 30000);
        run_report();
        QVERIFY(!window_report().read_from_copy());
        QVERIFY(!report_read_statement().isEmpty());
    }
};

QUORVEL_TEST_MAIN(TestReportCopy)
#include "test_reportcopy.moc"
