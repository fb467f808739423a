#pragma once
// The drawn screens by keyboard and for assistive tools: Tab and Shift+Tab
// through the elements of the shown screen (the grid as one of them, with its
// own keys inside), Enter and Space press the focused element, the arrows move
// between tiles, F1 (and "Keys" in the right-click menus) lists every
// shortcut; the surface's accessible interface, the tooltip of a text cut in
// the middle, and the smallest window at which every designed text fits.
#include <QSize>
#include <QString>

class QDialog;
class QKeyEvent;
class QWidget;

// Set up once the main window and its surface exist.
void install_screen_keys(QDialog *main_window, QWidget *surface);
// The keys of the drawn screens; true when the key was used. Keys of a
// focused grid (all but Tab, Shift+Tab and F1) are left to it.
bool screen_key(QKeyEvent *event);
// The window listing every shortcut ("Keys"), run modally.
void show_keys_help();
// Its lines: key, what it does.
QList<QPair<QString, QString>> shortcut_list();
// The accessible name of the shown screen: its title ("Main screen" for the
// main screen).
QString shown_screen_name();
// A screen's title (the caption of its frame; "Main screen").
struct screen_element;
QString screen_title(screen_element *root);

// The smallest client size at which every designed text is drawn at its
// designed size.
inline constexpr QSize MIN_CLIENT_SIZE(640, 400);
// Sets it on the main window, within the screen's available area.
void set_minimum_client_size(QWidget *window);
