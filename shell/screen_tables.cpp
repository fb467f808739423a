// The five screens as static element trees: every field is given here at load
// time; fields not named keep the element defaults (no text, state 0, no pane,
// margin 0.01). Pane elements name the drawer of their grid.
#include "shell/screen_tables.h"

#include "db/localcopy.h"
#include "db/rowcache.h"
#include "db/session.h"
#include "grids/rawgrid.h"
#include "reports/alarms.h"
#include "reports/report.h"
#include "reports/reportchart.h"
#include "reports/resultgrid.h"
#include "shell/alarmwatch.h"
#include "shell/screens.h"

#include <QCoreApplication>

#include <iterator>
#include <QCoreApplication>

// The main screen's counters: statements sent, and those that failed.
QString main_statements_label()
{
    return QCoreApplication::translate("main", "Statements: %1").arg(db_statements_text());
}
QString main_errors_label()
{
    return QCoreApplication::translate("main", "Failed: %1").arg(db_errors_text());
}

namespace {

// Over the report grid: why the last run did not complete, else whether the
// figures belong to other dates.
QString report_state_label()
{
    const QString status = report_status_text();
    const QString text = status.isEmpty() ? report_stale_note() : status;
    return text.isEmpty() ? QString() : text; // nothing to draw
}

// Under the report grid: what the hour of a row is, and the period the
// figures are compared with.
QString report_footer()
{
    QString text = report_hour_note();
    const QString previous = report_previous_range();
    if (!previous.isEmpty()) {
        if (!text.isEmpty())
            text += QStringLiteral(" \u00b7 ");
        text += QCoreApplication::translate("report", "Previous period: %1").arg(previous);
    }
    return text.isEmpty() ? QString() : text;
}

// Over a table's grid: why it shows nothing while the connection is lost,
// else the columns the table lacks.
QString historic_note()
{
    return db_connection_state() == CONNECTION_LOST ? connection_lost_note() : historic_shape_text();
}
QString current_note()
{
    return db_connection_state() == CONNECTION_LOST ? connection_lost_note() : current_shape_text();
}


// Under the grid: the stamps' and the replica's line when there is one (in
// the alarm colour), else the legend.
QString alarm_warning_line()
{
    const QString text = alarm_warning_text();
    return text.isEmpty() ? QString() : text;
}

QString alarm_legend()
{
    if (!alarm_warning_text().isEmpty())
        return QString();
    if (!listed_risks().empty())
        return QCoreApplication::translate("screen_tables", "Red: a duration or a wait at its threshold \u00b7 Amber: at risk of missing "
                                                            "its target \u00b7 Yellow codes: new since you last looked");
    return QCoreApplication::translate("screen_tables", "Red: a duration or a wait at its threshold \u00b7 Yellow codes: new since you last looked");
}

// Under the alarm list's options: why the last run did not complete, else
// when it ran; with the connection lost, that state first, beside the time
// of the last completed run (the list is no longer live).
QString alarm_state_label()
{
    const QString status = alarm_status_text();
    QString text = status.isEmpty() ? alarm_updated_label() : status;
    if (db_connection_state() == CONNECTION_LOST) {
        const QString updated = alarm_updated_label();
        text = connection_caption() + (updated.isEmpty() ? QString() : QStringLiteral(" \u00b7 ") + updated);
    } else if (db_is_open() && !db_session().replica_text.isEmpty()) {
        // Read from a replica: how far behind it is.
        text += (text.isEmpty() ? QString() : QStringLiteral(" \u00b7 ")) + db_session().replica_text;
    }
    return text.isEmpty() ? QString() : text; // nothing to draw
}

// The main screen's texts of the local copy: its progress while it is
// built, and why none is made.
QString local_copy_progress_text()
{
    return local_copy_state_now() == local_copy_state::building ? local_copy_text() : QString();
}
QString local_copy_reason_text()
{
    return local_copy_state_now() == local_copy_state::none ? local_copy_text() : QString();
}

constexpr uint32_t AUTO_CLICK = LAYOUT_AUTO | LAYOUT_CLICKABLE;
constexpr int MAIN_ENTRIES = 4;

// Main screen: the row count inside each raw data button.
screen_element main_historic_button_children[] = {
    {.type = ELEMENT_TEXT_BOX, .x = 0.0f, .y = 0.45f, .width = 1.0f, .height = 0.1f,
     .colours = &colour_set_text, .text_source = historic_row_count_text},
};
screen_element main_current_button_children[] = {
    {.type = ELEMENT_TEXT_BOX, .x = 0.0f, .y = 0.45f, .width = 1.0f, .height = 0.1f,
     .colours = &colour_set_text, .text_source = current_row_count_text},
};

// Inside the alarm button: the late tests of the last run and its time, red
// when there are any.
QString alarm_tile_late() { return alarm_tile_text(true); }
QString alarm_tile_calm() { return alarm_tile_text(false); }
screen_element main_alarm_button_children[] = {
    {.type = ELEMENT_TEXT_BOX, .x = 0.0f, .y = 0.45f, .width = 1.0f, .height = 0.1f,
     .colours = &colour_set_alarm, .text_source = alarm_tile_late},
    {.type = ELEMENT_TEXT_BOX, .x = 0.0f, .y = 0.45f, .width = 1.0f, .height = 0.1f,
     .colours = &colour_set_text, .text_source = alarm_tile_calm},
};

// The command list of the panel (click_code::CONNECT, DISCONNECT, QUIT at the screen).
screen_element main_command_list[] = {
    {.type = ELEMENT_LABEL, .layout_flags = AUTO_CLICK, .colours = &colour_set_command, .text_id = STR_CONNECT,
     .click = click_code::CONNECT},
    {.type = ELEMENT_LABEL, .layout_flags = AUTO_CLICK, .colours = &colour_set_command, .text_id = STR_DISCONNECT,
     .enabled_test = db_is_open, .click = click_code::DISCONNECT},
    {.type = ELEMENT_LABEL, .layout_flags = AUTO_CLICK, .colours = &colour_set_quit, .text_id = STR_QUIT,
     .click = click_code::QUIT},
};

screen_element main_panel_children[] = {
    // Inside the tile's rounded line, clear of it at every size.
    {.type = ELEMENT_LIST, .x = 0.68f, .y = 0.5f, .width = 0.27f, .height = 0.4f, .radius_factor = 0.001f,
     .colours = &colour_set_command, .margin_factor = 0.01f, .child_count = std::size(main_command_list),
     .children = main_command_list},
    {.type = ELEMENT_TEXT_BOX, .x = 0.0f, .y = 0.45f, .width = 0.7f, .height = 0.1f,
     .colours = &colour_set_text, .text_id = STR_VERSION_TITLE},
    // The state line: dark, so that it stays readable in a connected tile; the
    // encryption line below it. Both at least as large as the screens' hint
    // lines (0.05 of the layout height): a connected tile is a little under
    // half the layout's height.
    {.type = ELEMENT_TEXT_BOX, .x = 0.0f, .y = 0.08f, .width = 0.7f, .height = 0.11f,
     .colours = &colour_set_menu, .text_source = connection_caption},
    {.type = ELEMENT_TEXT_BOX, .x = 0.0f, .y = 0.19f, .width = 0.7f, .height = 0.11f,
     .colours = &colour_set_text, .text_source = db_encryption_text},
    // The server in use (one of those listed), and a replica's lag; a long
    // name is cut in the middle (the whole of it in the tooltip).
    {.type = ELEMENT_TEXT_BOX, .x = 0.0f, .y = 0.31f, .width = 0.7f, .height = 0.09f,
     .colours = &colour_set_text, .text_source = db_server_text},
};

// One of the four large buttons: a tile of the main screen, hidden at start
// (no database open).
constexpr screen_element main_entry(int click, int text_id, screen_element *children = nullptr,
                                    uint32_t child_count = 0)
{
    return {.type = ELEMENT_FRAME, .radius_factor = 0.1f, .layout_flags = AUTO_CLICK,
            .colours = &colour_set_menu, .text_id = text_id, .margin_factor = 0.0f,
            .child_count = child_count, .children = children, .state = STATE_HIDDEN, .click = click};
}

screen_element main_screen_children[] = {
    main_entry(click_code::HISTORIC, STR_HREQTEST_RAW_DATA, main_historic_button_children,
               std::size(main_historic_button_children)),
    main_entry(click_code::CURRENT, STR_REQTEST_RAW_DATA, main_current_button_children,
               std::size(main_current_button_children)),
    main_entry(click_code::REPORT, STR_DATE_RANGE_REPORT),
    main_entry(click_code::ALARMS, STR_ALARMS_LIST, main_alarm_button_children, std::size(main_alarm_button_children)),
    {.type = ELEMENT_FRAME, .radius_factor = 0.1f, .layout_flags = LAYOUT_AUTO, .colours = &colour_set_menu,
     .margin_factor = 0.0f, .child_count = std::size(main_panel_children), .children = main_panel_children},
    // The session's counters, named, in the bottom right corner that the
    // five tiles leave free, inside the window.
    {.type = ELEMENT_LABEL, .x = 0.76f, .y = 0.945f, .width = 0.22f, .height = 0.024f,
     .colours = &colour_set_text, .text_source = main_statements_label},
    {.type = ELEMENT_LABEL, .x = 0.76f, .y = 0.97f, .width = 0.22f, .height = 0.024f,
     .colours = &colour_set_text, .text_source = main_errors_label},
    // Above them: the local copy's progress while it is built ("Local copy:
    // 62 %"), as large as the panel's lines; above that, why none is made
    // (a longer text, wrapped in a taller box).
    {.type = ELEMENT_TEXT_BOX, .x = 0.69f, .y = 0.88f, .width = 0.29f, .height = 0.05f,
     .colours = &colour_set_text, .text_source = local_copy_progress_text},
    {.type = ELEMENT_TEXT_BOX, .x = 0.69f, .y = 0.72f, .width = 0.29f, .height = 0.14f,
     .colours = &colour_set_text, .text_source = local_copy_reason_text},
};

// Common to the four sub-screens: the frame with the title and the back arrow.
constexpr screen_element subscreen_frame(int text_id)
{
    return {.type = ELEMENT_FRAME, .x = 0.02f, .y = 0.02f, .width = 0.96f, .height = 0.96f,
            .radius_factor = 0.1f, .colours = &colour_set_menu, .text_id = text_id};
}
constexpr screen_element round_button(float x, float y, int text_id, int click)
{
    return {.type = ELEMENT_ROUND_BUTTON, .x = x, .y = y, .width = 0.04f, .height = -1.0f,
            .radius_factor = 0.1f, .layout_flags = LAYOUT_CLICKABLE, .colours = &colour_set_round,
            .text_id = text_id, .click = click};
}
// The back arrow of every sub-screen.
constexpr screen_element back_arrow()
{
    return round_button(0.01f, 0.01f, STR_UP_ARROW, click_code::BACK);
}
// A grid pane: table panes show a raw data grid (id: the table), result panes
// the report or alarm grid.
constexpr screen_element pane(uint32_t type, int id, float x, float y, float width, float height)
{
    return {.type = type, .id = id, .x = x, .y = y, .width = width, .height = height,
            .colours = &colour_set_none,
            .draw_pane = type == ELEMENT_TABLE_PANE ? raw_grid_pane : show_result_grid};
}
constexpr screen_element menu_text(float x, float y, QString (*source)(), int click)
{
    return {.type = ELEMENT_TEXT_BOX, .x = x, .y = y, .width = 0.4f, .height = 0.05f,
            .layout_flags = LAYOUT_CLICKABLE, .colours = &colour_set_menu, .text_source = source, .click = click};
}
// A clickable text of the report and alarm screens.
constexpr screen_element choice(float x, float y, float width, QString (*source)(), int click)
{
    return {.type = ELEMENT_TEXT_BOX, .x = x, .y = y, .width = width, .height = 0.05f,
            .layout_flags = LAYOUT_CLICKABLE, .colours = &colour_set_menu, .text_source = source, .click = click};
}
constexpr screen_element text_box(float x, float y, float width, int text_id, QString (*source)() = nullptr)
{
    return {.type = ELEMENT_TEXT_BOX, .x = x, .y = y, .width = width, .height = 0.05f,
            .colours = &colour_set_text, .text_id = text_id, .text_source = source};
}

screen_element historic_table_children[] = {
    subscreen_frame(STR_HREQTEST_RAW_DATA),
    back_arrow(),
    pane(ELEMENT_TABLE_PANE, TABLE_HISTORIC, 0.1f, 0.1f, 0.8f, 0.8f),
    text_box(0.7f, 0.05f, 0.2f, STR_NONE, historic_row_count_text),
    text_box(0.1f, 0.92f, 0.9f, STR_SORT_AND_THRESHOLD_HINT, report_row_hint),
    // Expected columns the table lacks (their cells stay empty).
    text_box(0.1f, 0.05f, 0.58f, STR_NONE, historic_note),
};

screen_element current_table_children[] = {
    subscreen_frame(STR_REQTEST_RAW_DATA),
    back_arrow(),
    pane(ELEMENT_TABLE_PANE, TABLE_CURRENT, 0.1f, 0.1f, 0.8f, 0.8f),
    text_box(0.7f, 0.05f, 0.2f, STR_NONE, current_row_count_text),
    text_box(0.1f, 0.05f, 0.58f, STR_NONE, current_note),
};

screen_element report_children[] = {
    subscreen_frame(STR_DATE_RANGE_REPORT),
    back_arrow(),
    menu_text(0.3f, 0.1f, from_label, click_code::REPORT_FROM),
    menu_text(0.3f, 0.15f, to_label, click_code::REPORT_TO),
    // As wide as the frame allows: the comparison's columns need it.
    pane(ELEMENT_RESULT_PANE, REPORT_PANE_ID, 0.04f, 0.25f, 0.92f, 0.66f),
    round_button(0.8f, 0.12f, STR_GO, click_code::REPORT_GO),
    // Beside "GO": the view to switch to ("By test" or "By hour").
    choice(0.85f, 0.12f, 0.1f, report_view_label, click_code::REPORT_VIEW),
    // Over the grid: why the last run did not complete, or that the figures
    // belong to other dates than From and To.
    {.type = ELEMENT_TEXT_BOX, .x = 0.1f, .y = 0.2f, .width = 0.8f, .height = 0.05f,
     .colours = &colour_set_menu, .text_source = report_state_label},
    // Above "GO": the day and distribution views (marked while shown) and
    // the chart of the view in place of the table.
    choice(0.6f, 0.05f, 0.11f, [] { return report_view_choice_label(REPORT_BY_DAY); },
           click_code::view_choice(REPORT_BY_DAY)),
    // Under the grid, inside the frame: what the hour of a row is.
    {.type = ELEMENT_TEXT_BOX, .x = 0.1f, .y = 0.915f, .width = 0.8f, .height = 0.045f,
     .colours = &colour_set_menu, .text_source = report_footer},
    choice(0.72f, 0.05f, 0.11f, [] { return report_view_choice_label(REPORT_DISTRIBUTION); },
           click_code::view_choice(REPORT_DISTRIBUTION)),
    choice(0.84f, 0.05f, 0.12f, report_chart_label, click_code::REPORT_CHART),
    // Left of From and To: the quick ranges and the comparison.
    choice(0.06f, 0.1f, 0.22f, [] { return QCoreApplication::translate("screen_tables", "Quick range..."); }, click_code::REPORT_QUICK_RANGE),
    choice(0.06f, 0.15f, 0.22f, report_compare_label, click_code::REPORT_COMPARE),
};

screen_element alarm_children[] = {
    subscreen_frame(STR_ALARMS_LIST),
    back_arrow(),
    pane(ELEMENT_RESULT_PANE, ALARM_PANE_ID, 0.1f, 0.3f, 0.8f, 0.61f),
    menu_text(0.55f, 0.05f, threshold01_label, click_code::FIRST_THRESHOLD),
    menu_text(0.55f, 0.1f, threshold12_label, click_code::FIRST_THRESHOLD + 1),
    menu_text(0.55f, 0.15f, threshold23_label, click_code::FIRST_THRESHOLD + 2),
    menu_text(0.55f, 0.2f, threshold34_label, click_code::FIRST_THRESHOLD + 3),
    round_button(0.4f, 0.12f, STR_GO, click_code::ALARM_GO),
    // The list's options and the time of its last run, left of "GO".
    choice(0.08f, 0.1f, 0.31f, own_thresholds_label, click_code::OWN_THRESHOLDS),
    choice(0.08f, 0.15f, 0.31f, alarm_refresh_label, click_code::REFRESH),
    text_box(0.08f, 0.2f, 0.31f, STR_NONE, alarm_state_label),
    // Under the grid, inside the frame: what the red and yellow cells mean.
    {.type = ELEMENT_TEXT_BOX, .x = 0.1f, .y = 0.915f, .width = 0.8f, .height = 0.045f,
     .colours = &colour_set_menu, .text_source = alarm_legend},
    // Over the grid: the stamps' time zone, chosen in a dialog.
    choice(0.1f, 0.25f, 0.4f, alarm_stamp_zone_label, click_code::STAMP_ZONE),
    {.type = ELEMENT_TEXT_BOX, .x = 0.1f, .y = 0.915f, .width = 0.8f, .height = 0.045f,
     .colours = &colour_set_alarm, .text_source = alarm_warning_line},
    // Beside the stamps' time zone: whether the tests at risk of missing
    // their target are listed.
    choice(0.55f, 0.25f, 0.35f, show_risk_label, click_code::SHOW_RISK),
};

// Every screen's root: tiles over the whole layout area.
template <std::size_t N>
constexpr screen_element screen_root(screen_element (&children)[N])
{
    return {.type = ELEMENT_TILES, .width = 1.0f, .height = 1.0f, .radius_factor = 0.01f,
            .colours = &colour_set_none, .margin_factor = 0.01f, .child_count = static_cast<uint32_t>(N),
            .children = children};
}

} // namespace

screen_element main_screen = screen_root(main_screen_children);
screen_element historic_table_screen = screen_root(historic_table_children);
screen_element current_table_screen = screen_root(current_table_children);
screen_element report_screen = screen_root(report_children);
screen_element alarm_screen = screen_root(alarm_children);

void set_main_entries_hidden(bool hidden)
{
    for (int i = 0; i < MAIN_ENTRIES && i < static_cast<int>(main_screen.child_count); ++i) {
        if (hidden)
            main_screen.children[i].state |= STATE_HIDDEN;
        else
            main_screen.children[i].state &= ~STATE_HIDDEN;
    }
}
