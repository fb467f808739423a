#include "shell/screens.h"

#include "db/connect.h"
#include "db/session.h"
#include "draw/elements.h"
#include "draw/surface.h"
#include "grids/dialogs.h"
#include "gridview/gridctrl.h"
#include "kit/platform.h"
#include "reports/alarms.h"
#include "reports/report.h"
#include "reports/thresholds.h"
#include "res/strings.h"
#include "shell/maindlg.h"
#include "shell/screen_tables.h"

#include <QThread>

namespace {

constexpr uint32_t WHITE = 0xFFFFFFFFu;

animation_frame_hook frame_hook;

void clear_client_area()
{
    draw_box(0, 0, surface().client_width, surface().client_height, 0, WHITE, 0);
}

void connect_action()
{
    present_frame();
    fade_out();
    if (db_is_open())
        db_close();
    if (!db_is_open())
        set_main_entries_hidden(true);
    if (connect_command() < 0)
        message_box(resource_text_arg(160, last_error_text()), MB_OK | MB_ICONERROR);
    if (db_is_open())
        set_main_entries_hidden(false);
    fade_in();
}

void disconnect_action()
{
    present_frame();
    fade_out();
    db_close();
    if (!db_is_open())
        set_main_entries_hidden(true);
    fade_in();
}

void leave_screen(int k, screen_element *root)
{
    zoom_out(k, root);
    screen_machine().screen_state = SCREEN_MAIN;
    release_screen(root);
}

// Runs the date dialog on one of the report dates; true when it was accepted.
bool edit_report_date(QString &date)
{
    dialogs::selectdate dialog(dialog_parent());
    dialog.date_text = date;
    if (run_modal(dialog) != QDialog::Accepted)
        return false;
    date = dialog.date_text;
    return true;
}

bool edit_threshold(int k)
{
    dialogs::threeshold dialog(dialog_parent());
    dialog.threshold_text = alarm_threshold(k);
    if (run_modal(dialog) != QDialog::Accepted)
        return false;
    set_alarm_threshold(k, dialog.threshold_text);
    return true;
}

// Acts on a click code of the current screen; true when another pass must follow.
bool act(int code)
{
    screen_machine_state &machine = screen_machine();
    switch (machine.screen_state) {
    case SCREEN_MAIN:
        switch (code) {
        case click_code::HISTORIC:
            zoom_in(0, &historic_table_screen);
            machine.screen_state = SCREEN_HISTORIC;
            return true;
        case click_code::CURRENT:
            zoom_in(1, &current_table_screen);
            machine.screen_state = SCREEN_CURRENT;
            return true;
        case click_code::REPORT:
            // The report and alarm screens grow out of the first button.
            zoom_in(0, &report_screen);
            machine.screen_state = SCREEN_REPORT;
            return true;
        case click_code::ALARMS:
            zoom_in(0, &alarm_screen);
            machine.screen_state = SCREEN_ALARMS;
            return true;
        case click_code::CONNECT:
            connect_action();
            return true;
        case click_code::DISCONNECT:
            disconnect_action();
            return true;
        case click_code::QUIT:
            post_close();
            return false;
        default:
            return false;
        }
    case SCREEN_HISTORIC:
        if (code == click_code::BACK) {
            leave_screen(0, &historic_table_screen);
            return true;
        }
        return false;
    case SCREEN_CURRENT:
        if (code == click_code::BACK) {
            leave_screen(1, &current_table_screen);
            return true;
        }
        return false;
    case SCREEN_REPORT:
        switch (code) {
        case click_code::BACK:
            leave_screen(0, &report_screen);
            return true;
        case click_code::REPORT_FROM:
            return edit_report_date(report_from_text());
        case click_code::REPORT_TO:
            return edit_report_date(report_to_text());
        case click_code::REPORT_GO:
            set_wait_cursor();
            run_date_range_report();
            return true;
        default:
            return false;
        }
    case SCREEN_ALARMS:
        switch (code) {
        case click_code::BACK:
            leave_screen(0, &alarm_screen);
            return true;
        case click_code::FIRST_THRESHOLD:
        case click_code::FIRST_THRESHOLD + 1:
        case click_code::FIRST_THRESHOLD + 2:
        case click_code::FIRST_THRESHOLD + 3:
            return edit_threshold(code - click_code::FIRST_THRESHOLD);
        case click_code::ALARM_GO:
            set_wait_cursor();
            run_alarm_query();
            return true;
        default:
            return false;
        }
    default:
        return false;
    }
}

bool run_pass(int released, int x, int y, int down)
{
    begin_frame();
    draw_box(0, 0, surface().layout_width, surface().layout_height, 0, WHITE, 0);
    screen_machine_state &machine = screen_machine();
    screen_element *root = screen_of_state(machine.screen_state);
    machine.shown_screen = root;
    bool again = false;
    if (root) {
        const int code = draw_container(root, x, y, released, down, 0, 0, 0, 0);
        again = act(code);
    }
    present_frame();
    return again;
}

// One frame of a fade: the main screen at the current opacity.
void fade_frame()
{
    begin_frame();
    clear_client_area();
    draw_container(&main_screen, -1, -1, 0, 0, 0, 0, 0, 0);
    present_frame();
}

// zoom_in and zoom_out: frame i of ten between the full layout area
// (weight_full tenths) and the rectangle of main-screen entry k.
void zoom(int k, screen_element *root, bool inwards)
{
    if (k < 0 || k >= static_cast<int>(main_screen.child_count))
        return;
    const screen_element &button = main_screen.children[k];
    const unsigned bx = static_cast<unsigned>(button.left);
    const unsigned by = static_cast<unsigned>(button.top);
    const unsigned bw = static_cast<unsigned>(button.width_px);
    const unsigned bh = static_cast<unsigned>(button.height_px);

    surface_state &s = surface();
    draw_box(0, 0, s.layout_width, s.layout_height, 0, WHITE, 0);
    const unsigned W0 = static_cast<unsigned>(s.layout_width);
    const unsigned H0 = static_cast<unsigned>(s.layout_height);
    present_frame();

    for (unsigned i = 0; i < 10; ++i) {
        const unsigned button_weight = inwards ? 10 - i : i;
        const unsigned full_weight = 10 - button_weight;
        begin_frame();
        s.layout_width = static_cast<int>(bw * button_weight / 10 + full_weight * W0 / 10);
        s.layout_height = static_cast<int>(bh * button_weight / 10 + full_weight * H0 / 10);
        const int ox = static_cast<int>(bx * button_weight / 10);
        const int oy = static_cast<int>(by * button_weight / 10);
        clear_client_area();
        draw_container(root, -1, -1, 0, 0, ox, oy, 0, 0);
        if (frame_hook)
            frame_hook(s.layout_width, s.layout_height, ox, oy);
        present_frame();
    }
    s.layout_width = static_cast<int>(W0);
    s.layout_height = static_cast<int>(H0);
}

} // namespace

screen_machine_state &screen_machine()
{
    static screen_machine_state state;
    return state;
}

screen_element *screen_of_state(int state)
{
    switch (state) {
    case SCREEN_MAIN: return &main_screen;
    case SCREEN_HISTORIC: return &historic_table_screen;
    case SCREEN_CURRENT: return &current_table_screen;
    case SCREEN_REPORT: return &report_screen;
    case SCREEN_ALARMS: return &alarm_screen;
    default: return nullptr;
    }
}

void set_animation_frame_hook(animation_frame_hook hook)
{
    frame_hook = std::move(hook);
}

void screen_event(int released, int x, int y, int down)
{
    interaction().pointer_over_button = -1;
    int pass_released = released;
    while (run_pass(pass_released, x, y, down))
        pass_released = 0;
    interaction().last_button_down = down;
}

void release_screen(screen_element *root)
{
    if (!root)
        return;
    screen_machine().shown_screen = nullptr;
    if (root->type == ELEMENT_TABLE_PANE || root->type == ELEMENT_RESULT_PANE)
        release_pane(root);
    for (uint32_t i = 0; i < root->child_count; ++i)
        release_screen(&root->children[i]);
}

void release_pane(screen_element *element)
{
    if (!element->pane)
        return;
    surface().grid_pane_present = 0;
    panes().current_grid = nullptr;
    CGridCtrl *grid = element->pane;
    element->pane = nullptr;
    delete grid;
}

void fade_out()
{
    surface_state &s = surface();
    for (int i = 1; i <= 20; ++i) {
        s.surface_opacity = 1.0 - i / 20.0;
        fade_frame();
    }
    s.surface_opacity = 0.0;
}

void fade_in()
{
    surface_state &s = surface();
    for (int i = 1; i <= 20; ++i) {
        s.surface_opacity = i / 20.0;
        fade_frame();
        QThread::msleep(10);
    }
    s.surface_opacity = 1.0;
}

void zoom_in(int k, screen_element *root)
{
    zoom(k, root, true);
}

void zoom_out(int k, screen_element *root)
{
    zoom(k, root, false);
}

QString connection_caption()
{
    return resource_text(db_is_open() ? 159 : 152);
}
