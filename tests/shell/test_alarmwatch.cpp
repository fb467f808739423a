// The alarm list left open: the refresh timer driven by a test clock, the
// "Updated" label, and the count of new alarms until the list is looked at.
#include "tests/support/panes.h"
#include "tests/support/screenhelpers.h"
#include "tests/support/testsupport.h"

#include "db/session.h"
#include "kit/settings.h"
#include "kit/waiting.h"
#include "reports/alarms.h"
#include "shell/alarmwatch.h"
#include "reports/thresholds.h"
#include "shell/maindlg.h"
#include "shell/screen_tables.h"
#include "shell/screens.h"

#include "grids/dialogs.h"

#include <QDialog>

namespace {

const QByteArray DATABASE = "quorvel_t_alarmwatch";

// Builds one row with three names, five stamps joined by four durations, and four empty thresholds
// of its own. Only the first stage, 5:00:00 from 08:00 to 13:00, exceeds the 1:00:00 set in init;
// the others last a minute. An order therefore adds exactly one line to the list.
QList<QByteArray> late(const QByteArray &order)
{
    return {order, "S" + order, "GLU", "2014-06-05 08:00:00", "5:00:00", "2014-06-05 13:00:00", "0:01:00",
            "2014-06-05 13:01:00", "0:01:00", "2014-06-05 13:02:00", "0:01:00", "2014-06-05 13:03:00",
            "", "", "", ""};
}

} // namespace

class TestAlarmWatch : public QObject {
    Q_OBJECT
    QDateTime clock_now;
    // Set by open_pane in the tests that read it. The pane is removed in cleanup, so a pointer
    // left by an earlier test must not be used.
    CGridCtrl *grid = nullptr;

    // Replaces the whole table. The list on screen does not change until the next run of the
    // query. A failed QVERIFY leaves this helper only: the test is marked as failed, but its
    // caller goes on.
    void load(const QList<QList<QByteArray>> &rows)
    {
        QVERIFY(fixture_exec("DELETE FROM `" + DATABASE + "`.reqtest_tat"));
        QVERIFY(insert_rows(DATABASE, "reqtest_tat", rows));
    }

    // Moves the test's clock and nothing else. No refresh follows by itself; the tests call
    // alarm_refresh_tick where the timer would.
    void advance(int seconds) { clock_now = clock_now.addSecs(seconds); }

private slots:
    void initTestCase()
    {
        QUORVEL_OPEN_TEST_DATABASE(DATABASE);
        // The watch asks this function for the time whenever it needs it, so a change of clock_now
        // takes effect at the next call.
        set_watch_clock([this] { return clock_now; });
    }

    void init()
    {
        // A fixed start makes the "Updated" labels predictable: 14:00 plus the seconds advanced.
        clock_now = QDateTime(QDate(2026, 12, 16), QTime(14, 0));
        for (int k = 0; k < 4; ++k)
            set_alarm_threshold(k, QStringLiteral("1:00:00"));
        set_alarm_refresh_minutes(0);
        set_alarm_sound_enabled(false);
        screen_machine().screen_state = SCREEN_ALARMS;
        // Without this, A1 and A2 would still be known from the test before and would not count as
        // new.
        forget_listed_alarms();
        load({late("A1"), late("A2")});
    }

    void cleanup()
    {
        remove_pane(result_pane_element(4));
        screen_machine().screen_state = SCREEN_MAIN;
        // The "not connected" case leaves the session closed, and the next test needs it open
        // again.
        if (!db_is_open())
            QVERIFY(connect_session(DATABASE));
    }

    void refresh_by_the_clock()
    {
        grid = open_pane(4);
        set_alarm_refresh_minutes(5);
        QCOMPARE(alarm_updated_label(), QString());
        QVERIFY(!alarm_refresh_tick()); // the list opens: five minutes from now
        // One second short of the five minutes. The list still has its header row alone, so the
        // count is 1, and it becomes 3 when the next second brings the run.
        advance(299);
        QVERIFY(!alarm_refresh_tick());
        QCOMPARE(grid->GetRowCount(), 1);
        advance(1);
        QVERIFY(alarm_refresh_tick());
        QCOMPARE(grid->GetRowCount(), 3);
        QCOMPARE(alarm_updated_label(), QStringLiteral("Updated 14:05"));
        advance(60);
        QVERIFY(!alarm_refresh_tick());

        // "GO" by hand restarts the interval.
        advance(60);
        // It is 14:07 here: 14:05 for the first run, then twice 60 seconds.
        QCOMPARE(press_alarm_go(), 0);
        QCOMPARE(alarm_updated_label(), QStringLiteral("Updated 14:07"));
        // This reaches 14:11:59, well past 14:10, when the run would have been due had the press
        // not restarted the interval.
        advance(299);
        QVERIFY(!alarm_refresh_tick());
        load({late("A1"), late("A2"), late("A3")});
        advance(1);
        QVERIFY(alarm_refresh_tick());
        QCOMPARE(grid->GetRowCount(), 4);
        QCOMPARE(alarm_updated_label(), QStringLiteral("Updated 14:12"));

        // A new visit shows the last list and its time; the interval goes on.
        grid = open_pane(4);
        QCOMPARE(grid->GetRowCount(), 4);
        QCOMPARE(alarm_updated_label(), QStringLiteral("Updated 14:12"));
        advance(299);
        QVERIFY(!alarm_refresh_tick());
        advance(1);
        QVERIFY(alarm_refresh_tick());
        QCOMPARE(grid->GetRowCount(), 4);

        // On any other screen the refresh runs all the same: the main
        // screen's count follows, and says its age once older than two
        // intervals (refresh off).
        remove_pane(result_pane_element(4));
        screen_machine().screen_state = SCREEN_MAIN;
        load({late("A1"), late("A2"), late("A3"), late("A4")});
        // The last run was at 14:17, so this one falls at 14:22, the time the tile text then
        // shows.
        advance(300);
        QVERIFY(alarm_refresh_tick());
        QCOMPARE(listed_alarms().size(), size_t(4));
        QCOMPARE(alarm_tile_text(true), QStringLiteral("4 late \u00b7 14:22"));
        QCOMPARE(alarm_tile_text(false), QString());
        set_alarm_refresh_minutes(0);
        // With the refresh off the age is held back up to and including 120 seconds, and one
        // second more brings "2 min ago".
        advance(120);
        QCOMPARE(alarm_tile_text(true), QStringLiteral("4 late \u00b7 14:22"));
        advance(1);
        QCOMPARE(alarm_tile_text(true), QStringLiteral("4 late \u00b7 14:22 (2 min ago)"));
        // The list is now 3600 + 121 = 3721 seconds old, which is 1 h 2 min with the odd second
        // dropped.
        advance(3600);
        QCOMPARE(alarm_tile_text(true), QStringLiteral("4 late \u00b7 14:22 (1 h 2 min ago)"));
        // Two intervals of 15 minutes are 1800 seconds, still less than the 3721 of the list, so
        // the age stays. The next tick is due at once and runs at 15:24.
        set_alarm_refresh_minutes(15);
        QCOMPARE(alarm_tile_text(true), QStringLiteral("4 late \u00b7 14:22 (1 h 2 min ago)"));
        QVERIFY(alarm_refresh_tick());
        QCOMPARE(alarm_tile_text(true), QStringLiteral("4 late \u00b7 15:24"));
        // Exactly two intervals, which is not yet older than two, so no age is added.
        advance(1800);
        QCOMPARE(alarm_tile_text(true), QStringLiteral("4 late \u00b7 15:24"));
        screen_machine().screen_state = SCREEN_ALARMS;
    }

    void no_refresh_data()
    {
        QTest::addColumn<QString>("condition");
        QTest::newRow("refresh off") << "off";
        QTest::newRow("an order read ahead") << "background";
        QTest::newRow("inside another statement") << "statement";
        QTest::newRow("not connected") << "closed";
        QTest::newRow("dialog open") << "dialog";
        QTest::newRow("a wait under way") << "waiting"; // e.g. the report reading the local copy
    }

    void no_refresh()
    {
        QFETCH(QString, condition);
        grid = open_pane(4);
        set_alarm_refresh_minutes(condition == "off" ? 0 : 1);
        // The dialog and the wait display are declared outside their branches because they have to
        // stay alive while the ticks below are tried.
        QDialog dialog;
        std::unique_ptr<wait_display> waiting;
        if (condition == "waiting")
            waiting = std::make_unique<wait_display>([] {});
        // The statement sleeps for 20 seconds, so it is still under way during the ticks. It is
        // stopped at the end of the test.
        if (condition == "background")
            QVERIFY(db_background_start("SELECT SLEEP(20)", nullptr, nullptr, [](const db_result &) {}));
        if (condition == "closed")
            db_close();
        if (condition == "dialog") {
            dialog.setModal(true);
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        }
        if (condition == "statement") {
            QVERIFY(!alarm_refresh_tick()); // the interval starts
            advance(3600);
            int ticks = 0;
            // Called for each row of the statement, this tries a refresh from inside it. A refused
            // tick adds 1 and one that ran adds 100, so two refusals give exactly 2.
            const auto inside = [](void *user, int, char **) {
                *static_cast<int *>(user) += alarm_refresh_tick() ? 100 : 1;
                return 0;
            };
            QCOMPARE(db_execute("SELECT 1 UNION SELECT 2", inside, &ticks).outcome, db_outcome::done);
            QCOMPARE(ticks, 2);
            QCOMPARE(grid->GetRowCount(), 1);
            return;
        }
        // The first tick merely starts the one-minute interval. The later ones come an hour apart
        // and would be due if the condition did not hold them back.
        for (int i = 0; i < 3; ++i) {
            QVERIFY(!alarm_refresh_tick());
            advance(3600);
        }
        QVERIFY(!alarm_refresh_tick());
        QCOMPARE(grid->GetRowCount(), 1);
        db_background_stop();
    }

    // The main window runs modally (exec): its own modality leaves the
    // refresh alone; a dialog opened above it holds the refresh back.
    void refresh_under_the_modal_main_window()
    {
        CwinkvxDlg main;
        // Gives the window the modality that exec would give it, without entering a loop that
        // would block the test.
        main.setWindowModality(Qt::ApplicationModal);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        QCOMPARE(QApplication::activeModalWidget(), &main);
        grid = open_pane(4);
        set_alarm_refresh_minutes(1);
        QVERIFY(!alarm_refresh_tick());
        advance(60);
        QVERIFY(alarm_refresh_tick());
        QCOMPARE(grid->GetRowCount(), 3);
        QCOMPARE(alarm_updated_label(), QStringLiteral("Updated 14:01"));

        QDialog above(&main);
        above.setModal(true);
        above.show();
        QVERIFY(QTest::qWaitForWindowExposed(&above));
        // The refresh is due at 14:02 but held back. Being held does not restart the interval, so
        // the first tick after the dialog is hidden runs without further waiting.
        advance(60);
        QVERIFY(!alarm_refresh_tick());
        above.hide();
        QVERIFY(alarm_refresh_tick());
        QCOMPARE(alarm_updated_label(), QStringLiteral("Updated 14:02"));
        remove_pane(result_pane_element(4));
    }

    void settings_remembered_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("minutes");
        QTest::addColumn<QString>("label");
        QTest::newRow("off") << "0" << 0 << "Refresh off";
        QTest::newRow("1") << "1" << 1 << "Refresh every 1 min";
        QTest::newRow("2") << "2" << 2 << "Refresh every 2 min";
        QTest::newRow("5") << "5" << 5 << "Refresh every 5 min";
        QTest::newRow("10") << "10" << 10 << "Refresh every 10 min";
        QTest::newRow("15") << "15" << 15 << "Refresh every 15 min";
        // A number outside the offered choices counts as off; it is not rounded to the nearest
        // choice.
        QTest::newRow("not a choice") << "7" << 0 << "Refresh off";
        QTest::newRow("negative") << "-5" << 0 << "Refresh off";
        QTest::newRow("text") << "often" << 0 << "Refresh off";
        QTest::newRow("empty") << "" << 0 << "Refresh off";
    }

    void settings_remembered()
    {
        QFETCH(QString, stored);
        QFETCH(int, minutes);
        QFETCH(QString, label);
        QVERIFY(write_setting("alarms", "refresh", stored));
        load_alarm_watch_settings();
        QCOMPARE(alarm_refresh_minutes(), minutes);
        QCOMPARE(alarm_refresh_label(), label);
        // Setting the minutes also stores them, which the reload proves. After 15 the next choice
        // is 0; a stored 7 has been read as 0, so it moves on to 1.
        set_alarm_refresh_minutes(next_refresh_minutes(minutes));
        load_alarm_watch_settings();
        QCOMPARE(alarm_refresh_minutes(), minutes == 15 ? 0 : next_refresh_minutes(minutes));
        QVERIFY(alarm_refresh_minutes() != minutes);
    }

    // The alarm screen's own elements: the check box, the refresh choice and
    // the time of the last run, driven by clicks as the main window does.
    void alarm_screen_elements()
    {
        // There is no window in this test, so the size that the layout works from is set by hand
        // before the redraw.
        surface().client_width = surface().layout_width = 800;
        surface().client_height = surface().layout_height = 500;
        interaction().last_button_down = 0;
        set_alarm_own_thresholds(false);
        screen_redraw();
        // Click codes count from 1 and the children from 0, hence the - 1 here and below.
        screen_element &own = alarm_screen.children[click_code::OWN_THRESHOLDS - 1];
        screen_element &refresh = alarm_screen.children[click_code::REFRESH - 1];
        screen_element &updated = alarm_screen.children[10];
        QCOMPARE(own.text_source(), QStringLiteral("\u2610 Use each test's own thresholds"));
        QCOMPARE(refresh.text_source(), QStringLiteral("Refresh off"));
        QCOMPARE(updated.text_source(), QString());

        click(own);
        QVERIFY(alarm_own_thresholds());
        QCOMPARE(read_setting("alarms", "ownthresholds", "0"), QStringLiteral("1"));
        QCOMPARE(own.text_source(), QStringLiteral("\u2611 Use each test's own thresholds"));
        click(own);
        QVERIFY(!alarm_own_thresholds());

        // The order in which clicks step through the choices, starting from off and ending there
        // again.
        const int choices[] = {1, 2, 5, 10, 15, 0};
        for (int minutes : choices) {
            click(refresh);
            QCOMPARE(alarm_refresh_minutes(), minutes);
            QCOMPARE(read_setting("alarms", "refresh", ""), QString::number(minutes));
        }

        click(alarm_screen.children[click_code::ALARM_GO - 1]);
        QCOMPARE(find_result_pane(&alarm_screen, 4)->pane->GetRowCount(), 3);
        QCOMPARE(updated.text_source(), QStringLiteral("Updated 14:00"));

        // A threshold edited in its dialog is in the settings file at once
        // (the alarms command reads it there), before the window ends.
        const QStringList edited{"0:45:00", "2:00:00", "0:05:00", "12:00:00"};
        for (int k = 0; k < 4; ++k) {
            // Stands in for the user in the threshold dialog. The cast holds because the click
            // below opens that kind of dialog and no other. The handler refers to the loop's
            // variables, so it is replaced in each round and cleared after the loop.
            set_modal_handler([&](QDialog &dialog) {
                auto &d = static_cast<dialogs::threeshold &>(dialog);
                d.threshold_text = edited[k];
                return int(QDialog::Accepted);
            });
            click(alarm_screen.children[click_code::FIRST_THRESHOLD + k - 1]);
            QCOMPARE(read_setting("alarms", ALARM_KEYS[k], ""), edited[k]);
        }
        set_modal_handler({});
        load_alarm_thresholds();
        for (int k = 0; k < 4; ++k)
            QCOMPARE(alarm_threshold(k), edited[k]);
    }

    void sound_setting()
    {
        QVERIFY(write_setting("alarms", "sound", ""));
        load_alarm_watch_settings();
        QVERIFY(!alarm_sound_enabled());
        set_alarm_sound_enabled(true);
        load_alarm_watch_settings();
        QVERIFY(alarm_sound_enabled());
        // "on" is not a value the setting knows, so it reads as disabled, as an empty one does.
        QVERIFY(write_setting("alarms", "sound", "on"));
        load_alarm_watch_settings();
        QVERIFY(!alarm_sound_enabled());
    }

    // New alarms are counted while the user is elsewhere and cleared when the
    // window is active on the alarm screen.
    void new_alarm_count()
    {
        CwinkvxDlg main;
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        QWidget elsewhere;
        elsewhere.show();
        elsewhere.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&elsewhere));
        grid = open_pane(4);
        advance(60); // the run comes after the window was last looked at

        // The number of notices runs on across tests, so the checks compare with the value at this
        // point.
        const int notices = last_alarm_notice().given;
        QCOMPARE(press_alarm_go(), 0);
        // The leading :: is needed because this test method has the same name as the function and
        // hides it.
        QCOMPARE(::new_alarm_count(), 2);
        QCOMPARE(main.windowTitle(), QStringLiteral("Quorvel - 2 new alarms"));
        QCOMPARE(last_alarm_notice().given, notices + 1);
        QCOMPARE(last_alarm_notice().text, QStringLiteral("2 new alarms: A1 GLU, A2 GLU"));
        QVERIFY(!last_alarm_notice().sound);

        // Nothing new: no notice, the count stays.
        QCOMPARE(press_alarm_go(), 0);
        QCOMPARE(::new_alarm_count(), 2);
        QCOMPARE(last_alarm_notice().given, notices + 1);

        set_alarm_sound_enabled(true);
        advance(60);
        // The count adds up to 3 until the list is looked at, while the notice names just the one
        // alarm that this run found.
        load({late("A1"), late("A2"), late("A3")});
        QCOMPARE(press_alarm_go(), 0);
        QCOMPARE(::new_alarm_count(), 3);
        QCOMPARE(main.windowTitle(), QStringLiteral("Quorvel - 3 new alarms"));
        QCOMPARE(last_alarm_notice().text, QStringLiteral("1 new alarm: A3 GLU"));
        QVERIFY(last_alarm_notice().sound);

        // Active, but on another screen: still counted.
        screen_machine().screen_state = SCREEN_MAIN;
        main.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&main));
        QCOMPARE(::new_alarm_count(), 3);

        // Back on the list: looked at.
        screen_machine().screen_state = SCREEN_ALARMS;
        screen_redraw();
        QCOMPARE(::new_alarm_count(), 0);
        QCOMPARE(main.windowTitle(), QStringLiteral("Quorvel"));

        // Found while the user looks: nothing to count.
        load({late("A1"), late("A2"), late("A3"), late("A4")});
        // The run reports one alarm added, but with the window active on the alarm screen it goes
        // straight to seen and the count stays 0.
        QCOMPARE(press_alarm_go(), 0);
        QCOMPARE(last_alarm_run().added, 1);
        QCOMPARE(::new_alarm_count(), 0);
        QCOMPARE(main.windowTitle(), QStringLiteral("Quorvel"));

        // Leaving for another window and coming back clears on activation.
        elsewhere.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&elsewhere));
        advance(60);
        // A1 to A4 are known, so six of the ten are new. Five are named, joined by four commas,
        // and the sixth becomes "and 1 more".
        load({late("A1"), late("A2"), late("A3"), late("A4"), late("A5"), late("A6"), late("A7"), late("A8"),
              late("A9"), late("A10")});
        QCOMPARE(press_alarm_go(), 0);
        QCOMPARE(::new_alarm_count(), 6);
        // The first five by name, then how many more.
        const QString text = last_alarm_notice().text;
        QVERIFY2(text.startsWith("6 new alarms: A") && text.endsWith(" GLU and 1 more") && text.count(", ") == 4,
                 qPrintable(text));
        main.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&main));
        QTRY_COMPARE(::new_alarm_count(), 0);
        QCOMPARE(main.windowTitle(), QStringLiteral("Quorvel"));
        // The tests found while the user was away are marked as new (their
        // codes), those seen before are not.
        for (int r = 1; r < grid->GetRowCount(); ++r) {
            // Takes the number out of the order's name, "A10" giving 10. Orders above 4 arrived
            // while the user was away and must carry the marking in three columns.
            const int order = grid->GetItemText(r, ALARM_ORDER_COLUMN).mid(1).toInt();
            for (int c = 0; c < 3; ++c)
                QCOMPARE(grid->GetItemBkColour(r, ALARM_ORDER_COLUMN + c) == ALARM_NEW_BACKGROUND, order > 4);
        }
        // A test that finished before the user looked leaves the count too.
        elsewhere.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&elsewhere));
        advance(60);
        load({late("A1"), late("A11"), late("A12")});
        QCOMPARE(press_alarm_go(), 0);
        QCOMPARE(::new_alarm_count(), 2);
        // A11 is gone before anyone looked, so of the two new alarms only A12 still counts.
        load({late("A1"), late("A12")});
        advance(60);
        QCOMPARE(press_alarm_go(), 0);
        QCOMPARE(::new_alarm_count(), 1);
        QCOMPARE(main.windowTitle(), QStringLiteral("Quorvel - 1 new alarm"));
        remove_pane(result_pane_element(4));
    }
};

QUORVEL_TEST_MAIN(TestAlarmWatch)
#include "test_alarmwatch.moc"
