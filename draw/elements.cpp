#include "draw/elements.h"

#include "db/rowcache.h"
#include "db/session.h"
#include "draw/surface.h"
#include "grids/rawgrid.h"
#include "reports/alarms.h"
#include "reports/report.h"
#include "reports/resultgrid.h"
#include "res/strings.h"
#include "shell/screens.h"

#include <cmath>
#include <iterator>

namespace {

// Colours are written below as ARGB (0xAARRGGBB) and stored as element
// colours (0xAABBGGRR): red and blue change places.
constexpr uint32_t argb(uint32_t c)
{
    return (c & 0xFF00FF00u) | ((c >> 16) & 0xFFu) | ((c & 0xFFu) << 16);
}

// Pixels from a float32 fraction: the product in double precision, truncated.
int fraction_px(float fraction, int pixels)
{
    return static_cast<int>(static_cast<double>(fraction) * static_cast<double>(pixels));
}

} // namespace

// normal fg/bg, disabled fg/bg, hover fg/bg, pressed fg/bg
const colour_set colour_set_menu{{argb(0xFF404040), 0, argb(0xFFC0C0C0), 0, argb(0xFF4040FF), 0,
                                  argb(0xFFFFFFFF), argb(0xFF404040)}};
const colour_set colour_set_round{{argb(0xFF404040), 0, argb(0xFFC0C0C0), 0, argb(0xFF404040),
                                   argb(0xFFC8FFFF), argb(0xFFFFFFFF), argb(0xFF404040)}};
const colour_set colour_set_text{{argb(0xFFC0C0C0), 0, argb(0xFFC0C0C0), 0, argb(0xFF404040),
                                  argb(0xFFC8FFFF), argb(0xFFFFFFFF), argb(0xFF404040)}};
const colour_set colour_set_command{{argb(0xFF30A7AD), 0, argb(0xFFC0C0C0), 0, argb(0xFF404040),
                                     argb(0x80C8C8C8), argb(0xFFFFFFFF), argb(0xFF404040)}};
const colour_set colour_set_quit{{argb(0xFFFF0000), 0, argb(0xFFC0C0C0), 0, argb(0xFF404040),
                                  argb(0x80C8C8C8), argb(0xFFFFFFFF), argb(0xFF404040)}};
const colour_set colour_set_none{{0, 0, 0, 0, 0, 0, 0, 0}};

// ---------------------------------------------------------------------------
// The screens: static trees, every field given at load time. State 0 unless
// noted, rectangles 0, no pane.

namespace {

constexpr uint32_t AUTO_CLICK = LAYOUT_AUTO | LAYOUT_CLICKABLE;

// type, placement (x, y, width, height; height -1 = square), radius factor,
// layout flags, colours, text number (-1 none), text source, enabled test,
// margin factor, children and their count, start state, pane id.
constexpr screen_element element(uint32_t type, float x, float y, float width, float height, float radius,
                                 uint32_t flags, const colour_set *colours, int text_id,
                                 QString (*source)() = nullptr, int (*enabled)() = nullptr,
                                 float margin = 0.01f, screen_element *children = nullptr,
                                 uint32_t child_count = 0, uint32_t state = 0, int id = 0)
{
    screen_element e{};
    e.type = type;
    e.id = id;
    e.x = x;
    e.y = y;
    e.width = width;
    e.height = height;
    e.radius_factor = radius;
    e.layout_flags = flags;
    e.colours = colours;
    e.text_id = text_id;
    e.text_source = source;
    e.enabled_test = enabled;
    e.margin_factor = margin;
    e.child_count = child_count;
    e.children = children;
    e.state = state;
    e.left = e.top = e.width_px = e.height_px = 0;
    e.pane = nullptr;
    return e;
}

// Main screen: the row count inside each raw data button.
screen_element main_historic_button_children[] = {
    element(ELEMENT_TEXT_BOX, 0.0f, 0.45f, 1.0f, 0.1f, 0.0f, 0, &colour_set_text, -1, historic_row_count_text),
};
screen_element main_current_button_children[] = {
    element(ELEMENT_TEXT_BOX, 0.0f, 0.45f, 1.0f, 0.1f, 0.0f, 0, &colour_set_text, -1, current_row_count_text),
};

// The command list of the panel (codes 100, 200, 300 at the screen).
screen_element main_command_list[] = {
    element(ELEMENT_LABEL, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, AUTO_CLICK, &colour_set_command, 158),
    element(ELEMENT_LABEL, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, AUTO_CLICK, &colour_set_command, 143, nullptr,
            db_is_open),
    element(ELEMENT_LABEL, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, AUTO_CLICK, &colour_set_quit, 136),
};

screen_element main_panel_children[] = {
    element(ELEMENT_LIST, 0.7f, 0.5f, 0.3f, 0.4f, 0.001f, 0, &colour_set_command, -1, nullptr, nullptr, 0.01f,
            main_command_list, std::size(main_command_list)),
    element(ELEMENT_TEXT_BOX, 0.0f, 0.45f, 0.7f, 0.1f, 0.0f, 0, &colour_set_text, 138),
    element(ELEMENT_TEXT_BOX, 0.0f, 0.25f, 0.7f, 0.05f, 0.0f, 0, &colour_set_text, -1, connection_caption),
};

// Entries 1 to 4 start hidden (no database open at start).
screen_element main_screen_children[] = {
    element(ELEMENT_FRAME, 0.0f, 0.0f, 0.0f, 0.0f, 0.1f, AUTO_CLICK, &colour_set_menu, 186, nullptr, nullptr,
            0.0f, main_historic_button_children, std::size(main_historic_button_children), STATE_HIDDEN),
    element(ELEMENT_FRAME, 0.0f, 0.0f, 0.0f, 0.0f, 0.1f, AUTO_CLICK, &colour_set_menu, 187, nullptr, nullptr,
            0.0f, main_current_button_children, std::size(main_current_button_children), STATE_HIDDEN),
    element(ELEMENT_FRAME, 0.0f, 0.0f, 0.0f, 0.0f, 0.1f, AUTO_CLICK, &colour_set_menu, 189, nullptr,
            nullptr, 0.0f, nullptr, 0, STATE_HIDDEN),
    element(ELEMENT_FRAME, 0.0f, 0.0f, 0.0f, 0.0f, 0.1f, AUTO_CLICK, &colour_set_menu, 192, nullptr,
            nullptr, 0.0f, nullptr, 0, STATE_HIDDEN),
    element(ELEMENT_FRAME, 0.0f, 0.0f, 0.0f, 0.0f, 0.1f, LAYOUT_AUTO, &colour_set_menu, -1, nullptr, nullptr,
            0.0f, main_panel_children, std::size(main_panel_children)),
    element(ELEMENT_LABEL, 0.0f, 0.95f, 0.1f, 0.02f, 0.0f, 0, &colour_set_text, -1, db_statements_text),
    element(ELEMENT_LABEL, 0.0f, 0.97f, 0.1f, 0.02f, 0.0f, 0, &colour_set_text, -1, db_errors_text),
};

// Common to the four sub-screens: the frame with the title and the back arrow.
constexpr screen_element subscreen_frame(int text_id)
{
    return element(ELEMENT_FRAME, 0.02f, 0.02f, 0.96f, 0.96f, 0.1f, 0, &colour_set_menu, text_id);
}
constexpr screen_element round_button(float x, float y, int text_id)
{
    return element(ELEMENT_ROUND_BUTTON, x, y, 0.04f, -1.0f, 0.1f, LAYOUT_CLICKABLE, &colour_set_round, text_id);
}
constexpr screen_element pane(uint32_t type, int id, float x, float y, float width, float height)
{
    return element(type, x, y, width, height, 0.0f, 0, &colour_set_none, -1, nullptr, nullptr, 0.01f,
                   nullptr, 0, 0, id);
}
constexpr screen_element menu_text(float x, float y, QString (*source)())
{
    return element(ELEMENT_TEXT_BOX, x, y, 0.4f, 0.05f, 0.0f, LAYOUT_CLICKABLE, &colour_set_menu, -1, source);
}

screen_element historic_table_children[] = {
    subscreen_frame(186),
    round_button(0.01f, 0.01f, 132),
    pane(ELEMENT_TABLE_PANE, 1, 0.1f, 0.1f, 0.8f, 0.8f),
    element(ELEMENT_TEXT_BOX, 0.7f, 0.05f, 0.2f, 0.05f, 0.0f, 0, &colour_set_text, -1, historic_row_count_text),
    element(ELEMENT_TEXT_BOX, 0.1f, 0.92f, 0.9f, 0.05f, 0.0f, 0, &colour_set_text, 188),
};

screen_element current_table_children[] = {
    subscreen_frame(187),
    round_button(0.01f, 0.01f, 132),
    pane(ELEMENT_TABLE_PANE, 2, 0.1f, 0.1f, 0.8f, 0.8f),
    element(ELEMENT_TEXT_BOX, 0.7f, 0.05f, 0.2f, 0.05f, 0.0f, 0, &colour_set_text, -1, current_row_count_text),
};

screen_element report_children[] = {
    subscreen_frame(189),
    round_button(0.01f, 0.01f, 132),
    element(ELEMENT_TEXT_BOX, 0.3f, 0.1f, 0.4f, 0.05f, 0.0f, LAYOUT_CLICKABLE, &colour_set_menu, -1, from_label),
    element(ELEMENT_TEXT_BOX, 0.3f, 0.15f, 0.4f, 0.05f, 0.0f, LAYOUT_CLICKABLE, &colour_set_menu, -1, to_label),
    pane(ELEMENT_RESULT_PANE, 3, 0.1f, 0.25f, 0.8f, 0.7f),
    round_button(0.8f, 0.12f, 145),
    // "Cancelled" or "Not completed: ..." after a run that did not complete.
    element(ELEMENT_TEXT_BOX, 0.1f, 0.2f, 0.8f, 0.05f, 0.0f, 0, &colour_set_text, -1, report_status_text),
};

screen_element alarm_children[] = {
    subscreen_frame(192),
    round_button(0.01f, 0.01f, 132),
    pane(ELEMENT_RESULT_PANE, 4, 0.1f, 0.25f, 0.8f, 0.7f),
    menu_text(0.55f, 0.05f, threshold01_label),
    menu_text(0.55f, 0.1f, threshold12_label),
    menu_text(0.55f, 0.15f, threshold23_label),
    menu_text(0.55f, 0.2f, threshold34_label),
    round_button(0.4f, 0.12f, 145),
    element(ELEMENT_TEXT_BOX, 0.05f, 0.2f, 0.48f, 0.05f, 0.0f, 0, &colour_set_text, -1, alarm_status_text),
};

// Every screen's root: tiles over the whole layout area.
template <std::size_t N>
constexpr screen_element screen_root(screen_element (&children)[N])
{
    return element(ELEMENT_TILES, 0.0f, 0.0f, 1.0f, 1.0f, 0.01f, 0, &colour_set_none, -1, nullptr, nullptr,
                   0.01f, children, static_cast<uint32_t>(N));
}

} // namespace

screen_element main_screen = screen_root(main_screen_children);
screen_element historic_table_screen = screen_root(historic_table_children);
screen_element current_table_screen = screen_root(current_table_children);
screen_element report_screen = screen_root(report_children);
screen_element alarm_screen = screen_root(alarm_children);

interaction_state &interaction()
{
    static interaction_state state;
    return state;
}

// ---------------------------------------------------------------------------

int draw_container(screen_element *container, int mx, int my, int released, int down, int ox, int oy,
                   int width, int height)
{
    if (!container)
        return -1;
    const int W = width != 0 ? width : surface().layout_width;
    const int H = height != 0 ? height : surface().layout_height;

    int n = 0;
    for (uint32_t i = 0; i < container->child_count; ++i) {
        const screen_element &child = container->children[i];
        if ((child.layout_flags & LAYOUT_AUTO) && !(child.state & STATE_HIDDEN))
            ++n;
    }

    int cols = 0, rows = 0, cell_width = 0, cell_height = 0, margin = 0;
    if (n > 0 && container->type == ELEMENT_TILES) {
        const float root = std::sqrt(static_cast<float>(n));
        cols = static_cast<int>(root);
        if (root - static_cast<float>(cols) > 0.0f)
            ++cols;
        rows = (n + cols - 1) / cols;
        margin = fraction_px(container->margin_factor, W);
        cell_width = (W - (cols + 1) * margin) / cols;
        cell_height = (H - (rows + 1) * margin) / rows;
    } else if (n > 0 && container->type == ELEMENT_LIST) {
        cols = 1;
        margin = fraction_px(container->margin_factor, W);
        cell_width = W;
        cell_height = H / n;
    }

    const int down_before = interaction().last_button_down;
    int col = 0, row = 0, result = -1;
    for (uint32_t i = 0; i < container->child_count; ++i) {
        screen_element *child = &container->children[i];
        const int position = static_cast<int>(i) + 1;
        if (child->state & STATE_HIDDEN)
            continue;
        child->state &= ~STATE_HOVER;

        const bool automatic = (child->layout_flags & LAYOUT_AUTO) != 0;
        int x, y, w, h;
        if (automatic) {
            x = margin + (margin + cell_width) * col;
            y = margin + (margin + cell_height) * row;
            w = cell_width;
            h = cell_height;
        } else {
            x = fraction_px(child->x, W);
            y = fraction_px(child->y, H);
            w = fraction_px(child->width, W);
            h = child->height == -1.0f ? w : fraction_px(child->height, H);
        }

        if ((child->layout_flags & LAYOUT_CLICKABLE) && !(child->state & STATE_DISABLED)) {
            const int px = mx - ox, py = my - oy;
            if (x <= px && px < x + w && y <= py && py < y + h) {
                child->state |= STATE_HOVER;
                if (released && (child->state & STATE_PRESSED))
                    result = position;
                if (down) {
                    if (down_before == 0)
                        child->state |= STATE_PRESSED;
                } else {
                    child->state &= ~STATE_PRESSED;
                }
            } else {
                // Leaving with the button held cancels the press for good.
                child->state &= ~STATE_PRESSED;
            }
        }

        const int code = draw_element(child, ox + x, oy + y, w, h, mx, my, released, down);
        if (result == -1 && code > 0)
            result = code;

        if (automatic && ++col >= cols) {
            ++row;
            col = 0;
        }
    }
    return result;
}

int draw_element(screen_element *element, int left, int top, int w, int h, int mx, int my, int released,
                 int down)
{
    if (!element)
        return -1;
    // Panes go to their modules whatever their state.
    if (element->type == ELEMENT_TABLE_PANE) {
        raw_grid_pane(element, left, top, w, h);
        return -1;
    }
    if (element->type == ELEMENT_RESULT_PANE) {
        show_result_grid(element, left, top, w, h);
        return -1;
    }
    if (element->state & STATE_HIDDEN)
        return -1;

    if (element->enabled_test) {
        if (element->enabled_test())
            element->state &= ~STATE_DISABLED;
        else
            element->state |= STATE_DISABLED;
    }

    // Look: 0 normal, 1 disabled, 2 hover, 3 pressed (index into the colour set / 2).
    int look = 0;
    if (element->state & STATE_DISABLED)
        look = 1;
    else if ((element->state & STATE_HOVER) && (element->state & STATE_PRESSED))
        look = 3;
    else if (element->state & STATE_HOVER)
        look = 2;
    if (look >= 2)
        interaction().pointer_over_button = 1;
    const colour_set &colours = element->colours ? *element->colours : colour_set_none;
    const uint32_t fg = colours.colour[look * 2];
    const uint32_t bg = colours.colour[look * 2 + 1];

    element->left = left;
    element->top = top;
    element->width_px = w;
    element->height_px = h;

    QString text;
    switch (element->type) {
    case ELEMENT_FRAME:
    case ELEMENT_ROUND_BUTTON:
    case ELEMENT_LABEL:
    case ELEMENT_TEXT_BOX:
        if (element->text_source)
            text = element->text_source();
        if (text.isNull() && element->text_id != -1)
            text = resource_text(element->text_id);
        break;
    default:
        break;
    }
    const bool has_text = !text.isNull();
    const int r = fraction_px(element->radius_factor, w);

    switch (element->type) {
    case ELEMENT_FRAME:
        draw_box(left, top, left + w, top + h, fg, bg, r);
        if (has_text)
            draw_text(text, static_cast<float>(r / 3), fg, left + r, top);
        return draw_container(element, mx, my, released, down, left, top, w, h) * 10;
    case ELEMENT_ROUND_BUTTON:
        draw_ellipse(left, top, left + w, top + w, fg, bg);
        if (has_text)
            draw_text(text, static_cast<float>(w / 5.0), fg, left, top, left + w, top + w);
        return -1;
    case ELEMENT_LIST:
    case ELEMENT_TILES:
        draw_box(left, top, left + w, top + h, 0, bg, r);
        return draw_container(element, mx, my, released, down, left, top, w, h) * 10;
    case ELEMENT_LABEL:
        draw_box(left, top, left + w, top + h, 0, bg, r);
        if (has_text)
            draw_text(text, static_cast<float>(h * 0.5), fg, left, top);
        return -1;
    case ELEMENT_TEXT_BOX:
        draw_box(left, top, left + w, top + h, 0, bg, r);
        if (has_text)
            draw_text(text, static_cast<float>(h * 0.5), fg, left, top, left + w, top + h);
        return -1;
    default:
        return -1;
    }
}
