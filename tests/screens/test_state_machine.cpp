// The screen state machine through screen_event: which screen follows which
// click, the zoom geometry, pane release, the report and alarm dialogs and the
// connect command without a server.
#include "db/session.h"
#include "draw/elements.h"
#include "draw/surface.h"
#include "grids/dialogs.h"
#include "gridview/gridctrl.h"
#include "kit/platform.h"
#include "reports/report.h"
#include "reports/thresholds.h"
#include "shell/screens.h"
#include "tests/support/screenhelpers.h"
#include "tests/support/testsupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QRect>

namespace {

// Clicks go through screen_event at element positions, and the tests check which screen the state
// machine lands on and which zoom frames it plays. The animation hook records the frames in one
// shared list, which init() empties and the zoom test empties again between zooming in and zooming
// out. There is no window, so init() sets the surface sizes by hand and redraws, because a click
// needs elements that are already laid out. Dialogs are answered by handlers, and cleanup()
// releases the sub-screen a test ended on, so that the next one starts on the main screen.
struct zoom_frame {
    int w, h, ox, oy;
    bool operator==(const zoom_frame &o) const { return w == o.w && h == o.h && ox == o.ox && oy == o.oy; }
};
// Filled only by the hook set in initTestCase(), in drawing order. A test that counts frames must
// clear it just before its click.
QList<zoom_frame> frames;

// QTest releases the returned text with delete[], so it has to be a qstrdup copy and not a pointer
// into the temporary string.
char *frame_text(const zoom_frame &f)
{
    return qstrdup(qPrintable(QStringLiteral("%1x%2 at (%3, %4)").arg(f.w).arg(f.h).arg(f.ox).arg(f.oy)));
}

// Entries 0 to 3 open the four sub-screens. Child 4 is the panel that holds the commands.
screen_element &main_entry(int i) { return main_screen.children[i]; }




} // namespace

QT_BEGIN_NAMESPACE
namespace QTest {
// It has to be specialised in namespace QTest for QCOMPARE to find it. Without it a failed
// comparison of frames would print no values.
template <> char *toString(const zoom_frame &f) { return frame_text(f); }
} // namespace QTest
QT_END_NAMESPACE

class TestStateMachine : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The hook stays set for the whole run, so frames are recorded in every test and not just
        // in the zoom test.
        set_animation_frame_hook([](int w, int h, int ox, int oy) { frames.append({w, h, ox, oy}); });
    }

    void init()
    {
        // Client and layout size start equal. The rectangles and frames expected below are worked
        // out for 800 x 500 and change with it.
        surface().client_width = 800;
        surface().client_height = 500;
        surface().layout_width = 800;
        surface().layout_height = 500;
        // A press left over from an earlier test would change how the next click is read.
        interaction().last_button_down = 0;
        screen_machine().screen_state = SCREEN_MAIN;
        // The four entries start visible for the tests that click them. The tests of the panel's
        // commands hide them again and redraw.
        set_main_entries_hidden(false);
        // A dialog or message box that really opened would wait for a user. The default answer
        // cancels dialogs and confirms boxes, and single tests replace it.
        set_modal_handler([](QDialog &) { return int(QDialog::Rejected); });
        set_message_box_handler([](const QString &, unsigned) { return int(IDOK); });
        // The redraw gives the elements the rectangles that click() aims at. The list is cleared
        // after it, so each test starts with no frames.
        screen_redraw();
        frames.clear();
    }

    void cleanup()
    {
        // Several tests end on a sub-screen, and a failed check returns early from any of them.
        // The release comes before the state changes, while shown_screen still points at that
        // screen.
        if (screen_machine().screen_state != SCREEN_MAIN) {
            release_screen(screen_machine().shown_screen);
            screen_machine().screen_state = SCREEN_MAIN;
        }
        set_modal_handler({});
        set_message_box_handler({});
        // go_sets_wait_cursor() leaves the wait cursor set, and its next row requires that there
        // is none at the start.
        restore_cursor();
    }

    void cleanupTestCase() { set_animation_frame_hook({}); }

    void entering_and_leaving_data()
    {
        // The entry clicked and the entry whose rectangle the zoom uses are separate columns,
        // because report and alarms zoom out of entry 0 although they are entries 2 and 3.
        QTest::addColumn<int>("entry");
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("zoom_entry");
        QTest::newRow("historic") << 0 << int(SCREEN_HISTORIC) << 0;
        QTest::newRow("current") << 1 << int(SCREEN_CURRENT) << 1;
        QTest::newRow("report: out of entry 1") << 2 << int(SCREEN_REPORT) << 0;
        QTest::newRow("alarms: out of entry 1") << 3 << int(SCREEN_ALARMS) << 0;
    }
    void entering_and_leaving()
    {
        QFETCH(int, entry);
        QFETCH(int, state);
        QFETCH(int, zoom_entry);
        const screen_element &b = main_entry(zoom_entry);
        // Unsigned copies taken before the click serve both zoom directions, and the expected
        // frames use the same truncating integer division throughout.
        const unsigned bx = b.left, by = b.top, bw = b.width_px, bh = b.height_px;
        // The second entry starts at 271 = 7 + 257 + 7: margin, width of the first entry, gap.
        QCOMPARE(QRect(b.left, b.top, b.width_px, b.height_px),
                 zoom_entry == 0 ? QRect(7, 7, 257, 239) : QRect(271, 7, 257, 239));

        click(main_entry(entry));
        QCOMPARE(screen_machine().screen_state, state);
        screen_element *root = screen_machine().shown_screen;
        QVERIFY(root && root != &main_screen);
        // The zoom must end with the layout at the full area, not at the size of its last frame.
        QCOMPARE(surface().layout_width, 800);
        QCOMPARE(surface().layout_height, 500);

        // Zoom in: from the button's rectangle towards the whole area.
        QCOMPARE(frames.size(), 10);
        QCOMPARE(frames[0], (zoom_frame{int(bw), int(bh), int(bx), int(by)}));
        for (unsigned i = 0; i < 10; ++i) {
            // Each term is truncated on its own before the sum. For i = 5 the width is 257 * 5 /
            // 10 = 128 plus 400, which gives 528; dividing the whole sum once could differ by a
            // pixel.
            const zoom_frame expected{int(bw * (10 - i) / 10 + i * 800u / 10), int(bh * (10 - i) / 10 + i * 500u / 10),
                                      int(bx * (10 - i) / 10), int(by * (10 - i) / 10)};
            QCOMPARE(frames[i], expected);
        }
        if (zoom_entry == 0) {
            // Fixed numbers check the formula itself. The last frame is 25 + 720 = 745 wide, so
            // the zoom stops short of 800 and the full screen comes from the drawing after it.
            QCOMPARE(frames[5], (zoom_frame{528, 369, 3, 3}));
            QCOMPARE(frames[9], (zoom_frame{745, 473, 0, 0}));
        }

        // A pane of the screen lives until the back arrow.
        screen_element *pane = nullptr;
        // If a screen has more than one pane, the last one is taken.
        for (uint32_t i = 0; i < root->child_count; ++i)
            if (root->children[i].type == ELEMENT_TABLE_PANE || root->children[i].type == ELEMENT_RESULT_PANE)
                pane = &root->children[i];
        QVERIFY(pane);
        // Where entering made no grid, one is put in place by hand. The pane pointer, current_grid
        // and grid_pane_present have to be set together, since leaving the screen must reset all
        // three.
        if (!pane->pane) {
            pane->pane = new CGridCtrl(1, 1, 1, 0);
            panes().current_grid = pane->pane;
            surface().grid_pane_present = 1;
        }
        // A QPointer turns null when its object is destroyed, so it shows that leaving deletes the
        // grid and does not merely forget it.
        QPointer<CGridCtrl> grid = pane->pane;

        frames.clear();
        click(root->children[1]); // the back arrow
        QCOMPARE(screen_machine().screen_state, int(SCREEN_MAIN));
        QCOMPARE(screen_machine().shown_screen, &main_screen);
        QVERIFY(grid.isNull());
        QVERIFY(!pane->pane);
        QVERIFY(!panes().current_grid);
        QCOMPARE(surface().grid_pane_present, 0);

        // Zoom out: from the whole area into the button's rectangle.
        QCOMPARE(frames.size(), 10);
        QCOMPARE(frames[0], (zoom_frame{800, 500, 0, 0}));
        for (unsigned i = 0; i < 10; ++i) {
            // The mirror of the zoom in. For i = 9 the width is 231 + 80 = 311 and the origin (6,
            // 6), so the last frame is still larger than the button.
            const zoom_frame expected{int(bw * i / 10 + (10 - i) * 800u / 10), int(bh * i / 10 + (10 - i) * 500u / 10),
                                      int(bx * i / 10), int(by * i / 10)};
            QCOMPARE(frames[i], expected);
        }
        QCOMPARE(surface().layout_width, 800);
    }

    void unlisted_codes_do_nothing()
    {
        // The frame and panes of a sub-screen give no code; the text boxes of
        // the raw data screens are not clickable.
        click(main_entry(0));
        QCOMPARE(screen_machine().screen_state, int(SCREEN_HISTORIC));
        // Entering has just recorded its own ten frames. They must go before the check that the
        // following clicks start no zoom.
        frames.clear();
        click(QPoint(400, 250));
        click(historic_table_screen.children[4]);
        QCOMPARE(screen_machine().screen_state, int(SCREEN_HISTORIC));
        QVERIFY(frames.isEmpty());
        // The main screen's panel is not clickable either.
        release_screen(&historic_table_screen);
        // The state is set by hand after the release, and the redraw lays out the main screen
        // before its panel is clicked.
        screen_machine().screen_state = SCREEN_MAIN;
        screen_redraw();
        click(main_entry(4));
        QCOMPARE(screen_machine().screen_state, int(SCREEN_MAIN));
    }

    void hover_sets_pointer_over_button()
    {
        // The commands react once the entries are hidden, and the redraw lays the panel out in
        // that form before the position of the command is read.
        set_main_entries_hidden(true);
        screen_redraw();
        const screen_element &quit = main_entry(4).children[0].children[2];
        screen_event(POINTER_MOVE, centre(quit).x(), centre(quit).y(), BUTTON_UP);
        QCOMPARE(interaction().pointer_over_button, 1);
        // (3, 3) lies in the 7 pixel margin around the panel, so no element is under the pointer
        // and the value is -1.
        screen_event(POINTER_MOVE, 3, 3, BUTTON_UP);
        QCOMPARE(interaction().pointer_over_button, -1);
        // A move that reports the button as down is enough to set last_button_down. The release
        // sets it back.
        screen_event(POINTER_MOVE, 3, 3, BUTTON_DOWN);
        QCOMPARE(interaction().last_button_down, 1);
        screen_event(POINTER_RELEASE, 3, 3, BUTTON_UP);
        QCOMPARE(interaction().last_button_down, 0);
    }

    void report_dates_data()
    {
        QTest::addColumn<int>("child");
        QTest::addColumn<bool>("accept");
        QTest::newRow("from, OK") << 2 << true;
        QTest::newRow("from, cancel") << 2 << false;
        QTest::newRow("to, OK") << 3 << true;
        QTest::newRow("to, cancel") << 3 << false;
    }
    void report_dates()
    {
        QFETCH(int, child);
        QFETCH(bool, accept);
        // The two dates differ, so a click that opened or changed the wrong one would show.
        report_from_text() = QStringLiteral("01/06/2014");
        report_to_text() = QStringLiteral("30/06/2014");
        click(main_entry(2));
        QCOMPARE(screen_machine().screen_state, int(SCREEN_REPORT));
        QString shown;
        // The new date is written into the dialog even when it is cancelled. The cancel rows
        // thereby prove that the text is taken over only after Accepted. Any other dialog leaves
        // `shown` empty and fails the next check.
        set_modal_handler([&](QDialog &d) {
            auto *dialog = qobject_cast<dialogs::selectdate *>(&d);
            if (!dialog)
                return int(QDialog::Rejected);
            shown = dialog->date_text;
            dialog->date_text = QStringLiteral("15/02/2020");
            return int(accept ? QDialog::Accepted : QDialog::Rejected);
        });
        click(report_screen.children[child]);
        QCOMPARE(shown, child == 2 ? QStringLiteral("01/06/2014") : QStringLiteral("30/06/2014"));
        const QString expected = accept ? QStringLiteral("15/02/2020") : shown;
        QCOMPARE(child == 2 ? report_from_text() : report_to_text(), expected);
        // The date that was not clicked must keep its text in all four rows.
        QCOMPARE(child == 2 ? report_to_text() : report_from_text(),
                 child == 2 ? QStringLiteral("30/06/2014") : QStringLiteral("01/06/2014"));
        QCOMPARE(screen_machine().screen_state, int(SCREEN_REPORT));
    }

    void alarm_thresholds_data()
    {
        QTest::addColumn<int>("k");
        QTest::addColumn<bool>("accept");
        for (int k = 0; k < 4; ++k) {
            QTest::newRow(qPrintable(QStringLiteral("%1 OK").arg(k))) << k << true;
            QTest::newRow(qPrintable(QStringLiteral("%1 cancel").arg(k))) << k << false;
        }
    }
    void alarm_thresholds()
    {
        QFETCH(int, k);
        QFETCH(bool, accept);
        // All four start equal, so the loop at the end finds a change in the wrong one.
        for (int i = 0; i < 4; ++i)
            set_alarm_threshold(i, QStringLiteral("1:00:00"));
        click(main_entry(3));
        QCOMPARE(screen_machine().screen_state, int(SCREEN_ALARMS));
        QString shown;
        set_modal_handler([&](QDialog &d) {
            auto *dialog = qobject_cast<dialogs::threeshold *>(&d);
            if (!dialog)
                return int(QDialog::Rejected);
            shown = dialog->threshold_text;
            dialog->threshold_text = QStringLiteral("2:30:00");
            return int(accept ? QDialog::Accepted : QDialog::Rejected);
        });
        // The thresholds are children 3 to 6. With k = 2 and OK, only threshold 2 becomes 2:30:00
        // and the other three stay at 1:00:00.
        click(alarm_screen.children[3 + k]);
        QCOMPARE(shown, QStringLiteral("1:00:00"));
        for (int i = 0; i < 4; ++i)
            QCOMPARE(alarm_threshold(i), (i == k && accept) ? QStringLiteral("2:30:00") : QStringLiteral("1:00:00"));
        QCOMPARE(screen_machine().screen_state, int(SCREEN_ALARMS));
    }

    void go_sets_wait_cursor_data()
    {
        QTest::addColumn<int>("entry");
        QTest::addColumn<int>("go");
        QTest::newRow("report") << 2 << 5;
        QTest::newRow("alarms") << 3 << 7;
    }
    void go_sets_wait_cursor()
    {
        QFETCH(int, entry);
        QFETCH(int, go);
        click(main_entry(entry));
        screen_element *root = screen_machine().shown_screen;
        QVERIFY(root);
        // Checks that the index in the table still points at the "GO" element before it is
        // clicked.
        QCOMPARE(root->children[go].text_id, STR_GO);
        QVERIFY(!QApplication::overrideCursor());
        click(root->children[go]);
        // The cursor is still set when the click returns, and the same screen stays shown.
        QVERIFY(QApplication::overrideCursor());
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        QCOMPARE(screen_machine().shown_screen, root);
    }

    void connect_cancelled()
    {
        set_main_entries_hidden(true);
        screen_redraw();
        int boxes = 0;
        set_message_box_handler([&](const QString &, unsigned) { ++boxes; return int(IDOK); });
        // Child 0 of the command list is "Connect". The handler from init() answers its dialog
        // with Rejected.
        const screen_element &connect = main_entry(4).children[0].children[0];
        QElapsedTimer timer;
        timer.start();
        click(connect);
        // At 10 ms per frame, 200 ms stand for at least 20 frames.
        QVERIFY(timer.elapsed() >= 200); // the fade in waits 10 ms per frame
        QCOMPARE(boxes, 0);
        QVERIFY(!db_is_open());
        for (int i = 0; i < 4; ++i)
            QVERIFY(main_entry(i).state & STATE_HIDDEN);
        // Cancelling must bring the surface back to full opacity, or the main screen would stay
        // faded.
        QCOMPARE(surface().surface_opacity, 1.0);
        QCOMPARE(screen_machine().screen_state, int(SCREEN_MAIN));
    }

    void unknown_state_draws_only_white()
    {
        screen_machine().screen_state = 7;
        screen_event(POINTER_MOVE, 10, 10, BUTTON_UP);
        QVERIFY(!screen_machine().shown_screen);
        // Put back here because cleanup() would otherwise pass the null shown_screen to
        // release_screen().
        screen_machine().screen_state = SCREEN_MAIN;
    }

    void connection_caption_text()
    {
        QCOMPARE(connection_caption(), db_is_open() ? QStringLiteral("Online") : QStringLiteral("Not connected"));
    }
};

QUORVEL_TEST_MAIN(TestStateMachine)
#include "test_state_machine.moc"
