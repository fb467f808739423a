// Index of this file:
// [SECTION] Colour sets
// [SECTION] Hit test and layout (draw_container): automatic tiles and list
//           cells or placement by fractions; hover, press and the click code
//           (press rules: a press starts only when the button goes down over
//           the element; leaving with the button held cancels it; a release
//           over a pressed element clicks it)
// [SECTION] Drawing of one element (draw_element), panes through their drawer
#include "draw/elements.h"

#include "draw/focus.h"
#include "draw/surface.h"
#include "draw/theme.h"
#include "res/strings.h"

#include <QRect>

#include <cmath>
#include <iterator>
#include <map>
#include <vector>

namespace {

// The click code an element gives: its own named code, else its position.
int click_of(const screen_element *element, int position)
{
    return element->click ? element->click | NAMED_CLICK : position;
}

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

int container_depth = 0; // draw_container calls under way

// What lies under the element being drawn: the page, then each enclosing
// container's fill (opaque ARGB), for the contrast of its text.
std::vector<QRgb> &backgrounds()
{
    static std::vector<QRgb> stack;
    return stack;
}
QRgb background_under()
{
    return backgrounds().empty() ? current_theme().page : backgrounds().back();
}
struct background_scope {
    explicit background_scope(uint32_t fill)
    {
        const QRgb c = argb_of(fill);
        const QRgb seen = (c & 0x00FFFFFFu) == 0x00FFFFFFu ? (current_theme().page & 0x00FFFFFFu) | (c & 0xFF000000u) : c;
        backgrounds().push_back(blend_over(seen, background_under()));
    }
    ~background_scope() { backgrounds().pop_back(); }
};

std::vector<drawn_text_record> &records()
{
    static std::vector<drawn_text_record> list;
    return list;
}

// The colour seen for an element colour at full opacity (white: the page).
QRgb seen_colour(uint32_t element_colour)
{
    const QRgb c = argb_of(element_colour);
    return (c & 0x00FFFFFFu) == 0x00FFFFFFu ? current_theme().page | 0xFF000000u : c | 0xFF000000u;
}

// Elements whose text is cut in the middle, with the whole text when the
// last drawing cut it (null otherwise).
std::map<const screen_element *, QString> &elided_elements()
{
    static std::map<const screen_element *, QString> map;
    return map;
}

// The back arrow's text: drawn as a shape that fills its circle.
const QString UP_ARROW = QStringLiteral("\u2191");

} // namespace

// ---------------------------------------------------------------------------
// [SECTION] Colour sets: normal fg/bg, disabled fg/bg, hover fg/bg, pressed fg/bg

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
const colour_set colour_set_alarm{{argb(0xFFE00000), 0, argb(0xFFE00000), 0, argb(0xFFE00000), 0,
                                   argb(0xFFE00000), 0}};

interaction_state &interaction()
{
    static interaction_state state;
    return state;
}

// ---------------------------------------------------------------------------
// [SECTION] Hit test and layout

int draw_container(screen_element *container, int mx, int my, pointer_event event, pointer_button button,
                   int ox, int oy, int width, int height)
{
    if (!container)
        return NO_CLICK;
    if (container_depth == 0)
        records().clear();
    struct depth_scope {
        depth_scope() { ++container_depth; }
        ~depth_scope() { --container_depth; }
    } depth;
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
    int col = 0, row = 0, result = NO_CLICK;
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
                if (event == POINTER_RELEASE && (child->state & STATE_PRESSED))
                    result = click_of(child, position);
                if (button == BUTTON_DOWN) {
                    if (down_before == BUTTON_UP)
                        child->state |= STATE_PRESSED;
                } else {
                    child->state &= ~STATE_PRESSED;
                }
            } else {
                // Leaving with the button held cancels the press for good.
                child->state &= ~STATE_PRESSED;
            }
            // Enter or Space on the focused element: the click a release over it gives.
            if (take_key_press(child) && result == NO_CLICK)
                result = click_of(child, position);
        }

        const int code = draw_element(child, ox + x, oy + y, w, h, mx, my, event, button);
        if (result == NO_CLICK && code > 0)
            result = code;

        if (automatic && ++col >= cols) {
            ++row;
            col = 0;
        }
    }
    return result;
}

bool drawing_elements()
{
    return container_depth > 0;
}

// ---------------------------------------------------------------------------
// [SECTION] Drawing of one element

int draw_element(screen_element *element, int left, int top, int w, int h, int mx, int my,
                 pointer_event event, pointer_button button)
{
    if (!element)
        return NO_CLICK;
    // Panes go to their drawers whatever their state.
    if (element->type == ELEMENT_TABLE_PANE || element->type == ELEMENT_RESULT_PANE) {
        if (element->draw_pane)
            element->draw_pane(element, left, top, w, h);
        return NO_CLICK;
    }
    if (element->state & STATE_HIDDEN)
        return NO_CLICK;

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
    // The designed colours as the palette shows them; outlines and texts
    // readable against what lies under them.
    const uint32_t bg = themed_colour(colours.colour[look * 2 + 1]);
    const background_scope under(bg);
    const QRgb text_background = background_under();
    const uint32_t fg = readable_outline_colour(themed_colour(colours.colour[look * 2]), text_background);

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
        if (text.isNull() && element->text_id != STR_NONE)
            text = resource_text(element->text_id);
        break;
    default:
        break;
    }
    const bool has_text = !text.isNull();
    const int r = fraction_px(element->radius_factor, w);
    element->text_box = QRectF();
    // Texts keep their designed em size where it fits the element and shrink
    // until they fit where it does not.
    auto text_at = [&](float em_size, int x, int y, const QRect &bounds) {
        const float size = fit_text_at(text, em_size, x, y, bounds);
        if (size <= 0.0f)
            return;
        const uint32_t colour = readable_text_colour(fg, text_background, em_pixels(size));
        draw_text(text, size, colour, x, y);
        element->text_box = text_box_at(text, size, x, y);
        records().push_back({element, text, seen_colour(colour), text_background, em_pixels(size), element->text_box});
    };
    auto text_in = [&](float em_size, int l, int t, int right, int bottom) {
        // A long text marked so keeps its size on one line, cut in the middle.
        if (const auto cut = elided_elements().find(element); cut != elided_elements().end()) {
            cut->second = QString();
            if (fit_text_in(text, em_size, l, t, right, bottom) < em_size) {
                cut->second = text;
                text = elide_text_middle(text, em_size, right - l);
            }
        }
        const float size = fit_text_in(text, em_size, l, t, right, bottom);
        if (size <= 0.0f)
            return;
        const uint32_t colour = readable_text_colour(fg, text_background, em_pixels(size));
        draw_text(text, size, colour, l, t, right, bottom);
        element->text_box = text_box_in(text, size, l, t, right, bottom);
        records().push_back({element, text, seen_colour(colour), text_background, em_pixels(size), element->text_box});
    };

    switch (element->type) {
    case ELEMENT_FRAME:
        draw_box(left, top, left + w, top + h, fg, bg, r);
        // The caption runs along the top edge, between the rounded corners.
        if (has_text)
            text_at(static_cast<float>(r / 3), left + r, top, QRect(left + r, top, w - 2 * r, r));
        {
            // A hovered child's background neither covers the frame's line
            // nor spills past its rounded corners.
            begin_inside_box(left, top, left + w, top + h, r);
            const int code = draw_container(element, mx, my, event, button, left, top, w, h);
            end_inside_box();
            return click_of_child(code);
        }
    case ELEMENT_ROUND_BUTTON:
        draw_ellipse(left, top, left + w, top + w, fg, bg);
        if (has_text && text == UP_ARROW) {
            draw_up_arrow(left, top, w, fg);
            element->text_box = QRectF(left, top, w, w);
        } else if (has_text) {
            // Centred in the square inscribed in the circle.
            const int inset = static_cast<int>(std::ceil(w * (1.0 - M_SQRT1_2) / 2.0));
            text_in(static_cast<float>(w / 5.0), left + inset, top + inset, left + w - inset, top + w - inset);
        }
        return NO_CLICK;
    case ELEMENT_LIST:
    case ELEMENT_TILES:
        draw_box(left, top, left + w, top + h, 0, bg, r);
        return click_of_child(draw_container(element, mx, my, event, button, left, top, w, h));
    case ELEMENT_LABEL:
        draw_box(left, top, left + w, top + h, 0, bg, r);
        if (has_text)
            text_at(static_cast<float>(h * 0.5), left, top, QRect(left, top, w, h));
        return NO_CLICK;
    case ELEMENT_TEXT_BOX:
        draw_box(left, top, left + w, top + h, 0, bg, r);
        if (has_text)
            text_in(static_cast<float>(h * 0.5), left, top, left + w, top + h);
        return NO_CLICK;
    default:
        return NO_CLICK;
    }
}

void set_text_elided_in_middle(const screen_element *element, bool elided)
{
    if (elided)
        elided_elements().emplace(element, QString());
    else
        elided_elements().erase(element);
}

QString elided_whole_text(const screen_element *element)
{
    const auto cut = elided_elements().find(element);
    return cut == elided_elements().end() ? QString() : cut->second;
}

const std::vector<drawn_text_record> &drawn_texts()
{
    return records();
}
