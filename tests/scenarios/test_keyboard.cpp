// A technician with gloves on: the whole road by keys alone. Connect (Alt+C,
// Enter), Tab to "Date range report", Enter, Tab to GO, Enter, the figures in
// the grid, into the grid and out of it by Tab, a check box by Space, the
// keys list by F1, Escape back; the arrows between the large buttons; the
// focus ring seen in the window's pixels.
#include "tests/scenarios/scenario.h"

#include "draw/accessible.h"
#include "draw/elements.h"
#include "draw/focus.h"
#include "gridview/gridctrl.h"
#include "reports/report.h"
#include "shell/screens.h"

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QWidget>

namespace {
const QByteArray DATABASE = "quorvel_scenario_keyboard";
const QByteArray USER = "scenario_keys";
const QByteArray PASSWORD = "keys-reader-1";
constexpr int TESTS = 40;

QString focused_name()
{
    const screen_element *e = focused_element();
    if (!e)
        return QString();
    if (e->type == ELEMENT_TABLE_PANE || e->type == ELEMENT_RESULT_PANE)
        return QStringLiteral("<grid>");
    return accessible_name(*e);
}

// Tab (Shift+Tab) until the focused element is named `name`; false after a round.
bool tab_to(const QString &name, bool backwards = false)
{
    for (int i = 0; i < 30; ++i) {
        scenario::key(Qt::Key_Tab, backwards ? Qt::ShiftModifier : Qt::NoModifier);
        scenario::wait(20);
        if (focused_name() == name)
            return true;
    }
    return false;
}

int distance(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

// Pixels of the ring's colour on the band just outside the element.
int ring_pixels(const QImage &image, const QRect &r)
{
    const QRgb colour = focus_ring_colour();
    int n = 0;
    const QRect outer = r.adjusted(-5, -5, 5, 5), inner = r.adjusted(-1, -1, 1, 1);
    for (int y = outer.top(); y <= outer.bottom(); ++y)
        for (int x = outer.left(); x <= outer.right(); ++x)
            if (image.rect().contains(x, y) && !inner.contains(x, y) && distance(image.pixel(x, y), colour) <= 40)
                ++n;
    return n;
}
} // namespace

class TestKeyboard : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (!test_server_available())
            QSKIP("no test server (QUORVEL_TEST_SOCKET)");
        QVERIFY(create_tat_database(DATABASE));
        // Finished tests of today at 08:00: this month's report counts them.
        QVERIFY(scenario::insert_timed_records(DATABASE, TESTS, QDate::currentDate()));
        QVERIFY(scenario::create_reader(DATABASE, USER, PASSWORD));
        QVERIFY(scenario::write_settings(DATABASE, USER, PASSWORD));
    }

    void the_report_by_keys_alone()
    {
        scenario::run([] {
            scenario::window()->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(scenario::window()));
            // Alt+C opens the connect dialog, filled from the settings; Enter is OK.
            scenario::on_next_dialog([](QWidget *dialog) { QTest::keyClick(dialog, Qt::Key_Return); });
            scenario::key(Qt::Key_C, Qt::AltModifier);
            QVERIFY(scenario::wait_until([] { return scenario::texts().contains(QStringLiteral("Online")); }));
            scenario::window()->activateWindow();

            // No ring before a key moves the focus.
            const QImage before = scenario::shown();
            QVERIFY(tab_to(QStringLiteral("Date range report")));
            const screen_element *tile = focused_element();
            QVERIFY(scenario::wait_until([&] { return ring_pixels(scenario::shown(), drawn_rect(*tile)) > 200; }, 3000));
            QVERIFY2(ring_pixels(before, drawn_rect(*tile)) < 20, "a ring before any key");
            scenario::screenshot(QStringLiteral("keyboard-focus-ring"));

            // The arrows between the large buttons: left, then down.
            scenario::key(Qt::Key_Left);
            QCOMPARE(focused_name(), QStringLiteral("Reqtest (raw data)"));
            scenario::key(Qt::Key_Down);
            QCOMPARE(focused_name(), QStringLiteral("Alarms list"));
            scenario::key(Qt::Key_Up);
            QCOMPARE(focused_name(), QStringLiteral("Hreqtest (raw datas)"));
            QVERIFY(tab_to(QStringLiteral("Date range report"), true));

            // Enter presses it: the report screen.
            scenario::key(Qt::Key_Return);
            QVERIFY(scenario::wait_until([] { return screen_machine().screen_state == SCREEN_REPORT && scenario::grid(); }));

            // Space ticks the check box, and again clears it.
            QVERIFY(tab_to(QStringLiteral("Compare with the previous period")));
            scenario::key(Qt::Key_Space);
            QVERIFY(scenario::wait_until([] { return report_compare(); }, 3000));
            scenario::key(Qt::Key_Space);
            QVERIFY(scenario::wait_until([] { return !report_compare(); }, 3000));

            QVERIFY(tab_to(QStringLiteral("GO")));
            const screen_element *go = focused_element();
            QVERIFY(scenario::wait_until([&] { return ring_pixels(scenario::shown(), drawn_rect(*go)) > 40; }, 3000));
            scenario::key(Qt::Key_Return);
            // The figures of today's tests: the 08:00 row and the summary.
            QVERIFY(scenario::wait_until([] { return scenario::cell(9, 4) == QString::number(TESTS); }, 20000));
            QCOMPARE(scenario::cell(26, 4), QString::number(TESTS));

            // The grid takes the focus as one element and keeps its own keys;
            // Tab leaves it again.
            QVERIFY(tab_to(QStringLiteral("<grid>")));
            QVERIFY(scenario::grid()->hasFocus() || scenario::grid()->isAncestorOf(QApplication::focusWidget()));
            QVERIFY(scenario::wait_until([] { return ring_pixels(scenario::shown(), drawn_rect(*focused_element())) > 200; }, 3000));
            const int screen_before = screen_machine().screen_state;
            scenario::key(Qt::Key_Down);
            scenario::key(Qt::Key_Space);
            QCOMPARE(screen_machine().screen_state, screen_before);
            QCOMPARE(focused_name(), QStringLiteral("<grid>"));
            scenario::key(Qt::Key_Tab);
            QVERIFY(focused_name() != QStringLiteral("<grid>"));
            QVERIFY(!scenario::grid()->hasFocus());

            // F1: every shortcut.
            QString listed;
            scenario::on_next_dialog([&listed](QWidget *dialog) {
                for (const QLabel *label : dialog->findChildren<QLabel *>())
                    listed += label->text();
                QTest::keyClick(dialog, Qt::Key_Escape);
            });
            scenario::key(Qt::Key_F1);
            QVERIFY(scenario::wait_until([&] { return !listed.isEmpty(); }, 5000));
            for (const char *k : {"Tab", "Enter", "Alt+C", "Alt+D", "F5", "F11", "Ctrl+S", "Ctrl+P", "Ctrl+C", "Ctrl+Q",
                                  "Escape", "F1"})
                QVERIFY2(listed.contains(QLatin1String(k)), k);

            // "Keys" in the grid's right-click menu: the same list.
            listed.clear();
            scenario::on_next_dialog([](QWidget *popup) {
                auto *menu = qobject_cast<QMenu *>(popup);
                QVERIFY(menu);
                for (QAction *a : menu->actions())
                    if (a->text() == QLatin1String("Keys"))
                        menu->setActiveAction(a);
                QVERIFY(menu->activeAction() && menu->activeAction()->text() == QLatin1String("Keys"));
                QTest::keyClick(menu, Qt::Key_Return);
            });
            scenario::on_next_dialog([&listed](QWidget *dialog) {
                for (const QLabel *label : dialog->findChildren<QLabel *>())
                    listed += label->text();
                QTest::keyClick(dialog, Qt::Key_Escape);
            });
            QVERIFY(scenario::right_click_cell(1, 1));
            QVERIFY(scenario::wait_until([&] { return listed.contains(QLatin1String("Ctrl+Q")); }, 5000));

            // Escape: back on the main screen.
            scenario::key(Qt::Key_Escape);
            QVERIFY(scenario::wait_until([] { return screen_machine().screen_state == SCREEN_MAIN; }));
            // Enter with nothing focused does nothing (the window does not close).
            scenario::key(Qt::Key_Return);
            scenario::wait(100);
            QVERIFY(scenario::window()->isVisible());
            QCOMPARE(screen_machine().screen_state, SCREEN_MAIN);
        });
    }
};

QUORVEL_TEST_MAIN(TestKeyboard)
#include "test_keyboard.moc"
