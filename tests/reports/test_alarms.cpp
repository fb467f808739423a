// The alarm list against the private test server, written into a real alarm
// pane.
#include "tests/support/panes.h"
#include "tests/support/testsupport.h"

#include "db/rowcache.h"
#include "db/session.h"
#include "reports/alarms.h"
#include "reports/resultgrid.h"
#include "kit/settings.h"
#include "kit/text.h"
#include "reports/thresholds.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSet>

#include <algorithm>

using Rows = QList<QList<QByteArray>>;

namespace {

const QByteArray DATABASE = "quorvel_t_alarms";
// COLORREF keeps red in its lowest byte (0x00BBGGRR), so 0x0000FF is pure red and not blue.
constexpr COLORREF RED = 0x0000FF;
constexpr COLORREF WHITE = 0xFFFFFF;

// One reqtest_tat record: its order code and the four durations.
QList<QByteArray> record(const QByteArray &order, const QByteArray &t01, const QByteArray &t12 = "0:00:00",
                         const QByteArray &t23 = "0:00:00", const QByteArray &t34 = "0:00:00",
                         const QByteArray &stamp4 = "2014-06-05 10:00:00")
{
    // The sixteen values stand in the column order that header() checks: three codes, then stamps
    // at indexes 3, 5, 7, 9 and 11 with the durations between them at 4, 6, 8 and 10, then the
    // four own thresholds from 12 on. With the default arguments all five stamps are filled, so
    // such a record waits for nothing and is listed only through one of its recorded durations.
    return {order, "S" + order, "GLU", "2014-06-05 08:00:00", t01, "2014-06-05 08:10:00", t12,
            "2014-06-05 08:20:00", t23, "2014-06-05 08:30:00", t34, stamp4, "1:00:00", "1:00:00", "1:00:00",
            "1:00:00"};
}

void set_thresholds(const QStringList &thresholds)
{
    // The list must hold four texts, for the stages 0 to 3 in order. They are passed on as they
    // stand, which lets tests set malformed ones as well.
    for (int k = 0; k < 4; ++k)
        set_alarm_threshold(k, thresholds.at(k));
}

// One value of a statement run through the session.
QByteArray session_value(const QByteArray &sql)
{
    QByteArray value;
    // The assignment copies the bytes into the local array passed as user data. If a statement
    // gives several rows the last one wins, and if it gives none, or fails, the result stays
    // empty; hold_server_clock() relies on that to notice a failure.
    db_execute(sql,
               [](void *user, int count, char **values) {
                   if (count > 0)
                       *static_cast<QByteArray *>(user) = values[0];
                   return 0;
               },
               &value);
    return value;
}

// A time stamp so many seconds before the server's NOW() (as the session sees
// it); an empty text stays empty, other texts are taken as they are.
QByteArray stamp(const QByteArray &seconds_ago)
{
    // Only a text that parses as a whole number counts as an age. "7200" becomes a stamp two hours
    // back and "-7200" one two hours ahead, while "2014-06-05" or "soon" do not parse and go into
    // the record unchanged.
    bool number = false;
    seconds_ago.toLongLong(&number);
    if (!number)
        return seconds_ago;
    // The time is worked out by the session itself, so a clock held by hold_server_clock() applies
    // here too. A stamp made before the clock is held could be off by the seconds that pass in
    // between.
    return session_value("SELECT DATE_FORMAT(NOW() - INTERVAL " + seconds_ago + " SECOND,'%Y-%m-%d %H:%i:%s')");
}

// A record with its five stamps (seconds before NOW(), "" or odd texts), short
// recorded durations between present stamps and its own four thresholds.
QList<QByteArray> stamped(const QByteArray &order, const QList<QByteArray> &stamps,
                          const QList<QByteArray> &own = {"", "", "", ""})
{
    // Three codes, five stamps with four durations between them and the four own thresholds give
    // the same sixteen values as record(). Tests overwrite single values by index afterwards: 4 is
    // timdiff01, 6 is timdiff12.
    QList<QByteArray> v{order, "S" + order, "GLU"};
    for (int i = 0; i < 5; ++i) {
        v << stamp(stamps.value(i));
        // A duration exists only between two filled stamps. One second is far below the thresholds
        // used with these records, so a stamped record is late through its waiting time alone
        // until a test puts a longer duration in.
        if (i < 4)
            v << QByteArray(!stamps.value(i).isEmpty() && !stamps.value(i + 1).isEmpty() ? "0:00:01" : "");
    }
    return v + own;
}

// Grid row of each listed order code.
QMap<QString, int> listed_orders(const CGridCtrl *grid)
{
    // Row 0 is the header, so the records start at 1. The map sorts by order code, which lets
    // tests compare keys() with a fixed list whatever the order on screen. Two rows with the same
    // order code fold into one entry, the lower row winning, so tests that care about doubles
    // check GetRowCount() too.
    QMap<QString, int> rows;
    for (int r = 1; r < grid->GetRowCount(); ++r)
        rows.insert(grid->GetItemText(r, ALARM_ORDER_COLUMN), r);
    return rows;
}

} // namespace

class TestAlarms : public QObject {
    Q_OBJECT
    CGridCtrl *grid = nullptr;

    void load(const Rows &rows)
    {
        // The table is emptied first, so the records given are its whole content and nothing of an
        // earlier test can be listed. An empty list is a way to clear it.
        QVERIFY(fixture_exec("DELETE FROM `" + DATABASE + "`.reqtest_tat"));
        QVERIFY(insert_rows(DATABASE, "reqtest_tat", rows));
    }

private slots:
    // Qt Test calls this once, before the first test; the tests then share the database and the
    // session. A test that closes the session or alters the table therefore has to undo that
    // itself.
    void initTestCase()
    {
        QUORVEL_OPEN_TEST_DATABASE(DATABASE);
    }

    void init()
    {
        // Qt Test runs init() before every test and again for every data row, so each one starts
        // from thresholds of one hour, no remembered alarms and a new pane. The row count check
        // pins the starting point of the later counts: the header alone.
        set_thresholds({"1:00:00", "1:00:00", "1:00:00", "1:00:00"});
        forget_listed_alarms();
        grid = open_pane(4);
        QVERIFY(grid);
        QCOMPARE(grid->GetRowCount(), 1);
    }

    void cleanup()
    {
        // Runs after every test and data row, also when a check in it failed, so changed
        // thresholds or a held clock do not reach the next test. SET TIMESTAMP=DEFAULT lets NOW()
        // follow the real time again, which undoes hold_server_clock().
        remove_pane(result_pane_element(4));
        set_thresholds({"1:00:00", "1:00:00", "1:00:00", "1:00:00"});
        set_alarm_own_thresholds(false);
        db_execute("SET TIMESTAMP=DEFAULT", nullptr, nullptr);
    }

    // The server's clock held still for the session: stamps relative to NOW()
    // then give exact waiting times.
    void hold_server_clock()
    {
        // The time is read from the server and handed back as the session's fixed timestamp, from
        // which NOW() and UNIX_TIMESTAMP() are then answered. Without it a second may pass between
        // making a stamp and running the query, and a wait meant to be 3599 seconds would reach
        // 3600. Calling it again while the clock is held keeps the held time.
        const QByteArray now = session_value("SELECT UNIX_TIMESTAMP()");
        QVERIFY(!now.isEmpty());
        QCOMPARE(db_execute("SET TIMESTAMP=" + now, nullptr, nullptr).outcome, db_outcome::done);
    }

    void listing_data()
    {
        QTest::addColumn<QStringList>("thresholds");
        QTest::addColumn<Rows>("rows");
        // Listed order codes with their highlighted grid columns: "O2:5".
        QTest::addColumn<QStringList>("highlights");

        const QStringList defaults{"1:00:00", "1:00:00", "1:00:00", "1:00:00"};
        // As plain text "12:00:00" and "100:00:00" sort before "1:00:00", because digits come
        // before the colon, so a text comparison would miss O2 and O4. O5 is one second short. O7
        // has two fields in one duration and four in another, so neither is a duration and it
        // stays out.
        QTest::newRow("durations compared in seconds")
            << defaults
            << Rows{record("O1", "0:30:00"), record("O2", "12:00:00"), record("O3", "0:00:00", "1:00:00"),
                    record("O4", "0:00:00", "0:00:00", "0:00:00", "100:00:00"),
                    record("O5", "0:00:00", "0:00:00", "0:59:59"), record("O6", "", "", "", ""),
                    record("O7", "1:00", "1:00:00:00", "", ""), record("O8", "2:00:00", "0:10:00", "3:00:00"),
                    record("O9", "10:00:00", "2:00:00", "1:00:01", "1:30:00")}
            << QStringList{"O2:5", "O3:7", "O4:11", "O8:5", "O8:9", "O9:5", "O9:7", "O9:9", "O9:11"};
        // Minutes and seconds may exceed 59 on both sides. The threshold 0:75:00 is 4500 seconds;
        // 1:15:00, 0:75:00 and 0:74:60 (74 * 60 + 60) all come to exactly that and are listed,
        // while 1:14:59 is 4499 and is not.
        QTest::newRow("minutes beyond 59 in the threshold")
            << QStringList{"99:00:00", "99:00:00", "0:75:00", "99:00:00"}
            << Rows{record("P1", "0:00:00", "0:00:00", "1:15:00"), record("P2", "0:00:00", "0:00:00", "1:14:59"),
                    record("P3", "0:00:00", "0:00:00", "0:75:00"), record("P4", "0:00:00", "0:00:00", "0:74:60")}
            << QStringList{"P1:9", "P3:9", "P4:9"};
        // A leading blank or plus sign is accepted in a field, so these thresholds are 7200, 3600,
        // 1800 and 3600 seconds. Q1 and Q4 meet theirs exactly; Q2, Q3 and Q5 are one second
        // below.
        QTest::newRow("blanks and signs by the integer rule")
            << QStringList{" 2:00:00", "+1:00:00", "0:+30:00", "1:00:00"}
            << Rows{record("Q1", "2:00:00"), record("Q2", "1:59:59"), record("Q3", "0:00:00", "0:59:59"),
                    record("Q4", "0:00:00", "0:00:00", "0:30:00"), record("Q5", "0:00:00", "0:00:00", "0:29:59")}
            << QStringList{"Q1:5", "Q4:9"};
        // Negative, absurd (beyond 100,000 hours) and non-numeric durations
        // never reach: the statement leaves them out and nothing is coloured.
        QTest::newRow("malformed durations never reach")
            << QStringList{"99:00:00", "0:00:00", "0:00:00", "0:00:00"}
            << Rows{record("H1", "9999999999:00:00", "", "", ""), record("H2", "", "-999999999:00:00", "", ""),
                    record("H3", "100000:00:00", "0:00:00", "", ""), record("H4", "", "-0:05:00", "", ""),
                    record("H5", "", "", "1:x0:00", "100000:00:01"), record("H6", "", "", "", "5:00"),
                    // Listed for timdiff12; timdiff01 holds a NUL byte and is no duration.
                    record("H7", QByteArray("100:00:00\0x", 11), "0:00:00", "", "")}
            << QStringList{"H3:5", "H3:7", "H7:7"};
        // With a threshold of zero even 0:00:00 reaches it, so R1 is listed. R2 and R3 show that
        // an empty or unreadable duration is not taken for zero, else they would be listed as
        // well.
        QTest::newRow("zero thresholds")
            << QStringList{"0:00:00", "0:00:00", "0:00:00", "0:00:00"}
            << Rows{record("R1", "0:00:00", "", "", ""), record("R2", "", "", "", ""), record("R3", "x:y:z", "", "", "")}
            << QStringList{"R1:5"};
    }

    void listing()
    {
        QFETCH(QStringList, thresholds);
        QFETCH(Rows, rows);
        QFETCH(QStringList, highlights);
        set_thresholds(thresholds);
        load(rows);
        const QString before = QLocale::system().toString(QDateTime::currentDateTime(), QLocale::ShortFormat);
        QCOMPARE(run_alarm_query(), 0);
        const QString after = QLocale::system().toString(QDateTime::currentDateTime(), QLocale::ShortFormat);

        QSet<QString> expected_orders;
        for (const QString &h : highlights)
            expected_orders.insert(h.section(':', 0, 0));
        const QMap<QString, int> listed = listed_orders(grid);
        QCOMPARE(QSet<QString>(listed.keyBegin(), listed.keyEnd()), expected_orders);
        QCOMPARE(grid->GetRowCount(), int(expected_orders.size()) + 1);

        for (auto it = listed.begin(); it != listed.end(); ++it) {
            const int r = it.value();
            const QString time = grid->GetItemText(r, ALARM_TIME_COLUMN);
            QVERIFY2(time == before || time == after, qPrintable(time));
            const QList<QByteArray> &source =
                *std::find_if(rows.begin(), rows.end(), [&](const QList<QByteArray> &v) { return v.at(0) == it.key(); });
            int last_lit = -1;
            for (int v = 3; v < 16; ++v) {
                const int c = ALARM_VALUE_COLUMN + v;
                QCOMPARE(grid->GetItemText(r, c), QString::fromUtf8(source.at(v)));
                const bool lit = highlights.contains(QStringLiteral("%1:%2").arg(it.key()).arg(v + 1));
                QCOMPARE(grid->GetItemBkColour(r, c), lit ? RED : CLR_DEFAULT);
                QCOMPARE(grid->GetItemFgColour(r, c), lit ? WHITE : CLR_DEFAULT);
                if (lit)
                    last_lit = v;
            }
            // The codes lead; the stage is the last duration that reaches
            // (values 4, 6, 8, 10: stages 0 to 3), with its threshold.
            for (int c = 0; c < 3; ++c)
                QCOMPARE(grid->GetItemText(r, ALARM_ORDER_COLUMN + c), QString::fromUtf8(source.at(c)));
            const int stage = (last_lit - 4) / 2;
            QCOMPARE(grid->GetItemText(r, ALARM_STAGE_COLUMN), QStringLiteral("%1 \u2192 %2").arg(stage).arg(stage + 1));
            int64_t threshold = 0;
            QVERIFY(duration_seconds(thresholds.at(stage), &threshold));
            QCOMPARE(grid->GetItemText(r, ALARM_THRESHOLD_COLUMN), format_duration_seconds(uint64_t(threshold)));
        }

        // A second run finds the same records, which then share the listed
        // ones' bytes: every value and every cell reads the same.
        // ("Waiting" left out: it counts on between the runs.)
        const auto cells_now = [this] {
            QList<QStringList> cells = result_grid_texts(*grid);
            for (QStringList &row : cells)
                row[ALARM_WAITING_COLUMN].clear();
            return cells;
        };
        const QList<QStringList> cells = cells_now();
        QCOMPARE(run_alarm_query(), 0);
        QCOMPARE(cells_now(), cells);
        for (const alarm_entry &e : listed_alarms()) {
            const QList<QByteArray> &source = *std::find_if(
                rows.begin(), rows.end(), [&](const QList<QByteArray> &v) { return v.at(0) == e.values.at(0).toUtf8(); });
            QCOMPARE(e.values.size(), qsizetype(16));
            for (int v = 0; v < 16; ++v)
                QCOMPARE(e.values.at(v), QString::fromUtf8(source.at(v)));
            QVERIFY(e.values.at(16).isEmpty());
        }
    }

    void header()
    {
        const QStringList names{"codoid",         "codsid",         "codtest",       "dattat0",
                                "timdiff01",      "dattat1",        "timdiff12",     "dattat2",
                                "timdiff23",      "dattat3",        "timdiff34",     "dattat4",
                                "timthresholdT0", "timthresholdT1", "timthresholdT2", "timthresholdT3"};
        // The codes once, as Order, Tube and Test.
        QCOMPARE(grid->GetColumnCount(), 21);
        QCOMPARE(grid_row(grid, 0), (QStringList{"Order", "Tube", "Test", "Stage", "Duration or wait", "Threshold",
                                                 "Alarm time"}
                                     + names.mid(3) + QStringList{"Risk"}));
        QCOMPARE(grid->GetFrozenColumnCount(), 3);
    }

    void run_twice_adds_nothing()
    {
        // A3 stays below every threshold, so the header and two records make three rows. The
        // second run meets the same records and must give the same grid, neither adding rows nor
        // changing their order.
        load({record("A1", "2:00:00"), record("A2", "0:00:00", "3:00:00"), record("A3", "0:10:00")});
        QCOMPARE(run_alarm_query(), 0);
        QCOMPARE(grid->GetRowCount(), 3);
        const QList<QStringList> first = grid_rows(grid);
        QCOMPARE(run_alarm_query(), 0);
        QCOMPARE(grid_rows(grid), first);
    }

    // Each run lists what is late now: a changed record replaces its row and
    // keeps the time it was first found late, a finished test (gone from
    // reqtest_tat) and one no longer late leave, a new one comes in.
    void each_run_replaces_the_list()
    {
        // The lambda holds a reference to the local variable, so moving clock forward later also
        // moves the time that the next run sees.
        QDateTime clock(QDate(2026, 12, 16), QTime(9, 0));
        set_alarm_clock([&clock] { return clock; });
        load({record("A1", "2:00:00"), record("A2", "0:00:00", "3:00:00"), record("A3", "4:00:00")});
        QCOMPARE(run_alarm_query(), 0);
        QCOMPARE(grid->GetRowCount(), 4);
        const QString nine = QLocale::system().toString(clock, QLocale::ShortFormat);

        // Ten minutes on, the alarm times tell the rows apart: A2 was found at 9:00 and keeps
        // that, while A4 is first found at 9:10.
        clock = clock.addSecs(600);
        QVERIFY(fixture_exec("UPDATE `" + DATABASE + "`.reqtest_tat SET dattat4='2014-06-05 11:00:00' "
                             "WHERE codoid='A2'"));
        QVERIFY(fixture_exec("DELETE FROM `" + DATABASE + "`.reqtest_tat WHERE codoid='A1'"));
        QVERIFY(fixture_exec("UPDATE `" + DATABASE + "`.reqtest_tat SET timdiff01='0:10:00' WHERE codoid='A3'"));
        QVERIFY(insert_rows(DATABASE, "reqtest_tat", {record("A4", "5:00:00")}));
        QCOMPARE(run_alarm_query(), 0);
        // The lambda refers to the local clock, so it is taken out again as soon as the last run
        // that needs it is over; left in place it would outlive the variable.
        set_alarm_clock({});
        const QMap<QString, int> rows = listed_orders(grid);
        QCOMPARE(QStringList(rows.keys()), (QStringList{"A2", "A4"}));
        QCOMPARE(grid->GetRowCount(), 3);
        const int a2 = rows.value("A2");
        QCOMPARE(grid->GetItemText(a2, ALARM_VALUE_COLUMN + 11), QStringLiteral("2014-06-05 11:00:00"));
        QCOMPARE(grid->GetItemBkColour(a2, ALARM_VALUE_COLUMN + 6), RED);
        QCOMPARE(grid->GetItemText(a2, ALARM_TIME_COLUMN), nine);
        QCOMPARE(grid->GetItemText(rows.value("A4"), ALARM_TIME_COLUMN),
                 QLocale::system().toString(clock, QLocale::ShortFormat));
        // Only A4 is new. A2 was listed before, so its changed stamp makes it a replaced row and
        // not an addition. A test is named by its order code and its test code with a blank
        // between.
        QCOMPARE(last_alarm_run().added, 1);
        QCOMPARE(last_alarm_run().tests, QStringList{"A4 GLU"});
        // The run as the board reads it: longest late first.
        QCOMPARE(int(listed_alarms().size()), 2);
        QCOMPARE(listed_alarms()[0].values.at(0), QStringLiteral("A4"));
        QCOMPARE(listed_alarms()[0].stage, 0);
        // The lateness is the duration itself in seconds, not the part above the threshold:
        // 5:00:00 gives 18000, although the threshold is 3600. With 3:00:00 A2 comes after it.
        QCOMPARE(listed_alarms()[0].late, 5 * 3600);
        QCOMPARE(listed_alarms()[1].stage, 1);
        QCOMPARE(listed_alarms()[1].threshold, 3600);

        // A run that does not complete cannot tell who is no longer late: the
        // list stays as it was.
        QVERIFY(fixture_exec("DELETE FROM `" + DATABASE + "`.reqtest_tat"));
        // The table is already empty at this point, so a completed run would clear the list. With
        // the session closed the run returns -3 and both rows stay; after reconnecting, the next
        // run completes and leaves the header only.
        db_close();
        QCOMPARE(run_alarm_query(), -3);
        QVERIFY(connect_session(DATABASE));
        QCOMPARE(QStringList(listed_orders(grid).keys()), (QStringList{"A2", "A4"}));
        QCOMPARE(run_alarm_query(), 0);
        QCOMPARE(grid->GetRowCount(), 1);
        QVERIFY(listed_alarms().empty());
    }

    void identical_records_are_listed_once()
    {
        // The second B1 equals the first in every value and adds no row, so two records and the
        // header are left. The last argument for B2 is a null byte array, which Qt keeps apart
        // from an empty one, and it stands for SQL NULL.
        load({record("B1", "2:00:00"), record("B1", "2:00:00"), record("B2", "2:00:00", "", "", "", QByteArray())});
        QCOMPARE(run_alarm_query(), 0);
        QCOMPARE(grid->GetRowCount(), 3);
        // An SQL NULL is listed as an empty cell.
        const QMap<QString, int> listed = listed_orders(grid);
        QCOMPARE(grid->GetItemText(listed.value("B2"), ALARM_VALUE_COLUMN + 11), QString());
    }

    void many_records_replaced_by_each_run()
    {
        Rows rows;
        // The hours run 0, 1, 2 and over again. Those with 1 or 2 reach the threshold of one hour,
        // which makes 200 of the 300 records, or 201 rows with the header.
        for (int i = 0; i < 300; ++i)
            rows << record("M" + QByteArray::number(i), QByteArray::number(i % 3) + ":00:00");
        load(rows);
        QCOMPARE(run_alarm_query(), 0);
        QCOMPARE(grid->GetRowCount(), 201);
        // SUBSTRING drops the leading M, so every tenth record (M0, M10, M20 and so on) gets
        // another timdiff12. One second reaches no threshold: the same tests stay late, but their
        // records are no longer the ones listed before.
        QVERIFY(fixture_exec("UPDATE `" + DATABASE + "`.reqtest_tat SET timdiff12='0:00:01' "
                             "WHERE CAST(SUBSTRING(codoid, 2) AS UNSIGNED) % 10 = 0"));
        QVERIFY(insert_rows(DATABASE, "reqtest_tat", {rows.at(1), rows.at(2), rows.at(10)}));
        QCOMPARE(run_alarm_query(), 0);
        // The copies of M1 and M2 are the same records, listed once; the copy
        // of M10 is the unchanged earlier record, besides the changed one.
        QCOMPARE(grid->GetRowCount(), 202);
        // The changed and the unchanged M10 differ only in timdiff12, so whole rows have to be
        // compared to count them as two. Leaving out the first column loses nothing, because the
        // tube code also contains the order code.
        QSet<QStringList> distinct;
        for (int r = 1; r < grid->GetRowCount(); ++r)
            distinct.insert(grid_row(grid, r).mid(1));
        QCOMPARE(distinct.size(), 201);
        // The second record of M10 brings one more row but no new test, so nothing counts as
        // added.
        QCOMPARE(last_alarm_run().added, 0);
    }

    // Bytes that are no UTF-8 (a binary column) show alike on screen, but
    // records that differ in them are two records.
    void records_differing_in_undecodable_bytes()
    {
        // The table is emptied before its column type is changed, so no old rows have to be
        // converted.
        load({});
        QVERIFY(fixture_exec("ALTER TABLE `" + DATABASE + "`.reqtest_tat MODIFY codoid VARBINARY(20) NOT NULL"));
        const QByteArray values = ", 'S1', 'GLU', '2014-06-05 08:00:00', '2:00:00', '', '0:00:00', '', '0:00:00', '', "
                                  "'0:00:00', '', '1:00:00', '1:00:00', '1:00:00', '1:00:00')";
        const bool inserted = fixture_exec("INSERT INTO `" + DATABASE + "`.reqtest_tat VALUES (X'41FF'" + values +
                                           ", (X'41FE'" + values + ", (X'41FE'" + values + ", (X'4100'" + values +
                                           ", (X'41'" + values);
        // Results are kept in variables and compared only after the column is a VARCHAR again. A
        // failing check leaves the test at once, and checked here it would leave the binary column
        // to the tests that follow. The -9 stands for a failed insert and cannot pass for the
        // expected 0.
        const int first = inserted ? run_alarm_query() : -9;
        const int rows_first = grid->GetRowCount();
        const int second = run_alarm_query();
        const int rows_second = grid->GetRowCount();
        // The rows go first, because bytes such as FF are no text that the restored VARCHAR column
        // could take over.
        QVERIFY(fixture_exec("DELETE FROM `" + DATABASE + "`.reqtest_tat"));
        QVERIFY(fixture_exec("ALTER TABLE `" + DATABASE + "`.reqtest_tat MODIFY codoid VARCHAR(20) NOT NULL DEFAULT ''"));
        QCOMPARE(first, 0);
        // A\xff, A\xfe (twice), A and a zero byte, A: four records.
        QCOMPARE(rows_first, 5);
        QCOMPARE(second, 0);
        QCOMPARE(rows_second, 5);
        QCOMPARE(grid->GetItemText(1, 1), grid->GetItemText(2, 1));
    }

    void malformed_thresholds_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<QString>("threshold");
        QTest::addColumn<int>("result");
        QTest::newRow("alarm01 two fields") << 0 << "1:00" << -1;
        QTest::newRow("alarm01 four fields") << 0 << "1:00:00:00" << -1;
        QTest::newRow("alarm01 empty") << 0 << "" << -1;
        QTest::newRow("alarm12 two fields") << 1 << "1:00" << -2;
        QTest::newRow("alarm23 four fields") << 2 << "1:00:00:00" << -2;
        QTest::newRow("alarm34 one field") << 3 << "3600" << -2;
        QTest::newRow("alarm01 negative") << 0 << "-1:00:00" << -1;
        QTest::newRow("alarm12 letters") << 1 << "1:x0:00" << -2;
        QTest::newRow("alarm23 beyond 100,000 hours") << 2 << "100000:00:01" << -2;
        QTest::newRow("alarm34 99999999 hours") << 3 << "99999999:00:00" << -2;
        QTest::newRow("alarm01 minutes beyond 100,000 hours") << 0 << "0:6000001:00" << -1;
    }

    void malformed_thresholds()
    {
        QFETCH(int, which);
        QFETCH(QString, threshold);
        QFETCH(int, result);
        load({record("C1", "2:00:00")});
        QCOMPARE(run_alarm_query(), 0);
        QCOMPARE(grid->GetRowCount(), 2);
        QVERIFY(fixture_exec("UPDATE `" + DATABASE + "`.reqtest_tat SET codtest='NEW'"));

        set_alarm_threshold(which, threshold);
        QVERIFY(alarm_statement().isEmpty());
        const uint32_t sent = db_session().statements_executed;
        const uint32_t errors = db_session().statement_errors;
        QCOMPARE(run_alarm_query(), result);
        QCOMPARE(db_session().statements_executed, sent);
        QCOMPARE(db_session().statement_errors, errors);
        QCOMPARE(grid->GetRowCount(), 2);
        // The screen says which threshold and the rule it breaks: the form,
        // or for a text of that form the limit.
        static const char *const names[4] = {"timdiff01", "timdiff12", "timdiff23", "timdiff34"};
        const bool form = !QByteArray(QTest::currentDataTag()).contains("hours");
        QCOMPARE(alarm_status_text(), QStringLiteral("Threshold %1: %2 %3")
                                          .arg(QLatin1String(names[which]), threshold,
                                               form ? QStringLiteral("is not a duration: it needs the form H:MM:SS.")
                                                    : QStringLiteral("is too long: a duration is at most 100000 hours.")));
    }

    void statement()
    {
        set_thresholds({"1:00:00", "0:75:00", "1:5:7", " +0:00:00"});
        const QByteArray s = alarm_statement();
        // One statement; the screen thresholds go in as seconds.
        QCOMPARE(s.count(';'), 1);
        QVERIFY(s.endsWith(';'));
        QVERIFY(s.contains("(" + sql_duration_seconds("timdiff01") + ">=3600 OR " + sql_duration_seconds("timdiff12") +
                           ">=4500 OR " + sql_duration_seconds("timdiff23") + ">=3907 OR " +
                           sql_duration_seconds("timdiff34") + ">=0) AS q_reached"));
        // The waits against the run's present as a literal wall-clock time
        // of the stamps (never the server's NOW()), less the zone's margin.
        QVERIFY(!s.contains("NOW()"));
        const QRegularExpression wait("\\(q_stage=1 AND \\(TIMESTAMPDIFF\\(SECOND,dattat1,'\\d{4}-\\d\\d-\\d\\d "
                                      "\\d\\d:\\d\\d:\\d\\d'\\)>=GREATEST\\(4500,0\\)");
        QVERIFY2(wait.match(QString::fromLatin1(s)).hasMatch(), s.constData());
        QVERIFY(!s.contains("timthresholdT0)"));
        set_alarm_own_thresholds(true);
        QVERIFY(alarm_statement().contains("IFNULL(" + sql_duration_seconds("timthresholdT2") + ",3907)"));
    }

    // Records waiting at their stage: the time since the last stamp, by the
    // server's clock, against the threshold of the stage waited for.
    void waiting_data()
    {
        QTest::addColumn<QList<QByteArray>>("stamps");
        QTest::addColumn<int>("stage"); // whose threshold is 1:00:00 (the others 99 h)
        QTest::addColumn<QString>("waiting");
        QTest::addColumn<bool>("listed");

        const QByteArray below = "3599", at = "3600";
        // For each stage the stamps before it are 20000, 19999 and 19998 seconds old, oldest
        // first, and the stage's own stamp is one hour old or a second less. Stage 2 at the
        // threshold has the stamps 20000, 19999 and 3600 and waits 1:00:00. If the wait were
        // counted from an earlier stamp, the "just below" rows would be listed.
        for (int k = 0; k < 4; ++k) {
            QList<QByteArray> stamps{"", "", "", "", ""};
            for (int i = 0; i < k; ++i)
                stamps[i] = QByteArray::number(20000 - i);
            stamps[k] = below;
            QTest::addRow("stage %d just below", k) << stamps << k << "0:59:59" << false;
            stamps[k] = at;
            QTest::addRow("stage %d at the threshold", k) << stamps << k << "1:00:00" << true;
        }
        QTest::newRow("earlier stage skipped")
            << QList<QByteArray>{"", "7200", "", "", ""} << 1 << "2:00:00" << true;
        // The wait counts from the last filled stamp: 100 seconds, shown as 0:01:40, although
        // stamp 2 is missing and the others are a day old.
        QTest::newRow("later stamp present: waits at the later stage")
            << QList<QByteArray>{"90000", "80000", "", "100", ""} << 3 << "0:01:40" << false;
        QTest::newRow("all five stamps: waits for nothing")
            << QList<QByteArray>{"90000", "80000", "70000", "60000", "50000"} << 3 << "" << false;
        QTest::newRow("no stamp at all") << QList<QByteArray>{"", "", "", "", ""} << 0 << "" << false;
        // The zero date is the last filled stamp and no usable time, so there is no wait to show.
        // Taken for an empty one, it would let stage 0 show 25:00:00 from the 90000 seconds of
        // stamp 0.
        QTest::newRow("zero date") << QList<QByteArray>{"90000", "0000-00-00 00:00:00", "", "", ""} << 1 << ""
                                   << false;
        // Judged by its stamp k and the empty later ones: a malformed earlier
        // stamp does not hide a test waiting now.
        QTest::newRow("zero month before the last stamp")
            << QList<QByteArray>{"2014-00-05 08:00:00", "7200", "", "", ""} << 1 << "2:00:00" << true;
        QTest::newRow("text before the last stamp")
            << QList<QByteArray>{"90000", "early", "7200", "", ""} << 2 << "2:00:00" << true;
        QTest::newRow("zero day") << QList<QByteArray>{"2014-06-00 08:00:00", "", "", "", ""} << 0 << "" << false;
        QTest::newRow("hour 24") << QList<QByteArray>{"2014-06-05 24:00:00", "", "", "", ""} << 0 << "" << false;
        // The stage with the one hour threshold is 0 here. If "yesterday" were passed over as
        // missing, the record would have waited 25 hours since stamp 0 and be listed; an
        // unreadable last stamp has to stop the wait instead.
        QTest::newRow("text stamp") << QList<QByteArray>{"90000", "yesterday", "", "", ""} << 0 << "" << false;
        QTest::newRow("no such day") << QList<QByteArray>{"2014-02-30 10:00:00", "", "", "", ""} << 0 << ""
                                     << false;
        QTest::newRow("date without time") << QList<QByteArray>{"2014-06-05", "", "", "", ""} << 0 << "" << false;
        QTest::newRow("odd later stamp") << QList<QByteArray>{"90000", "", "", "", "soon"} << 0 << "" << false;
        // A stamp two hours ahead gives a negative wait. It is still shown, with its sign, but it
        // never makes the test late.
        QTest::newRow("stamp in the future") << QList<QByteArray>{"-7200", "", "", "", ""} << 0 << "-2:00:00"
                                             << false;
    }

    void waiting()
    {
        QFETCH(QList<QByteArray>, stamps);
        QFETCH(int, stage);
        QFETCH(QString, waiting);
        QFETCH(bool, listed);
        hold_server_clock();
        QStringList thresholds{"99:00:00", "99:00:00", "99:00:00", "99:00:00"};
        thresholds[stage] = QStringLiteral("1:00:00");
        set_thresholds(thresholds);
        // W2 is listed for a recorded duration whatever it waits for.
        QList<QByteArray> shown = stamped("W2", stamps);
        shown[4] = "100:00:00";
        load({stamped("W1", stamps), shown});
        QCOMPARE(run_alarm_query(), 0);

        const QMap<QString, int> rows = listed_orders(grid);
        QCOMPARE(rows.contains("W1"), listed);
        QVERIFY(rows.contains("W2"));
        // W2's row says one reason: the wait when it reaches, else the
        // duration that reached (never the wait beside that step's threshold).
        const int r = rows.value("W2");
        QCOMPARE(grid->GetItemText(r, ALARM_WAITING_COLUMN), listed ? waiting : QStringLiteral("100:00:00"));
        QCOMPARE(grid->GetItemText(r, ALARM_STAGE_COLUMN),
                 listed ? QStringLiteral("%1 \u2192 %2").arg(stage).arg(stage + 1) : QStringLiteral("0 \u2192 1"));
        QCOMPARE(grid->GetItemBkColour(r, ALARM_WAITING_COLUMN), RED);
        QCOMPARE(grid->GetItemFgColour(r, ALARM_WAITING_COLUMN), WHITE);
        if (listed) {
            const int w = rows.value("W1");
            QCOMPARE(grid->GetItemText(w, ALARM_WAITING_COLUMN), waiting);
            QCOMPARE(grid->GetItemBkColour(w, ALARM_WAITING_COLUMN), RED);
            for (int v = 3; v < 16; ++v)
                QCOMPARE(grid->GetItemBkColour(w, ALARM_VALUE_COLUMN + v), CLR_DEFAULT);
            QCOMPARE(grid->GetItemText(w, ALARM_STAGE_COLUMN), QStringLiteral("%1 \u2192 %2").arg(stage).arg(stage + 1));
            QCOMPARE(grid->GetItemText(w, ALARM_THRESHOLD_COLUMN), QStringLiteral("1:00:00"));
        }
    }

    // Each record's own thresholds, where sound, instead of the screen's.
    void own_thresholds_data()
    {
        QTest::addColumn<bool>("own");
        QTest::addColumn<QByteArray>("threshold"); // timthresholdT1 of the records
        QTest::addColumn<QStringList>("listed");

        // O1 waits 40 min after stamp 1, O2 took 45 min from stamp 1 to 2,
        // O3 waits 1 h after stamp 1; the screen threshold is 1:00:00.
        QTest::newRow("off") << false << QByteArray("0:30:00") << QStringList{"O3"};
        QTest::newRow("on") << true << QByteArray("0:30:00") << QStringList{"O1", "O2", "O3"};
        QTest::newRow("on, own threshold higher") << true << QByteArray("2:00:00") << QStringList{};
        QTest::newRow("on, two fields fall back") << true << QByteArray("0:30") << QStringList{"O3"};
        QTest::newRow("on, empty falls back") << true << QByteArray("") << QStringList{"O3"};
        QTest::newRow("on, four fields fall back") << true << QByteArray("0:30:00:00") << QStringList{"O3"};
    }

    void own_thresholds()
    {
        QFETCH(bool, own);
        QFETCH(QByteArray, threshold);
        QFETCH(QStringList, listed);
        hold_server_clock();
        // Only the threshold from stamp 1 to stamp 2 is put to the test. The others are 99 hours
        // on screen and 9 hours in the records, more than any wait or duration that these records
        // have there.
        set_thresholds({"99:00:00", "1:00:00", "99:00:00", "99:00:00"});
        set_alarm_own_thresholds(own);
        const QList<QByteArray> thresholds{"9:00:00", threshold, "9:00:00", "9:00:00"};
        QList<QByteArray> recorded = stamped("O2", {"90000", "5000", "2300", "", ""}, thresholds);
        // Index 6 is timdiff12. The 45 minutes agree with the stamps, since 5000 - 2300 = 2700
        // seconds. O2 already has stamp 2 and waits at the next stage, so only this recorded
        // duration can list it.
        recorded[6] = "0:45:00";
        load({stamped("O1", {"90000", "2400", "", "", ""}, thresholds), recorded,
              stamped("O3", {"90000", "3600", "", "", ""}, thresholds)});
        QCOMPARE(run_alarm_query(), 0);
        const QMap<QString, int> rows = listed_orders(grid);
        QCOMPARE(QStringList(rows.keys()), listed);
        for (auto it = rows.begin(); it != rows.end(); ++it) {
            // O2 is late by a duration already recorded, so timdiff12 is coloured; O1 and O3 are
            // still waiting, so the waiting cell is.
            const int column = it.key() == "O2" ? ALARM_VALUE_COLUMN + 6 : ALARM_WAITING_COLUMN;
            QCOMPARE(grid->GetItemBkColour(it.value(), column), RED);
        }
    }

    void own_thresholds_setting()
    {
        QVERIFY(!alarm_own_thresholds());
        set_alarm_own_thresholds(true);
        // Setting the option also stores it at once as "1". A value written straight to the
        // settings takes effect when load_alarm_options() reads it, and only "1" has been seen to
        // switch it on here: "yes" leaves it off.
        QCOMPARE(read_setting("alarms", "ownthresholds", "0"), QStringLiteral("1"));
        set_alarm_own_thresholds(false);
        load_alarm_options();
        QVERIFY(!alarm_own_thresholds());
        write_setting("alarms", "ownthresholds", "1");
        load_alarm_options();
        QVERIFY(alarm_own_thresholds());
        write_setting("alarms", "ownthresholds", "yes");
        load_alarm_options();
        QVERIFY(!alarm_own_thresholds());
    }

    // Listed while waiting, then its next stage is stamped late: the same
    // test, its row replaced, now late for the recorded duration; the waiting
    // time shown grows from run to run.
    void waiting_then_reached()
    {
        hold_server_clock();
        load({stamped("M1", {"90000", "7200", "", "", ""})});
        QCOMPARE(run_alarm_query(), 0);
        QCOMPARE(grid->GetRowCount(), 2);
        QCOMPARE(grid->GetItemText(1, ALARM_WAITING_COLUMN), QStringLiteral("2:00:00"));
        QCOMPARE(grid->GetItemBkColour(1, ALARM_WAITING_COLUMN), RED);
        QCOMPARE(last_alarm_run().added, 1);
        QCOMPARE(last_alarm_run().tests, QStringList{"M1 GLU"});
        const QString first_seen = grid->GetItemText(1, ALARM_TIME_COLUMN);

        QVERIFY(db_execute("SET TIMESTAMP=UNIX_TIMESTAMP()+300", nullptr, nullptr).done());
        QCOMPARE(run_alarm_query(), 0);
        QCOMPARE(grid->GetRowCount(), 2);
        QCOMPARE(grid->GetItemText(1, ALARM_WAITING_COLUMN), QStringLiteral("2:05:00"));
        QCOMPARE(last_alarm_run().added, 0);

        hold_server_clock();
        QVERIFY(fixture_exec("UPDATE `" + DATABASE + "`.reqtest_tat SET dattat2='" + stamp("60") +
                             "', timdiff12='1:59:00' WHERE codoid='M1'"));
        QCOMPARE(run_alarm_query(), 0);
        QCOMPARE(grid->GetRowCount(), 2);
        QCOMPARE(last_alarm_run().added, 0);
        QCOMPARE(grid->GetItemText(1, ALARM_VALUE_COLUMN + 6), QStringLiteral("1:59:00"));
        QCOMPARE(grid->GetItemBkColour(1, ALARM_VALUE_COLUMN + 6), RED);
        // Its row says that reason: the step 1 -> 2, its duration, its
        // threshold (not the wait of 0:01:00 at stage 2, not late).
        QCOMPARE(grid->GetItemText(1, ALARM_STAGE_COLUMN), QStringLiteral("1 \u2192 2"));
        QCOMPARE(grid->GetItemText(1, ALARM_WAITING_COLUMN), QStringLiteral("1:59:00"));
        QCOMPARE(grid->GetItemBkColour(1, ALARM_WAITING_COLUMN), RED);
        QCOMPARE(grid->GetItemText(1, ALARM_THRESHOLD_COLUMN), QStringLiteral("1:00:00"));
        QCOMPARE(grid->GetItemText(1, ALARM_TIME_COLUMN), first_seen);
        QCOMPARE(listed_alarms()[0].stage, 1);
    }

    // Longest waiting first; a click on a column name sorts by that column,
    // durations by seconds and stamps as dates; a second click reverses.
    void sorting()
    {
        hold_server_clock();
        set_thresholds({"1:00:00", "1:00:00", "1:00:00", "1:00:00"});
        QList<QByteArray> done = stamped("S4", {"95000", "80000", "70000", "60000", "50000"});
        done[4] = "10:00:00";
        QList<QByteArray> odd = stamped("S5", {"soon", "", "", "", ""});
        odd[4] = "9:00:00";
        QList<QByteArray> first = stamped("S1", {"7200", "", "", "", ""});
        first[4] = "2:00:00";
        load({first, stamped("S2", {"36000", "", "", "", ""}), stamped("S3", {"90000", "5000", "", "", ""}),
              done, odd});
        QCOMPARE(run_alarm_query(), 0);
        const auto orders = [this] {
            QStringList o;
            for (int r = 1; r < grid->GetRowCount(); ++r)
                o << grid->GetItemText(r, ALARM_ORDER_COLUMN);
            return o;
        };
        // By the time each row holds against its threshold: 10:00:00 (S2's
        // wait, S4's duration), 9:00:00 (S5's duration), 2:00:00, 1:23:20.
        QCOMPARE(grid->GetSortColumn(), ALARM_WAITING_COLUMN);
        QVERIFY(!grid->GetSortAscending());
        const QStringList longest = orders().mid(0, 2);
        QCOMPARE(QSet<QString>(longest.begin(), longest.end()), (QSet<QString>{"S2", "S4"}));
        QCOMPARE(orders().mid(2), (QStringList{"S5", "S1", "S3"}));

        const auto click_header = [this](int column) {
            grid->scrollTo(grid->model()->index(0, column));
            const QRect cell = grid->CellRect(0, column);
            QVERIFY(!cell.isEmpty());
            QWidget *target = grid->childAt(cell.center());
            QVERIFY(target);
            QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(grid, cell.center()));
        };
        grid->horizontalScrollBar()->setValue(0);
        click_header(ALARM_VALUE_COLUMN + 4); // timdiff01 in seconds, the empty one last
        QCOMPARE(orders(), (QStringList{"S3", "S1", "S5", "S4", "S2"}));
        click_header(ALARM_VALUE_COLUMN + 4);
        QCOMPARE(orders(), (QStringList{"S4", "S5", "S1", "S3", "S2"}));
        click_header(ALARM_VALUE_COLUMN + 3); // dattat0: as dates, the odd one last
        QCOMPARE(orders(), (QStringList{"S4", "S3", "S2", "S1", "S5"}));
    }
    // A run keeps the user where they were: a view scrolled down keeps its
    // top test (or that row when the test left) and its sideways scroll, the
    // current cell stays on its test; a view at the top stays at the top,
    // where a new longest wait comes in.
    void scroll_and_selection_kept_across_runs()
    {
        Rows rows;
        for (int i = 0; i < 120; ++i) // K000 the longest late, then a minute less each
            rows << record("K" + QByteArray::number(i).rightJustified(3, '0'),
                           format_duration_seconds(uint64_t(3 * 3600 - i * 60)).toLatin1());
        load(rows);
        QCOMPARE(run_alarm_query(), 0);
        grid->show();
        const auto order_at = [this](int data_row) { return grid->GetItemText(data_row + 1, ALARM_ORDER_COLUMN); };
        const auto top_order = [&] { return order_at(grid->rowAt(0)); };
        QCOMPARE(top_order(), QString("K000"));

        // A click on a test, then two pages down and a little sideways.
        const QRect cell = grid->CellRect(3, ALARM_STAGE_COLUMN);
        QWidget *target = grid->childAt(cell.center());
        QVERIFY(target);
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(grid, cell.center()));
        QCOMPARE(order_at(grid->currentIndex().row()), QString("K002"));
        QTest::keyClick(grid, Qt::Key_PageDown);
        QTest::keyClick(grid, Qt::Key_PageDown);
        QTest::keyClick(grid, Qt::Key_Right);
        grid->horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        const QString top = top_order(), current = order_at(grid->currentIndex().row());
        const int first_row = grid->rowAt(0), column = grid->currentIndex().column();
        const int sideways = grid->horizontalScrollBar()->value();
        QVERIFY2(first_row > 5 && current != top, qPrintable(top + " " + current));
        QVERIFY(sideways > 0);

        // Tests above leave and a longer one comes: the same tests stay in place.
        QVERIFY(fixture_exec("DELETE FROM `" + DATABASE + "`.reqtest_tat WHERE codoid IN ('K000','K001','K003')"));
        QVERIFY(insert_rows(DATABASE, "reqtest_tat", {record("N1", "4:00:00")}));
        QCOMPARE(run_alarm_query(), 0);
        QCOMPARE(top_order(), top);
        QCOMPARE(order_at(grid->currentIndex().row()), current);
        QCOMPARE(grid->currentIndex().column(), column);
        QCOMPARE(grid->horizontalScrollBar()->value(), sideways);

        // The top test leaves: the view keeps its row.
        const int kept_row = grid->rowAt(0);
        QVERIFY(fixture_exec("DELETE FROM `" + DATABASE + "`.reqtest_tat WHERE codoid='" + top.toLatin1() + "'"));
        QCOMPARE(run_alarm_query(), 0);
        QCOMPARE(grid->rowAt(0), kept_row);
        QCOMPARE(order_at(grid->currentIndex().row()), current);

        // The current test leaves: no other test is selected in its place.
        QVERIFY(fixture_exec("DELETE FROM `" + DATABASE + "`.reqtest_tat WHERE codoid='" + current.toLatin1() + "'"));
        QCOMPARE(run_alarm_query(), 0);
        QVERIFY(grid->selectionModel()->selectedIndexes().isEmpty());

        // Back at the top: a new longest wait shows there.
        QTest::keyClick(grid, Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(grid->verticalScrollBar()->value(), 0);
        QVERIFY(insert_rows(DATABASE, "reqtest_tat", {record("N2", "5:00:00")}));
        QCOMPARE(run_alarm_query(), 0);
        QCOMPARE(top_order(), QString("N2"));
    }

    void failed_statement()
    {
        load({record("D1", "2:00:00")});
        db_close(); // nothing open: the statement fails without a prompt
        const int result = run_alarm_query();
        // The session is opened again before anything is checked, so a failing comparison cannot
        // leave the following tests without a connection. That is also why the result is kept in a
        // variable.
        QVERIFY(connect_session(DATABASE));
        QCOMPARE(result, -3);
        QCOMPARE(grid->GetRowCount(), 1);
        QCOMPARE(alarm_status_text(), QStringLiteral("Not completed: Not connected"));
    }

    // Leaving the screen and coming back shows the last run's list in the
    // order the user chose, until the next run; another connection forgets both.
    void list_and_sort_kept_across_visits()
    {
        load({record("E1", "2:00:00"), record("E2", "3:00:00"), record("E3", "1:30:00")});
        QCOMPARE(run_alarm_query(), 0);
        QCOMPARE(grid->GetRowCount(), 4);
        const QRect cell = grid->CellRect(0, ALARM_ORDER_COLUMN);
        QWidget *header = grid->childAt(cell.center());
        QVERIFY(header);
        QTest::mouseClick(header, Qt::LeftButton, {}, header->mapFrom(grid, cell.center()));
        QTest::mouseClick(header, Qt::LeftButton, {}, header->mapFrom(grid, cell.center()));
        const QStringList descending{"E3", "E2", "E1"};
        const auto orders = [this] {
            QStringList o;
            for (int r = 1; r < grid->GetRowCount(); ++r)
                o << grid->GetItemText(r, ALARM_ORDER_COLUMN);
            return o;
        };
        QCOMPARE(orders(), descending);
        const QString alarm_time = grid->GetItemText(1, ALARM_TIME_COLUMN);
        grid = open_pane(4);
        QCOMPARE(grid->GetItemText(0, ALARM_TIME_COLUMN), QStringLiteral("Alarm time"));
        QCOMPARE(orders(), descending);
        QCOMPARE(grid->GetSortColumn(), ALARM_ORDER_COLUMN);
        QVERIFY(!grid->GetSortAscending());
        QCOMPARE(grid->GetItemText(1, ALARM_TIME_COLUMN), alarm_time);
        QCOMPARE(grid->GetItemBkColour(2, ALARM_VALUE_COLUMN + 4), RED);
        QCOMPARE(run_alarm_query(), 0);
        QCOMPARE(orders(), descending);
        forget_listed_alarms();
        grid = open_pane(4);
        QCOMPARE(grid->GetRowCount(), 1);
        QCOMPARE(grid->GetSortColumn(), ALARM_WAITING_COLUMN);
        QVERIFY(!grid->GetSortAscending());
    }

    void grid_made_elsewhere_starts_empty()
    {
        load({record("F1", "2:00:00")});
        QCOMPARE(run_alarm_query(), 0);
        QCOMPARE(grid->GetRowCount(), 2);
        // A grid that did not come through the pane drawing is still a new list.
        CGridCtrl other(1, 17, 1, 1);
        QVERIFY(other.Create(QRect(0, 0, 400, 200), nullptr, 1004));
        // The run writes into the current grid of the panes, so replacing it here is enough to
        // send the list elsewhere. Each grid must end with one record and the header, also after a
        // second run and after the change back.
        panes().current_grid = &other;
        QCOMPARE(run_alarm_query(), 0);
        QCOMPARE(other.GetRowCount(), 2);
        QCOMPARE(run_alarm_query(), 0);
        QCOMPARE(other.GetRowCount(), 2);
        // The pane's own grid is put back before the local one is destroyed at the end of the
        // test; otherwise the panes would keep a pointer to a grid that is gone.
        panes().current_grid = grid;
        QCOMPARE(run_alarm_query(), 0);
        QCOMPARE(grid->GetRowCount(), 2);
    }

    void short_rows_are_ignored()
    {
        QByteArray values[16];
        char *pointers[16];
        for (int i = 0; i < 16; ++i) {
            values[i] = "9:00:00";
            pointers[i] = values[i].data();
        }
        // The callback is called directly, without a query. Fifteen values are one too few and
        // change nothing; sixteen make a row, as 9:00:00 in the duration columns is above the
        // hour. Both calls return 0, so a short row is passed over and not reported as an error.
        QCOMPARE(alarm_row_callback(nullptr, 15, pointers), 0);
        QCOMPARE(grid->GetRowCount(), 1);
        QCOMPARE(alarm_row_callback(nullptr, 16, pointers), 0);
        QCOMPARE(grid->GetRowCount(), 2);
    }

    void duration_reaches_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("threshold");
        QTest::addColumn<int>("reaches");
        // Reaching includes equality. A value or a threshold that is no duration gives 0, even
        // against a threshold of zero, and so does a negative value. The limit of 100,000 hours
        // itself still counts; one second more does not.
        QTest::newRow("equal") << "1:00:00" << "1:00:00" << 1;
        QTest::newRow("one second short") << "0:59:59" << "1:00:00" << 0;
        QTest::newRow("twelve hours") << "12:00:00" << "1:00:00" << 1;
        QTest::newRow("minutes beyond 59") << "1:15:00" << "0:75:00" << 1;
        QTest::newRow("just below 4500 s") << "1:14:59" << "0:75:00" << 0;
        QTest::newRow("hundred hours") << "100:00:00" << "99:59:59" << 1;
        QTest::newRow("value two fields") << "1:00" << "0:00:00" << 0;
        QTest::newRow("value four fields") << "1:00:00:00" << "0:00:00" << 0;
        QTest::newRow("empty value") << "" << "0:00:00" << 0;
        QTest::newRow("threshold two fields") << "5:00:00" << "1:00" << 0;
        QTest::newRow("letters are malformed") << "x:y:z" << "0:00:00" << 0;
        QTest::newRow("negative value") << "-0:00:01" << "0:00:00" << 0;
        QTest::newRow("absurd value") << "100000:00:01" << "1:00:00" << 0;
        QTest::newRow("100,000 hours") << "100000:00:00" << "1:00:00" << 1;
    }

    void duration_reaches()
    {
        QFETCH(QString, value);
        QFETCH(QString, threshold);
        QFETCH(int, reaches);
        // The leading colons are needed: inside the class the plain name means this test method,
        // which hides the function under test.
        QCOMPARE(::duration_reaches(value, threshold), reaches);
    }

    void sort_keys_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("lower");
        QTest::addColumn<QString>("higher");
        const QLocale locale = QLocale::system();
        const QDate day(2026, 12, 16);
        // Both texts are made with the same system locale and short format as the alarm times in
        // the grid, so they can be read back as times whatever the locale is.
        QTest::newRow("alarm time as a time")
            << ALARM_TIME_COLUMN << locale.toString(QDateTime(day, QTime(9, 0)), QLocale::ShortFormat)
            << locale.toString(QDateTime(day, QTime(10, 0)), QLocale::ShortFormat);
        QTest::newRow("alarm time across days")
            << ALARM_TIME_COLUMN << locale.toString(QDateTime(day, QTime(23, 0)), QLocale::ShortFormat)
            << locale.toString(QDateTime(day.addDays(1), QTime(1, 0)), QLocale::ShortFormat);
        // Text order would put "10:00:00" before "9:59:59", so these pairs hold only if the key is
        // a number of seconds. Likewise 0:75:00 is 4500 and 1:16:00 is 4560. Order codes are the
        // opposite case: they sort as text, which puts O10 before O9.
        QTest::newRow("waiting in seconds") << ALARM_WAITING_COLUMN << "9:59:59" << "10:00:00";
        QTest::newRow("waiting before the stamp") << ALARM_WAITING_COLUMN << "-0:00:05" << "0:00:00";
        QTest::newRow("stage by its first stage") << ALARM_STAGE_COLUMN << "1 \u2192 2" << "2 \u2192 3";
        QTest::newRow("threshold in seconds") << ALARM_THRESHOLD_COLUMN << "0:30:00" << "1:00:00";
        QTest::newRow("duration in seconds") << ALARM_VALUE_COLUMN + 6 << "9:00:00" << "10:00:00";
        QTest::newRow("minutes beyond 59") << ALARM_VALUE_COLUMN + 8 << "0:75:00" << "1:16:00";
        QTest::newRow("own threshold in seconds") << ALARM_VALUE_COLUMN + 13 << "2:00:00" << "11:00:00";
        QTest::newRow("stamp as a date") << ALARM_VALUE_COLUMN + 3 << "2026-12-16 09:00:00" << "2026-12-16 10:00:00";
        QTest::newRow("codes as text") << ALARM_ORDER_COLUMN << "O10" << "O9";
    }

    void sort_keys()
    {
        QFETCH(int, column);
        QFETCH(QString, lower);
        QFETCH(QString, higher);
        CGridCell a, b;
        a.text = lower;
        b.text = higher;
        const CGridSortKey ka = alarm_sort_key(a, column), kb = alarm_sort_key(b, column);
        QVERIFY(ka.valid && kb.valid);
        // Numbers are compared first and texts only when the numbers are equal, so one check
        // serves the numeric columns and the codes.
        QVERIFY(ka.number < kb.number || (ka.number == kb.number && ka.text < kb.text));
        // Texts that are no duration or date sort apart, after the others.
        CGridCell odd;
        odd.text = QStringLiteral("later");
        // The order column is left out because any text is a usable key there; in the other
        // columns tested "later" is neither a duration, a stage nor a time.
        if (column != ALARM_ORDER_COLUMN)
            QVERIFY(!alarm_sort_key(odd, column).valid);
    }

    void labels()
    {
        set_thresholds({"1:00:00", "0:30:00", "2:5:7", "bad"});
        QCOMPARE(threshold01_label(), QStringLiteral("Threshold timdiff01: 1:00:00"));
        QCOMPARE(threshold12_label(), QStringLiteral("Threshold timdiff12: 0:30:00"));
        QCOMPARE(threshold23_label(), QStringLiteral("Threshold timdiff23: 2:5:7"));
        QCOMPARE(threshold34_label(), QStringLiteral("Threshold timdiff34: bad"));
    }
};

QUORVEL_TEST_MAIN(TestAlarms)
#include "test_alarms.moc"
