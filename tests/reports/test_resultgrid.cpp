// The result panes: layouts, placement and the shared pane state.
#include "tests/support/panes.h"

#include "reports/alarms.h"

#include <QApplication>
#include <QScrollBar>
#include "tests/support/testsupport.h"

#include "shell/maindlg.h"

#include <QLineEdit>

// Opens result panes 3 and 4 and checks the grid that comes back, its place on the window and the
// state shared with the rest of the program. The tests read three things together: the element's
// own pane pointer, the panes() record and the published surface() values. These outlive a single
// test, so cleanup takes both panes down, and a test that needs a certain starting value sets it
// first. A rectangle goes in as left, top, width and height but is published as left, top, right
// and bottom.
class TestResultGrid : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this after every test function, also after a failed one, so a pane left behind
    // by an early return does not reach the next test.
    void cleanup()
    {
        remove_pane(result_pane_element(3));
        remove_pane(result_pane_element(4));
    }

    void report_layout()
    {
        screen_element *e = result_pane_element(3);
        // An id without a pane gives -1 too (see other_ids_get_no_pane), so the pane pointer, not
        // this value, shows that a grid was made.
        QCOMPARE(show_result_grid(e, 20, 70, 640, 360), -1);
        CGridCtrl *grid = e->pane;
        QVERIFY(grid);
        QCOMPARE(panes().current_grid, grid);
        QCOMPARE(grid->GetDlgCtrlID(), 1003);
        // The designed 26 rows and 6 columns, then the "All tests" row and
        // four columns more.
        QCOMPARE(grid->GetRowCount(), 27);
        QCOMPARE(grid->GetColumnCount(), 10);
        QCOMPARE(grid->GetFixedRowCount(), 1);
        QCOMPARE(grid->GetFixedColumnCount(), 1);
        QVERIFY(!grid->IsEditable());
        QVERIFY(!grid->GetVirtualMode());
        QCOMPARE(grid_row(grid, 0), (QStringList{"Hours", "Global TAT", "Pre ana TAT", "Chain TAT",
                                                 "Number of tests", "Number of tubes", "Median TAT", "90th pct TAT",
                                                 "Within target", "Left out"}));
        // Row 0 holds the column names, so hour h is in row h + 1: hour 7 is row 8 and reads "07".
        for (int h = 0; h < 24; ++h)
            QCOMPARE(grid->GetItemText(h + 1, 0), QStringLiteral("%1").arg(h, 2, 10, QLatin1Char('0')));
        // Row 25 has no name and stands between hour 23 in row 24 and the totals in row 26.
        QCOMPARE(grid->GetItemText(25, 0), QString());
        QCOMPARE(grid->GetItemText(26, 0), QStringLiteral("All tests"));
        for (int r = 1; r < 27; ++r)
            for (int c = 1; c < 10; ++c)
                QCOMPARE(grid->GetItemText(r, c), QString());
        QCOMPARE(surface().grid_pane_present, 1);
        QCOMPARE(surface().grid_pane_rect[0], 20);
        QCOMPARE(surface().grid_pane_rect[1], 70);
        QCOMPARE(surface().grid_pane_rect[2], 660);
        QCOMPARE(surface().grid_pane_rect[3], 430);
        QVERIFY(grid->isVisible());
    }

    void alarm_layout()
    {
        screen_element *e = result_pane_element(4);
        show_result_grid(e, 0, 0, 500, 300);
        CGridCtrl *grid = e->pane;
        QVERIFY(grid);
        QCOMPARE(panes().current_grid, grid);
        QCOMPARE(grid->GetDlgCtrlID(), 1004);
        QCOMPARE(grid->GetRowCount(), 1);
        QCOMPARE(grid->GetColumnCount(), 21); // Risk last
        QCOMPARE(grid->GetFixedRowCount(), 1);
        QCOMPARE(grid->GetFixedColumnCount(), 0);
        QCOMPARE(grid->GetFrozenColumnCount(), 3);
        QVERIFY(!grid->IsEditable());
        QCOMPARE(grid_row(grid, 0),
                 (QStringList{"Order", "Tube", "Test", "Stage", "Duration or wait", "Threshold", "Alarm time",
                              "dattat0", "timdiff01", "dattat1", "timdiff12", "dattat2",
                              "timdiff23", "dattat3", "timdiff34", "dattat4", "timthresholdT0", "timthresholdT1",
                              "timthresholdT2", "timthresholdT3", "Risk"}));
        // Sorted by a click on a column name, longest waiting first.
        QCOMPARE(grid->GetSortColumn(), ALARM_WAITING_COLUMN);
        QVERIFY(!grid->GetSortAscending());

        // Scrolled sideways to the end, the codes stay at the left edge, where
        // a click finds them.
        QVERIFY(grid->SetRowCount(2));
        // The filled row gives AutoSize content to measure, so that the 21 columns outgrow the 500
        // pixel pane and there is something to scroll.
        for (int c = 0; c < grid->GetColumnCount(); ++c)
            grid->SetItemText(1, c, QStringLiteral("cell %1").arg(c));
        grid->AutoSize();
        // Lets queued layout work run before the scroll bar's range is read.
        QApplication::processEvents();
        QScrollBar *sideways = grid->horizontalScrollBar();
        // With nothing to scroll, the checks below would hold without frozen columns too.
        QVERIFY(sideways->maximum() > 0);
        sideways->setValue(sideways->maximum());
        QApplication::processEvents();
        for (int row : {0, 1}) {
            for (int c = 0; c < 3; ++c) {
                const QRect cell = grid->CellRect(row, c);
                QVERIFY2(grid->rect().contains(cell.center()), qPrintable(QStringLiteral("%1,%2").arg(row).arg(c)));
                // CellAt answers with the row in x and the column in y.
                QCOMPARE(grid->CellAt(cell.center()), QPoint(row, c));
            }
        }
        // The first frozen column starts where the cells start.
        QCOMPARE(grid->CellRect(1, 0).left(), grid->viewport()->geometry().left());
        // A scrolled column is under them, out of reach.
        QVERIFY(grid->CellRect(1, ALARM_TIME_COLUMN).right() < grid->CellRect(1, 2).right());
        remove_pane(e);
    }

    void other_ids_get_no_pane()
    {
        screen_element e{};
        e.type = ELEMENT_RESULT_PANE;
        e.id = 5;
        // Cleared first, so that the last check speaks of this call and not of a grid shown
        // earlier.
        panes().current_grid = nullptr;
        QCOMPARE(show_result_grid(&e, 0, 0, 100, 100), -1);
        QVERIFY(!e.pane);
        QVERIFY(!panes().current_grid);
    }

    void placement()
    {
        screen_element *e = result_pane_element(3);
        show_result_grid(e, 20, 70, 640, 360);
        CGridCtrl *grid = e->pane;
        QVERIFY(grid);
        const QRect first = grid->geometry();

        // The same rectangle: the same grid, not moved.
        grid->setGeometry(first.translated(1, 0)); // a move here would be undone
        show_result_grid(e, 20, 70, 640, 360);
        QCOMPARE(e->pane, grid);
        QCOMPARE(grid->geometry(), first.translated(1, 0));
        grid->setGeometry(first);

        // Another rectangle moves and resizes the window and publishes it.
        show_result_grid(e, 30, 90, 600, 300);
        QCOMPARE(e->pane, grid);
        QCOMPARE(grid->geometry(), QRect(30, 90, 600, 300));
        QCOMPARE(panes().x, 30);
        QCOMPARE(panes().y, 90);
        QCOMPARE(panes().width, 600);
        QCOMPARE(panes().height, 300);
        // Right is 30 + 600 = 630 and bottom 90 + 300 = 390.
        QCOMPARE(surface().grid_pane_rect[2], 630);
        QCOMPARE(surface().grid_pane_rect[3], 390);
    }

    void child_of_the_main_window()
    {
        CwinkvxDlg dlg;
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        CGridCtrl *grid = open_pane(4, 15, 120, 600, 250);
        QVERIFY(grid);
        QCOMPARE(grid->parentWidget(), static_cast<QWidget *>(&dlg));
        QCOMPARE(grid->geometry(), QRect(15, 120, 600, 250));
        QVERIFY(grid->isVisible());
        // Qt deletes child widgets with their parent, so the pane goes first, while the dialog
        // still lives and the element's pointer is valid.
        remove_pane(result_pane_element(4));
    }

    void each_visit_gets_a_fresh_grid()
    {
        CGridCtrl *grid = open_pane(3);
        QVERIFY(grid);
        grid->SetItemText(5, 4, QStringLiteral("7"));
        // The pointer is taken anew because the first grid need not survive a second visit.
        grid = open_pane(3);
        QVERIFY(grid);
        QCOMPARE(grid->GetItemText(5, 4), QString());
        QCOMPARE(grid->GetItemText(5, 0), QStringLiteral("04"));
    }

    void user_cannot_edit()
    {
        CGridCtrl *grid = open_pane(3);
        QVERIFY(grid);
        grid->SetItemText(3, 2, QStringLiteral("0:10:00"));
        QVERIFY(QTest::qWaitForWindowExposed(grid->window()));
        const QRect cell = grid->CellRect(3, 2);
        QVERIFY(cell.isValid());
        // CellRect is in the grid's coordinates while the click goes to the viewport, hence the
        // mapping.
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, grid->viewport()->mapFrom(grid, cell.center()));
        QTest::keyClicks(grid->viewport(), "99");
        QTest::keyClick(grid->viewport(), Qt::Key_Return);
        // Delete goes to the grid itself, the other keys to its viewport, so both ways in are
        // tried.
        QTest::keyClick(grid, Qt::Key_Delete);
        QCOMPARE(grid->GetItemText(3, 2), QStringLiteral("0:10:00"));
        // An open cell editor would be a line edit under the grid, even if the text had not
        // changed yet.
        QVERIFY(!grid->findChild<QLineEdit *>());
    }
};

QUORVEL_TEST_MAIN(TestResultGrid)
#include "test_resultgrid.moc"
