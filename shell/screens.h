#pragma once
// The screen state machine: which screen is shown, one drawing pass per event,
// click codes turned into commands, the fade and zoom animations.
#include <QString>
#include <functional>

struct screen_element;

enum : int { SCREEN_MAIN = 0, SCREEN_HISTORIC = 1, SCREEN_CURRENT = 2, SCREEN_REPORT = 3, SCREEN_ALARMS = 4 };

struct screen_machine_state {
    int screen_state = SCREEN_MAIN;
    screen_element *shown_screen = nullptr;
};
screen_machine_state &screen_machine();

void screen_event(int released, int x, int y, int down);
void release_screen(screen_element *root);
void fade_out();
void fade_in();
void zoom_in(int k, screen_element *root);
void zoom_out(int k, screen_element *root);
QString connection_caption();

// The report grid's control identifier.
inline constexpr int REPORT_GRID_CONTROL = 1003;
// Opens the records behind a row of the report grid (an hour of the range or
// a test code) in the historic grid, longest global TAT first; the back arrow
// returns to the report. Rows that stand for no hour or code do nothing.
void open_report_row(int row);

// Called after each zoom frame is drawn, with the layout size and origin of
// that frame (tests record the animation geometry); empty by default.
using animation_frame_hook = std::function<void(int layout_width, int layout_height, int origin_x, int origin_y)>;
void set_animation_frame_hook(animation_frame_hook hook);
