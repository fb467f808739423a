// The tests at risk in the alarm list, against the private test server: the
// chance read from the finished tests of each code, the codes without a
// model, own thresholds against the global ones, a test at risk turning late,
// the model made at most once an hour, and the check box.
#include "tests/support/panes.h"
#include "tests/support/testsupport.h"

#include "db/localcopy.h"
#include "db/session.h"
#include "draw/theme.h"
#include "kit/text.h"
#include "reports/alarms.h"
#include "reports/resultgrid.h"
#include "reports/riskmodel.h"
#include "reports/thresholds.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QLocale>

using Rows = QList<QList<QByteArray>>;

namespace {

const QByteArray DATABASE = "quorvel_t_alarmrisk";

QByteArray session_value(const QByteArray &sql)
{
    QByteArray value;
    db_execute(sql,
               [](void *user, int count, char **values) {
                   if (count > 0 && values[0])
                       *static_cast<QByteArray *>(user) = values[0];
                   return 0;
               },
               &value);
    return value;
}

// A stamp so many seconds before the server's NOW().
QByteArray ago(int seconds)
{
    return session_value("SELECT DATE_FORMAT(NOW() - INTERVAL " + QByteArray::number(seconds) +
                         " SECOND,'%Y-%m-%d %H:%i:%s')");
}

// n finished tests of a code a day ago: 10 minutes for each of the first
// three steps, `last` for the fourth.
Rows history(const QByteArray &code, int n, const QByteArray &last, int *number)
{
    Rows rows;
    const QByteArray day_ago = ago(86400);
    for (int i = 0; i < n; ++i) {
        const QByteArray key = QByteArray::number(++*number);
        rows << QList<QByteArray>{key, "H" + key, "HS" + key, code, day_ago, "0:10:00", day_ago, "0:10:00", day_ago,
                                  "0:10:00", day_ago, last, day_ago, "1:00:00", "1:00:00", "1:00:00", "1:00:00"};
    }
    return rows;
}

// A test in progress at stage 3: stages 0 to 3 taken 50, 40, 30 and 20
// minutes ago (it has waited 20 minutes for stage 4), with its own thresholds.
QList<QByteArray> at_stage_3(const QByteArray &order, const QByteArray &code,
                             const QList<QByteArray> &own = {"1:00:00", "1:00:00", "1:00:00", "1:00:00"})
{
    return QList<QByteArray>{order, "S" + order, code, ago(3000), "0:10:00", ago(2400), "0:10:00", ago(1800),
                             "0:10:00", ago(1200), "", ""} +
           own;
}

// A late test: waiting at stage 1 for two hours.
QList<QByteArray> late(const QByteArray &order)
{
    return QList<QByteArray>{order, "S" + order, "GLU", ago(7800), "0:10:00", ago(7200), "", "", "", "", "", "",
                             "1:00:00", "1:00:00", "1:00:00", "1:00:00"};
}

} // namespace

class TestAlarmRisk : public QObject {
    Q_OBJECT
    CGridCtrl *grid = nullptr;
    QDateTime clock;

    void load_current(const Rows &rows)
    {
        QVERIFY(fixture_exec("DELETE FROM `" + DATABASE + "`.reqtest_tat"));
        QVERIFY(insert_rows(DATABASE, "reqtest_tat", rows));
    }

    // The grid row of an order code; -1 when not listed.
    int row_of(const QString &order) const
    {
        for (int r = 1; r < grid->GetRowCount(); ++r)
            if (grid->GetItemText(r, ALARM_ORDER_COLUMN) == order)
                return r;
        return -1;
    }

private slots:
    void initTestCase()
    {
        QUORVEL_OPEN_TEST_DATABASE(DATABASE);
        // The server's clock held still: exact waits.
        const QByteArray now = session_value("SELECT UNIX_TIMESTAMP()");
        QCOMPARE(db_execute("SET TIMESTAMP=" + now, nullptr, nullptr).outcome, db_outcome::done);
        // GLU: 15 of 100 took 30 minutes from stage 3, 85 took 5 hours.
        // CRP: 15 took 30 minutes, 45 took 2:30:00, 40 took 5 hours.
        // K: 49 tests, below risk_min_tests.
        int number = 0;
        Rows rows = history("GLU", 15, "0:30:00", &number) + history("GLU", 85, "5:00:00", &number) +
                    history("CRP", 15, "0:30:00", &number) + history("CRP", 45, "2:30:00", &number) +
                    history("CRP", 40, "5:00:00", &number) + history("K", 49, "9:00:00", &number);
        QVERIFY(insert_rows(DATABASE, "hreqtest_tat", rows));
    }

    void init()
    {
        for (int k = 0; k < 4; ++k)
            set_alarm_threshold(k, QStringLiteral("1:00:00"));
        set_alarm_own_thresholds(false);
        set_alarm_show_risk(true);
        set_alarm_risk_settings(risk_settings{});
        forget_listed_alarms();
        clock = QDateTime(QDate(2026, 3, 2), QTime(10, 0));
        set_alarm_clock([this] { return clock; });
        grid = open_pane(4);
        QVERIFY(grid);
    }

    void cleanup()
    {
        remove_pane(result_pane_element(4));
        set_alarm_clock({});
        set_alarm_own_thresholds(false);
    }

    // What is left of the target from stage 3: the target less the 30
    // minutes from stage 0 to stage 3; the test has waited 20 minutes there
    // (every past test longer than that).
    void chance_data()
    {
        QTest::addColumn<QByteArray>("code");
        QTest::addColumn<bool>("own");
        QTest::addColumn<QList<QByteArray>>("thresholds");
        QTest::addColumn<int>("risk"); // -1: not at risk
        QTest::addColumn<int64_t>("target");
        const QList<QByteArray> global{"1:00:00", "1:00:00", "1:00:00", "1:00:00"};
        const QList<QByteArray> short_own{"0:40:00", "0:40:00", "0:40:00", "0:40:00"};
        // 4 h target, 3:30:00 left: 85 of 100 took longer.
        QTest::newRow("85 of 100 past the time left") << QByteArray("GLU") << false << global << 85 << int64_t(14400);
        // 40 of 100 took longer than 3:30:00.
        QTest::newRow("below the level") << QByteArray("CRP") << false << global << -1 << int64_t(0);
        QTest::newRow("code below risk_min_tests") << QByteArray("K") << false << global << -1 << int64_t(0);
        // Own thresholds: 2:40:00, 2:10:00 left: 85 of 100 took longer.
        QTest::newRow("own target") << QByteArray("CRP") << true << short_own << 85 << int64_t(9600);
        QTest::newRow("own thresholds not asked for") << QByteArray("CRP") << false << short_own << -1 << int64_t(0);
        QTest::newRow("an own threshold not sound: the global target")
            << QByteArray("CRP") << true << QList<QByteArray>{"0:40:00", "0:40:00", "0:40", "0:40:00"} << -1
            << int64_t(0);
    }
    void chance()
    {
        QFETCH(QByteArray, code);
        QFETCH(bool, own);
        QFETCH(QList<QByteArray>, thresholds);
        QFETCH(int, risk);
        set_alarm_own_thresholds(own);
        load_current({at_stage_3("R1", code, thresholds), late("L1")});
        QCOMPARE(run_alarm_query(), 0);
        QCOMPARE(listed_alarms().size(), size_t(1));
        QCOMPARE(listed_alarms().front().values.at(0), QStringLiteral("L1"));
        if (risk < 0) {
            QVERIFY(listed_risks().empty());
            QCOMPARE(row_of("R1"), -1);
            QCOMPARE(grid->GetRowCount(), 2);
            return;
        }
        QCOMPARE(listed_risks().size(), size_t(1));
        const alarm_entry &e = listed_risks().front();
        QCOMPARE(e.risk, risk);
        QTEST(e.threshold, "target");
        QCOMPARE(e.late, int64_t(3000));
        QCOMPARE(e.stage, 3);
        // Its own row after the late one, in amber: the chance, the global
        // TAT so far, its target.
        const int r = row_of("R1");
        QCOMPARE(r, 2);
        QCOMPARE(grid->GetItemText(r, ALARM_STAGE_COLUMN), QStringLiteral("At risk %1 %").arg(risk));
        QCOMPARE(grid->GetItemText(r, ALARM_WAITING_COLUMN), QStringLiteral("0:50:00"));
        QCOMPARE(grid->GetItemText(r, ALARM_THRESHOLD_COLUMN), format_duration_seconds(uint64_t(e.threshold)));
        QCOMPARE(grid->GetItemText(r, ALARM_RISK_COLUMN), QStringLiteral("%1 %").arg(risk));
        QCOMPARE(grid->GetItemText(row_of("L1"), ALARM_RISK_COLUMN), QString());
        for (const int c : {ALARM_STAGE_COLUMN, ALARM_RISK_COLUMN}) {
            QCOMPARE(grid->GetItemBkColour(r, c), ALARM_RISK_BACKGROUND);
            QCOMPARE(grid->GetItemFgColour(r, c), ALARM_RISK_TEXT);
        }
        // Amber, not the late red; its text readable on it in any palette
        // (the cell brings its own background).
        QVERIFY(ALARM_RISK_BACKGROUND != grid->GetItemBkColour(row_of("L1"), ALARM_WAITING_COLUMN));
        const auto rgb = [](COLORREF c) { return qRgb(int(c & 0xFF), int(c >> 8 & 0xFF), int(c >> 16 & 0xFF)); };
        QVERIFY(contrast_ratio(rgb(ALARM_RISK_BACKGROUND), rgb(ALARM_RISK_TEXT)) >= TEXT_CONTRAST);
        // Late ones first in either order of any column.
        for (const bool ascending : {true, false}) {
            grid->SortItems(ALARM_WAITING_COLUMN, ascending);
            QCOMPARE(row_of("R1"), 2);
            grid->SortItems(ALARM_ORDER_COLUMN, ascending);
            QCOMPARE(row_of("R1"), 2);
        }
        // The new-alarm count is of late tests alone.
        QCOMPARE(unseen_alarm_count(), 1);
    }

    // A test at risk that then reaches a threshold is an ordinary alarm,
    // with the time it was first flagged; one late at once gets the run's.
    void turns_late_keeps_its_time()
    {
        load_current({at_stage_3("R1", "GLU"), at_stage_3("R2", "GLU")});
        const QDateTime flagged = clock;
        QCOMPARE(run_alarm_query(), 0);
        QCOMPARE(listed_risks().size(), size_t(2));
        QVERIFY(listed_alarms().empty());
        QCOMPARE(grid->GetItemText(row_of("R1"), ALARM_TIME_COLUMN), QLocale::system().toString(flagged, QLocale::ShortFormat));
        QCOMPARE(unseen_alarm_count(), 0);
        // R1 waits at stage 3 for 1:10:00 now; L2, never at risk, is late.
        clock = clock.addSecs(300);
        QVERIFY(fixture_exec("UPDATE `" + DATABASE + "`.reqtest_tat SET dattat3='" + ago(4200) + "' WHERE codoid='R1'"));
        QVERIFY(insert_rows(DATABASE, "reqtest_tat", {late("L2")}));
        alarms_looked_at(clock.addSecs(-1), true);
        QCOMPARE(run_alarm_query(), 0);
        QCOMPARE(listed_alarms().size(), size_t(2));
        QCOMPARE(listed_risks().size(), size_t(1));
        QCOMPARE(listed_risks().front().values.at(0), QStringLiteral("R2"));
        for (const alarm_entry &e : listed_alarms()) {
            QCOMPARE(e.risk, -1);
            QCOMPARE(e.first_seen, e.values.at(0) == QLatin1String("R1") ? flagged : clock);
            QCOMPARE(e.late_seen, clock); // new as an alarm: told as such
        }
        const int r = row_of("R1");
        QCOMPARE(grid->GetItemText(r, ALARM_TIME_COLUMN), QLocale::system().toString(flagged, QLocale::ShortFormat));
        QCOMPARE(grid->GetItemText(r, ALARM_STAGE_COLUMN), QStringLiteral("3 \u2192 4"));
        QCOMPARE(grid->GetItemText(r, ALARM_RISK_COLUMN), QString());
        QCOMPARE(unseen_alarm_count(), 2);
        QCOMPARE(last_alarm_run().added, 2);
        // Finished and gone: its time is forgotten with it.
        QVERIFY(fixture_exec("DELETE FROM `" + DATABASE + "`.reqtest_tat WHERE codoid='R1'"));
        clock = clock.addSecs(60);
        QCOMPARE(run_alarm_query(), 0);
        QCOMPARE(listed_alarms().size(), size_t(1));
    }

    // One statement makes the model, at most once an hour; a failed one
    // keeps the model without a prompt and is tried again after a pause.
    void model_made_hourly()
    {
        int prompts = 0;
        db_set_failure_prompt([&prompts](const db_result &) {
            ++prompts;
            return db_answer::ignore;
        });
        load_current({at_stage_3("R1", "GLU")});
        QCOMPARE(run_alarm_query(), 0);
        const QDateTime made = last_risk_refresh().made;
        QCOMPARE(made, clock);
        QCOMPARE(last_risk_refresh().source, QStringLiteral("statement"));
        const uint64_t tests = current_risk_model()->tests();
        QCOMPARE(tests, uint64_t(200)); // K has no model
        QCOMPARE(current_risk_model()->codes(), 2);
        // More history: not seen until the hour has passed.
        int number = 1000;
        QVERIFY(insert_rows(DATABASE, "hreqtest_tat", history("GLU", 400, "0:30:00", &number)));
        for (int minutes : {1, 30, 59}) {
            clock = made.addSecs(minutes * 60);
            QCOMPARE(run_alarm_query(), 0);
            QCOMPARE(last_risk_refresh().made, made);
            QCOMPARE(listed_risks().size(), size_t(1));
        }
        clock = made.addSecs(3600);
        QCOMPARE(run_alarm_query(), 0);
        QCOMPARE(last_risk_refresh().made, clock);
        QCOMPARE(current_risk_model()->tests(), tests + 400);
        QVERIFY(listed_risks().empty()); // 85 of 500 now
        QVERIFY(fixture_exec("DELETE FROM `" + DATABASE + "`.hreqtest_tat WHERE numhistoric>1000"));

        // The history gone: the old model stays, the note says why, nothing
        // is prompted, and the next try waits 10 minutes.
        QVERIFY(fixture_exec("RENAME TABLE `" + DATABASE + "`.hreqtest_tat TO `" + DATABASE + "`.h_away"));
        const QDateTime before = last_risk_refresh().made;
        clock = clock.addSecs(3600);
        QCOMPARE(run_alarm_query(), 0);
        QCOMPARE(prompts, 0);
        QCOMPARE(last_risk_refresh().made, before);
        QVERIFY(current_risk_model());
        QVERIFY2(alarm_risk_note().contains(QLatin1String("history could not be read")), qPrintable(alarm_risk_note()));
        QVERIFY(fixture_exec("RENAME TABLE `" + DATABASE + "`.h_away TO `" + DATABASE + "`.hreqtest_tat"));
        clock = clock.addSecs(300);
        QCOMPARE(run_alarm_query(), 0);
        QCOMPARE(last_risk_refresh().made, before);
        clock = clock.addSecs(301);
        QCOMPARE(run_alarm_query(), 0);
        QCOMPARE(last_risk_refresh().made, clock);
        QVERIFY(alarm_risk_note().isEmpty());
        QCOMPARE(listed_risks().size(), size_t(1));
        db_set_failure_prompt({});
    }

    // The model from the local copy while it is in step, else from the
    // statement: the same tests, the same chances.
    void copy_and_statement_agree()
    {
        // Odd records the two must leave out alike: an unsound duration, a
        // stamp outside the window, an empty duration.
        int number = 2000;
        Rows odd = history("GLU", 3, "0:30:00", &number);
        odd[0][11] = "5:x0:00";
        odd[1][4] = "2001-01-01 00:00:00";
        odd[2][5] = "";
        QVERIFY(insert_rows(DATABASE, "hreqtest_tat", odd));
        load_current({at_stage_3("R1", "GLU"), at_stage_3("R2", "CRP", {"0:40:00", "0:40:00", "0:40:00", "0:40:00"})});
        set_alarm_own_thresholds(true);
        QCOMPARE(run_alarm_query(), 0);
        QCOMPARE(last_risk_refresh().source, QStringLiteral("statement"));
        const std::shared_ptr<const risk_model> by_statement = current_risk_model();
        QCOMPARE(by_statement->tests(), uint64_t(200)); // the odd three left out
        const std::vector<alarm_entry> risks = listed_risks();

        set_local_copy_settings(local_copy_mode::on, LOCAL_COPY_MAX_DEFAULT);
        local_copy_start();
        QElapsedTimer waited;
        waited.start();
        while (local_copy_in_step().empty() && waited.elapsed() < 20000)
            QTest::qWait(5);
        QVERIFY(!local_copy_in_step().empty());
        clock = clock.addSecs(3600);
        QCOMPARE(run_alarm_query(), 0);
        QCOMPARE(last_risk_refresh().source, QStringLiteral("copy"));
        const std::shared_ptr<const risk_model> by_copy = current_risk_model();
        QVERIFY(by_copy != by_statement);
        QCOMPARE(by_copy->codes(), by_statement->codes());
        QCOMPARE(by_copy->tests(), by_statement->tests());
        for (const QByteArray code : {"GLU", "CRP", "K"})
            for (int k = 0; k < 4; ++k) {
                QCOMPARE(bool(by_copy->remaining(code, k)), bool(by_statement->remaining(code, k)));
                if (by_copy->remaining(code, k)) {
                    QCOMPARE(*by_copy->remaining(code, k), *by_statement->remaining(code, k));
                    QCOMPARE(*by_copy->step(code, k), *by_statement->step(code, k));
                }
            }
        QCOMPARE(listed_risks().size(), risks.size());
        for (size_t i = 0; i < risks.size(); ++i)
            QCOMPARE(listed_risks()[i].risk, risks[i].risk);
        local_copy_drop();
        set_local_copy_settings(local_copy_mode::off, LOCAL_COPY_MAX_DEFAULT);
        QVERIFY(fixture_exec("DELETE FROM `" + DATABASE + "`.hreqtest_tat WHERE numhistoric>2000"));
    }

    // Off, the tests at risk leave the list at once and are not looked for;
    // the setting is kept.
    void check_box()
    {
        load_current({at_stage_3("R1", "GLU"), late("L1")});
        QCOMPARE(run_alarm_query(), 0);
        QCOMPARE(grid->GetRowCount(), 3);
        set_alarm_show_risk(false);
        QCOMPARE(grid->GetRowCount(), 2);
        QVERIFY(listed_risks().empty());
        forget_listed_alarms();
        load_alarm_options();
        QVERIFY(!alarm_show_risk());
        QCOMPARE(run_alarm_query(), 0);
        QVERIFY(listed_risks().empty());
        QVERIFY(!current_risk_model()); // no model made for nothing
        set_alarm_show_risk(true);
        QCOMPARE(run_alarm_query(), 0);
        QCOMPARE(listed_risks().size(), size_t(1));
        QCOMPARE(grid->GetRowCount(), 3);
    }
};

QUORVEL_TEST_MAIN(TestAlarmRisk)
#include "test_alarmrisk.moc"
