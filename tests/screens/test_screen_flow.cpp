// The report and alarm screens end to end: the main window, clicks through the
// screen state machine, the panes over the window, "GO" against the test server.
#include "tests/support/mainwindow.h"
#include "tests/support/panes.h"
#include "tests/support/screenhelpers.h"
#include "tests/support/testsupport.h"

#include "db/rowcache.h"
#include "db/session.h"
#include "grids/dialogs.h"
#include "kit/platform.h"
#include "reports/report.h"
#include "reports/alarms.h"
#include "reports/thresholds.h"
#include "shell/maindlg.h"
#include "shell/screens.h"

#include <QApplication>
#include <QDialog>

namespace {

const QByteArray DATABASE = "quorvel_t_screen_flow";

// Three later stages of 0:01:00 each follow t01, so a record's whole time is t01 plus three
// minutes: "0:07:00" makes 0:10:00.
QList<QByteArray> historic(int number, const QByteArray &tube, const QByteArray &stamp, const QByteArray &t01)
{
    return {QByteArray::number(number), "O" + QByteArray::number(number), tube, "GLU", stamp, t01, stamp, "0:01:00",
            stamp, "0:01:00", stamp, "0:01:00", stamp, "", "", "", ""};
}

// t01 is stored as given and need not agree with the stamps, which lie ten minutes apart in each
// row. The alarm test relies on this to set the times it compares with the thresholds.
QList<QByteArray> current(const QByteArray &order, const QByteArray &t01)
{
    // Every stage stamped: the test waits for nothing.
    return {order, "S" + order, "GLU", "2014-06-05 08:00:00", t01, "2014-06-05 08:10:00", "0:00:00",
            "2014-06-05 08:10:00", "0:00:00", "2014-06-05 08:10:00", "0:00:00", "2014-06-05 08:10:00", "", "", "", ""};
}


} // namespace

class TestScreenFlow : public QObject {
    Q_OBJECT
    main_window_fixture dlg;

private slots:
    void initTestCase()
    {
        // A skip in initTestCase skips the whole class, so no test runs against a missing server.
        if (!test_server_available())
            QSKIP("no test server (QUORVEL_TEST_SOCKET)");
        // The tests index the children directly, for example GO of the alarm screen at index 7. A
        // failure here stops the run before any of them does.
        QVERIFY2(main_screen.children && main_screen.child_count >= 4 && report_screen.child_count >= 6 &&
                     alarm_screen.child_count >= 8,
                 "the screens' element trees");
        QVERIFY(create_tat_database(DATABASE));
        // The whole times are 0:10:00 and 0:20:00 in hour 08 and 0:05:00 in hour 14. Tube T1
        // occurs twice, so three records come from two tubes.
        QVERIFY(insert_rows(DATABASE, "hreqtest_tat",
                            {historic(1, "T1", "2014-06-05 08:10:00", "0:07:00"),
                             historic(2, "T2", "2014-06-05 08:40:00", "0:17:00"),
                             historic(3, "T1", "2014-06-06 14:00:00", "0:02:00")}));
        QVERIFY(insert_rows(DATABASE, "reqtest_tat",
                            {current("A1", "12:00:00"), current("A2", "0:10:00"), current("A3", "1:00:00")}));
        QVERIFY(connect_session(DATABASE));
        set_modal_handler([](QDialog &) { return int(QDialog::Rejected); });
    }

    void init()
    {
        QVERIFY(dlg.open());
        report_forget(); // each case's report starts without figures
        main_window_fixture::show_main_screen(false);
    }

    void cleanup()
    {
        dlg.close();
        restore_cursor();
    }

    void cleanupTestCase() { set_modal_handler({}); }

    void report_screen_visits()
    {
        report_from_text() = QStringLiteral("01/06/2014");
        report_to_text() = QStringLiteral("30/06/2014");
        click(main_screen.children[2]);
        QCOMPARE(screen_machine().screen_state, int(SCREEN_REPORT));
        screen_element *pane = find_result_pane(&report_screen, 3);
        QVERIFY(pane);
        CGridCtrl *grid = pane->pane;
        QVERIFY(grid);
        QCOMPARE(panes().current_grid, grid);
        QCOMPARE(grid->parentWidget(), static_cast<QWidget *>(dlg.window));
        QVERIFY(grid->isVisible());
        const int *rect = surface().grid_pane_rect;
        QCOMPARE(surface().grid_pane_present, 1);
        QCOMPARE(grid->geometry(), QRect(QPoint(rect[0], rect[1]), QPoint(rect[2] - 1, rect[3] - 1)));
        QCOMPARE(grid->GetItemText(9, 0), QStringLiteral("08"));
        QCOMPARE(grid->GetItemText(9, 4), QString());

        click(report_screen.children[5]); // GO
        QCOMPARE(grid->GetItemText(9, 1), QStringLiteral("0:15:00"));
        QCOMPARE(grid->GetItemText(9, 4), QStringLiteral("2"));
        QCOMPARE(grid->GetItemText(15, 5), QStringLiteral("1"));
        QCOMPARE(grid->GetItemText(25, 1), QStringLiteral("Mean: 0:10:00"));
        QCOMPARE(grid->GetItemText(25, 5), QStringLiteral("Total: 3"));
        QCOMPARE(pane->pane, grid);

        // Idle, the window settles: the pane's redraw does not make the
        // surface draw the screen again and again.
        PaintCounter counter;
        int &paints = counter.paints;
        surface().surface_widget->installEventFilter(&counter);
        QTest::qWait(100);
        paints = 0;
        QTest::qWait(300);
        surface().surface_widget->removeEventFilter(&counter);
        QVERIFY2(paints <= 1, qPrintable(QString::number(paints)));

        // Leaving removes the pane; coming back shows a new one with the
        // figures of the last run.
        click(report_screen.children[1]);
        QCOMPARE(screen_machine().screen_state, int(SCREEN_MAIN));
        QVERIFY(!pane->pane);
        QVERIFY(!panes().current_grid);
        click(main_screen.children[2]);
        QVERIFY(pane->pane);
        QCOMPARE(pane->pane->GetItemText(9, 4), QStringLiteral("2"));
        QCOMPARE(pane->pane->GetItemText(0, 3), QStringLiteral("Chain TAT"));
    }

    // The toggle beside "GO" switches between the hours and the test codes of
    // the same run; a click on a row opens its records, longest first, and
    // the back arrow returns to the report as it was.
    void report_views_and_records_behind_a_row()
    {
        report_from_text() = QStringLiteral("01/06/2014");
        report_to_text() = QStringLiteral("30/06/2014");
        click(main_screen.children[2]);
        screen_element *pane = find_result_pane(&report_screen, 3);
        QVERIFY(pane && pane->pane);
        screen_element &toggle = report_screen.children[6];
        QCOMPARE(toggle.text_source(), QStringLiteral("By test"));
        click(report_screen.children[5]); // GO
        CGridCtrl *grid = pane->pane;
        QCOMPARE(grid->GetItemText(9, 4), QStringLiteral("2"));
        const uint32_t sent = db_session().statements_executed;
        click(toggle);
        QCOMPARE(db_session().statements_executed, sent);
        QCOMPARE(toggle.text_source(), QStringLiteral("By hour"));
        QCOMPARE(grid_row(grid, 1), (QStringList{"GLU", "3", "2", "0:11:40", "0:10:00", "0:20:00", "", "0"}));
        click(toggle);
        QCOMPARE(grid->GetItemText(0, 0), QStringLiteral("Hours"));
        QCOMPARE(grid->GetItemText(9, 1), QStringLiteral("0:15:00"));

        // A double click on the label "08": the hour's two records, 20
        // minutes first (a single click only selects).
        const auto click_cell = [](CGridCtrl *g, int row, int column, bool twice) {
            const QPoint at = g->CellRect(row, column).center();
            QWidget *target = g->childAt(at);
            QVERIFY(target);
            QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(g, at));
            QTest::qWait(50);
            QCOMPARE(screen_machine().screen_state, int(SCREEN_REPORT));
            if (twice)
                QTest::mouseDClick(target, Qt::LeftButton, {}, target->mapFrom(g, at));
            else
                QTest::keyClick(g, Qt::Key_Return);
            QTRY_COMPARE(screen_machine().screen_state, int(SCREEN_HISTORIC));
        };
        click_cell(grid, 9, 0, true);
        QVERIFY(!pane->pane);
        QTRY_VERIFY(panes().current_grid && panes().current_grid->GetDlgCtrlID() == 1001);
        QCOMPARE(panes().current_grid->GetRowCount(), 3);
        // The grid is made by a paint: its first page arrives just after.
        QTRY_COMPARE(cell_text(1, TABLE_HISTORIC, 1), QStringLiteral("2"));
        QCOMPARE(cell_text(1, TABLE_HISTORIC, 2), QStringLiteral("1"));
        QCOMPARE(historic_row_count_text(), QStringLiteral("2 in selection"));

        // Back: the report screen with the same figures, the table whole again.
        click(historic_table_screen.children[1]);
        QCOMPARE(screen_machine().screen_state, int(SCREEN_REPORT));
        QVERIFY(!table_selected(TABLE_HISTORIC));
        QVERIFY(pane->pane);
        QCOMPARE(pane->pane->GetItemText(9, 4), QStringLiteral("2"));
        QCOMPARE(pane->pane->GetItemText(26, 5), QStringLiteral("2"));

        // A test code's row (a data cell this time, and Enter): all three records.
        click(toggle);
        click_cell(pane->pane, 1, 2, false);
        QTRY_VERIFY(panes().current_grid && panes().current_grid->GetDlgCtrlID() == 1001);
        QCOMPARE(panes().current_grid->GetRowCount(), 4);
        QTRY_COMPARE(cell_text(1, TABLE_HISTORIC, 1), QStringLiteral("2"));
        QCOMPARE(cell_text(1, TABLE_HISTORIC, 3), QStringLiteral("3"));
        click(historic_table_screen.children[1]);
        QCOMPARE(screen_machine().screen_state, int(SCREEN_REPORT));
        QCOMPARE(pane->pane->GetItemText(1, 0), QStringLiteral("GLU"));
        click(toggle);

        // Leaving for the main screen keeps the figures.
        click(report_screen.children[1]);
        click(main_screen.children[2]);
        QCOMPARE(pane->pane->GetItemText(9, 4), QStringLiteral("2"));
    }

    // A changed From or To greys the figures of the earlier range and says
    // which range GO would show; GO (or the old dates again) ends the mark.
    void stale_report_marked_data()
    {
        QTest::addColumn<int>("child"); // 2 From, 3 To
        QTest::addColumn<QString>("note");
        QTest::newRow("From") << 2 << QStringLiteral("Press GO for 01/11/2026 - 30/06/2014");
        QTest::newRow("To") << 3 << QStringLiteral("Press GO for 01/06/2014 - 01/11/2026");
    }

    void stale_report_marked()
    {
        QFETCH(int, child);
        QFETCH(QString, note);
        report_from_text() = QStringLiteral("01/06/2014");
        report_to_text() = QStringLiteral("30/06/2014");
        click(main_screen.children[2]);
        CGridCtrl *grid = find_result_pane(&report_screen, 3)->pane;
        QVERIFY(grid);
        const screen_element &note_box = report_screen.children[7];
        QVERIFY(report_stale_note().isNull()); // no figures yet
        click(report_screen.children[5]); // GO
        QCOMPARE(grid->GetItemText(9, 4), QStringLiteral("2"));
        QVERIFY(report_stale_note().isNull());
        // The colour before any edit, so that the different colour checked below can only come
        // from the changed date.
        QCOMPARE(grid->GetItemFgColour(9, 4), CLR_DEFAULT);

        // The handler holds this string by reference, so a new value here changes what the next
        // date dialog returns without setting the handler again.
        QString edited = QStringLiteral("01/11/2026");
        set_modal_handler([&](QDialog &d) {
            // The cast relies on the date dialog being the one that opens, so while this handler
            // is set the test clicks only From or To.
            qobject_cast<dialogs::selectdate *>(&d)->date_text = edited;
            return int(QDialog::Accepted);
        });
        click(report_screen.children[child]);
        QVERIFY(report_figures_stale());
        QCOMPARE(report_stale_note(), note);
        screen_redraw();
        // The note's box is filled in when the screen is drawn, so it is read only after a redraw.
        QVERIFY(!note_box.text_box.isNull());
        QCOMPARE(grid->GetItemText(9, 4), QStringLiteral("2")); // kept, greyed
        // Each point is a row and a column, not a position: a figure of hour 08, the mean below
        // the hours, and a cell of hour 00, which has no records.
        for (const QPoint cell : {QPoint(9, 4), QPoint(25, 1), QPoint(1, 5)})
            QVERIFY(grid->GetItemFgColour(cell.x(), cell.y()) != CLR_DEFAULT);

        // The old date again: the figures are the dates' own.
        edited = child == 2 ? QStringLiteral("01/06/2014") : QStringLiteral("30/06/2014");
        click(report_screen.children[child]);
        // The mark depends on whether the dates match those of the figures, not on whether they
        // were edited, so it goes without a GO.
        QVERIFY(report_stale_note().isNull());
        QCOMPARE(grid->GetItemFgColour(9, 4), CLR_DEFAULT);

        // Changed again, then GO: new figures, no mark.
        edited = QStringLiteral("01/11/2026");
        click(report_screen.children[child]);
        QVERIFY(report_figures_stale());
        // The handler refers to the local string, so it is replaced before the test function ends.
        set_modal_handler([](QDialog &) { return int(QDialog::Rejected); });
        click(report_screen.children[5]);
        QVERIFY(!report_figures_stale());
        QVERIFY(report_stale_note().isNull());
        screen_redraw();
        QVERIFY(note_box.text_box.isNull());
        QCOMPARE(grid->GetItemFgColour(9, 4), CLR_DEFAULT);
        // With From changed, the range starts in 2026 and ends in 2014 and holds nothing. With To
        // changed, it runs from June 2014 to 2026 and still holds both records of hour 08.
        QCOMPARE(grid->GetItemText(9, 4), child == 2 ? QStringLiteral("0") : QStringLiteral("2"));
    }

    void alarm_screen_visits()
    {
        for (int k = 0; k < 4; ++k)
            set_alarm_threshold(k, QStringLiteral("1:00:00"));
        click(main_screen.children[3]);
        QCOMPARE(screen_machine().screen_state, int(SCREEN_ALARMS));
        screen_element *pane = find_result_pane(&alarm_screen, 4);
        QVERIFY(pane && pane->pane);
        CGridCtrl *grid = pane->pane;
        QCOMPARE(grid->parentWidget(), static_cast<QWidget *>(dlg.window));
        QCOMPARE(grid->GetRowCount(), 1);

        const uint32_t sent = db_session().statements_executed;
        click(alarm_screen.children[7]); // GO
        // The server's present (and newest stamp), the finished tests of the
        // risk model (at most once an hour), the alarm statement, the
        // replica's status.
        QCOMPARE(db_session().statements_executed, sent + 4);
        QCOMPARE(grid->GetRowCount(), 3);
        const uint32_t again = db_session().statements_executed;
        click(alarm_screen.children[7]);
        QCOMPARE(db_session().statements_executed, again + 3); // the model is fresh
        QCOMPARE(grid->GetRowCount(), 3);
        for (int r = 1; r < 3; ++r)
            QCOMPARE(grid->GetItemBkColour(r, ALARM_VALUE_COLUMN + 4), COLORREF(0x0000FF)); // timdiff01

        click(alarm_screen.children[1]);
        QVERIFY(!pane->pane);
        click(main_screen.children[3]);
        QVERIFY(pane->pane);
        // The last run's list again, before any run.
        QCOMPARE(pane->pane->GetRowCount(), 3);
        click(alarm_screen.children[7]);
        QCOMPARE(pane->pane->GetRowCount(), 3);
    }
};

QUORVEL_TEST_MAIN(TestScreenFlow)
#include "test_screen_flow.moc"
