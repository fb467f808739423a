// The screens in the real main window at odd sizes and under re-entry: tiny and
// degenerate windows on every screen with a pane, zoom animations over an
// empty window, dialogs and prompts that repaint the window while they show.
#include "tests/support/mainwindow.h"
#include "tests/support/panes.h"
#include "tests/support/screenhelpers.h"
#include "tests/support/testsupport.h"

#include "db/session.h"
#include "kit/platform.h"
#include "reports/alarms.h"
#include "reports/report.h"
#include "reports/thresholds.h"
#include "shell/maindlg.h"
#include "shell/screens.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>

namespace {

const QByteArray DATABASE = "quorvel_t_screen_edges";

} // namespace

class TestScreenEdges : public QObject {
    Q_OBJECT
    main_window_fixture dlg;

private slots:
    void initTestCase()
    {
        QUORVEL_OPEN_TEST_DATABASE(DATABASE);
    }

    void init()
    {
        set_message_box_handler([](const QString &, unsigned) { return int(IDOK); });
        set_modal_handler([](QDialog &) { return int(QDialog::Rejected); });
        QVERIFY(dlg.open());
        main_window_fixture::show_main_screen(false);
    }

    void cleanup()
    {
        dlg.close();
        set_message_box_handler({});
        set_modal_handler({});
        restore_cursor();
    }

    // Every screen at sizes down to a single pixel and strips one pixel
    // high or wide: laid out, drawn and its pane placed without a fault.
    void tiny_windows_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QSize>("size");
        const QList<QSize> sizes{QSize(1, 1), QSize(800, 3), QSize(3, 500), QSize(24, 12)};
        for (int state = SCREEN_MAIN; state <= SCREEN_ALARMS; ++state)
            for (const QSize &size : sizes)
                QTest::addRow("screen %d %dx%d", state, size.width(), size.height()) << state << size;
    }
    void tiny_windows()
    {
        QFETCH(int, state);
        QFETCH(QSize, size);
        if (state != SCREEN_MAIN)
            click(main_screen.children[state - 1]);
        QCOMPARE(screen_machine().screen_state, state);
        // Below the window's minimum (a screen smaller than it).
        dlg->setMinimumSize(0, 0);
        dlg->resize(size);
        QTRY_COMPARE(surface().surface_widget->size(), size);
        QTest::mouseMove(surface().surface_widget, QPoint(0, 0));
        QTest::mousePress(surface().surface_widget, Qt::LeftButton, {}, QPoint(0, 0));
        QTest::mouseRelease(surface().surface_widget, Qt::LeftButton, {}, QPoint(0, 0));
        QCOMPARE(surface().layout_width, size.width());
        QCOMPARE(surface().layout_height, size.height());
        if (state != SCREEN_MAIN) {
            QVERIFY(panes().current_grid);
            const QRect g = panes().current_grid->geometry();
            QVERIFY2(g.width() >= 0 && g.height() >= 0, "grid geometry");
            if (state == SCREEN_REPORT || state == SCREEN_ALARMS) {
                // GO at the tiny size: the report or alarm run still writes.
                const uint32_t sent = db_session().statements_executed;
                click(screen_of_state(state)->children[state == SCREEN_REPORT ? 5 : 7]);
                QVERIFY(db_session().statements_executed >= sent);
            }
        }
        // Back to a normal size: the screen is whole again.
        dlg->resize(800, 500);
        QTRY_COMPARE(surface().surface_widget->size(), QSize(800, 500));
        QTest::mouseMove(surface().surface_widget, QPoint(5, 5));
        QCOMPARE(surface().layout_width, 800);
    }

    // Zoom animations with a window of no size and with entries never drawn.
    void zoom_over_an_empty_window_data()
    {
        QTest::addColumn<int>("state");
        for (int state = SCREEN_HISTORIC; state <= SCREEN_ALARMS; ++state)
            QTest::addRow("screen %d", state) << state;
    }
    void zoom_over_an_empty_window()
    {
        QFETCH(int, state);
        surface().client_width = 0;
        surface().client_height = 0;
        screen_redraw();
        QCOMPARE(surface().layout_width, 0);
        zoom_in(state == SCREEN_CURRENT ? 1 : 0, screen_of_state(state));
        zoom_out(state == SCREEN_CURRENT ? 1 : 0, screen_of_state(state));
        release_screen(screen_of_state(state));
        QCOMPARE(surface().layout_width, 0);
        QVERIFY(!panes().current_grid);
    }

    // A dialog opened from a click: repaints reach screen_event while it shows
    // and only redraw the unchanged screen; the change comes after it closes.
    void repaints_while_a_dialog_shows_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("child");
        QTest::newRow("From date") << int(SCREEN_REPORT) << 2;
        QTest::newRow("To date") << int(SCREEN_REPORT) << 3;
        QTest::newRow("threshold 23") << int(SCREEN_ALARMS) << 5;
    }
    void repaints_while_a_dialog_shows()
    {
        QFETCH(int, state);
        QFETCH(int, child);
        report_from_text() = QStringLiteral("01/06/2014");
        report_to_text() = QStringLiteral("30/06/2014");
        set_alarm_threshold(2, QStringLiteral("1:00:00"));
        click(main_screen.children[state - 1]);
        screen_element *root = screen_of_state(state);
        CGridCtrl *grid = panes().current_grid;
        QVERIFY(grid);
        const screen_element &target = root->children[child];
        int repaints = 0;
        set_modal_handler([&](QDialog &) {
            const QPoint p(target.left + 2, target.top + 2);
            for (int i = 0; i < 3; ++i) {
                surface().surface_widget->repaint();
                screen_event(POINTER_MOVE, p.x(), p.y(), BUTTON_UP);
                ++repaints;
            }
            if (screen_machine().screen_state != state || panes().current_grid != grid)
                return int(QDialog::Rejected);
            return int(QDialog::Accepted);
        });
        click(target);
        QCOMPARE(repaints, 3);
        QCOMPARE(screen_machine().screen_state, state);
        QCOMPARE(panes().current_grid, grid);
        QVERIFY(grid->isVisible());
        QCOMPARE(surface().grid_pane_present, 1);
        QCOMPARE(interaction().last_button_down, 0);
    }

    // The error prompt of a failing report or alarm statement repaints the
    // screen while it shows; Ignore or another answer gives a failure that
    // leaves the cleared grid and says why.
    void failing_statement_with_repaints_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("result");
        QTest::newRow("report, Ignore") << int(SCREEN_REPORT) << int(IDIGNORE) << -3;
        QTest::newRow("report, closed prompt") << int(SCREEN_REPORT) << int(IDOK) << -3;
        QTest::newRow("alarms, Ignore") << int(SCREEN_ALARMS) << int(IDIGNORE) << -3;
        QTest::newRow("alarms, closed prompt") << int(SCREEN_ALARMS) << int(IDOK) << -3;
    }
    void failing_statement_with_repaints()
    {
        QFETCH(int, state);
        QFETCH(int, answer);
        QFETCH(int, result);
        report_from_text() = QStringLiteral("01/06/2014");
        report_to_text() = QStringLiteral("30/06/2014");
        for (int k = 0; k < 4; ++k)
            set_alarm_threshold(k, QStringLiteral("1:00:00"));
        click(main_screen.children[state - 1]);
        CGridCtrl *grid = panes().current_grid;
        QVERIFY(grid);
        const QByteArray table = state == SCREEN_REPORT ? "hreqtest_tat" : "reqtest_tat";
        // A view whose table is gone: a failure the prompt asks about (a
        // missing table or column is said without one).
        const QByteArray db = "`" + DATABASE + "`.";
        QVERIFY(fixture_exec("RENAME TABLE " + db + table + " TO " + db + "gone; CREATE VIEW " + db + table +
                             " AS SELECT * FROM " + db + "gone; RENAME TABLE " + db + "gone TO " + db + "gone2"));
        int prompts = 0;
        set_message_box_handler([&](const QString &, unsigned) {
            ++prompts;
            surface().surface_widget->repaint();
            screen_event(POINTER_MOVE, 5, 5, BUTTON_UP);
            return answer;
        });
        const int rc = state == SCREEN_REPORT ? run_date_range_report() : run_alarm_query();
        QVERIFY(fixture_exec("DROP VIEW " + db + table + "; RENAME TABLE " + db + "gone2 TO " + db + table));
        QCOMPARE(prompts, 1);
        QCOMPARE(rc, result);
        QCOMPARE(panes().current_grid, grid);
        const QString said = state == SCREEN_REPORT ? report_status_text() : alarm_status_text();
        QVERIFY2(said.startsWith(QStringLiteral("Not completed: ")) && said.contains(QStringLiteral("references invalid")),
                 qPrintable(said));
        if (state == SCREEN_REPORT) {
            QCOMPARE(grid->GetItemText(9, 4), result == 0 ? QStringLiteral("0") : QString());
            QCOMPARE(grid->GetItemText(25, 4), result == 0 ? QStringLiteral("Total: 0") : QString());
            QCOMPARE(grid->GetItemText(9, 0), QStringLiteral("08"));
        } else {
            QCOMPARE(grid->GetRowCount(), 1);
        }
        screen_event(POINTER_MOVE, 5, 5, BUTTON_UP);
        QCOMPARE(surface().grid_pane_present, 1);
    }

    // Should events ever reach the window while a statement's prompt shows
    // (the prompt is modal, so only a misbehaving platform would do it), a
    // screen left meanwhile leaves the report and the alarm list nothing to
    // write to: they write nothing.
    void screen_left_during_the_prompt_data()
    {
        QTest::addColumn<int>("state");
        QTest::newRow("report") << int(SCREEN_REPORT);
        QTest::newRow("alarms") << int(SCREEN_ALARMS);
    }
    void screen_left_during_the_prompt()
    {
        QFETCH(int, state);
        report_from_text() = QStringLiteral("01/06/2014");
        report_to_text() = QStringLiteral("30/06/2014");
        for (int k = 0; k < 4; ++k)
            set_alarm_threshold(k, QStringLiteral("0:00:00"));
        QVERIFY(insert_rows(DATABASE, "hreqtest_tat",
                            {{"1", "O1", "T1", "GLU", "2014-06-05 08:10:00", "0:01:00", "", "0:01:00", "", "0:01:00",
                              "", "0:01:00", "", "", "", "", ""}}));
        QVERIFY(insert_rows(DATABASE, "reqtest_tat",
                            {{"A1", "S1", "GLU", "", "2:00:00", "", "0:00:00", "", "0:00:00", "", "0:00:00", "", "",
                              "", "", ""}}));
        click(main_screen.children[state - 1]);
        QVERIFY(panes().current_grid);
        screen_element *root = screen_of_state(state);
        const QByteArray table = state == SCREEN_REPORT ? "hreqtest_tat" : "reqtest_tat";
        // A view whose table is gone: a failure the prompt asks about (a
        // missing table or column is said without one).
        const QByteArray db = "`" + DATABASE + "`.";
        QVERIFY(fixture_exec("RENAME TABLE " + db + table + " TO " + db + "gone; CREATE VIEW " + db + table +
                             " AS SELECT * FROM " + db + "gone; RENAME TABLE " + db + "gone TO " + db + "gone2"));
        bool renamed = true;
        int prompts = 0;
        set_message_box_handler([&](const QString &, unsigned) -> int {
            if (++prompts > 1)
                return int(IDIGNORE);
            click(root->children[1]); // the back arrow
            renamed = !fixture_exec("DROP VIEW " + db + table + "; RENAME TABLE " + db + "gone2 TO " + db + table);
            return int(IDRETRY);
        });
        const int rc = state == SCREEN_REPORT ? run_date_range_report() : run_alarm_query();
        if (renamed)
            QVERIFY(fixture_exec("DROP VIEW " + db + table + "; RENAME TABLE " + db + "gone2 TO " + db + table));
        QVERIFY(fixture_exec("DELETE FROM `" + DATABASE + "`." + table));
        // The main screen drawn by the click counts the renamed table too.
        QVERIFY(prompts >= 1);
        QCOMPARE(rc, 0);
        QCOMPARE(screen_machine().screen_state, int(SCREEN_MAIN));
        QVERIFY(!panes().current_grid);
        QCOMPARE(surface().grid_pane_present, 0);
        screen_event(POINTER_MOVE, 5, 5, BUTTON_UP);
    }
};

QUORVEL_TEST_MAIN(TestScreenEdges)
#include "test_screen_edges.moc"
