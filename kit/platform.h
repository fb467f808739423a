#pragma once
// Message boxes, modal dialogs and cursors. Every prompt and modal dialog goes
// through these functions so that tests can answer them without a person.
#include <QString>
#include <functional>

class QAction;
class QDialog;
class QMenu;
class QPoint;
class QWidget;

enum : int { IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5 };
enum : unsigned { MB_OK = 0x0, MB_ABORTRETRYIGNORE = 0x2, MB_ICONERROR = 0x10 };

// The product's name: the title of the main window and of every message box.
QString application_title();

// Shows a modal message box (critical icon when MB_ICONERROR is set) with the
// buttons of the type; returns the ID* of the button pressed.
int message_box(const QString &text, unsigned type = MB_OK | MB_ICONERROR);
using message_box_handler = std::function<int(const QString &text, unsigned type)>;
// Replaces the message box (tests); an empty handler restores the real one.
void set_message_box_handler(message_box_handler handler);

// Runs a dialog modally and returns QDialog::Accepted or QDialog::Rejected.
// A test handler receives the dialog already shown (not modal); it may fill the
// widgets and press its buttons, and returns the result it wants reported.
int run_modal(QDialog &dialog);
using modal_handler = std::function<int(QDialog &dialog)>;
void set_modal_handler(modal_handler handler);

// Shows a context menu at a global position; returns the action chosen (null
// when none). A test handler receives the menu unshown and returns its choice.
QAction *run_menu(QMenu &menu, const QPoint &global_pos);
using menu_handler = std::function<QAction *(QMenu &menu)>;
void set_menu_handler(menu_handler handler);

// The user's documents folder, or the home folder when it has none.
QString documents_folder();
// Asks for the name of a file to write (a QFileDialog run by run_modal);
// empty when cancelled. The suffix is added when the name has none. The
// dialog opens in the user's documents folder with `proposed` as the name.
QString ask_save_file_name(const QString &title, const QString &filter, const QString &suffix,
                           const QString &proposed = QString());

// Parent for message boxes and dialogs (the main window while it exists).
void set_dialog_parent(QWidget *parent);
QWidget *dialog_parent();

// The platform's wait cursor, shown until the next cursor choice of the main
// window (restore_cursor).
void set_wait_cursor();
void restore_cursor();

// Makes the process not dumpable (no core file, no ptrace or /proc memory
// access by other processes of the user); returns false when that failed.
bool make_process_undumpable();

// Whether a window can be shown, asked before the application object is made
// (Qt ends the process when its platform cannot start): the platform named by
// "-platform" or QT_QPA_PLATFORM, else X11 or Wayland. X11 needs DISPLAY
// (or "-display") naming a local display whose socket answers, or a remote
// one (not contacted here); Wayland, WAYLAND_DISPLAY's socket. Any other
// platform (offscreen, ...) is taken as usable. Empty when usable, else why not.
QString display_unavailable_reason(int argc, char **argv);
