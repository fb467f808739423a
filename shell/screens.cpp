#include "shell/screens.h"

#include "shell/connect.h"
#include "db/localcopy.h"
#include "db/rowcache.h"
#include "db/session.h"
#include "draw/elements.h"
#include "draw/focus.h"
#include "draw/surface.h"
#include "grids/controller.h"
#include "grids/dialogs.h"
#include "gridview/gridctrl.h"
#include "kit/platform.h"
#include "kit/quickrange.h"
#include "kit/settings.h"
#include "reports/alarms.h"
#include "reports/report.h"
#include "reports/reportchart.h"
#include "reports/thresholds.h"
#include "res/strings.h"
#include "shell/alarmwatch.h"
#include "shell/maindlg.h"
#include "shell/screen_tables.h"

#include <QAction>
#include <QCoreApplication>
#include <QCursor>
#include <QDate>
#include <QCoreApplication>
#include <QInputDialog>
#include <QMenu>
#include <QTimeZone>
#include <QThread>
#include <QCoreApplication>

namespace {

constexpr uint32_t WHITE = 0xFFFFFFFFu;

// Empty until set_animation_frame_hook stores one, and zoom tests it before calling, because
// calling an empty std::function throws.
animation_frame_hook frame_hook;
// The historic screen shows the records behind a report row, and what they are.
bool showing_report_row = false;
// Set and cleared together with showing_report_row; report_row_hint gives it out only while that
// flag is true.
QString report_row_what;

// Wipes the client size, not the layout size: zoom shrinks the layout while it runs, and the part
// outside the small screen has to be cleared too.
void clear_client_area()
{
    draw_box(0, 0, surface().client_width, surface().client_height, 0, WHITE, 0);
}

// The row counts of the main screen, taken when it is entered (not when it is
// drawn): on coming back only the finished tests added since are counted; a
// connect and F5 count everything.
void count_main_rows(bool recount)
{
    if (!db_is_open())
        return;
    row_count_refresh(TABLE_HISTORIC, recount);
    row_count_refresh(TABLE_CURRENT);
    db_read_replica_lag();
}

void connect_action()
{
    present_frame();
    fade_out();
    if (db_is_open())
        db_close();
    if (!db_is_open())
        set_main_entries_hidden(true);
    // The alarm list belongs to the server it came from.
    forget_listed_alarms();
    if (connect_command() < 0) {
        // The user's own cancel is no fault of the parameters.
        if (db_statement_cancelled() && last_error_text() == resource_text(STR_CANCELLED))
            message_box(resource_text(STR_CONNECTION_CANCELLED), MB_OK);
        else
            message_box(resource_text_arg(STR_CANT_CONNECT, last_error_text()), MB_OK | MB_ICONERROR);
    }
    if (db_is_open()) {
        set_main_entries_hidden(false);
        count_main_rows(true);
        // The historic table's copy, read in the background from now on.
        const QString copy_setting = apply_local_copy_settings();
        if (!copy_setting.isEmpty())
            message_box(copy_setting, MB_OK | MB_ICONERROR);
        local_copy_start();
    }
    fade_in();
}

void disconnect_action()
{
    present_frame();
    fade_out();
    db_close();
    // Asked after the close, not assumed: if a session is still open, the buttons stay on offer.
    if (!db_is_open())
        set_main_entries_hidden(true);
    fade_in();
}

// k is the main-screen button the screen shrinks into, and matches the one zoom_in used: 1 for the
// current table, 0 for the others.
void leave_screen(int k, screen_element *root)
{
    // Counted before the frames, as on the way in: a statement after the zoom
    // would take (and drop, as input while waiting) a click given during it.
    count_main_rows(false);
    zoom_out(k, root);
    screen_machine().screen_state = SCREEN_MAIN;
    // Last, because the ten zoom frames above still draw this tree with its panes.
    release_screen(root);
}

const QString REPORT_SECTION = QStringLiteral("report");

// The report's range, view and comparison, kept for the next start.
void save_report_choices()
{
    write_setting(REPORT_SECTION, QStringLiteral("from"), report_from_text());
    write_setting(REPORT_SECTION, QStringLiteral("to"), report_to_text());
    write_setting(REPORT_SECTION, QStringLiteral("view"), QString::fromLatin1(view_entry(report_view()).key));
    write_setting(REPORT_SECTION, QStringLiteral("compare"),
                  report_compare() ? QStringLiteral("on") : QStringLiteral("off"));
}

// The menu of quick ranges; the chosen one (in the workstation's calendar)
// becomes From and To. True when one was chosen.
bool choose_quick_range()
{
    QMenu menu(dialog_parent());
    for (const quick_range_entry &entry : QUICK_RANGES)
        menu.addAction(QString::fromLatin1(entry.label))->setData(QString::fromLatin1(entry.name));
    const QAction *chosen = run_menu(menu, QCursor::pos());
    QDate first, last;
    if (!chosen || !quick_range(chosen->data().toString(), QDate::currentDate(), &first, &last))
        return false;
    report_from_text() = first.toString(QStringLiteral("dd/MM/yyyy"));
    report_to_text() = last.toString(QStringLiteral("dd/MM/yyyy"));
    report_dates_changed();
    save_report_choices();
    return true;
}

// Runs the date dialog on one of the report dates; true when it was accepted.
bool edit_report_date(QString &date, dialogs::date_role role)
{
    dialogs::selectdate dialog(dialog_parent(), role);
    dialog.date_text = date;
    if (run_modal(dialog) != QDialog::Accepted)
        return false;
    // date refers to the report's own From or To text, so this assignment is the store. A
    // cancelled dialog has already returned and leaves it as it was.
    date = dialog.date_text;
    return true;
}

// The stamps' time zone: an IANA name or "server", typed or picked.
bool choose_stamp_zone()
{
    QInputDialog dialog(dialog_parent());
    dialog.setWindowTitle(QCoreApplication::translate("alarms", "Stamps' time zone"));
    dialog.setLabelText(QCoreApplication::translate(
        "alarms", "Time zone of the time stamps (for example Europe/Paris), or server for the server's clock:"));
    QStringList names{QStringLiteral("server")};
    for (const QByteArray &id : QTimeZone::availableTimeZoneIds())
        names << QString::fromUtf8(id);
    dialog.setComboBoxItems(names);
    dialog.setComboBoxEditable(true);
    const QString stored = alarm_stamp_zone_setting();
    dialog.setTextValue(stored.isEmpty() ? QString::fromUtf8(QTimeZone::systemTimeZoneId()) : stored);
    if (run_modal(dialog) != QDialog::Accepted)
        return false;
    const QString name = dialog.textValue().trimmed();
    if (name.compare(QLatin1String("server"), Qt::CaseInsensitive) != 0 && !QTimeZone(name.toUtf8()).isValid()) {
        message_box(QCoreApplication::translate("alarms", "\"%1\" is not a time zone: the stamps' time zone is unchanged.")
                        .arg(name),
                    MB_OK | MB_ICONERROR);
        return true;
    }
    set_alarm_stamp_zone_setting(name.compare(QLatin1String("server"), Qt::CaseInsensitive) == 0
                                     ? QStringLiteral("server")
                                     : name);
    return true;
}

bool edit_threshold(int k)
{
    dialogs::threeshold dialog(dialog_parent());
    // The stage it is for, as the label on the screen names it.
    static const char *const titles[4] = {
        QT_TRANSLATE_NOOP("threeshold", "Threshold timdiff01: stage 0 to stage 1"),
        QT_TRANSLATE_NOOP("threeshold", "Threshold timdiff12: stage 1 to stage 2"),
        QT_TRANSLATE_NOOP("threeshold", "Threshold timdiff23: stage 2 to stage 3"),
        QT_TRANSLATE_NOOP("threeshold", "Threshold timdiff34: stage 3 to stage 4")};
    if (k >= 0 && k < 4)
        dialog.setWindowTitle(QCoreApplication::translate("threeshold", titles[k]));
    dialog.threshold_text = alarm_threshold(k);
    if (run_modal(dialog) != QDialog::Accepted)
        return false;
    store_alarm_threshold(k, dialog.threshold_text);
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
            // The copy first takes what was added, so that a sorted or
            // filtered view is counted and ordered from it as it is now.
            local_copy_bring_in_step(false);
            // Counted once before the frames: the zoom draws the held count.
            // Only the rows added since the held count (F5 counts all).
            table_view_refresh(TABLE_HISTORIC, false);
            zoom_in(0, &historic_table_screen);
            machine.screen_state = SCREEN_HISTORIC;
            return true;
        case click_code::CURRENT:
            table_view_refresh(TABLE_CURRENT);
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
        if (code == click_code::BACK && showing_report_row) {
            showing_report_row = false;
            report_row_what.clear();
            release_screen(&historic_table_screen);
            clear_table_selection(TABLE_HISTORIC);
            machine.screen_state = SCREEN_REPORT;
            return true;
        }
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
        case click_code::REPORT_TO:
            if (!edit_report_date(code == click_code::REPORT_FROM ? report_from_text() : report_to_text(),
                                  code == click_code::REPORT_FROM ? dialogs::DATE_FROM : dialogs::DATE_TO))
                return false;
            report_dates_changed();
            save_report_choices();
            return true;
        case click_code::REPORT_GO:
            set_wait_cursor();
            run_date_range_report();
            return true;
        case click_code::REPORT_VIEW:
            set_report_view(report_view() == REPORT_BY_HOUR ? REPORT_BY_TEST : REPORT_BY_HOUR);
            save_report_choices();
            return true;
        case click_code::REPORT_CHART:
            set_report_chart_mode(!report_chart_mode());
            return true;
        case click_code::REPORT_QUICK_RANGE:
            return choose_quick_range();
        case click_code::REPORT_COMPARE:
            set_report_compare(!report_compare());
            save_report_choices();
            return true;
        default:
            // The choice of a view.
            for (const report_view_entry &entry : report_views())
                if (code == click_code::view_choice(entry.view)) {
                    set_report_view(entry.view);
                    save_report_choices();
                    return true;
                }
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
            press_alarm_go();
            return true;
        case click_code::OWN_THRESHOLDS:
            set_alarm_own_thresholds(!alarm_own_thresholds());
            return true;
        case click_code::SHOW_RISK:
            // Shown again: looked for at once.
            set_alarm_show_risk(!alarm_show_risk());
            if (alarm_show_risk() && db_is_open())
                press_alarm_go();
            return true;
        case click_code::REFRESH:
            set_alarm_refresh_minutes(next_refresh_minutes(alarm_refresh_minutes()));
            return true;
        case click_code::STAMP_ZONE:
            return choose_stamp_zone();
        default:
            return false;
        }
    default:
        return false;
    }
}

bool run_pass(pointer_event event, int x, int y, pointer_button button)
{
    begin_frame();
    draw_box(0, 0, surface().layout_width, surface().layout_height, 0, WHITE, 0);
    screen_machine_state &machine = screen_machine();
    // A connection lost and ignored closed the session: the main screen no
    // longer offers the tables (one found lost while idle is still offered:
    // the next action connects again).
    if (!db_is_open() && db_connection_state() == CONNECTION_LOST)
        set_main_entries_hidden(true);
    screen_element *root = screen_of_state(machine.screen_state);
    machine.shown_screen = root;
    bool again = false;
    if (root) {
        const int code = draw_container(root, x, y, event, button, 0, 0, 0, 0);
        // The focus ring, and what assistive tools are told.
        screen_pass_drawn(root);
        again = act(code > 0 ? code & ~NAMED_CLICK : code);
    }
    present_frame();
    return again;
}

// One frame of a fade: the main screen at the current opacity.
void fade_frame()
{
    begin_frame();
    clear_client_area();
    // The pointer is placed over nothing and the returned click code is dropped, so a fade can't
    // start a command.
    draw_container(&main_screen, NO_POINTER, NO_POINTER, POINTER_MOVE, BUTTON_UP, 0, 0, 0, 0);
    present_frame();
}

// zoom_in and zoom_out: frame i of ten between the full layout area
// (weight_full tenths) and the rectangle of main-screen entry k.
void zoom(int k, screen_element *root, bool inwards)
{
    // k counts from 0, one less than the click code: HISTORIC is code 1 and entry 0. Out of range,
    // the animation is skipped and the caller still changes screen.
    if (k < 0 || k >= static_cast<int>(main_screen.child_count))
        return;
    const screen_element &button = main_screen.children[k];
    const unsigned bx = static_cast<unsigned>(button.left);
    const unsigned by = static_cast<unsigned>(button.top);
    const unsigned bw = static_cast<unsigned>(button.width_px);
    const unsigned bh = static_cast<unsigned>(button.height_px);

    surface_state &s = surface();
    // Blanks and presents the frame the current pass had begun, before the loop starts frames of
    // its own.
    draw_box(0, 0, s.layout_width, s.layout_height, 0, WHITE, 0);
    const unsigned W0 = static_cast<unsigned>(s.layout_width);
    const unsigned H0 = static_cast<unsigned>(s.layout_height);
    present_frame();

    for (unsigned i = 0; i < 10; ++i) {
        // The weights add up to 10. With a layout 1000 wide and a button 200 wide at left 50,
        // zooming in starts at width 200 and x 50 and ends at 20 + 900 = 920 and x 5; the full
        // size comes with the next pass. Zooming out runs from 1000 and x 0 to 180 + 100 = 280 and
        // x 45.
        const unsigned button_weight = inwards ? 10 - i : i;
        const unsigned full_weight = 10 - button_weight;
        begin_frame();
        s.layout_width = static_cast<int>(bw * button_weight / 10 + full_weight * W0 / 10);
        s.layout_height = static_cast<int>(bh * button_weight / 10 + full_weight * H0 / 10);
        const int ox = static_cast<int>(bx * button_weight / 10);
        const int oy = static_cast<int>(by * button_weight / 10);
        clear_client_area();
        draw_container(root, NO_POINTER, NO_POINTER, POINTER_MOVE, BUTTON_UP, ox, oy, 0, 0);
        if (frame_hook)
            frame_hook(s.layout_width, s.layout_height, ox, oy);
        present_frame();
    }
    // The layout size is shared with the ordinary passes; left alone, they would go on at the size
    // of the last zoom frame.
    s.layout_width = static_cast<int>(W0);
    s.layout_height = static_cast<int>(H0);
}

} // namespace

// One state for the whole program, built on the first call. shown_screen stays null until a pass
// sets it.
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

void screen_event(pointer_event event, int x, int y, pointer_button button)
{
    // Reset once per event, so an index left by the event before can't outlast it.
    interaction().pointer_over_button = -1;
    // A release clicks once: the passes its command asks for only redraw.
    pointer_event pass_event = event;
    while (run_pass(pass_event, x, y, button))
        pass_event = POINTER_MOVE;
    // Stored after the passes, so that each of them still sees the button as the previous event
    // left it.
    interaction().last_button_down = button;
    alarm_list_looked_at();
}

void screen_redraw()
{
    screen_event(POINTER_MOVE, NO_POINTER, NO_POINTER, BUTTON_UP);
}

// The code is known already, so act runs first, without a drawing pass to find it. When act
// returns false, as for a code the shown screen has no case for, nothing is drawn.
void screen_command(int code)
{
    interaction().pointer_over_button = -1;
    if (act(code))
        while (run_pass(POINTER_MOVE, NO_POINTER, NO_POINTER, BUTTON_UP)) {
        }
}

// Walks the whole tree, since panes can sit at any depth. The elements themselves stay, as the
// trees are permanent; only the grids on them are deleted. A null root is ignored.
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
    // The element and the shared pane state let go of the grid before it is deleted, so code
    // running during its destruction can't reach it through them. A second call finds null and
    // returns.
    element->pane = nullptr;
    delete grid;
}

// The frames draw the main screen whatever the state is, which fits because act accepts connect
// and disconnect only there.
void fade_out()
{
    surface_state &s = surface();
    for (int i = 1; i <= 20; ++i) {
        // Twenty steps of 0.05: i = 1 gives 0.95 and i = 20 gives 0.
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
        // Twenty pauses of 10 ms stretch the fade to at least about 0.2 seconds.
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

void refresh_screen()
{
    // The copy too: what was added, and the ranges that changed.
    local_copy_bring_in_step(true);
    switch (screen_machine().screen_state) {
    case SCREEN_MAIN:
        count_main_rows(true);
        break;
    case SCREEN_HISTORIC:
        table_total_refresh(TABLE_HISTORIC);
        table_grid_refresh(TABLE_HISTORIC);
        break;
    case SCREEN_CURRENT:
        table_total_refresh(TABLE_CURRENT);
        table_grid_refresh(TABLE_CURRENT);
        break;
    default:
        return;
    }
    screen_redraw();
}

void open_report_row(int row)
{
    screen_machine_state &machine = screen_machine();
    report_selection selection;
    if (machine.screen_state != SCREEN_REPORT || !report_row_selection(row, &selection))
        return;
    set_table_selection(TABLE_HISTORIC, selection.condition, global_tat_expression() + " DESC, numhistoric");
    set_sort_key(0);
    const QString range = report_shown_origin().range;
    release_screen(&report_screen);
    showing_report_row = true;
    report_row_what = selection.what + QStringLiteral(", ") + range + QCoreApplication::translate("screens", ", longest global TAT first");
    machine.screen_state = SCREEN_HISTORIC;
    // The view of the selection, counted before its grid is made.
    table_view_refresh(TABLE_HISTORIC);
    local_copy_bring_in_step(false);
    invalidate_surface();
}

QString report_row_hint()
{
    return showing_report_row ? report_row_what : QString();
}

QString connection_caption()
{
    switch (db_connection_state()) {
    case CONNECTION_OPEN: return resource_text(STR_ONLINE);
    case CONNECTION_LOST: return resource_text(STR_CONNECTION_LOST);
    default: return resource_text(STR_NOT_CONNECTED);
    }
}

void restore_report_choices()
{
    // Each kept only when it reads as a date, a view or on/off; else the default stays.
    const auto date = [](const QString &key, QString &text) {
        const QString kept = read_setting(REPORT_SECTION, key, QString()).trimmed();
        if (QDate::fromString(kept, QStringLiteral("dd/MM/yyyy")).isValid())
            text = kept;
    };
    date(QStringLiteral("from"), report_from_text());
    date(QStringLiteral("to"), report_to_text());
    report_view_id view;
    if (view_of_key(read_setting(REPORT_SECTION, QStringLiteral("view"), QString()).trimmed(), &view))
        set_report_view(view);
    const QString compare = read_setting(REPORT_SECTION, QStringLiteral("compare"), QString()).trimmed();
    if (compare == QLatin1String("on") || compare == QLatin1String("off"))
        set_report_compare(compare == QLatin1String("on"));
}
