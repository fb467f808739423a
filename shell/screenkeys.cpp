/*
 * Gives the painted screens keyboard focus, key commands, tooltips and accessible names through
 * one surface widget. Focus lives on two levels that are kept in step: the focused element of the
 * shown screen's tree, and Qt's widget focus, which sits on the surface or inside a grid.
 * install_screen_keys must run first, as it stores the window and surface that the other functions
 * use. After that screen_key turns a key into a move of focus or a press, and both end in a redraw
 * pass through screen_event. The event filter on the surface covers the mouse side: hiding the
 * focus ring, tooltips, palette changes and the right-click menu.
 */
#include "shell/screenkeys.h"

#include "db/session.h"
#include "draw/accessible.h"
#include "draw/elements.h"
#include "draw/focus.h"
#include "draw/surface.h"
#include "draw/theme.h"
#include "gridview/gridctrl.h"
#include "kit/platform.h"
#include "shell/screen_tables.h"
#include "shell/screens.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QWindow>
#include <QToolTip>
#include <QVBoxLayout>

namespace {

// Guarded pointers: they turn null when Qt destroys the widgets, so each use below tests them or
// passes the null on.
QPointer<QDialog> the_window;
QPointer<QWidget> the_surface;

// Callers wrap the literal in QT_TRANSLATE_NOOP with the same "keys" context, because the
// translation tools cannot extract a text from the variable used here.
QString keys_text(const char *text)
{
    return QCoreApplication::translate("keys", text);
}

// The pass's client size and no painter, as the window's own key handler sets them.
void prepare_pass()
{
    surface_state &s = surface();
    if (the_window) {
        s.client_width = the_window->width();
        s.client_height = the_window->height();
    }
    s.target_dc = nullptr;
}

// A pass with the pointer where it is (its hover look kept), no click by it.
void redraw_here()
{
    prepare_pass();
    // With the pointer outside the window the pass gets NO_POINTER for both coordinates, not a
    // real position outside the client area.
    QPoint pointer(NO_POINTER, NO_POINTER);
    if (the_window && the_window->underMouse())
        pointer = the_window->mapFromGlobal(QCursor::pos());
    // The real state of the left button is passed, so a key used while the button is held does not
    // report it as released.
    const pointer_button down = (QGuiApplication::mouseButtons() & Qt::LeftButton) ? BUTTON_DOWN : BUTTON_UP;
    screen_event(POINTER_MOVE, pointer.x(), pointer.y(), down);
    surface().target_dc = nullptr;
}

// The grid that holds the widget focus, or null. The focus may be on the grid itself or on a child
// widget of it; isAncestorOf does not count the widget itself, hence the separate equality test.
CGridCtrl *focused_grid()
{
    CGridCtrl *grid = panes().current_grid;
    QWidget *focus = QApplication::focusWidget();
    if (!grid || !focus)
        return nullptr;
    return focus == grid || grid->isAncestorOf(focus) ? grid : nullptr;
}

// The element through which a grid takes part in the Tab order. Null if the focus chain of this
// root has no pane holding that grid.
screen_element *pane_of(screen_element *root, const CGridCtrl *grid)
{
    for (screen_element *e : focus_chain(root))
        if ((e->type == ELEMENT_TABLE_PANE || e->type == ELEMENT_RESULT_PANE) && e->pane == grid)
            return e;
    return nullptr;
}

// Moves both levels of focus. The widget focus must follow the element: if it stayed in the grid
// after a Tab to a button, focused_grid would still report the grid and screen_key would leave the
// next Enter to it.
void focus_on(screen_element *e)
{
    if (!e)
        return;
    set_focused_element(e);
    set_focus_ring_visible(true);
    if ((e->type == ELEMENT_TABLE_PANE || e->type == ELEMENT_RESULT_PANE) && e->pane)
        e->pane->setFocus(Qt::TabFocusReason);
    else if (the_surface)
        the_surface->setFocus(Qt::TabFocusReason);
    redraw_here();
}

// A press of the element as a click would give it (its click code, its command).
void press(screen_element *e)
{
    screen_element *root = screen_machine().shown_screen;
    if (!e || !root || !focusable(*e))
        return;
    // The press is set before the pass and cleared after it, so it is there for exactly one pass.
    // The pass itself carries a pointer move, so the command comes from the key press and not from
    // the pointer.
    press_by_key(e);
    redraw_here();
    clear_key_press();
}

// Falls back to the last drawn tree while no screen is shown, so names and tooltips still have a
// root. press and screen_key read shown_screen directly instead and do nothing to elements in that
// state.
screen_element *shown_root()
{
    return screen_machine().shown_screen ? screen_machine().shown_screen : last_drawn_root();
}

// The text of an element whose cut text lies under the point.
QString whole_text_at(screen_element *parent, const QPoint &p)
{
    // Searches depth first: a nested element's text wins over its parent's, and among siblings the
    // first in table order wins. A hidden element is skipped with its whole subtree. A null string
    // means nothing was found, which is why isNull is tested and not isEmpty.
    for (uint32_t i = 0; parent && i < parent->child_count; ++i) {
        screen_element *c = &parent->children[i];
        if (c->state & STATE_HIDDEN)
            continue;
        const QString inner = whole_text_at(c, p);
        if (!inner.isNull())
            return inner;
        const QString whole = elided_whole_text(c);
        if (!whole.isNull() && drawn_rect(*c).contains(p))
            return whole;
    }
    return QString();
}

// The shortcut is set to show F1 beside the entry; the menu and its action live only for this
// call, and the key itself is handled in screen_key.
void keys_menu(const QPoint &global_pos)
{
    QMenu menu(the_window.data());
    QAction *keys = menu.addAction(keys_text(QT_TRANSLATE_NOOP("keys", "Keys")));
    keys->setShortcut(QKeySequence(Qt::Key_F1));
    if (run_menu(menu, global_pos) == keys)
        show_keys_help();
}

class surface_watch : public QObject {
public:
    using QObject::QObject;

protected:
    // Returning true ends the handling of tooltips and context menus here. Other events return
    // false and still reach the surface.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != the_surface.data())
            return false;
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            // The mouse user sees no ring; the next key shows it again.
            set_focus_ring_visible(false);
            break;
        case QEvent::ToolTip: {
            auto *help = static_cast<QHelpEvent *>(event);
            const QString whole = whole_text_at(shown_root(), help->pos());
            if (whole.isNull())
                QToolTip::hideText();
            else
                QToolTip::showText(help->globalPos(), whole, the_surface.data());
            return true;
        }
        case QEvent::PaletteChange:
            // The screens follow the application's palette, the window's
            // background with them.
            if (the_window) {
                const QColor page = QColor::fromRgb(current_theme().page);
                // Setting the window's palette can pass a palette change down to the surface and
                // so back into this filter. The comparison stops that: the second time round the
                // colour already matches.
                if (the_window->palette().color(QPalette::Window) != page) {
                    QPalette palette = the_window->palette();
                    palette.setColor(QPalette::Window, page);
                    the_window->setPalette(palette);
                }
            }
            invalidate_surface();
            break;
        case QEvent::ContextMenu:
            keys_menu(static_cast<QContextMenuEvent *>(event)->globalPos());
            return true;
        default:
            break;
        }
        return false;
    }
};

// The server line keeps its size and is cut in the middle; the counts say
// what they count.
void mark_elided_texts(screen_element *e)
{
    // Elements are recognised by the function that supplies their text, not by position, so they
    // may move within the table. Only descendants are marked, never the element passed in.
    for (uint32_t i = 0; e && i < e->child_count; ++i) {
        screen_element *c = &e->children[i];
        if (c->text_source == db_server_text)
            set_text_elided_in_middle(c);
        // The two counts of the main screen.
        if (c->text_source == db_statements_text || c->text_source == main_statements_label)
            set_accessible_description(c, QCoreApplication::translate("accessible", "Statements executed"));
        if (c->text_source == db_errors_text || c->text_source == main_errors_label)
            set_accessible_description(c, QCoreApplication::translate("accessible", "Failed statements"));
        mark_elided_texts(c);
    }
}

} // namespace

QString shown_screen_name()
{
    return screen_title(shown_root());
}

// Only direct children are searched and the first frame gives the title. A null root counts as the
// main screen; a root without a frame gives a null string.
QString screen_title(screen_element *root)
{
    if (!root || root == &main_screen)
        return QCoreApplication::translate("accessible", "Main screen");
    // A sub-screen's title: the caption of its frame.
    for (uint32_t i = 0; i < root->child_count; ++i)
        if (root->children[i].type == ELEMENT_FRAME)
            return element_text(root->children[i]);
    return QString();
}

// Example: with 600 x 380 available and a frame of 8 left, right and below and 30 above, the bound
// is 584 x 342, and 640 x 400 shrinks to that. Before the native window exists its frame is
// unknown and counts as zero. The final 1 x 1 floor keeps the size positive even if the frame
// exceeds the available area.
void set_minimum_client_size(QWidget *window)
{
    if (!window)
        return;
    // Never larger than the screen's available area less the window's frame
    // (a small or scaled screen).
    QSize minimum = MIN_CLIENT_SIZE;
    if (const QScreen *display = window->screen()) {
        const QMargins frame = window->windowHandle() ? window->windowHandle()->frameMargins() : QMargins();
        minimum = minimum.boundedTo(display->availableGeometry().size() -
                                    QSize(frame.left() + frame.right(), frame.top() + frame.bottom()));
    }
    window->setMinimumSize(minimum.expandedTo(QSize(1, 1)));
}

void install_screen_keys(QDialog *main_window, QWidget *surface_widget)
{
    the_window = main_window;
    the_surface = surface_widget;
    if (!surface_widget)
        return;
    // Reached by Tab (a click on the surface leaves the focus where it is).
    surface_widget->setFocusPolicy(Qt::TabFocus);
    // The surface owns the filter, so both are destroyed together.
    surface_widget->installEventFilter(new surface_watch(surface_widget));
    set_minimum_client_size(main_window);
    mark_elided_texts(&main_screen);
    accessible_hooks hooks;
    hooks.shown_root = shown_root;
    hooks.screen_name = shown_screen_name;
    // An assistive tool can press an element that is not focused, so the element focus moves
    // first. Unlike focus_on, this neither shows the ring nor moves the widget focus.
    hooks.press = [](screen_element *e) {
        set_focused_element(e);
        press(e);
    };
    install_surface_accessible(surface_widget, hooks);
    // The grid gets its name before the announcement, so a reader told of the new screen finds the
    // matching title. The name is set only when it differs.
    set_focus_listener([](screen_element *root, screen_element *focused, bool screen_changed, bool focus_changed) {
        // The grid of a screen is named after it.
        if (CGridCtrl *grid = panes().current_grid; grid && root != &main_screen)
            if (const QString title = screen_title(root); grid->accessibleName() != title)
                grid->setAccessibleName(title);
        announce_screen(root, focused, screen_changed, focus_changed);
    });
}

// The order of the tests matters. F1 works even with no screen shown, Tab is taken before the grid
// test so that it can leave a grid, and the remaining keys are then left to a focused grid.
bool screen_key(QKeyEvent *event)
{
    const QKeyCombination key = event->keyCombination();
    // Modifiers must match exactly. Alt+Left, for example, matches neither Left test below, so it
    // returns false and stays free for the caller.
    const auto is = [&key](Qt::KeyboardModifiers modifiers, Qt::Key k) { return key == QKeyCombination(modifiers, k); };
    if (is(Qt::NoModifier, Qt::Key_F1)) {
        show_keys_help();
        return true;
    }
    screen_element *root = screen_machine().shown_screen;
    if (!root)
        return false;
    CGridCtrl *grid = focused_grid();
    // A grid can gain the widget focus without focus_on, by a click for instance. Its pane is made
    // the focused element first; otherwise Tab would step on from the element focused before.
    if (grid)
        if (screen_element *pane = pane_of(root, grid); pane && focused_element() != pane)
            set_focused_element(pane);
    const bool tab = is(Qt::NoModifier, Qt::Key_Tab);
    // Shift+Tab may arrive as Backtab with or without the Shift modifier, or as Tab with Shift, so
    // all three forms count.
    const bool back_tab = is(Qt::ShiftModifier, Qt::Key_Backtab) || is(Qt::NoModifier, Qt::Key_Backtab) ||
                          is(Qt::ShiftModifier, Qt::Key_Tab);
    if (tab || back_tab) {
        focus_on(focus_step(root, tab));
        return true;
    }
    // Inside a grid its own keys.
    if (grid)
        return false;
    // With no ring shown (a mouse user) Enter and the arrows do nothing.
    screen_element *focused = focused_element();
    if (!focused || !focusable(*focused) || !focus_ring_visible())
        return false;
    // The main Enter key is Key_Return; the one on the keypad is Key_Enter and normally carries
    // KeypadModifier.
    if (is(Qt::NoModifier, Qt::Key_Return) || is(Qt::KeypadModifier, Qt::Key_Enter) ||
        is(Qt::NoModifier, Qt::Key_Enter) || is(Qt::NoModifier, Qt::Key_Space)) {
        press(focused);
        return true;
    }
    // Exactly one of dx and dy becomes non-zero. The keypad forms are accepted too, since macOS
    // sets KeypadModifier on ordinary arrow keys.
    int dx = 0, dy = 0;
    if (is(Qt::NoModifier, Qt::Key_Left) || is(Qt::KeypadModifier, Qt::Key_Left))
        dx = -1;
    else if (is(Qt::NoModifier, Qt::Key_Right) || is(Qt::KeypadModifier, Qt::Key_Right))
        dx = 1;
    else if (is(Qt::NoModifier, Qt::Key_Up) || is(Qt::KeypadModifier, Qt::Key_Up))
        dy = -1;
    else if (is(Qt::NoModifier, Qt::Key_Down) || is(Qt::KeypadModifier, Qt::Key_Down))
        dy = 1;
    else
        return false;
    // An arrow with no neighbour in its direction leaves the focus in place but still counts as
    // used.
    if (screen_element *next = focus_arrow(root, dx, dy))
        focus_on(next);
    return true;
}

// These rows are only text for the help window: adding or changing one binds no key, so they must
// be kept in step with the key handling by hand.
QList<QPair<QString, QString>> shortcut_list()
{
    return {
        {keys_text(QT_TRANSLATE_NOOP("keys", "Tab, Shift+Tab")), keys_text(QT_TRANSLATE_NOOP("keys", "Next, previous element of the screen"))},
        {keys_text(QT_TRANSLATE_NOOP("keys", "Enter, Space")), keys_text(QT_TRANSLATE_NOOP("keys", "Press the focused element"))},
        {keys_text(QT_TRANSLATE_NOOP("keys", "Arrow keys")), keys_text(QT_TRANSLATE_NOOP("keys", "Move between the large buttons and between commands"))},
        {keys_text(QT_TRANSLATE_NOOP("keys", "Enter in the report grid")), keys_text(QT_TRANSLATE_NOOP("keys", "The records behind the row"))},
        {keys_text(QT_TRANSLATE_NOOP("keys", "Alt+C")), keys_text(QT_TRANSLATE_NOOP("keys", "Connect (main screen)"))},
        {keys_text(QT_TRANSLATE_NOOP("keys", "Alt+D")), keys_text(QT_TRANSLATE_NOOP("keys", "Disconnect (main screen)"))},
        {keys_text(QT_TRANSLATE_NOOP("keys", "Escape, Backspace, Alt+Left")), keys_text(QT_TRANSLATE_NOOP("keys", "Back to the main screen"))},
        {keys_text(QT_TRANSLATE_NOOP("keys", "F5")), keys_text(QT_TRANSLATE_NOOP("keys", "GO on the report and alarm screens; elsewhere read the counts and rows afresh"))},
        {keys_text(QT_TRANSLATE_NOOP("keys", "F11")), keys_text(QT_TRANSLATE_NOOP("keys", "Bench board (alarm screen)"))},
        {keys_text(QT_TRANSLATE_NOOP("keys", "Ctrl+C")), keys_text(QT_TRANSLATE_NOOP("keys", "Copy the selected cells of a grid"))},
        {keys_text(QT_TRANSLATE_NOOP("keys", "Ctrl+S")), keys_text(QT_TRANSLATE_NOOP("keys", "Export the grid"))},
        {keys_text(QT_TRANSLATE_NOOP("keys", "Ctrl+P")), keys_text(QT_TRANSLATE_NOOP("keys", "Print the report (report screen)"))},
        {keys_text(QT_TRANSLATE_NOOP("keys", "Ctrl+Q")), keys_text(QT_TRANSLATE_NOOP("keys", "Quit"))},
        {keys_text(QT_TRANSLATE_NOOP("keys", "F1")), keys_text(QT_TRANSLATE_NOOP("keys", "This list of keys"))},
    };
}

void show_keys_help()
{
    QDialog dialog(dialog_parent());
    dialog.setWindowTitle(keys_text(QT_TRANSLATE_NOOP("keys", "Keys")));
    auto *layout = new QVBoxLayout(&dialog);
    QString html = QStringLiteral("<table cellspacing=\"4\">");
    // Both columns are escaped because the label reads the string as rich text, where a "<" or "&"
    // in a translation would be taken as markup.
    for (const auto &[k, what] : shortcut_list())
        html += QStringLiteral("<tr><td><b>%1</b></td><td>%2</td></tr>").arg(k.toHtmlEscaped(), what.toHtmlEscaped());
    html += QStringLiteral("</table>");
    auto *label = new QLabel(html, &dialog);
    label->setTextFormat(Qt::RichText);
    label->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    // Must come after setTextInteractionFlags, which sets the policy to click focus when keyboard
    // selection is on; the label would then be out of reach of Tab.
    label->setFocusPolicy(Qt::StrongFocus);
    layout->addWidget(label);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
    // The Close button has the reject role, so it is rejected, not accepted, that ends the dialog.
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    // Starts on Close rather than on the selectable label, so the window can be dismissed from the
    // keyboard at once.
    buttons->button(QDialogButtonBox::Close)->setFocus();
    run_modal(dialog);
}
