#pragma once
// The window's side of a long wait (a database statement in flight): input is
// swallowed, Escape or "Cancel" asks for a cancel, a close request is held back
// until the wait ends, and after 0.3 s an overlay over the dialog parent shows
// the elapsed time and "Cancel". Repaints go on as usual.
#include "kit/painting.h"

#include <QString>
#include <functional>

class QWidget;

class wait_display {
public:
    // `cancel` runs on Escape or a click on "Cancel" (each press).
    explicit wait_display(std::function<void()> cancel);
    ~wait_display(); // overlay and filter gone; a held-back close is posted again
    // While a prompt is shown: input goes through and the overlay is hidden.
    void suspend();
    void resume();
    wait_display(const wait_display &) = delete;
    wait_display &operator=(const wait_display &) = delete;

private:
    struct parts;
    parts *d;
};

// While it lives, input to `window` goes through a wait (a progress window
// with its own Cancel, shown over a statement that reads for long); Escape
// still cancels the statement. A wait then shows that window, not its own
// overlay, once it has lasted 0.3 s.
class wait_input_window {
public:
    explicit wait_input_window(QWidget *window);
    ~wait_input_window();
    wait_input_window(const wait_input_window &) = delete;
    wait_input_window &operator=(const wait_input_window &) = delete;
};

// Input given while a command ran (a statement, then its figures computed
// with no event loop) is dropped: it was meant for a screen that was busy
// (an Escape during a long report would otherwise leave it once the report
// shows). Runs the event loop once with input swallowed.
void drop_queued_input();

// True while a wait_display exists.
bool wait_display_active();
// True while a wait swallows input (not suspended for a prompt).
bool wait_display_swallowing();

// The text of the overlay for an elapsed time in milliseconds.
QString wait_display_text(qint64 elapsed_ms);

// Presses per wait (tests and benchmarks): how many input events were
// swallowed, and the overlay widget while shown (null otherwise).
int wait_display_swallowed();
class QWidget;
QWidget *wait_display_overlay();
// The window given to the living wait_input_window (a progress window), or
// null: a message box sets it aside for its time.
QWidget *wait_input_window_shown();
