// The main window's keys: back, GO, connect and disconnect, quit.
#include "tests/support/mainwindow.h"
#include "tests/support/testsupport.h"

#include "db/session.h"
#include "draw/surface.h"
#include "gridview/gridctrl.h"
#include "kit/platform.h"
#include "shell/screen_tables.h"

// Each test gets a newly opened window on the main screen, sends key clicks to the window or to
// the current grid, and then reads the screen state, the grid or the session to see what the key
// did. Handlers and the session are global, so cleanup resets them between tests.
class TestKeys : public QObject {
    Q_OBJECT

    main_window_fixture window;

private slots:
    void initTestCase()
    {
        // Without a server the database is left out and set-up still passes, so the tests that
        // need no data can run.
        if (test_server_available())
            QVERIFY(create_tat_database("keys"));
    }

    void init()
    {
        QVERIFY(window.open());
        window.show_main_screen(false);
    }

    void cleanup()
    {
        // The handler set in connect_keys refers to a local counter of that test, so it must not
        // stay installed once the test has returned.
        set_modal_handler({});
        set_message_box_handler({});
        window.close();
        // Some tests end with the session already closed, and others never open one.
        if (db_is_open())
            db_close();
    }

    void back_keys_data()
    {
        QTest::addColumn<int>("entry");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        const int entries[] = {click_code::REPORT, click_code::ALARMS};
        // Two screens with three keys each give six rows, such as "alarms, Alt+Left".
        for (int entry : entries) {
            const QByteArray screen = entry == click_code::REPORT ? "report" : "alarms";
            QTest::newRow(screen + ", Escape") << entry << int(Qt::Key_Escape) << int(Qt::NoModifier);
            QTest::newRow(screen + ", Backspace") << entry << int(Qt::Key_Backspace) << int(Qt::NoModifier);
            QTest::newRow(screen + ", Alt+Left") << entry << int(Qt::Key_Left) << int(Qt::AltModifier);
        }
    }

    // From the sub-screen's grid (the focused widget) back to the main screen.
    void back_keys()
    {
        QFETCH(int, entry);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        screen_command(entry);
        QVERIFY(screen_machine().screen_state != SCREEN_MAIN);
        // The pointer is only used to send the key. Going back clears current_grid, so nothing
        // reads the grid afterwards.
        CGridCtrl *grid = panes().current_grid;
        QVERIFY(grid);
        QTest::keyClick(grid, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(screen_machine().screen_state, int(SCREEN_MAIN));
        QVERIFY(!panes().current_grid);
    }

    // F5 runs the report ("Total: " sums in its last row); on the main
    // screen it does nothing.
    void f5_runs_report()
    {
        if (!test_server_available())
            QSKIP("no test server");
        QVERIFY(connect_session("keys"));
        QTest::keyClick(window.window, Qt::Key_F5);
        QCOMPARE(screen_machine().screen_state, int(SCREEN_MAIN));
        screen_command(click_code::REPORT);
        CGridCtrl *grid = panes().current_grid;
        QVERIFY(grid);
        // The cell is empty before the key is pressed, so the total found afterwards can only come
        // from F5. It is 0 for the database made in initTestCase.
        QCOMPARE(grid->GetItemText(25, 4), QString());
        QTest::keyClick(grid, Qt::Key_F5);
        QCOMPARE(grid->GetItemText(25, 4), QStringLiteral("Total: 0"));
    }

    // Alt+D disconnects, Alt+C opens the connect dialog.
    void connect_keys()
    {
        if (!test_server_available())
            QSKIP("no test server");
        QVERIFY(connect_session("keys"));
        QTest::keyClick(window.window, Qt::Key_D, Qt::AltModifier);
        QVERIFY(!db_is_open());
        int dialogs = 0;
        // Takes the place of running the dialog: it counts the call and answers Rejected, so the
        // test neither waits for input nor connects.
        set_modal_handler([&dialogs](QDialog &) {
            ++dialogs;
            return int(QDialog::Rejected);
        });
        // Answers a message box at once, should one follow the rejected dialog.
        set_message_box_handler([](const QString &, unsigned) { return int(IDOK); });
        QTest::keyClick(window.window, Qt::Key_C, Qt::AltModifier);
        QCOMPARE(dialogs, 1);
    }

    // Ctrl+Q closes the window through its close handling (the session closes).
    void ctrl_q_quits()
    {
        // With a server there is an open session for the close to end. Without one, the last check
        // holds from the start, and only the closing of the window is tested.
        if (test_server_available())
            QVERIFY(connect_session("keys"));
        QTest::keyClick(window.window, Qt::Key_Q, Qt::ControlModifier);
        // The window may close only after further events, so the check is repeated until it is
        // hidden or the time runs out.
        QTRY_VERIFY(!window->isVisible());
        QVERIFY(!db_is_open());
    }
};

QUORVEL_TEST_MAIN(TestKeys)
#include "test_keys.moc"
