#pragma once
// Keyboard focus over the drawn elements of the shown screen: the Tab order
// (every visible, enabled clickable element and every grid pane, in the
// order of the layout: top to bottom, left to right), arrow moves between the
// cells of an automatic layout, a press by key (the next pass clicks the
// element as a release of the mouse over it would) and the focus ring.
#include <QRect>
#include <QRgb>
#include <vector>

struct screen_element;

// The elements of the Tab order of a screen drawn at least once.
std::vector<screen_element *> focus_chain(screen_element *root);
bool focusable(const screen_element &element);
// Where the element was drawn last (a round button's circle; a pane's grid).
QRect drawn_rect(const screen_element &element);

// The focused element of the shown screen (null: none). A screen drawn with
// another root than the focused one forgets the focus.
screen_element *focused_element();
void set_focused_element(screen_element *element);
// Whether the ring is drawn: the focus was moved by a key (a mouse press
// hides it until the next key).
bool focus_ring_visible();
void set_focus_ring_visible(bool visible);

// The next (forward) or previous element of the Tab order, wrapping; the
// first (last) when nothing is focused; null when the screen has none.
screen_element *focus_step(screen_element *root, bool forward);
// The element of the same automatic layout (tiles or list) nearest in the
// direction (dx, dy: -1, 0 or 1); null when there is none that way.
screen_element *focus_arrow(screen_element *root, int dx, int dy);

// The next draw_container meeting the element clicks it (once).
void press_by_key(screen_element *element);
// draw_container's side: true (and forgotten) when the element was pressed by key.
bool take_key_press(const screen_element *element);
void clear_key_press();

// After a pass over `root` (shell): forgets a focus of another screen, draws
// the ring around the focused element, and tells the listener (every pass)
// whether the screen or the focus changed since the last pass.
void screen_pass_drawn(screen_element *root);
// The root last drawn by a pass (null before the first).
screen_element *last_drawn_root();
using focus_listener = void (*)(screen_element *root, screen_element *focused, bool screen_changed,
                                bool focus_changed);
void set_focus_listener(focus_listener listener);

// The ring's colour: the palette's highlight, darkened or lightened until it
// stands 3:1 against the screen's background.
QRgb focus_ring_colour();
