// Layout, hit test and click codes of the element trees, driven through
// draw_container the way one pass of the screen state machine drives it.
#include "db/localcopy.h"
#include "db/rowcache.h"
#include "db/session.h"
#include "draw/elements.h"
#include "draw/focus.h"
#include "draw/surface.h"
#include "shell/screens.h"
#include "tests/support/screenhelpers.h"
#include "tests/support/testsupport.h"

#include "reports/alarms.h"
#include "reports/report.h"

#include <functional>
#include <QRect>

namespace {

// Children 0 to 3 are the tiles shown while connected, 4 the panel with the commands; layout_data
// also reads 5, 7 and 8, the texts in the corner. The index is not checked.
screen_element &main_entry(int i) { return main_screen.children[i]; }
screen_element &panel() { return main_screen.children[4]; }
// The panel's first child is the command list: 0 connects, 1 disconnects, 2 quits.
screen_element &command(int i) { return panel().children[0].children[i]; }

// The rectangle is the one the last layout wrote into the element, so a pass has to run after a
// change of size or visibility before this is read.
QRect rect_of(const screen_element &e) { return QRect(e.left, e.top, e.width_px, e.height_px); }


// Writes the shared surface, so a size stays until the next call; init() puts 800 x 500 back
// before each test.
void set_layout(int w, int h)
{
    surface().client_width = w;
    surface().client_height = h;
    surface().layout_width = w;
    surface().layout_height = h;
}

// One event on a root, as screen_event runs it (without acting on the code).
int pass(screen_element *root, pointer_event event, QPoint p, pointer_button button)
{
    // Drawing sets this when the pointer is over a clickable element and otherwise leaves it
    // alone. Clearing it first makes a value read after the pass belong to that pass.
    interaction().pointer_over_button = -1;
    const int code = draw_container(root, p.x(), p.y(), event, button, 0, 0, 0, 0);
    // Stored after drawing, because the draw has to see the button of the previous pass: a press
    // counts only where the button goes from up to down over the element. Stored earlier, a press
    // would look like a button already held.
    interaction().last_button_down = button;
    // Takes the NAMED_CLICK mark off, so that a result compares directly with a click_code or a
    // position. Results of 0 or less are not codes and pass through unchanged.
    return code > 0 ? code & ~NAMED_CLICK : code;
}

constexpr uint32_t AUTO_CLICK_FLAGS = LAYOUT_AUTO | LAYOUT_CLICKABLE;

} // namespace

// The screens under test are global tables that keep rectangles and state bits from one test to
// the next. A test therefore sets what it needs, runs a pass to lay the tree out, and then reads
// rectangles, states or the returned code. A slot ending in _data supplies the rows for the slot
// of the same name.
class TestElements : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this before each test function and again before each data row.
    void init()
    {
        set_layout(800, 500);
        interaction().last_button_down = 0;
        interaction().pointer_over_button = -1;
        set_main_entries_hidden(true);
        // Lays the main screen out with the pointer nowhere, after the size and visibility are
        // set. Tests that call centre() in their first lines depend on these rectangles.
        pass(&main_screen, POINTER_MOVE, QPoint(NO_POINTER, NO_POINTER), BUTTON_UP);
    }

    void colour_sets()
    {
        // ARGB of the tables stored as 0xAABBGGRR.
        QCOMPARE(colour_set_menu.colour[0], 0xFF404040u);
        // Read from the top byte: alpha 0xFF, blue 0xFF, green 0x40, red 0x40.
        QCOMPARE(colour_set_menu.colour[4], 0xFFFF4040u); // blue under the pointer
        QCOMPARE(colour_set_menu.colour[7], 0xFF404040u);
        QCOMPARE(colour_set_round.colour[5], 0xFFFFFFC8u);
        QCOMPARE(colour_set_text.colour[0], 0xFFC0C0C0u);
        QCOMPARE(colour_set_command.colour[0], 0xFFADA730u); // teal
        // Alpha 0x80 makes this grey about half transparent, unlike the opaque entries around it.
        QCOMPARE(colour_set_command.colour[5], 0x80C8C8C8u);
        QCOMPARE(colour_set_quit.colour[0], 0xFF0000FFu); // red in the low byte
        QCOMPARE(colour_set_quit.colour[2], 0xFFC0C0C0u);
        QCOMPARE(colour_set_quit.colour[6], 0xFFFFFFFFu);
        for (uint32_t c : colour_set_none.colour)
            QCOMPARE(c, 0u);
        QCOMPARE(colour_set_menu.colour[1], 0u);
    }

    void screen_tables()
    {
        QCOMPARE(main_screen.type, uint32_t(ELEMENT_TILES));
        QCOMPARE(main_screen.child_count, 9u);
        // The designed elements, then the line naming missing columns.
        QCOMPARE(historic_table_screen.child_count, 6u);
        QCOMPARE(current_table_screen.child_count, 5u);
        // (or, while the connection is lost, why the grid shows nothing)
        QCOMPARE(historic_table_screen.children[5].text_source(), historic_shape_text());
        QCOMPARE(current_table_screen.children[4].text_source(), current_shape_text());
        // The designed six, the view toggle beside "GO", then the run's status line.
        QCOMPARE(report_screen.child_count, 14u);
        // Compares the function itself, not the text it returns, so the check does not depend on
        // the label's current wording.
        QVERIFY(report_screen.children[6].text_source == &report_view_label);
        // The designed ones, the options, the legend, the stamps' time zone,
        // the line of the stamps and the replica, and "Show tests at risk".
        QCOMPARE(alarm_screen.child_count, 15u);
        QVERIFY(alarm_screen.children[12].text_source == &alarm_stamp_zone_label);
        QCOMPARE(alarm_screen.children[12].layout_flags, uint32_t(LAYOUT_CLICKABLE));
        QCOMPARE(alarm_screen.children[13].colours, &colour_set_alarm);
        const int texts[] = {186, 187, 189, 192, -1};
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(main_entry(i).type, uint32_t(ELEMENT_FRAME));
            QCOMPARE(main_entry(i).text_id, texts[i]);
            QCOMPARE(main_entry(i).margin_factor, 0.0f);
        }
        // Placed by its container but not clickable: a click inside the panel can only come from
        // its commands.
        QCOMPARE(main_entry(4).layout_flags, uint32_t(LAYOUT_AUTO));
        // This test decides whether "Disconnect" is enabled; disabled_disconnect() relies on it.
        QVERIFY(command(1).enabled_test == &db_is_open);
        QCOMPARE(command(2).colours, &colour_set_quit);
        QCOMPARE(historic_table_screen.children[2].type, uint32_t(ELEMENT_TABLE_PANE));
        // The panes of the four data screens carry different ids, 1 to 4, checked here and below.
        QCOMPARE(historic_table_screen.children[2].id, 1);
        QCOMPARE(current_table_screen.children[2].id, 2);
        QCOMPARE(current_table_screen.children[0].text_id, STR_REQTEST_RAW_DATA);
        QCOMPARE(report_screen.children[4].type, uint32_t(ELEMENT_RESULT_PANE));
        QCOMPARE(report_screen.children[4].id, 3);
        QCOMPARE(alarm_screen.children[2].id, 4);
        QCOMPARE(alarm_screen.children[7].text_id, STR_GO);
        // Holds because no test of this class opens a connection.
        QCOMPARE(connection_caption(), QStringLiteral("Not connected"));
    }

    // With five tiles at 800 x 500 the grid is 3 by 2 with margins of 7: width (800 - 4 * 7) / 3 =
    // 257, height (500 - 3 * 7) / 2 = 239. The second column starts at 7 + 257 + 7 = 271, the
    // second row at 7 + 239 + 7 = 253.
    void layout_data()
    {
        QTest::addColumn<bool>("connected");
        QTest::addColumn<int>("entry");
        QTest::addColumn<QRect>("expected");
        QTest::newRow("connected entry 1") << true << 0 << QRect(7, 7, 257, 239);
        QTest::newRow("connected entry 2") << true << 1 << QRect(271, 7, 257, 239);
        QTest::newRow("connected entry 3") << true << 2 << QRect(535, 7, 257, 239);
        QTest::newRow("connected entry 4") << true << 3 << QRect(7, 253, 257, 239);
        QTest::newRow("connected panel") << true << 4 << QRect(271, 253, 257, 239);
        // The panel is then the only tile and fills the surface less one margin on each side: 800
        // - 14 = 786, 500 - 14 = 486.
        QTest::newRow("disconnected panel") << false << 4 << QRect(7, 7, 786, 486);
        // Named, in the corner the tiles leave free.
        QTest::newRow("statement counter") << false << 5 << QRect(607, 472, 175, 12);
        // Above the counters, in the same corner: the local copy's progress.
        QTest::newRow("local copy") << true << 7 << QRect(551, 439, 231, 25);
        QTest::newRow("no local copy, why") << true << 8 << QRect(551, 360, 231, 70);
    }
    void layout()
    {
        QFETCH(bool, connected);
        QFETCH(int, entry);
        QFETCH(QRect, expected);
        set_main_entries_hidden(!connected);
        // The pass in init() laid the screen out with the entries hidden, so the new visibility
        // needs its own pass.
        pass(&main_screen, POINTER_MOVE, QPoint(NO_POINTER, NO_POINTER), BUTTON_UP);
        QCOMPARE(rect_of(main_entry(entry)), expected);
        // Radius of a main tile: the float32 0.1 times its width, truncated.
        const int radius = int(double(main_entry(entry).radius_factor) * main_entry(entry).width_px);
        // 257 * 0.1 = 25.7 gives 25, and 786 * 0.1 = 78.6 gives 78. Entries from 5 on are corner
        // texts, not tiles, and have no such radius to check.
        if (entry < 5)
            QCOMPARE(radius, connected ? 25 : 78);
    }

    void square_and_subscreen_frame_data()
    {
        QTest::addColumn<int>("height");
        QTest::newRow("500 high") << 500;
        QTest::newRow("300 high") << 300;
        QTest::newRow("900 high") << 900;
    }
    void square_and_subscreen_frame()
    {
        QFETCH(int, height);
        set_layout(800, height);
        // Called directly instead of through pass(), which fixes the origin at 0, 0; the second
        // call below needs another one.
        draw_container(&report_screen, NO_POINTER, NO_POINTER, POINTER_MOVE, BUTTON_UP, 0, 0, 0, 0);
        const screen_element &back = report_screen.children[1];
        // The same 31 x 31 is expected at each of the three heights: the arrow stays square and
        // does not shrink or grow with the window's height.
        QCOMPARE(back.width_px, 31);
        QCOMPARE(back.height_px, 31);
        QCOMPARE(back.left, 7);
        const screen_element &frame = report_screen.children[0];
        // The full rectangles are given for this height only, as tops and heights change with it.
        if (height == 500) {
            QCOMPARE(rect_of(frame), QRect(15, 9, 767, 479));
            QCOMPARE(int(double(frame.radius_factor) * frame.width_px), 76);
            QCOMPARE(rect_of(back), QRect(7, 4, 31, 31));
        }
        // An origin moves every element with it.
        draw_container(&report_screen, NO_POINTER, NO_POINTER, POINTER_MOVE, BUTTON_UP, 100, 50, 0, 0);
        QCOMPARE(report_screen.children[1].left, 107);
        QCOMPARE(report_screen.children[0].left, 115);
    }

    void command_list_layout()
    {
        // List at (0.68, 0.5, 0.27, 0.4) of the 786 x 486 panel (clear of its
        // rounded line): cells as wide as the list, a third of its height,
        // starting at the margin.
        const screen_element &list = panel().children[0];
        // Offsets and sizes are fractions of the panel, truncated: 0.68 * 786 = 534.48 gives 534,
        // 0.27 * 786 = 212.22 gives 212, 0.4 * 486 = 194.4 gives 194. The 7s are the panel's own
        // corner.
        QCOMPARE(rect_of(list), QRect(7 + 534, 7 + 243, 212, 194));
        const int margin = 2; // trunc(0.01f * 212)
        // 194 / 3 = 64 in whole pixels, so the cells are 66 apart and their tops lie at 252, 318
        // and 384.
        const int cell = 194 / 3;
        for (int i = 0; i < 3; ++i)
            QCOMPARE(rect_of(command(i)), QRect(list.left + margin, list.top + margin + (margin + cell) * i, 212, cell));
    }

    void click_codes()
    {
        const QPoint connect = centre(command(0));
        QCOMPARE(pass(&main_screen, POINTER_MOVE, connect, BUTTON_UP), NO_CLICK);
        QVERIFY(command(0).state & STATE_HOVER);
        QCOMPARE(interaction().pointer_over_button, 1);
        // Pressing only marks the element; the code comes with the release over it.
        QCOMPARE(pass(&main_screen, POINTER_MOVE, connect, BUTTON_DOWN), NO_CLICK);
        QVERIFY(command(0).state & STATE_PRESSED);
        QCOMPARE(pass(&main_screen, POINTER_RELEASE, connect, BUTTON_UP), int(click_code::CONNECT));
        QVERIFY(!(command(0).state & STATE_PRESSED));

        const QPoint quit = centre(command(2));
        // No hover pass is needed first: the release above left the last button as up, so this
        // counts as a new press.
        pass(&main_screen, POINTER_MOVE, quit, BUTTON_DOWN);
        QCOMPARE(pass(&main_screen, POINTER_RELEASE, quit, BUTTON_UP), int(click_code::QUIT));
    }

    // Every clickable element of every screen names its command: none is
    // told by its position, so an element may go anywhere in its table.
    void every_clickable_element_names_its_code()
    {
        int clickable = 0;
        // A std::function, because the lambda calls itself by name and so must capture a variable
        // that already has a type.
        const std::function<void(const screen_element &)> walk = [&](const screen_element &e) {
            for (uint32_t i = 0; i < e.child_count; ++i) {
                const screen_element &child = e.children[i];
                if (child.layout_flags & LAYOUT_CLICKABLE) {
                    // A failure here returns from this call of walk only, so the walk goes on with
                    // the other branches.
                    QVERIFY2(child.click > 0, qPrintable(QStringLiteral("element %1 of a tree").arg(i)));
                    clickable += 1;
                }
                walk(child);
            }
        };
        for (const screen_element *root :
             {&main_screen, &historic_table_screen, &current_table_screen, &report_screen, &alarm_screen})
            walk(*root);
        // One term for each root in the order of the list above; the main screen's 7 are its four
        // tiles and three commands. A clickable element added to a screen has to be counted here.
        QCOMPARE(clickable, 7 + 1 + 1 + 10 + 10);
    }

    // A named element gives its code wherever it stands, at any depth; an
    // unnamed one its position.
    void named_codes_keep_their_element()
    {
        // The first label leaves .click at zero and so has no name; the second is named 77.
        screen_element inner[] = {
            {.type = ELEMENT_LABEL, .layout_flags = AUTO_CLICK_FLAGS, .colours = &colour_set_command},
            {.type = ELEMENT_LABEL, .layout_flags = AUTO_CLICK_FLAGS, .colours = &colour_set_command, .click = 77},
        };
        screen_element children[] = {
            {.type = ELEMENT_LIST, .x = 0.0f, .y = 0.0f, .width = 0.5f, .height = 1.0f, .colours = &colour_set_command,
             .child_count = 2, .children = inner},
            {.type = ELEMENT_TEXT_BOX, .x = 0.5f, .y = 0.0f, .width = 0.5f, .height = 1.0f,
             .layout_flags = LAYOUT_CLICKABLE, .colours = &colour_set_menu, .click = 5},
        };
        screen_element root{.type = ELEMENT_TILES, .width = 1.0f, .height = 1.0f, .colours = &colour_set_none,
                            .child_count = 2, .children = children};
        // Aims at the rectangle of the last pass, so the tree must have been laid out before the
        // first click and again after elements move.
        const auto click_at = [&](const screen_element &e) {
            const QPoint at = centre(e);
            pass(&root, POINTER_MOVE, at, BUTTON_DOWN);
            return pass(&root, POINTER_RELEASE, at, BUTTON_UP);
        };
        pass(&root, POINTER_MOVE, QPoint(NO_POINTER, NO_POINTER), BUTTON_UP);
        QCOMPARE(click_at(inner[1]), 77);
        QCOMPARE(click_at(children[1]), 5);
        // Positions count from 1, so the first label gives 1, multiplied by CLICK_LEVEL for its
        // depth below the root's children.
        QCOMPARE(click_at(inner[0]), 1 * CLICK_LEVEL); // by its position, one level down
        // Swaps whole elements, child pointers included: the list keeps its labels but is now
        // children[1]. The new x values put each element in the other half, and the pass after
        // them refreshes the rectangles.
        std::swap(children[0], children[1]);
        children[0].x = 0.0f;
        children[1].x = 0.5f;
        pass(&root, POINTER_MOVE, QPoint(NO_POINTER, NO_POINTER), BUTTON_UP);
        QCOMPARE(click_at(children[0]), 5);
        QCOMPARE(click_at(inner[1]), 77);
        // Enter or Space on a focused element gives the code a release over it gives.
        const auto press_key = [&](screen_element &e) {
            // The key press is only noted here; the next pass returns the code, even with the
            // pointer nowhere.
            press_by_key(&e);
            return pass(&root, POINTER_MOVE, QPoint(NO_POINTER, NO_POINTER), BUTTON_UP);
        };
        QCOMPARE(press_key(inner[1]), 77);
        QCOMPARE(press_key(children[0]), 5);
        // Same code as before the swap, though the list is now the second child: the list's own
        // position is not part of it.
        QCOMPARE(press_key(inner[0]), 1 * CLICK_LEVEL);
    }

    void press_dragged_off_and_back_clicks_nothing()
    {
        const QPoint on = centre(command(0));
        // Inside the 7 pixel margin, so over no element.
        const QPoint off(5, 5);
        pass(&main_screen, POINTER_MOVE, on, BUTTON_UP);
        pass(&main_screen, POINTER_MOVE, on, BUTTON_DOWN);
        QVERIFY(command(0).state & STATE_PRESSED);
        // Leaving with the button held drops the press as well as the hover.
        pass(&main_screen, POINTER_MOVE, off, BUTTON_DOWN);
        QVERIFY(!(command(0).state & (STATE_PRESSED | STATE_HOVER)));
        QCOMPARE(interaction().pointer_over_button, -1);
        // The button was already down in the previous pass, so coming back gives a hover but no
        // new press, and the release has nothing to complete.
        pass(&main_screen, POINTER_MOVE, on, BUTTON_DOWN);
        QVERIFY(command(0).state & STATE_HOVER);
        QVERIFY(!(command(0).state & STATE_PRESSED));
        QCOMPARE(pass(&main_screen, POINTER_RELEASE, on, BUTTON_UP), NO_CLICK);
    }

    void press_begun_elsewhere_clicks_nothing()
    {
        const QPoint on = centre(command(2));
        pass(&main_screen, POINTER_MOVE, QPoint(5, 5), BUTTON_DOWN);
        // The pointer arrives with the button already down, which does not start a press on this
        // element.
        pass(&main_screen, POINTER_MOVE, on, BUTTON_DOWN);
        QVERIFY(!(command(2).state & STATE_PRESSED));
        QCOMPARE(pass(&main_screen, POINTER_RELEASE, on, BUTTON_UP), NO_CLICK);
    }

    void disabled_disconnect()
    {
        // The rest holds only without a connection, since db_is_open is what enables this command.
        QVERIFY(!db_is_open());
        const QPoint on = centre(command(1));
        QCOMPARE(pass(&main_screen, POINTER_MOVE, on, BUTTON_UP), NO_CLICK);
        QVERIFY(command(1).state & STATE_DISABLED);
        QVERIFY(!(command(1).state & STATE_HOVER));
        // A disabled element is not reported as being under the pointer either.
        QCOMPARE(interaction().pointer_over_button, -1);
        pass(&main_screen, POINTER_MOVE, on, BUTTON_DOWN);
        QVERIFY(!(command(1).state & STATE_PRESSED));
        QCOMPARE(pass(&main_screen, POINTER_RELEASE, on, BUTTON_UP), NO_CLICK);
        QCOMPARE(interaction().pointer_over_button, -1);
    }

    void hidden_elements_take_no_tile()
    {
        set_main_entries_hidden(false);
        main_entry(1).state |= STATE_HIDDEN;
        main_entry(2).state |= STATE_HIDDEN;
        // Taken before the pass, to show that the layout leaves a hidden element's rectangle as it
        // was.
        const QRect before = rect_of(main_entry(1));
        pass(&main_screen, POINTER_MOVE, QPoint(NO_POINTER, NO_POINTER), BUTTON_UP);
        // Three tiles: two columns, two rows.
        QCOMPARE(rect_of(main_entry(0)), QRect(7, 7, 389, 239));
        // Entry 3 is the second visible one and moves up into the second cell: width (800 - 3 * 7)
        // / 2 = 389, left 7 + 389 + 7 = 403.
        QCOMPARE(rect_of(main_entry(3)), QRect(403, 7, 389, 239));
        QCOMPARE(rect_of(main_entry(4)), QRect(7, 253, 389, 239));
        QCOMPARE(rect_of(main_entry(1)), before); // not drawn: rectangle untouched
        // A hidden element is never hit.
        const QPoint p(500, 100);
        // The point lies in the tile entry 3 now fills, 403 to 791 across and 7 to 245 down.
        pass(&main_screen, POINTER_MOVE, p, BUTTON_DOWN);
        QCOMPARE(pass(&main_screen, POINTER_RELEASE, p, BUTTON_UP), int(click_code::ALARMS));
        QVERIFY(!(main_entry(1).state & STATE_HOVER));
    }

    void main_entry_codes_data()
    {
        QTest::addColumn<int>("entry");
        QTest::addColumn<int>("code");
        QTest::newRow("historic") << 0 << int(click_code::HISTORIC);
        QTest::newRow("current") << 1 << int(click_code::CURRENT);
        QTest::newRow("report") << 2 << int(click_code::REPORT);
        QTest::newRow("alarms") << 3 << int(click_code::ALARMS);
    }
    void main_entry_codes()
    {
        QFETCH(int, entry);
        QFETCH(int, code);
        set_main_entries_hidden(false);
        // Needed before centre(): init() ran its pass with these entries hidden, which gives them
        // no new rectangles.
        pass(&main_screen, POINTER_MOVE, QPoint(NO_POINTER, NO_POINTER), BUTTON_UP);
        const QPoint p = centre(main_entry(entry));
        pass(&main_screen, POINTER_MOVE, p, BUTTON_DOWN);
        QCOMPARE(pass(&main_screen, POINTER_RELEASE, p, BUTTON_UP), code);
    }

    void overlapping_elements()
    {
        screen_element children[2]{};
        for (auto &c : children) {
            c.type = ELEMENT_LABEL;
            // Without LAYOUT_AUTO the fractions below place the element, even under a root of
            // tiles.
            c.layout_flags = LAYOUT_CLICKABLE;
            c.colours = &colour_set_command;
            c.text_id = STR_NONE;
        }
        children[0].x = 0.1f, children[0].y = 0.1f, children[0].width = 0.5f, children[0].height = 0.5f;
        children[1].x = 0.3f, children[1].y = 0.3f, children[1].width = 0.5f, children[1].height = 0.5f;
        screen_element root{};
        root.type = ELEMENT_TILES;
        root.colours = &colour_set_none;
        root.text_id = STR_NONE;
        root.child_count = 2;
        root.children = children;
        // On 800 x 500 the children cover about 80 to 480 by 50 to 300 and 240 to 640 by 150 to
        // 400; this point is in both.
        const QPoint both(350, 200);
        QCOMPARE(pass(&root, POINTER_MOVE, both, BUTTON_UP), NO_CLICK);
        QVERIFY(children[0].state & STATE_HOVER);
        QVERIFY(children[1].state & STATE_HOVER);
        pass(&root, POINTER_MOVE, both, BUTTON_DOWN);
        // Both take the hover and the press, but the later child, drawn on top, gives the code:
        // its position, counted from 1.
        QCOMPARE(pass(&root, POINTER_RELEASE, both, BUTTON_UP), 2);
        // Only the first one under the pointer.
        const QPoint first(100, 100);
        pass(&root, POINTER_MOVE, first, BUTTON_DOWN);
        QCOMPARE(pass(&root, POINTER_RELEASE, first, BUTTON_UP), 1);
    }

    // The columns are the square root of n rounded up, the rows what n then needs: 5 takes 3
    // columns and 2 rows, 10 takes 4 and 3.
    void tile_columns_data()
    {
        QTest::addColumn<int>("n");
        QTest::addColumn<int>("cols");
        QTest::addColumn<int>("rows");
        QTest::newRow("1") << 1 << 1 << 1;
        QTest::newRow("2") << 2 << 2 << 1;
        QTest::newRow("4") << 4 << 2 << 2;
        QTest::newRow("5") << 5 << 3 << 2;
        QTest::newRow("9") << 9 << 3 << 3;
        QTest::newRow("10") << 10 << 4 << 3;
    }
    void tile_columns()
    {
        QFETCH(int, n);
        QFETCH(int, cols);
        QFETCH(int, rows);
        std::vector<screen_element> children(n);
        for (auto &c : children) {
            c = screen_element{};
            c.type = ELEMENT_TEXT_BOX;
            c.layout_flags = LAYOUT_AUTO;
            c.colours = &colour_set_text;
            c.text_id = STR_NONE;
        }
        screen_element root{};
        root.type = ELEMENT_TILES;
        root.margin_factor = 0.01f;
        root.colours = &colour_set_none;
        root.text_id = STR_NONE;
        root.child_count = n;
        // The root only points into the vector, which must not be resized or destroyed while the
        // root is in use.
        root.children = children.data();
        pass(&root, POINTER_MOVE, QPoint(NO_POINTER, NO_POINTER), BUTTON_UP);
        // 0.01f is slightly below 0.01, so 800 times it truncates to 7, not 8. The same margin,
        // taken from the width, is used vertically.
        const int margin = 7;
        const int cw = (800 - (cols + 1) * margin) / cols;
        const int ch = (500 - (rows + 1) * margin) / rows;
        // The last tile depends on both counts. For n = 10 it is 191 x 157 in column 9 % 4 = 1 and
        // row 9 / 4 = 2, so at left 7 + 198 = 205 and top 7 + 2 * 164 = 335.
        const screen_element &last = children[n - 1];
        QCOMPARE(last.width_px, cw);
        QCOMPARE(last.height_px, ch);
        QCOMPARE(last.left, margin + (margin + cw) * ((n - 1) % cols));
        QCOMPARE(last.top, margin + (margin + ch) * ((n - 1) / cols));
    }
};

QUORVEL_TEST_MAIN(TestElements)
#include "test_elements.moc"
