#pragma once
// The real main window for tests that drive it: opened and shown before a test,
// closed after it with the screen it was left on released.
#include "shell/maindlg.h"
#include "shell/screens.h"

#include <QPointer>
#include <QtTest>

struct main_window_fixture {
    QPointer<CwinkvxDlg> window;

    // Creates and shows the window; false when it was not exposed.
    bool open()
    {
        window = new CwinkvxDlg;
        window->show();
        return QTest::qWaitForWindowExposed(window);
    }

    // The main screen, drawn once, its four large buttons hidden or offered.
    static void show_main_screen(bool entries_hidden)
    {
        screen_machine().screen_state = SCREEN_MAIN;
        set_main_entries_hidden(entries_hidden);
        screen_redraw();
    }

    // Back on the main screen (the sub-screen's pane goes); the window stays.
    static void leave_screen()
    {
        if (screen_machine().screen_state != SCREEN_MAIN) {
            release_screen(screen_of_state(screen_machine().screen_state));
            screen_machine().screen_state = SCREEN_MAIN;
        }
    }

    // Leaves the screen and deletes the window.
    void close()
    {
        leave_screen();
        delete window;
    }

    CwinkvxDlg *operator->() const { return window; }
    operator CwinkvxDlg *() const { return window; }
};
