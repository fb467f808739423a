// The alarm list against the private test server, written into a real alarm
// pane.
#include "tests/support/panes.h"
#include "tests/support/testsupport.h"

#include "db/rowcache.h"
#include "db/session.h"
#include "reports/alarms.h"
#include "reports/thresholds.h"

#include <QDateTime>
#include <QLocale>
#include <QSet>

#include <algorithm>

using Rows = QList<QList<QByteArray>>;

namespace {

const QByteArray DATABASE = "quorvel_t_alarms";
constexpr COLORREF RED = 0x0000FF;
constexpr COLORREF WHITE = 0xFFFFFF;

// One reqtest_tat record: its order code and the four durations.
QList<QByteArray> record(const QByteArray &order, const QByteArray &t01, const QByteArray &t12 = "0:00:00",
                         const QByteArray &t23 = "0:00:00", const QByteArray &t34 = "0:00:00",
                         const QByteArray &stamp4 = "2014-06-05 10:00:00")
{
    return {order, "S" + order, "GLU", "2014-06-05 08:00:00", t01, "2014-06-05 08:10:00", t12,
            "2014-06-05 08:20:00", t23, "2014-06-05 08:30:00", t34, stamp4, "1:00:00", "1:00:00", "1:00:00",
            "1:00:00"};
}

void set_thresholds(const QStringList &thresholds)
{
    for (int k = 0; k < 4; ++k)
        set_alarm_threshold(k, thresholds.at(k));
}

// Grid row of each listed order code.
QMap<QString, int> listed_orders(const CGridCtrl *grid)
{
    QMap<QString, int> rows;
    for (int r = 1; r < grid->GetRowCount(); ++r)
        rows.insert(grid->GetItemText(r, 1), r);
    return rows;
}

} // namespace

class TestAlarms : public QObject {
    Q_OBJECT
    CGridCtrl *grid = nullptr;

    void load(const Rows &rows)
    {
        QVERIFY(fixture_exec("DELETE FROM `" + DATABASE + "`.reqtest_tat"));
        QVERIFY(insert_rows(DATABASE, "reqtest_tat", rows));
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
        set_thresholds({"1:00:00", "1:00:00", "1:00:00", "1:00:00"});
        grid = open_pane(4);
        QVERIFY(grid);
        QCOMPARE(grid->GetRowCount(), 1);
    }

    void cleanup()
    {
        remove_pane(result_pane_element(4));
        set_thresholds({"1:00:00", "1:00:00", "1:00:00", "1:00:00"});
    }

    void listing_data()
    {
        QTest::addColumn<QStringList>("thresholds");
        QTest::addColumn<Rows>("rows");
        // Listed order codes with their highlighted grid columns: "O2:5".
        QTest::addColumn<QStringList>("highlights");

        const QStringList defaults{"1:00:00", "1:00:00", "1:00:00", "1:00:00"};
        QTest::newRow("durations compared in seconds")
            << defaults
            << Rows{record("O1", "0:30:00"), record("O2", "12:00:00"), record("O3", "0:00:00", "1:00:00"),
                    record("O4", "0:00:00", "0:00:00", "0:00:00", "100:00:00"),
                    record("O5", "0:00:00", "0:00:00", "0:59:59"), record("O6", "", "", "", ""),
                    record("O7", "1:00", "1:00:00:00", "", ""), record("O8", "2:00:00", "0:10:00", "3:00:00"),
                    record("O9", "10:00:00", "2:00:00", "1:00:01", "1:30:00")}
            << QStringList{"O2:5", "O3:7", "O4:11", "O8:5", "O8:9", "O9:5", "O9:7", "O9:9", "O9:11"};
        QTest::newRow("minutes beyond 59 in the threshold")
            << QStringList{"99:00:00", "99:00:00", "0:75:00", "99:00:00"}
            << Rows{record("P1", "0:00:00", "0:00:00", "1:15:00"), record("P2", "0:00:00", "0:00:00", "1:14:59"),
                    record("P3", "0:00:00", "0:00:00", "0:75:00"), record("P4", "0:00:00", "0:00:00", "0:74:60")}
            << QStringList{"P1:9", "P3:9", "P4:9"};
        QTest::newRow("blanks and signs by the integer rule")
            << QStringList{" 2:00:00", "+1:00:00", "1:-30:00", "1:00:00"}
            << Rows{record("Q1", "2:00:00"), record("Q2", "1:59:59"), record("Q3", "0:00:00", "0:59:59"),
                    record("Q4", "0:00:00", "0:00:00", "0:30:00"), record("Q5", "0:00:00", "0:00:00", "0:29:59")}
            << QStringList{"Q1:5", "Q4:9"};
        QTest::newRow("hours beyond 64 bits")
            << QStringList{"99999999999999999999:00:00", "-99999999999999999999:00:00", "99:00:00", "99:00:00"}
            << Rows{record("H1", "9999999999:00:00", "", "", ""), record("H2", "", "-999999999:00:00", "", ""),
                    record("H3", "9999999999:59:59", "0:00:00", "", "")}
            << QStringList{"H2:7", "H3:7"};
        QTest::newRow("zero thresholds")
            << QStringList{"0:00:00", "0:00:00", "0:00:00", "0:00:00"}
            << Rows{record("R1", "0:00:00", "", "", ""), record("R2", "", "", "", ""), record("R3", "x:y:z", "", "", "")}
            << QStringList{"R1:5", "R3:5"};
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
            const QString time = grid->GetItemText(r, 0);
            QVERIFY2(time == before || time == after, qPrintable(time));
            const QList<QByteArray> &source =
                *std::find_if(rows.begin(), rows.end(), [&](const QList<QByteArray> &v) { return v.at(0) == it.key(); });
            for (int c = 0; c < 17; ++c) {
                if (c > 0)
                    QCOMPARE(grid->GetItemText(r, c), QString::fromUtf8(source.at(c - 1)));
                const bool lit = highlights.contains(QStringLiteral("%1:%2").arg(it.key()).arg(c));
                QCOMPARE(grid->GetItemBkColour(r, c), lit ? RED : CLR_DEFAULT);
                QCOMPARE(grid->GetItemFgColour(r, c), lit ? WHITE : CLR_DEFAULT);
            }
        }
    }

    void header()
    {
        const QStringList names{"codoid",         "codsid",         "codtest",       "dattat0",
                                "timdiff01",      "dattat1",        "timdiff12",     "dattat2",
                                "timdiff23",      "dattat3",        "timdiff34",     "dattat4",
                                "timthresholdT0", "timthresholdT1", "timthresholdT2", "timthresholdT3"};
        QCOMPARE(grid->GetColumnCount(), 17);
        QCOMPARE(grid_row(grid, 0), QStringList{"Alarm time"} + names);
    }

    void run_twice_adds_nothing()
    {
        load({record("A1", "2:00:00"), record("A2", "0:00:00", "3:00:00"), record("A3", "0:10:00")});
        QCOMPARE(run_alarm_query(), 0);
        QCOMPARE(grid->GetRowCount(), 3);
        const QList<QStringList> first = grid_rows(grid);
        QCOMPARE(run_alarm_query(), 0);
        QCOMPARE(grid_rows(grid), first);
    }

    void changed_record_is_added_again()
    {
        load({record("A1", "2:00:00"), record("A2", "0:00:00", "3:00:00")});
        QCOMPARE(run_alarm_query(), 0);
        const QList<QStringList> first = grid_rows(grid);
        QCOMPARE(first.size(), 3);
        QVERIFY(fixture_exec("UPDATE `" + DATABASE + "`.reqtest_tat SET dattat4='2014-06-05 11:00:00' "
                             "WHERE codoid='A2'"));
        QCOMPARE(run_alarm_query(), 0);
        QCOMPARE(grid->GetRowCount(), 4);
        QCOMPARE(grid_rows(grid).mid(0, 3), first);
        QCOMPARE(grid->GetItemText(3, 1), QStringLiteral("A2"));
        QCOMPARE(grid->GetItemText(3, 12), QStringLiteral("2014-06-05 11:00:00"));
        QCOMPARE(grid->GetItemBkColour(3, 7), RED);
        // Changing it back lists nothing new: that record is listed already.
        QVERIFY(fixture_exec("UPDATE `" + DATABASE + "`.reqtest_tat SET dattat4='2014-06-05 10:00:00' "
                             "WHERE codoid='A2'"));
        QCOMPARE(run_alarm_query(), 0);
        QCOMPARE(grid->GetRowCount(), 4);
    }

    void identical_records_are_listed_once()
    {
        load({record("B1", "2:00:00"), record("B1", "2:00:00"), record("B2", "2:00:00", "", "", "", QByteArray())});
        QCOMPARE(run_alarm_query(), 0);
        QCOMPARE(grid->GetRowCount(), 3);
        // An SQL NULL is listed as an empty cell.
        const QMap<QString, int> listed = listed_orders(grid);
        QCOMPARE(grid->GetItemText(listed.value("B2"), 12), QString());
    }

    void many_records_match_a_row_by_row_check()
    {
        Rows rows;
        for (int i = 0; i < 300; ++i)
            rows << record("M" + QByteArray::number(i), QByteArray::number(i % 3) + ":00:00");
        load(rows);
        QCOMPARE(run_alarm_query(), 0);
        QCOMPARE(grid->GetRowCount(), 201);
        QVERIFY(fixture_exec("UPDATE `" + DATABASE + "`.reqtest_tat SET timdiff12='0:00:01' "
                             "WHERE CAST(SUBSTRING(codoid, 2) AS UNSIGNED) % 10 = 0"));
        QVERIFY(insert_rows(DATABASE, "reqtest_tat", {rows.at(1), rows.at(2), rows.at(10)}));
        QCOMPARE(run_alarm_query(), 0);
        // Changed: the 20 of every tenth order that are listed; the copy of
        // M10 is the unchanged earlier record, listed already.
        QCOMPARE(grid->GetRowCount(), 221);
        QSet<QStringList> distinct;
        for (int r = 1; r < grid->GetRowCount(); ++r)
            distinct.insert(grid_row(grid, r).mid(1));
        QCOMPARE(distinct.size(), 220);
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
    }

    void statement()
    {
        set_thresholds({"1:00:00", "0:75:00", "1:5:7", "-1:00:00"});
        const QByteArray s = alarm_statement();
        QCOMPARE(s, "SELECT * FROM reqtest_tat WHERE " + sql_duration_seconds("timdiff01") + ">=3600 OR " +
                        sql_duration_seconds("timdiff12") + ">=4500 OR " + sql_duration_seconds("timdiff23") +
                        ">=3907 OR " + sql_duration_seconds("timdiff34") + ">=-3600;");
    }

    void failed_statement()
    {
        load({record("D1", "2:00:00")});
        db_close(); // nothing open: the statement fails without a prompt
        const int result = run_alarm_query();
        QVERIFY(connect_session(DATABASE));
        QCOMPARE(result, -3);
        QCOMPARE(grid->GetRowCount(), 1);
    }

    void new_grid_starts_empty()
    {
        load({record("E1", "2:00:00"), record("E2", "3:00:00")});
        QCOMPARE(run_alarm_query(), 0);
        QCOMPARE(grid->GetRowCount(), 3);
        // Leave the screen and come back: a fresh pane with its header only.
        grid = open_pane(4);
        QCOMPARE(grid->GetRowCount(), 1);
        QCOMPARE(grid->GetItemText(0, 0), QStringLiteral("Alarm time"));
        QCOMPARE(run_alarm_query(), 0);
        QCOMPARE(grid->GetRowCount(), 3);
        QCOMPARE(run_alarm_query(), 0);
        QCOMPARE(grid->GetRowCount(), 3);
    }

    void grid_made_elsewhere_starts_empty()
    {
        load({record("F1", "2:00:00")});
        QCOMPARE(run_alarm_query(), 0);
        QCOMPARE(grid->GetRowCount(), 2);
        // A grid that did not come through the pane drawing is still a new list.
        CGridCtrl other(1, 17, 1, 1);
        QVERIFY(other.Create(QRect(0, 0, 400, 200), nullptr, 1004));
        panes().current_grid = &other;
        QCOMPARE(run_alarm_query(), 0);
        QCOMPARE(other.GetRowCount(), 2);
        QCOMPARE(run_alarm_query(), 0);
        QCOMPARE(other.GetRowCount(), 2);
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
        QTest::newRow("letters read as 0") << "x:y:z" << "0:00:00" << 1;
    }

    void duration_reaches()
    {
        QFETCH(QString, value);
        QFETCH(QString, threshold);
        QFETCH(int, reaches);
        QCOMPARE(::duration_reaches(value, threshold), reaches);
    }

    void labels()
    {
        set_thresholds({"1:00:00", "0:30:00", "2:5:7", "bad"});
        QCOMPARE(threshold01_label(), QStringLiteral("Threshold timediff01: 1:00:00"));
        QCOMPARE(threshold12_label(), QStringLiteral("Threshold timediff12: 0:30:00"));
        QCOMPARE(threshold23_label(), QStringLiteral("Threshold timediff23: 2:5:7"));
        QCOMPARE(threshold34_label(), QStringLiteral("Threshold timediff34: bad"));
    }
};

QUORVEL_TEST_MAIN(TestAlarms)
#include "test_alarms.moc"
