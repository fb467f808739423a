/*
 * Drives the program's main window with synthetic mouse and key events, then reads back what it
 * shows and what the server logged. run() resets the shared dialog state, starts a 20 ms poller,
 * queues the steps and enters the window's event loop, so the steps execute inside that loop. A
 * step that opens a modal dialog blocks until it closes, so its answer has to be queued
 * beforehand; the poller takes answers from the front of the queue. Text lookups and clicks share
 * one walk over the current screen's element tree, while cell functions go through the current
 * grid. Statement checks use a separate cached connection and a moving start time.
 */
#include "tests/scenarios/scenario.h"

#include "draw/elements.h"
#include "draw/surface.h"
#include "gridview/gridctrl.h"
#include "kit/settings.h"
#include "kit/waiting.h"
#include "res/strings.h"
#include "shell/app.h"
#include "shell/maindlg.h"
#include "shell/screens.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTimeEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QMenu>
#include <QPointer>
#include <QProgressDialog>
#include <QScreen>
#include <QTimer>
#include <deque>
#include <mysql.h>

namespace scenario {
namespace {

// Its own root connection for the checks of the server (the session of the
// window is the program's).
MYSQL *root()
{
    // Cached only after a successful connect, so a failed attempt is repeated on the next call.
    // The handle is kept open for the life of the process.
    static MYSQL *conn = nullptr;
    if (conn)
        return conn;
    MYSQL *m = mysql_init(nullptr);
    mysql_options(m, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    // The null host and the seventh argument make this a connection through the socket path that
    // test_server() returns, with no password and no default database. Queries therefore have to
    // name their database.
    if (!mysql_real_connect(m, nullptr, "root", nullptr, nullptr, 0, test_server().constData(), 0)) {
        qWarning("scenario root connection: %s", mysql_error(m));
        mysql_close(m);
        return nullptr;
    }
    conn = m;
    return conn;
}

// Returns the first column of the result as text. A failed query and a result without rows both
// give an empty list; only the failure logs a warning.
QStringList first_column(const QByteArray &sql)
{
    QStringList values;
    MYSQL *m = root();
    if (!m || mysql_real_query(m, sql.constData(), sql.size()) != 0) {
        qWarning("scenario query failed: %s", m ? mysql_error(m) : "no connection");
        return values;
    }
    // The whole result is fetched and freed here, which leaves the shared connection ready for the
    // next query.
    if (MYSQL_RES *res = mysql_store_result(m)) {
        while (MYSQL_ROW row = mysql_fetch_row(res)) {
            const unsigned long *lengths = mysql_fetch_lengths(res);
            // The length comes from the server, so a value with embedded zero bytes is not cut
            // short. An SQL NULL becomes a null QString and still takes its place in the list.
            values << QString::fromUtf8(row[0], row[0] ? int(lengths[0]) : 0);
        }
        mysql_free_result(res);
    }
    return values;
}

// Lower bound for statements(), as server time. The initial value lies before any log entry, so
// nothing is filtered out until clear_statements() moves it.
QByteArray statements_since = "1970-01-01 00:00:00";

QString element_text(const screen_element &e)
{
    QString text;
    if (e.text_source)
        text = e.text_source();
    // The test is for null, not empty: a text source that returns an empty but non-null string
    // keeps it, and the resource text is not used in its place.
    if (text.isNull() && e.text_id != STR_NONE)
        text = resource_text(e.text_id);
    return text;
}

// Visible elements (a hidden one hides its children) with their texts.
void collect(screen_element *e, QList<screen_element *> &out)
{
    if (!e || (e->state & STATE_HIDDEN))
        return;
    out << e;
    for (uint32_t i = 0; i < e->child_count; ++i)
        collect(&e->children[i], out);
}

QList<screen_element *> shown_elements()
{
    QList<screen_element *> out;
    collect(screen_machine().shown_screen, out);
    return out;
}

// Sends the click to the drawing surface at the element's centre: left 10 and width 25 give x = 10
// + 12 = 22. An element without a positive size has no point to hit and gives false.
bool click_element(const screen_element *e)
{
    QWidget *w = surface();
    if (!e || !w || e->width_px <= 0 || e->height_px <= 0)
        return false;
    const QPoint p(e->left + e->width_px / 2, e->top + e->height_px / 2);
    QTest::mouseMove(w, p);
    QTest::mousePress(w, Qt::LeftButton, {}, p);
    QTest::mouseRelease(w, Qt::LeftButton, {}, p);
    return true;
}

// The answers waiting for dialogs, and the poller that hands them out.
std::deque<std::function<void(QWidget *)>> answers;
QStringList shown_messages;
// The dialog already handed to an answer, so that later polls skip it while it closes. A QPointer
// turns null when the dialog is destroyed, so a new dialog at the same address is not mistaken for
// it.
QPointer<QWidget> last_answered;
QTimer *poller = nullptr;
QElapsedTimer unanswered_since;

// Returns the window that needs an answer, or null. A menu comes first because it can be open on
// top of a modal dialog.
QWidget *open_dialog()
{
    // A menu is answered; a completer's list (typing a path into a file
    // dialog shows one, sooner on a loaded machine) is part of its dialog.
    if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget()))
        return menu;
    QWidget *modal = QApplication::activeModalWidget();
    // A progress window is no question: a slow export shows one (after half a
    // second) and the answers wait for the boxes that follow it.
    if (qobject_cast<QProgressDialog *>(modal))
        return nullptr;
    if (modal && modal != main_window() && modal->isVisible())
        return modal;
    return nullptr;
}

void answer_when_idle(std::function<void(QWidget *)> answer, QPointer<QWidget> target);

// Runs every 20 ms, also inside the nested event loop of a modal dialog, which is how a dialog
// gets answered while the step that opened it is still blocked.
void poll_dialogs()
{
    QWidget *dialog = open_dialog();
    if (!dialog || dialog == last_answered) {
        unanswered_since.invalidate();
        return;
    }
    if (answers.empty()) {
        // Nobody expects this one: fail, and close it so the run goes on.
        if (!unanswered_since.isValid())
            unanswered_since.start();
        // The 3 seconds give a step time to queue an answer for a dialog that is already open. The
        // clock restarts whenever a poll finds no new dialog.
        if (unanswered_since.elapsed() > 3000) {
            const auto *box = qobject_cast<QMessageBox *>(dialog);
            QTest::qFail(qPrintable(QStringLiteral("unexpected dialog: %1 %2")
                                        .arg(dialog->windowTitle(), box ? box->text() : QString())),
                         __FILE__, __LINE__);
            // Marked as handled, so the following polls do not report the same dialog again while
            // Escape takes effect.
            last_answered = dialog;
            QTest::keyClick(dialog, Qt::Key_Escape);
        }
        return;
    }
    unanswered_since.invalidate();
    // Set before the answer is scheduled; otherwise the next poll could hand the same dialog a
    // second answer.
    last_answered = dialog;
    auto answer = std::move(answers.front());
    answers.pop_front();
    // Answered from a fresh event: the answer may close the dialog, whose
    // exec() then returns after this event.
    QPointer<QWidget> target = dialog;
    answer_when_idle(std::move(answer), target);
}

// Runs an answer once no wait swallows the input it sends (a grid's page may
// be read while a dialog is open; a prompt suspends the wait).
void answer_when_idle(std::function<void(QWidget *)> answer, QPointer<QWidget> target)
{
    // The lambda is mutable so that the answer can be moved on into a retry. A retry is a new
    // timer event, not a loop, so the wait it depends on can finish in between.
    QTimer::singleShot(wait_display_swallowing() ? 20 : 0, qApp, [answer = std::move(answer), target]() mutable {
        // The dialog may have closed between scheduling and now; its answer is then used up
        // without being run.
        if (!target)
            return;
        // Checked again because a wait may have begun since the timer was set.
        if (wait_display_swallowing()) {
            answer_when_idle(std::move(answer), target);
            return;
        }
        answer(target);
        // A dialog the answer left open (it refused what was typed, with a
        // message answered meanwhile) takes the next answer.
        if (target && target == open_dialog() && last_answered == target)
            last_answered = nullptr;
    });
}

QString without_mnemonic(QString text)
{
    return text.remove(QLatin1Char('&'));
}

} // namespace

// The insert has no column list, so the values must follow the table's column order. The duration
// is built from seq: record 3725 gives 3725 DIV 3600 = 1, 62 MOD 60 = 2 and 3725 MOD 60 = 5, hence
// '1:02:05'. The rows come from the server's sequence table seq_1_to_N.
bool insert_timed_records(const QByteArray &database, int rows, const QDate &day)
{
    const QByteArray stamp = "'" + day.toString(Qt::ISODate).toLatin1() + " 08:00:00'";
    return fixture_exec(
        "INSERT INTO `" + database + "`.hreqtest_tat SELECT seq, CONCAT('O',seq), CONCAT('S',seq), 'GLU', " + stamp +
        ", CONCAT(seq DIV 3600,':',LPAD(seq DIV 60 MOD 60,2,'0'),':',LPAD(seq MOD 60,2,'0')), " + stamp +
        ",'0:00:00'," + stamp + ",'0:00:00'," + stamp + ",'0:00:00'," + stamp +
        ",'1:00:00','1:00:00','1:00:00','1:00:00' FROM seq_1_to_" + QByteArray::number(rows));
}

// The names and the password are spliced into the SQL unescaped, so they must not contain quotes
// or backticks. The 'localhost' account is the one that matches a connection through the socket.
bool create_reader(const QByteArray &database, const QByteArray &user, const QByteArray &password)
{
    return fixture_exec("DROP USER IF EXISTS '" + user + "'@'localhost'; CREATE USER '" + user +
                        "'@'localhost' IDENTIFIED BY '" + password + "'; GRANT SELECT ON `" + database +
                        "`.reqtest_tat TO '" + user + "'@'localhost'; GRANT SELECT ON `" + database +
                        "`.hreqtest_tat TO '" + user + "'@'localhost'");
}

// Replaces the whole file, so call it before write_setting_line(), whose lines would otherwise be
// lost.
bool write_settings(const QByteArray &database, const QByteArray &user, const QByteArray &password,
                    const QByteArray &server)
{
    QApplication::setApplicationName(QStringLiteral("quorvel")); // the program's settings file
    const QString path = settings_file_path();
    // Opening a file does not create its folder, which may not exist yet in a fresh configuration
    // directory.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // Restricted to the owner before the password is written, not after.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write("[wkvx]\nserver=" + (server.isEmpty() ? test_server() : server) + "\ndbname=" + database +
               "\nusername=" + user + "\npassword=" + password + "\n");
    return file.error() == QFile::NoError;
}

bool write_setting_line(const QString &section, const QString &key, const QString &value)
{
    // Appended as a section of its own: the settings reader merges sections.
    QFile file(settings_file_path());
    if (!file.open(QIODevice::Append))
        return false;
    file.write(QStringLiteral("[%1]\n%2=%3\n").arg(section, key, value).toUtf8());
    return file.error() == QFile::NoError;
}

bool log_statements()
{
    if (!fixture_exec("SET GLOBAL log_output = 'TABLE'; SET GLOBAL general_log = 1"))
        return false;
    // Moves the start time to now, so entries left in the log table by an earlier scenario are not
    // returned.
    clear_statements();
    return true;
}

void run(const std::function<void()> &steps)
{
    answers.clear();
    shown_messages.clear();
    last_answered = nullptr;
    poller = new QTimer;
    poller->setInterval(20);
    QObject::connect(poller, &QTimer::timeout, poll_dialogs);
    poller->start();
    // Queued before run_window() blocks, so it fires once the event loop turns. A failed QVERIFY
    // returns from the steps alone, and the clean-up after them still runs.
    QTimer::singleShot(0, qApp, [steps] {
        if (wait_until([] { return main_window() && main_window()->isVisible(); }, 10000) &&
            QTest::qWaitForWindowExposed(main_window())) {
            // The window a person works in has the keyboard.
            main_window()->activateWindow();
            QTest::qWaitForWindowActive(main_window());
            wait(50);
            steps();
        } else {
            QTest::qFail("the main window did not show", __FILE__, __LINE__);
        }
        // Whatever the steps left open is rejected, then the window closes
        // as a person closes it.
        answers.clear();
        // open_dialog() is asked again after each Escape, so nested dialogs close from the
        // innermost outwards. Ten rounds bound the loop if one refuses to close.
        for (int i = 0; i < 10 && open_dialog(); ++i) {
            QTest::keyClick(open_dialog(), Qt::Key_Escape);
            wait(50);
        }
        if (main_window())
            QTest::keyClick(main_window(), Qt::Key_Q, Qt::ControlModifier);
    });
    run_window();
    delete poller;
    poller = nullptr;
}

QWidget *window()
{
    return main_window();
}

QWidget *surface()
{
    // The leading :: picks the drawing module's function; without it the name would resolve to
    // this function and recurse.
    return ::surface().surface_widget;
}

QStringList texts()
{
    QStringList out;
    for (const screen_element *e : shown_elements()) {
        const QString t = element_text(*e);
        if (!t.isEmpty())
            out << t;
    }
    return out;
}

QString text_containing(const QString &part)
{
    for (const QString &t : texts())
        if (t.contains(part))
            return t;
    return QString();
}

// With duplicate texts the first in tree order wins, a parent coming before its children.
QRect element_rect(const QString &text)
{
    for (const screen_element *e : shown_elements())
        if (element_text(*e) == text)
            return QRect(e->left, e->top, e->width_px, e->height_px);
    return QRect();
}

CGridCtrl *grid()
{
    return panes().current_grid;
}

// Gives a null string when the screen has no grid, which prints and compares like an empty cell;
// check grid() where the difference matters.
QString cell(int row, int column)
{
    CGridCtrl *g = grid();
    return g ? g->GetItemText(row, column) : QString();
}

QStringList row_texts(int row)
{
    QStringList out;
    CGridCtrl *g = grid();
    if (!g)
        return out;
    // Starts after the fixed columns: with one fixed column out of five, the list holds columns 1
    // to 4, so index 0 is column 1.
    for (int c = g->GetFixedColumnCount(); c < g->GetColumnCount(); ++c)
        out << g->GetItemText(row, c);
    return out;
}

QImage shown()
{
    QWidget *w = window();
    if (!w || !w->screen())
        return QImage();
    // Converted to one fixed pixel format, so comparisons do not depend on the format the platform
    // delivers.
    return w->screen()->grabWindow(w->winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

QString screenshot(const QString &name)
{
    const QString path = QStringLiteral(QUORVEL_SCREENSHOT_DIR "/") + name + QStringLiteral(".png");
    shown().save(path);
    return path;
}

bool click_text(const QString &text)
{
    for (const screen_element *e : shown_elements())
        if (element_text(*e) == text)
            return click_element(e);
    return false;
}

bool click_text_containing(const QString &part)
{
    for (const screen_element *e : shown_elements())
        if (element_text(*e).contains(part))
            return click_element(e);
    return false;
}

namespace {
// The child widget under a cell's centre and the point in it.
bool cell_target(int row, int column, QWidget **target, QPoint *point)
{
    CGridCtrl *g = grid();
    if (!g)
        return false;
    // The part of the cell in sight (a wide cell may run out of the view).
    const QRect sight(QPoint(0, 0), g->viewport()->geometry().bottomRight());
    // For a cell spanning x 700 to 999 in a view that ends at 799, the intersection is 700 to 799
    // and the click lands at 749. A cell scrolled fully out of sight leaves an empty rectangle,
    // and the caller gets false.
    const QRect r = g->CellRect(row, column) & sight;
    if (r.isEmpty())
        return false;
    // QTest delivers events straight to the widget it is given, without looking for the child
    // under the point, so that child is found here and the point mapped into it.
    QWidget *child = g->childAt(r.center());
    if (!child)
        return false;
    *target = child;
    *point = child->mapFrom(g, r.center());
    return true;
}
} // namespace

bool click_cell(int row, int column, Qt::KeyboardModifiers modifiers)
{
    QWidget *target = nullptr;
    QPoint p;
    if (!cell_target(row, column, &target, &p))
        return false;
    QTest::mouseClick(target, Qt::LeftButton, modifiers, p);
    return true;
}

bool double_click_cell(int row, int column)
{
    QWidget *target = nullptr;
    QPoint p;
    if (!cell_target(row, column, &target, &p))
        return false;
    QTest::mouseDClick(target, Qt::LeftButton, {}, p);
    return true;
}

bool right_click_cell(int row, int column)
{
    QWidget *target = nullptr;
    QPoint p;
    if (!cell_target(row, column, &target, &p))
        return false;
    QTest::mouseClick(target, Qt::RightButton, {}, p);
    return true;
}

void key(Qt::Key k, Qt::KeyboardModifiers modifiers)
{
    QWidget *target = window() ? window()->focusWidget() : nullptr;
    if (!target)
        target = window();
    if (target)
        QTest::keyClick(target, k, modifiers);
}

void wait(int ms)
{
    QTest::qWait(ms);
}

// The condition is tested before the first wait and once more after the time is up, so it is
// called repeatedly and should have no side effects. Events are processed between tests.
bool wait_until(const std::function<bool()> &condition, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() > ms)
            return condition();
        QTest::qWait(10);
    }
    return true;
}

void on_next_dialog(const std::function<void(QWidget *)> &answer)
{
    answers.push_back(answer);
}

// An answer leaves the queue when it is assigned to a dialog, shortly before it runs, so 0 does
// not mean that the last one has finished.
int unanswered_dialogs()
{
    return int(answers.size());
}

const QStringList &messages()
{
    return shown_messages;
}

void answer_message(const QString &button)
{
    on_next_dialog([button](QWidget *dialog) {
        auto *box = qobject_cast<QMessageBox *>(dialog);
        // Recorded before the button is pressed, since the press may close the box. A dialog that
        // is not a message box leaves its window title instead.
        shown_messages << (box ? box->text() : dialog->windowTitle());
        if (button.isEmpty())
            QTest::keyClick(dialog, Qt::Key_Return);
        else if (!press_button(dialog, button))
            QTest::qFail(qPrintable(QStringLiteral("no button %1").arg(button)), __FILE__, __LINE__);
    });
}

// Real keys are used so that the edit's validators and change signals act as they do for typed
// input.
void type_into(QWidget *edit, const QString &text)
{
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

// Hidden buttons are skipped and the first match is clicked. A button "&Retry" matches the label
// "Retry"; the label itself is compared as given, so pass it without '&'.
bool press_button(QWidget *dialog, const QString &label)
{
    for (QAbstractButton *b : dialog->findChildren<QAbstractButton *>())
        if (b->isVisible() && without_mnemonic(b->text()) == label) {
            // The click may close the dialog and destroy its buttons, so the loop is left at once.
            QTest::mouseClick(b, Qt::LeftButton);
            return true;
        }
    return false;
}

bool connect()
{
    // Queued before the click, because the dialog blocks it. The result of the press is not looked
    // at; success shows only in the "Online" text.
    on_next_dialog([](QWidget *dialog) { press_button(dialog, QStringLiteral("OK")); });
    if (!click_text(QStringLiteral("Connect")))
        return false;
    return wait_until([] { return texts().contains(QStringLiteral("Online")); });
}

QStringList statements(const QByteArray &user)
{
    // The log writes the account as name[name] @ host, so the bracket in the pattern ends the
    // name: "lab" does not match "lab2". Connects and other entries that are not of type Query are
    // left out.
    return first_column("SELECT argument FROM mysql.general_log WHERE command_type = 'Query' AND user_host LIKE '" +
                        user + "[%' AND event_time > '" + statements_since + "' ORDER BY event_time");
}

// Deletes nothing from the log; it only moves the start time. The time is the server's own, in
// microseconds, to be comparable with event_time, and a failed query leaves the previous start in
// force.
void clear_statements()
{
    const QStringList now = first_column("SELECT NOW(6)");
    if (!now.isEmpty())
        statements_since = now.first().toUtf8();
}

} // namespace scenario
