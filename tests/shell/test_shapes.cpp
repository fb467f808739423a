// Tables whose shape differs from the one Quorvel expects (a column dropped,
// added or moved, the table renamed away), through the raw grids, the
// report, the alarm list and the command line: what each says, and every
// value shown under its own header.
#include "tests/support/panes.h"
#include "tests/support/programrun.h"
#include "tests/support/testsupport.h"

#include "db/rowcache.h"
#include "db/session.h"
#include "grids/rawgrid.h"
#include "reports/alarms.h"
#include "reports/report.h"
#include "shell/maindlg.h"

#include <QDir>
#include <QProcess>

namespace {

const QByteArray DB = "quorvel_t_shapes";

// One record of each table, every value distinct, so that a value under
// another column's header shows.
const QList<QByteArray> HISTORIC_ROW{"7",        "O7",       "S7",       "GLU",
                                     "2014-06-05 08:00:00",  "0:10:00",  "2014-06-05 08:10:00",
                                     "0:20:00",  "2014-06-05 08:30:00",  "0:30:00",
                                     "2014-06-05 09:00:00",  "0:40:00",  "2014-06-05 09:40:00",
                                     "1:00:00",  "1:00:01",  "1:00:02",  "1:00:03"};
const QList<QByteArray> CURRENT_ROW{"O1",       "S1",       "NA",       "2014-06-05 08:00:00",
                                    "1:10:00",  "2014-06-05 09:10:00",  "0:20:00",
                                    "2014-06-05 09:30:00",  "0:30:00",  "2014-06-05 10:00:00",
                                    "0:40:00",  "2014-06-05 10:40:00",  "2:00:00",
                                    "2:00:01",  "2:00:02",  "2:00:03"};

// The command line on the built program, with settings for the test database.
program_run run_program(const QStringList &arguments)
{
    return ::run_program(test_connection(DB), arguments);
}

// A raw grid pane of table t as the table screen makes it.
CGridCtrl *open_raw_grid(screen_element &element, int t)
{
    element = screen_element{};
    element.type = ELEMENT_TABLE_PANE;
    element.id = t;
    table_view_refresh(t);
    raw_grid_pane(&element, 0, 30, 700, 400);
    return element.pane;
}

void close_raw_grid(screen_element &element, int t)
{
    panes().current_grid = nullptr;
    delete element.pane;
    element.pane = nullptr;
    page_release(t);
}

// What the screens say of a missing column or table.
QString missing_text(const QByteArray &table, const QByteArray &missing)
{
    if (missing == "*")
        return QStringLiteral("Table %1 does not exist on %2")
            .arg(QString::fromLatin1(table), QString::fromUtf8(test_server()));
    return QStringLiteral("Column %1 is missing from %2: its values cannot be shown")
        .arg(QString::fromLatin1(missing), QString::fromLatin1(table));
}

} // namespace

class TestShapes : public QObject {
    Q_OBJECT
    QStringList messages;
    CwinkvxDlg *window = nullptr; // the grids' cells come through it

private slots:
    void initTestCase()
    {
        if (!test_server_available())
            QSKIP("no test server");
        window = new CwinkvxDlg;
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }

    void cleanupTestCase()
    {
        delete window;
        if (db_is_open())
            db_close();
    }

    void init()
    {
        messages.clear();
        set_message_box_handler([this](const QString &text, unsigned) {
            messages << text;
            return int(IDIGNORE);
        });
    }

    void cleanup()
    {
        set_message_box_handler({});
        if (db_is_open())
            db_close();
    }

    void shape_data()
    {
        QTest::addColumn<int>("t");
        QTest::addColumn<QByteArray>("change");
        QTest::addColumn<QByteArray>("missing"); // a column, "*" for the table, or empty
        QTest::newRow("historic: timdiff12 dropped")
            << int(TABLE_HISTORIC) << QByteArray("ALTER TABLE hreqtest_tat DROP COLUMN timdiff12")
            << QByteArray("timdiff12");
        QTest::newRow("historic: a column added first")
            << int(TABLE_HISTORIC) << QByteArray("ALTER TABLE hreqtest_tat ADD COLUMN site VARCHAR(9) DEFAULT 'LAB' FIRST")
            << QByteArray();
        QTest::newRow("historic: dattat2 moved last")
            << int(TABLE_HISTORIC) << QByteArray("ALTER TABLE hreqtest_tat MODIFY dattat2 VARCHAR(19) AFTER timthresholdT3")
            << QByteArray();
        QTest::newRow("historic: renamed away")
            << int(TABLE_HISTORIC) << QByteArray("RENAME TABLE hreqtest_tat TO hreqtest_old") << QByteArray("*");
        QTest::newRow("current: timdiff12 dropped")
            << int(TABLE_CURRENT) << QByteArray("ALTER TABLE reqtest_tat DROP COLUMN timdiff12") << QByteArray("timdiff12");
        QTest::newRow("current: codsid dropped")
            << int(TABLE_CURRENT) << QByteArray("ALTER TABLE reqtest_tat DROP COLUMN codsid") << QByteArray("codsid");
        QTest::newRow("current: a column added after codtest")
            << int(TABLE_CURRENT) << QByteArray("ALTER TABLE reqtest_tat ADD COLUMN site VARCHAR(9) DEFAULT 'LAB' AFTER codtest")
            << QByteArray();
        QTest::newRow("current: timdiff01 moved last")
            << int(TABLE_CURRENT) << QByteArray("ALTER TABLE reqtest_tat MODIFY timdiff01 VARCHAR(16) AFTER timthresholdT3")
            << QByteArray();
        QTest::newRow("current: renamed away")
            << int(TABLE_CURRENT) << QByteArray("RENAME TABLE reqtest_tat TO reqtest_old") << QByteArray("*");
    }

    void shape()
    {
        QFETCH(int, t);
        QFETCH(QByteArray, change);
        QFETCH(QByteArray, missing);
        QVERIFY(create_tat_database(DB));
        QVERIFY(insert_rows(DB, "hreqtest_tat", {HISTORIC_ROW}));
        QVERIFY(insert_rows(DB, "reqtest_tat", {CURRENT_ROW}));
        QVERIFY(fixture_exec("USE " + DB + "; " + change));
        QVERIFY(connect_session(DB));
        const QByteArray name = table(t).name;
        const QList<QByteArray> &values = t == TABLE_HISTORIC ? HISTORIC_ROW : CURRENT_ROW;
        const QString said = missing.isEmpty() ? QString() : missing_text(name, missing);

        // The raw grid: every designed header over its own value, the
        // missing column's cells empty, the message on the screen.
        screen_element element;
        CGridCtrl *grid = open_raw_grid(element, t);
        QVERIFY(grid);
        grid->RedrawNow();
        if (missing == "*") {
            QCOMPARE(grid->GetRowCount(), 1);
            QCOMPARE(row_count_text(t), said);
            QCOMPARE(table_shape_text(t), QString());
        } else {
            QCOMPARE(row_count_text(t), QStringLiteral("1"));
            QCOMPARE(table_shape_text(t), said);
            QCOMPARE(grid->GetRowCount(), 2);
            for (int c = 1; c <= table(t).column_count; ++c) {
                const QByteArray header = table(t).column_names[c - 1];
                QCOMPARE(grid->GetCell(0, c).GetText(), QString::fromLatin1(header));
                const QString expected = header == missing ? QString() : QString::fromUtf8(values[c - 1]);
                QVERIFY2(grid->GetCell(1, c).GetText() == expected,
                         qPrintable(header + ": " + grid->GetCell(1, c).GetText()));
            }
        }
        close_raw_grid(element, t);
        QCOMPARE(messages, QStringList()); // the screen says it, no prompt

        // The report reads hreqtest_tat.
        CGridCtrl *report = open_pane(REPORT_PANE_ID);
        QVERIFY(report);
        report_from_text() = QStringLiteral("01/06/2014");
        report_to_text() = QStringLiteral("30/06/2014");
        const int report_rc = run_date_range_report();
        if (t == TABLE_HISTORIC && !missing.isEmpty()) {
            QCOMPARE(report_rc, -3);
            QCOMPARE(report_status_text(), QStringLiteral("Not completed: ") + said);
        } else {
            QCOMPARE(report_rc, 0);
            QCOMPARE(report->GetItemText(9, 4), QStringLiteral("1"));
            QCOMPARE(report->GetItemText(9, 1), QStringLiteral("1:40:00"));
        }
        remove_pane(result_pane_element(REPORT_PANE_ID));

        // The alarm list reads reqtest_tat: the codes, then its other
        // columns from ALARM_VALUE_COLUMN + 3 on, are the record's.
        forget_listed_alarms();
        CGridCtrl *alarms = open_pane(ALARM_PANE_ID);
        QVERIFY(alarms);
        const int alarm_rc = run_alarm_query();
        if (t == TABLE_CURRENT && !missing.isEmpty()) {
            QCOMPARE(alarm_rc, -3);
            QCOMPARE(alarm_status_text(), QStringLiteral("Not completed: ") + said);
        } else {
            QCOMPARE(alarm_rc, 0);
            QCOMPARE(alarms->GetRowCount(), 2);
            for (int c = 1; c <= 3; ++c)
                QCOMPARE(alarms->GetItemText(1, ALARM_ORDER_COLUMN + c - 1), QString::fromUtf8(CURRENT_ROW[c - 1]));
            for (int c = 4; c <= 16; ++c)
                QCOMPARE(alarms->GetItemText(1, ALARM_VALUE_COLUMN + c - 1), QString::fromUtf8(CURRENT_ROW[c - 1]));
        }
        remove_pane(result_pane_element(ALARM_PANE_ID));
        QCOMPARE(messages, QStringList());

        // The command line says the same on its standard error.
        const program_run by_report = run_program({"report", "--from", "01/06/2014", "--to", "30/06/2014"});
        const program_run by_alarms = run_program({"alarms"});
        const program_run &failing = t == TABLE_HISTORIC ? by_report : by_alarms;
        const program_run &working = t == TABLE_HISTORIC ? by_alarms : by_report;
        if (missing.isEmpty()) {
            QCOMPARE(failing.status, 0);
        } else {
            QCOMPARE(failing.status, 1);
            QVERIFY2(failing.err.contains(said), qPrintable(failing.err));
        }
        QCOMPARE(working.status, 0);
        if (t == TABLE_HISTORIC && missing.isEmpty())
            QVERIFY(by_report.out.contains(",1:40:00,"));
        if (t == TABLE_CURRENT && missing.isEmpty())
            QVERIFY(by_alarms.out.contains(CURRENT_ROW.mid(0, 3).join(',') + ',') &&
                    by_alarms.out.contains(',' + CURRENT_ROW.mid(3).join(',')));
    }

    // A column dropped while the grid shows the table: the next page is read
    // with the columns as they are, the view read afresh, and a message says
    // so; every shown value stays under its own header.
    void column_dropped_while_shown()
    {
        QVERIFY(create_tat_database(DB));
        QList<QList<QByteArray>> rows;
        for (int i = 1; i <= 300; ++i) {
            QList<QByteArray> row = HISTORIC_ROW;
            row[0] = QByteArray::number(i);
            rows << row;
        }
        QVERIFY(insert_rows(DB, "hreqtest_tat", rows));
        QVERIFY(connect_session(DB));
        screen_element element;
        CGridCtrl *grid = open_raw_grid(element, TABLE_HISTORIC);
        QVERIFY(grid);
        grid->RedrawNow();
        QCOMPARE(grid->GetCell(1, 8).GetText(), QStringLiteral("0:20:00"));
        QVERIFY(fixture_exec("ALTER TABLE " + DB + ".hreqtest_tat DROP COLUMN timdiff12"));
        // The next page: row 250, then the grid drawn again.
        QCOMPARE(grid->GetCell(250, 9).GetText(), QStringLiteral("2014-06-05 08:30:00"));
        QTRY_COMPARE(messages.size(), 1);
        QCOMPARE(messages[0], QStringLiteral("hreqtest_tat changed while it was shown: it was read afresh. ") +
                                  missing_text("hreqtest_tat", "timdiff12"));
        QCOMPARE(table_shape_text(TABLE_HISTORIC), missing_text("hreqtest_tat", "timdiff12"));
        QCOMPARE(grid->GetRowCount(), 301);
        for (int r : {1, 250}) {
            QCOMPARE(grid->GetCell(r, 8).GetText(), QString());
            QCOMPARE(grid->GetCell(r, 9).GetText(), QStringLiteral("2014-06-05 08:30:00"));
            QCOMPARE(grid->GetCell(r, 17).GetText(), QStringLiteral("1:00:03"));
        }
        close_raw_grid(element, TABLE_HISTORIC);
    }

    // A column renamed away and back while the grid shows the table: once
    // back, it is read again within seconds, without F5, and the note goes.
    void column_renamed_away_and_back_while_shown()
    {
        QVERIFY(create_tat_database(DB));
        QList<QList<QByteArray>> rows;
        for (int i = 1; i <= 300; ++i) {
            QList<QByteArray> row = HISTORIC_ROW;
            row[0] = QByteArray::number(i);
            rows << row;
        }
        QVERIFY(insert_rows(DB, "hreqtest_tat", rows));
        QVERIFY(connect_session(DB));
        messages.clear();
        screen_element element;
        CGridCtrl *grid = open_raw_grid(element, TABLE_HISTORIC);
        QVERIFY(grid);
        grid->RedrawNow();
        QCOMPARE(grid->GetCell(1, 8).GetText(), QStringLiteral("0:20:00"));
        QVERIFY(fixture_exec("ALTER TABLE " + DB + ".hreqtest_tat RENAME COLUMN timdiff12 TO timdiff12_away"));
        QCOMPARE(grid->GetCell(250, 9).GetText(), QStringLiteral("2014-06-05 08:30:00"));
        QTRY_COMPARE(messages.size(), 1);
        QTRY_COMPARE(grid->GetCell(1, 8).GetText(), QString());
        QCOMPARE(table_shape_text(TABLE_HISTORIC), missing_text("hreqtest_tat", "timdiff12"));
        QVERIFY(fixture_exec("ALTER TABLE " + DB + ".hreqtest_tat RENAME COLUMN timdiff12_away TO timdiff12"));
        QTRY_COMPARE_WITH_TIMEOUT(grid->GetCell(1, 8).GetText(), QStringLiteral("0:20:00"), 6000);
        QCOMPARE(grid->GetCell(1, 9).GetText(), QStringLiteral("2014-06-05 08:30:00"));
        QVERIFY(table_shape_text(TABLE_HISTORIC).isEmpty());
        close_raw_grid(element, TABLE_HISTORIC);
    }
};

QUORVEL_TEST_MAIN(TestShapes)
#include "test_shapes.moc"
