// The surface's accessible interface as an assistive tool's bridge sees it
// (offscreen; the AT-SPI tree itself is read by scenarios_assistive_tree):
// a child per drawn element with role, name and state, and the press action. The Tab order and the arrow
// moves over the drawn elements.
#include "draw/accessible.h"
#include "draw/elements.h"
#include "draw/focus.h"
#include "draw/surface.h"
#include "kit/platform.h"
#include "reports/report.h"
#include "shell/maindlg.h"
#include "shell/screenkeys.h"
#include "shell/screens.h"
#include "tests/support/mainwindow.h"
#include "tests/support/screenhelpers.h"
#include "tests/support/testsupport.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>

namespace {

// The interface comes from Qt's accessibility layer, which keeps ownership, so callers must not
// delete it. It is the root that the lookups below start from.
QAccessibleInterface *surface_iface()
{
    return QAccessible::queryAccessibleInterface(surface().surface_widget);
}

// Looks two levels deep: each child of the surface, then that child's own children before the next
// child is tried. The first match in that order wins, so a name that occurs twice gives the
// earlier one. Returns null when nothing has the name.
QAccessibleInterface *child_named(const QString &name)
{
    QAccessibleInterface *s = surface_iface();
    for (int i = 0; s && i < s->childCount(); ++i) {
        QAccessibleInterface *c = s->child(i);
        if (c && c->text(QAccessible::Name) == name)
            return c;
        // Elements inside a drawn element, such as the texts on a tile, are found here. The test
        // of c in the loop condition skips a null child.
        for (int j = 0; c && j < c->childCount(); ++j)
            if (c->child(j)->text(QAccessible::Name) == name)
                return c->child(j);
    }
    return nullptr;
}

// Lists what Tab would visit under root, in the order focus_chain returns it. Both kinds of data
// pane become the fixed mark "<grid>", so the expected lists do not depend on the name a pane
// reports.
QStringList focus_names(screen_element *root)
{
    QStringList names;
    for (screen_element *e : focus_chain(root))
        names << (e->type == ELEMENT_RESULT_PANE || e->type == ELEMENT_TABLE_PANE ? QStringLiteral("<grid>")
                                                                                  : accessible_name(*e));
    return names;
}

} // namespace

// All tests share one window, opened once before the first and closed after the last. Each test
// therefore puts up the screen it needs before it checks anything.
class TestAccess : public QObject {
    Q_OBJECT
    main_window_fixture dialog;

private slots:
    void initTestCase()
    {
        QVERIFY(dialog.open());
        dialog->resize(800, 500);
        // The resize may reach the surface only after events have run, so this waits for it. The
        // later check of a screen rectangle counts on a surface of 800 by 500.
        QTRY_COMPARE(surface().surface_widget->size(), QSize(800, 500));
        dialog.show_main_screen(true);
    }

    void cleanupTestCase()
    {
        dialog.close();
    }

    // Qt Test runs this after each test function and each data row, also after a failed one, so a
    // test that stops on the report screen does not pass it on.
    void cleanup() { dialog.leave_screen(); }

    // In the order of the layout; disabled and hidden elements left out.
    void tab_order()
    {
        // With true only Connect and Quit can take the focus; with false the four tiles come
        // before them.
        dialog.show_main_screen(true);
        QCOMPARE(focus_names(&main_screen), (QStringList{"Connect", "Quit"}));
        dialog.show_main_screen(false);
        screen_redraw();
        // Disconnect is still disabled (no database).
        QCOMPARE(focus_names(&main_screen), (QStringList{"Hreqtest (raw datas)", "Reqtest (raw data)",
                                                         "Date range report", "Alarms list", "Connect", "Quit"}));
        screen_command(click_code::REPORT);
        QCOMPARE(screen_machine().screen_state, SCREEN_REPORT);
        QCOMPARE(focus_names(&report_screen),
                 (QStringList{"Back", "By day", "Distribution", "Table / Chart", "Quick range...",
                              "From: " + report_from_text(), "GO", "By test", "Compare with the previous period",
                              "to: " + report_to_text(), "<grid>"}));
        // Tab wraps round, Shift+Tab goes back.
        set_focused_element(nullptr);
        // With nothing focused, a step forward gives the first element of the chain and a step
        // back gives the last, here the result pane. From that last one, forward leads to Back
        // again.
        QCOMPARE(accessible_name(*focus_step(&report_screen, true)), QStringLiteral("Back"));
        set_focused_element(focus_step(&report_screen, false));
        // QCOMPARE wants the same type on both sides, hence the cast of the enumerator.
        QCOMPARE(focused_element()->type, uint32_t(ELEMENT_RESULT_PANE));
        QCOMPARE(accessible_name(*focus_step(&report_screen, true)), QStringLiteral("Back"));
    }

    // dx and dy are one step: 1 is right or down, -1 is left or up.
    void arrows_between_tiles_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<int>("dx");
        QTest::addColumn<int>("dy");
        QTest::addColumn<QString>("to"); // empty: nothing that way
        // The rows rest on this layout: the first three tiles stand side by side, with "Alarms
        // list" below the first of them, and Connect stands above Quit.
        QTest::newRow("right") << "Hreqtest (raw datas)" << 1 << 0 << "Reqtest (raw data)";
        QTest::newRow("right again") << "Reqtest (raw data)" << 1 << 0 << "Date range report";
        QTest::newRow("right at the edge") << "Date range report" << 1 << 0 << "";
        QTest::newRow("down") << "Hreqtest (raw datas)" << 0 << 1 << "Alarms list";
        QTest::newRow("up") << "Alarms list" << 0 << -1 << "Hreqtest (raw datas)";
        QTest::newRow("left") << "Reqtest (raw data)" << -1 << 0 << "Hreqtest (raw datas)";
        QTest::newRow("down the command list") << "Connect" << 0 << 1 << "Quit";
        QTest::newRow("up the command list") << "Quit" << 0 << -1 << "Connect";
    }
    void arrows_between_tiles()
    {
        QFETCH(QString, from);
        QFETCH(int, dx);
        QFETCH(int, dy);
        QFETCH(QString, to);
        dialog.show_main_screen(false);
        screen_element *start = nullptr;
        // The start is looked up in the focus chain, so a tile that cannot take the focus fails
        // the check below instead of being used.
        for (screen_element *e : focus_chain(&main_screen))
            if (accessible_name(*e) == from)
                start = e;
        QVERIFY(start);
        // focus_arrow is given no starting element; it moves from the focused one, so the focus
        // must be set first.
        set_focused_element(start);
        screen_element *next = focus_arrow(&main_screen, dx, dy);
        // No neighbour gives a null QString, which compares equal to the empty text in the data
        // row.
        QCOMPARE(next ? accessible_name(*next) : QString(), to);
    }

    // Roles, names and states; the press action clicks.
    void elements_as_interfaces()
    {
        dialog.show_main_screen(true);
        screen_redraw();
        QAccessibleInterface *s = surface_iface();
        QVERIFY(s);
        QCOMPARE(s->text(QAccessible::Name), QStringLiteral("Main screen"));
        // Disconnect is left out of the Tab order while disabled, yet it stays a child here, so a
        // tool can still read it. It offers no action in that state.
        QAccessibleInterface *disconnect = child_named(QStringLiteral("Disconnect"));
        QVERIFY(disconnect);
        QCOMPARE(disconnect->role(), QAccessible::Button);
        QVERIFY(disconnect->state().disabled);
        QVERIFY(disconnect->actionInterface()->actionNames().isEmpty());
        QAccessibleInterface *state = child_named(QStringLiteral("Not connected"));
        QVERIFY(state);
        QCOMPARE(state->role(), QAccessible::StaticText);
        QCOMPARE(s->indexOfChild(state) >= 0, true);
        QCOMPARE(state->parent(), s);
        // The bare statement count says what it counts.
        bool counted = false;
        for (int i = 0; i < s->childCount(); ++i)
            counted |= s->child(i)->text(QAccessible::Description) == QLatin1String("Statements executed");
        QVERIFY(counted);
        // Its rectangle on the screen is where it was drawn.
        QVERIFY(state->rect().intersects(QRect(surface().surface_widget->mapToGlobal(QPoint(0, 0)), QSize(800, 500))));

        screen_command(click_code::REPORT);
        screen_redraw();
        // The same root interface, fetched before the change of screen, now answers for the report
        // screen. Children are looked up again by name.
        QCOMPARE(s->text(QAccessible::Name), QStringLiteral("Date range report"));
        QCOMPARE(child_named(QStringLiteral("Date range report"))->role(), QAccessible::Heading);
        QCOMPARE(child_named(QStringLiteral("Back"))->role(), QAccessible::Button);
        QAccessibleInterface *compare = child_named(QStringLiteral("Compare with the previous period"));
        QVERIFY(compare);
        QCOMPARE(compare->role(), QAccessible::CheckBox);
        QVERIFY(compare->state().checkable && !compare->state().checked);
        // Starts from a known value: the toggle must then end at true, and the press after it at
        // false.
        set_report_compare(false);
        compare->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        // The wait lets events run, so the check holds whether the action takes effect at once or
        // later.
        QTRY_VERIFY(report_compare());
        QVERIFY(child_named(QStringLiteral("Compare with the previous period"))->state().checked);
        compare->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_VERIFY(!report_compare());
        // The chosen view is a checked button named without its dot.
        child_named(QStringLiteral("By day"))->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_COMPARE(report_view(), REPORT_BY_DAY);
        QVERIFY(child_named(QStringLiteral("By day"))->state().checked);
        // Chooses another view, so that By day does not stay chosen after this check.
        set_report_view(REPORT_BY_HOUR);
        // Back by the tool.
        child_named(QStringLiteral("Back"))->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_COMPARE(screen_machine().screen_state, SCREEN_MAIN);
    }

    // The focused element is the focused child, and its state says so (the
    // events that tell of it are read through AT-SPI: scenarios_assistive_tree).
    void focus_state_follows_the_keys()
    {
        dialog.show_main_screen(false);
        set_focused_element(nullptr);
        screen_redraw();
        // From no focus, Tab lands on the first tile. Right moves to the second, a further Right
        // to "Date range report", and Return opens that one.
        QTest::keyClick(surface().surface_widget, Qt::Key_Tab);
        QVERIFY(child_named(QStringLiteral("Hreqtest (raw datas)"))->state().focused);
        QTest::keyClick(surface().surface_widget, Qt::Key_Right);
        QVERIFY(!child_named(QStringLiteral("Hreqtest (raw datas)"))->state().focused);
        QVERIFY(child_named(QStringLiteral("Reqtest (raw data)"))->state().focused);
        QCOMPARE(surface_iface()->focusChild(), child_named(QStringLiteral("Reqtest (raw data)")));
        QTest::keyClick(surface().surface_widget, Qt::Key_Right);
        QTest::keyClick(surface().surface_widget, Qt::Key_Return);
        QTRY_COMPARE(screen_machine().screen_state, SCREEN_REPORT);
        QCOMPARE(surface_iface()->text(QAccessible::Name), QStringLiteral("Date range report"));
        // A new screen starts with nothing focused.
        QCOMPARE(surface_iface()->focusChild(), nullptr);
    }

    // Enter does nothing while no ring is shown (a mouse user); F1 lists the keys.
    void enter_without_ring_and_f1()
    {
        dialog.show_main_screen(false);
        set_focused_element(focus_chain(&main_screen).front());
        // The first tile keeps the focus and only the ring is hidden, so it is the hidden ring
        // that must keep Return from opening the tile.
        set_focus_ring_visible(false);
        QTest::keyClick(surface().surface_widget, Qt::Key_Return);
        QCOMPARE(screen_machine().screen_state, SCREEN_MAIN);
        int shown = 0;
        // Takes the place of running the dialog: it counts those titled "Keys" and answers
        // Rejected, so the test does not wait for a user.
        set_modal_handler([&shown](QDialog &d) {
            if (d.windowTitle() == QLatin1String("Keys"))
                ++shown;
            return int(QDialog::Rejected);
        });
        QTest::keyClick(surface().surface_widget, Qt::Key_F1);
        QCOMPARE(shown, 1);
        // "Keys" in the right-click menu of the drawn screen.
        QStringList entries;
        // Gets the menu in place of a user, notes every entry, and returns "Keys" as the chosen
        // one, or null if it is not there.
        set_menu_handler([&entries](QMenu &menu) -> QAction * {
            QAction *keys = nullptr;
            for (QAction *a : menu.actions()) {
                entries << a->text();
                if (a->text() == QLatin1String("Keys"))
                    keys = a;
            }
            return keys;
        });
        QContextMenuEvent menu_event(QContextMenuEvent::Mouse, QPoint(20, 20),
                                     surface().surface_widget->mapToGlobal(QPoint(20, 20)));
        // sendEvent delivers the event before it returns, so the menu handler has run by the next
        // line.
        QApplication::sendEvent(surface().surface_widget, &menu_event);
        // Both handlers hold references to locals of this function and must be gone before it
        // returns.
        set_menu_handler({});
        set_modal_handler({});
        QCOMPARE(entries, QStringList{QStringLiteral("Keys")});
        // One from F1 and one from the menu entry make 2.
        QCOMPARE(shown, 2);
        QVERIFY(shortcut_list().size() >= 13);
    }
};

QUORVEL_TEST_MAIN(TestAccess)
#include "test_access.moc"
