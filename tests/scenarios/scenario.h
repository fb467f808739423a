#pragma once
// Scenario tests: Quorvel started through the same entry as `main`
// (run_window: the main window shown and run modally), a real settings file in
// the test's private XDG_CONFIG_HOME naming the private test server, and the
// window used by input events alone (QTest mouse and keys on the real window,
// its grids and its dialogs; modal dialogs answered from a timer). Checks read
// what the screen shows (element texts, grid cells, window title) and what the
// server saw (its general log, by the scenario's own account).
//
// A scenario runs inside the window's own event loop:
//
//     scenario::run([] {
//         QVERIFY(scenario::connect());
//         QVERIFY(scenario::click_text("Date range report"));
//         ...
//     });
//
// run() returns once the steps have ended (a failed QVERIFY included) and the
// window has closed by Ctrl+Q.
#include "tests/support/testsupport.h"

#include <QByteArray>
#include <QDate>
#include <QRect>
#include <QString>
#include <QStringList>
#include <functional>

class CGridCtrl;
class QImage;
class QWidget;

namespace scenario {

// [SECTION] Set-up (before run)

// Finished tests 1..rows of one day (08:00, 1 December 2026 unless given) in
// hreqtest_tat of the database: record n lasted n seconds from the request to
// stage 1 and no time after; every threshold an hour.
bool insert_timed_records(const QByteArray &database, int rows, const QDate &day = QDate(2026, 12, 1));

// An account that can only read the two TAT tables of `database` (as README
// asks of a laboratory's server), password `password`; dropped first.
bool create_reader(const QByteArray &database, const QByteArray &user, const QByteArray &password);
// The settings file as the connect dialog leaves it: section wkvx with the
// server (the private test server's socket unless given), database, user and
// the password in clear (read as README says; sealed at the next "OK").
bool write_settings(const QByteArray &database, const QByteArray &user, const QByteArray &password,
                    const QByteArray &server = QByteArray());
// One more setting (section, key, value) in the same file.
bool write_setting_line(const QString &section, const QString &key, const QString &value);
// The server's general log, kept in a table, switched on (for statements()).
bool log_statements();

// [SECTION] The run

// Starts Quorvel as `main` does and runs `steps` once the main window is
// shown; then closes the window by Ctrl+Q (any dialog still open is rejected
// first) and returns.
void run(const std::function<void()> &steps);
// The main window and its drawing surface.
QWidget *window();
QWidget *surface();

// [SECTION] What the screen shows

// The texts of the shown screen's visible elements, in tree order.
QStringList texts();
// The first shown text that contains `part` (empty when none).
QString text_containing(const QString &part);
// Where the visible element whose text is exactly `text` was last drawn, in
// the main window's coordinates (empty when none is shown).
QRect element_rect(const QString &text);
// The grid of the shown screen (null when it has none).
CGridCtrl *grid();
// A grid cell's text as drawn (row 0: the header row).
QString cell(int row, int column);
// One row's texts (the row-number column left out).
QStringList row_texts(int row);
// The window's pixels as they are on screen (the platform's copy of the
// window: what was painted and flushed, not a fresh rendering of it).
QImage shown();
// The window as a person sees it (shown()), saved as <name>.png in the build
// folder (QUORVEL_SCREENSHOT_DIR); the path.
QString screenshot(const QString &name);

// [SECTION] Acting

// Mouse click (move, press, release) at the centre of the visible element
// whose text is exactly `text`; false when none is shown.
bool click_text(const QString &text);
// The same for the first element whose text contains `part`.
bool click_text_containing(const QString &part);
// Click, double click (a click, then the double click and its release) or
// right click on a grid cell (its centre).
bool click_cell(int row, int column, Qt::KeyboardModifiers modifiers = {});
bool double_click_cell(int row, int column);
bool right_click_cell(int row, int column);
// A key to the widget that has the focus in the main window (the window when
// none has).
void key(Qt::Key key, Qt::KeyboardModifiers modifiers = {});
// Lets the event loop run for `ms`.
void wait(int ms);
// Waits until `condition` holds (at most `ms`); its final value.
bool wait_until(const std::function<bool()> &condition, int ms = 10000);

// [SECTION] Modal dialogs (answered from a timer while the action that opened
// them blocks)

// The next modal window other than the main window (a dialog, a message box,
// a file dialog) is handed to `answer` once shown, which acts on it by input
// events (keys, clicks). Several answers wait in order, one dialog each.
void on_next_dialog(const std::function<void(QWidget *dialog)> &answer);
// Answers waiting and not used yet.
int unanswered_dialogs();
// Texts the message boxes answered so far showed (their main text).
const QStringList &messages();
// Answers the next message box by clicking its button labelled `button`
// ("OK", "Retry", ...), or by Enter (its default button) when empty; the
// box's text is kept in messages().
void answer_message(const QString &button = QString());
// Types `text` into a line edit or date edit of a dialog, replacing its
// contents (select all, then keys).
void type_into(QWidget *edit, const QString &text);
// Clicks the dialog's push button labelled `label` (exactly, '&' ignored).
bool press_button(QWidget *dialog, const QString &label);

// "Connect" on the main screen and Enter in the connect dialog (filled from
// the settings file); true once the main screen says "Online".
bool connect();

// [SECTION] What the server saw

// The statements the account `user` sent since log_statements() (or since the
// last clear_statements()), oldest first.
QStringList statements(const QByteArray &user);
void clear_statements();

} // namespace scenario
