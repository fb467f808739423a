#pragma once
// The drawn screens for assistive tools: the surface widget's accessible
// interface with a child per drawn element of the shown screen (role, name,
// state, the press action), and the announcements of a changed screen, focus
// or text.
//
// Roles: a clickable element is a push button (a check box when its text
// starts with a box, checked when ticked; a choice marked with a dot is a
// checked button); a frame with a caption that is not clickable is a heading
// (a screen's title); other texts are static texts. Frames, lists and tiles
// without a caption are not shown themselves: their children are. Panes are
// not children of the surface: their grid is a widget of its own (a table).
#include <QString>

class QWidget;
struct screen_element;

struct accessible_hooks {
    screen_element *(*shown_root)() = nullptr;   // the screen shown (null: none)
    QString (*screen_name)() = nullptr;          // the surface's name: the shown screen
    void (*press)(screen_element *element) = nullptr; // the press action (from the event loop)
};
// Installs the factory (once) and makes `surface` the widget whose interface
// shows the elements.
void install_surface_accessible(QWidget *surface, const accessible_hooks &hooks);

// An element's accessible name: its own text (the box of a check box and the
// dot of a chosen view left out), "Back" for the back arrow; null when it has
// none (it is then not shown).
QString accessible_name(const screen_element &element);
// What a bare figure is (told as the element's description).
void set_accessible_description(const screen_element *element, const QString &description);
// The text the element shows now (its source, else its resource text).
QString element_text(const screen_element &element);

// After a pass (from the focus listener): tells assistive tools what changed.
void announce_screen(screen_element *root, screen_element *focused, bool screen_changed, bool focus_changed);
