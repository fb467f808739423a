/*
 * Keeps the keyboard focus for the drawn screen in one shared state: it moves the focus, holds a
 * key press until the drawing takes it, and draws the ring. Positions come from the rectangles the
 * last drawing stored in the elements, so an undrawn tree yields next to nothing to focus. A press
 * recorded by press_by_key is consumed by draw_container through take_key_press during the next
 * pass. screen_pass_drawn belongs after that pass: it drops a stale focus, draws the ring on top
 * and tells the listener.
 */
#include "draw/focus.h"

#include "draw/elements.h"
#include "draw/surface.h"
#include "draw/theme.h"

#include <QPointF>
#include <QRect>
#include <QRectF>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The element pointers point into the screens' trees and are not owned here.
struct focus_state {
    screen_element *root = nullptr;    // the screen the focus belongs to
    screen_element *focused = nullptr;
    bool ring_visible = false;
    const screen_element *pressed = nullptr; // pressed by key, clicked by the next pass
    screen_element *drawn_root = nullptr;    // the root of the last pass
    screen_element *announced = nullptr;     // the focus last told to the listener
    focus_listener listener = nullptr;
};

focus_state &state()
{
    static focus_state s;
    return s;
}

bool is_pane(const screen_element &e)
{
    return e.type == ELEMENT_TABLE_PANE || e.type == ELEMENT_RESULT_PANE;
}


// Visible elements in tree order with their parent (a hidden one hides its children).
void collect(screen_element *e, screen_element *parent, std::vector<std::pair<screen_element *, screen_element *>> &out)
{
    // A null element yields nothing, and the starting element itself is not listed, only what lies
    // below it.
    for (uint32_t i = 0; e && i < e->child_count; ++i) {
        screen_element *child = &e->children[i];
        if (child->state & STATE_HIDDEN)
            continue;
        out.emplace_back(child, e);
        collect(child, e, out);
    }
    (void)parent;
}

// Compares addresses only and never reads through `element`, so a pointer that has left the tree
// can be asked about. An element under a hidden container counts as absent.
bool contains(screen_element *root, const screen_element *element)
{
    if (!root || !element)
        return false;
    std::vector<std::pair<screen_element *, screen_element *>> all;
    collect(root, nullptr, all);
    return std::any_of(all.begin(), all.end(), [&](const auto &p) { return p.first == element; });
}

screen_element *parent_of(screen_element *root, const screen_element *element)
{
    std::vector<std::pair<screen_element *, screen_element *>> all;
    collect(root, nullptr, all);
    for (const auto &p : all)
        if (p.first == element)
            return p.second;
    return nullptr;
}

// Forgets a focus that belongs to another screen or to an element gone.
void check_root(screen_element *root)
{
    focus_state &s = state();
    if (s.root != root) {
        s.root = root;
        s.focused = nullptr;
    } else if (s.focused && !(contains(root, s.focused) && focusable(*s.focused))) {
        // The order of the test matters: contains must confirm the pointer before focusable reads
        // it.
        s.focused = nullptr;
    }
}

} // namespace

QRect drawn_rect(const screen_element &e)
{
    if (is_pane(e)) {
        const pane_state &p = panes();
        return QRect(p.x, p.y, p.width, p.height);
    }
    // A round button is drawn as a circle of its width, so its height_px is ignored.
    return QRect(e.left, e.top, e.width_px, e.type == ELEMENT_ROUND_BUTTON ? e.width_px : e.height_px);
}

bool focusable(const screen_element &e)
{
    if (e.state & STATE_HIDDEN)
        return false;
    if (is_pane(e))
        return e.pane != nullptr;
    // The size test leaves out elements not drawn yet, whose rectangle is still empty.
    return (e.layout_flags & LAYOUT_CLICKABLE) && !(e.state & STATE_DISABLED) && e.width_px > 0 && e.height_px > 0;
}

std::vector<screen_element *> focus_chain(screen_element *root)
{
    std::vector<std::pair<screen_element *, screen_element *>> all;
    collect(root, nullptr, all);
    std::vector<screen_element *> chain;
    for (const auto &p : all)
        if (focusable(*p.first))
            chain.push_back(p.first);
    // Reading order by exact pixel: one pixel higher comes first, however far right it lies. Equal
    // corners keep their tree order.
    std::stable_sort(chain.begin(), chain.end(), [](const screen_element *a, const screen_element *b) {
        const QRect ra = drawn_rect(*a), rb = drawn_rect(*b);
        return ra.top() != rb.top() ? ra.top() < rb.top() : ra.left() < rb.left();
    });
    return chain;
}

screen_element *focused_element()
{
    return state().focused;
}

void set_focused_element(screen_element *element)
{
    focus_state &s = state();
    // Takes over the last drawn root; otherwise the next check_root would see a different root and
    // drop this focus.
    if (element && s.drawn_root)
        s.root = s.drawn_root;
    s.focused = element;
}

bool focus_ring_visible()
{
    return state().ring_visible;
}

void set_focus_ring_visible(bool visible)
{
    state().ring_visible = visible;
}

// Returns the neighbour without focusing it; the caller does that with set_focused_element.
screen_element *focus_step(screen_element *root, bool forward)
{
    check_root(root);
    const std::vector<screen_element *> chain = focus_chain(root);
    if (chain.empty())
        return nullptr;
    const auto at = std::find(chain.begin(), chain.end(), state().focused);
    if (at == chain.end())
        return forward ? chain.front() : chain.back();
    const long n = long(chain.size());
    const long i = long(at - chain.begin());
    // Wraps at both ends. Adding n keeps the index from going negative: with 3 elements, back from
    // 0 gives (-1 % 3 + 3) % 3 = 2.
    return chain[size_t(((forward ? i + 1 : i - 1) % n + n) % n)];
}

// Works only among the automatic cells of one tiles or list container and does not wrap: null when
// nothing lies that way. A non-zero dx takes precedence over dy.
screen_element *focus_arrow(screen_element *root, int dx, int dy)
{
    check_root(root);
    screen_element *from = state().focused;
    if (!from || !(from->layout_flags & LAYOUT_AUTO))
        return nullptr;
    screen_element *parent = parent_of(root, from);
    if (!parent || (parent->type != ELEMENT_TILES && parent->type != ELEMENT_LIST))
        return nullptr;
    const QPointF f = QRectF(drawn_rect(*from)).center();
    const double fx = f.x(), fy = f.y();
    screen_element *best = nullptr;
    double best_score = std::numeric_limits<double>::max();
    for (uint32_t i = 0; i < parent->child_count; ++i) {
        screen_element *c = &parent->children[i];
        if (c == from || !(c->layout_flags & LAYOUT_AUTO) || !focusable(*c))
            continue;
        const QPointF centre = QRectF(drawn_rect(*c)).center();
        const double cx = centre.x(), cy = centre.y();
        const double along = dx != 0 ? (cx - fx) * dx : (cy - fy) * dy;
        const double across = dx != 0 ? std::fabs(cy - fy) : std::fabs(cx - fx);
        if (along <= 0.5)
            continue;
        // The nearest in the direction, a cell of the same row (column) first.
        const double score = across * 4 + along;
        // With the weight of 4, a cell 200 px away in the same row (score 200) beats one 100 px
        // along and 60 px across (340). On a tie the earlier child stays.
        if (score < best_score) {
            best_score = score;
            best = c;
        }
    }
    return best;
}

void press_by_key(screen_element *element)
{
    state().pressed = element;
}

bool take_key_press(const screen_element *element)
{
    focus_state &s = state();
    if (!element || s.pressed != element)
        return false;
    // Cleared as it is taken, so one key press gives one click and not another in the following
    // pass.
    s.pressed = nullptr;
    return true;
}

void clear_key_press()
{
    state().pressed = nullptr;
}

QRgb focus_ring_colour()
{
    const screen_theme &t = current_theme();
    return readable_shade(t.highlight | 0xFF000000u, t.page, t.high_contrast ? HIGH_CONTRAST : OUTLINE_CONTRAST);
}

void screen_pass_drawn(screen_element *root)
{
    focus_state &s = state();
    // Compared before drawn_root is overwritten, or a new screen would go unnoticed.
    const bool screen_changed = s.drawn_root != root;
    s.drawn_root = root;
    check_root(root);
    screen_element *e = s.focused;
    if (e && s.ring_visible) {
        // Outside the element by a gap, two pixels wide.
        constexpr int GAP = 3;
        const QRgb colour = focus_ring_colour();
        const QRect r = drawn_rect(*e);
        const int radius = is_pane(*e) ? 0 : static_cast<int>(static_cast<double>(e->radius_factor) * e->width_px);
        // The radius grows with the gap so that the ring's corners follow the element's; square
        // corners stay square. Left plus width is used because QRect::right() is one pixel less.
        draw_ring(r.left() - GAP, r.top() - GAP, r.left() + r.width() + GAP, r.top() + r.height() + GAP,
                  radius > 0 ? radius + GAP : 0, e->type == ELEMENT_ROUND_BUTTON, colour, 2.0);
    }
    // A new screen counts as a focus change even when the focus is null before and after.
    const bool focus_changed = screen_changed || s.announced != s.focused;
    s.announced = s.focused;
    // Called on every pass, also with both flags false. The state is already updated, so a focus
    // set by the listener is reported by the next pass.
    if (s.listener)
        s.listener(root, s.focused, screen_changed, focus_changed);
}

screen_element *last_drawn_root()
{
    return state().drawn_root;
}

void set_focus_listener(focus_listener listener)
{
    state().listener = listener;
}
