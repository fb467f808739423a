#pragma once
// The screen state machine: which screen is shown, one drawing pass per event,
// click codes turned into commands, the fade and zoom animations.
#include "shell/screen_tables.h"

#include <QString>
#include <functional>

enum : int { SCREEN_MAIN = 0, SCREEN_HISTORIC = 1, SCREEN_CURRENT = 2, SCREEN_REPORT = 3, SCREEN_ALARMS = 4 };

struct screen_machine_state {
    int screen_state = SCREEN_MAIN;
    screen_element *shown_screen = nullptr;
};
screen_machine_state &screen_machine();
// The root of a screen state's element tree (null for an unknown state).
screen_element *screen_of_state(int state);

// One pointer event on the shown screen: drawing passes until the click code
// of a release has run its command.
void screen_event(pointer_event event, int x, int y, pointer_button button);
// A pass with the pointer over nothing: the shown screen drawn again.
void screen_redraw();
// Releases the panes of a screen tree: each pane's grid window goes and the
// shared pane state is cleared.
void release_screen(screen_element *root);
// Runs a click code (click_code::) on the shown screen as a click on its
// element would, then draws the screen (a key's command).
void screen_command(int code);
// One pane element's part of release_screen.
void release_pane(screen_element *element);
void fade_out();
void fade_in();
void zoom_in(int k, screen_element *root);
void zoom_out(int k, screen_element *root);
QString connection_caption();
// F5: the row counts of the main screen, or the shown table's count and rows,
// read afresh; other screens have nothing to refresh.
void refresh_screen();
// The report's range, view and comparison as the last session left them
// (settings section report), over the start-up defaults; each change is kept
// there at once.
void restore_report_choices();

// Opens the records behind a row of the report grid (an hour of the range or
// a test code) in the historic grid, longest global TAT first; the back arrow
// returns to the report. Rows that stand for no hour or code do nothing.
void open_report_row(int row);
// The historic screen's hint line while it shows a report row's records:
// which hour or test code of which range; null otherwise.
QString report_row_hint();

// Called after each zoom frame is drawn, with the layout size and origin of
// that frame (tests record the animation geometry); empty by default.
using animation_frame_hook = std::function<void(int layout_width, int layout_height, int origin_x, int origin_y)>;
void set_animation_frame_hook(animation_frame_hook hook);
