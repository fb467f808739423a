#include "shell/maindlg.h"

#include "db/localcopy.h"
#include "db/session.h"
#include "draw/elements.h"
#include "draw/surface.h"
#include "draw/theme.h"
#include "grids/controller.h"
#include "gridview/notify.h"
#include "gridview/gridctrl.h"
#include "kit/platform.h"
#include "kit/settings.h"
#include "kit/waiting.h"
#include "reports/report.h"
#include "reports/reportchart.h"
#include "reports/resultgrid.h"
#include "shell/alarmwatch.h"
#include "shell/board.h"
#include "shell/dataout.h"
#include "shell/dbprompt.h"
#include "shell/screen_tables.h"
#include "shell/screenkeys.h"
#include "shell/screens.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <algorithm>

// The drawing surface: covers the dialog's client area; its paint event draws
// the current screen (hover look only, never a click) and its mouse events go
// to the dialog's handlers in the dialog's client coordinates.
class SurfaceWidget : public QWidget {
public:
    explicit SurfaceWidget(CwinkvxDlg *dialog) : QWidget(dialog), m_dialog(dialog)
    {
        // Tracking delivers moves with no button held, which the hover look needs. The two
        // attributes stop Qt from erasing behind the widget, so paintEvent has to cover the whole
        // area itself. Without a focus policy, a click on the surface leaves the keyboard focus
        // where it was.
        setMouseTracking(true);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const painting_scope painting;
        QPainter painter(this);
        if (presenting_only()) {
            copy_frame_to(painter);
            return;
        }
        // While a statement runs, a repaint shows the last finished frame (a
        // drawing pass could start another statement); a half-drawn one is
        // left as the window already shows it. So is a repaint while a pass
        // draws its elements (a child's synchronous repaint paints the
        // surface's pending parts too): a pass of its own would redraw the
        // frame under the interrupted one, which then draws its remaining
        // elements a second time on top. A dialog opened by a click comes
        // after the drawing: its repaints redraw the screen.
        if (db_busy() || drawing_elements()) {
            if (frame_finished())
                copy_frame_to(painter);
            return;
        }
        surface_state &s = surface();
        QPainter *const previous = s.target_dc;
        painter.fillRect(rect(), Qt::white);
        s.client_width = m_dialog->width();
        s.client_height = m_dialog->height();
        s.target_dc = &painter;
        const QPoint pointer = m_dialog->mapFromGlobal(QCursor::pos());
        const pointer_button down = (QGuiApplication::mouseButtons() & Qt::LeftButton) ? BUTTON_DOWN : BUTTON_UP;
        screen_event(POINTER_MOVE, pointer.x(), pointer.y(), down);
        s.target_dc = previous;
    }

    void mouseMoveEvent(QMouseEvent *event) override
    {
        // A move event reports no single button, so the held ones are read from the buttons()
        // mask; press and release below ask for the one button that changed.
        const QPoint p = client_position(event);
        m_dialog->OnMouseMove(p.x(), p.y(), (event->buttons() & Qt::LeftButton) != 0);
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        const QPoint p = client_position(event);
        m_dialog->OnLButtonDown(p.x(), p.y());
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        const QPoint p = client_position(event);
        m_dialog->OnLButtonUp(p.x(), p.y());
    }

    // The pointer gone (out of the window, or onto a grid): no element keeps
    // the hover look. A drag keeps its pressed look until the release.
    void leaveEvent(QEvent *event) override
    {
        QWidget::leaveEvent(event);
        // From the event loop: a leave also comes inside a pass (a grid shown
        // over the surface), which must not start another.
        QTimer::singleShot(0, this, [this] {
            if (!underMouse() && !(QGuiApplication::mouseButtons() & Qt::LeftButton))
                m_dialog->OnMouseMove(-1, -1, false);
        });
    }

    // The second press of a double click is not forwarded.
    void mouseDoubleClickEvent(QMouseEvent *) override {}

private:
    QPoint client_position(const QMouseEvent *event) const
    {
        return mapTo(m_dialog, event->position().toPoint());
    }

    CwinkvxDlg *m_dialog;
};

namespace {
QPointer<CwinkvxDlg> the_main_window;
constexpr int MAIN_WIDTH = 800;
constexpr int MAIN_HEIGHT = 500;
// How often and how many times the window looks for its frame after showing.
constexpr int FRAME_CHECK_MS = 50;
constexpr int FRAME_CHECKS = 40;

// Whether the platform can give us an off-screen antialiased frame at all.
bool drawing_layer_available()
{
    // One pixel is enough to try both steps that can fail: allocating the image and starting a
    // painter on it.
    QImage probe(1, 1, QImage::Format_ARGB32_Premultiplied);
    if (probe.isNull())
        return false;
    QPainter painter;
    if (!painter.begin(&probe))
        return false;
    painter.end();
    return true;
}

const QCursor &hand_cursor()
{
    // Built on the first call and not at load time, because a QPixmap needs the application object
    // to exist. The hot spot is the image's top-left pixel.
    static const QCursor cursor(QPixmap(QStringLiteral(":/hand.png")), 0, 0);
    return cursor;
}
} // namespace

CwinkvxDlg::CwinkvxDlg(QWidget *parent) : QDialog(parent)
{
    install_database_prompt();
    setWindowTitle(application_title());
    setWindowIcon(QIcon(QStringLiteral(":/icon.png")));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                   | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(false);
    QPalette pal = palette();
    // White, or the page of a dark palette (the drawn screens' background).
    pal.setColor(QPalette::Window, QColor::fromRgb(current_theme().page));
    setPalette(pal);
    setAutoFillBackground(true);

    m_surface = new SurfaceWidget(this);
    m_surface->setGeometry(0, 0, width(), height());
    surface().surface_widget = m_surface;
    the_main_window = this;
    set_dialog_parent(this);
    // Keys, focus ring and assistive tools over the drawn elements.
    install_screen_keys(this, m_surface);
    // A clear applied by the grid controller shows at once.
    set_screen_redraw_hook([] { screen_event(POINTER_MOVE, 0, 0, BUTTON_UP); });
    set_report_chart_menu_hook(grid_context_menu);
    // A connection found lost while idle shows at once.
    db_set_state_hook([] { invalidate_surface(); });
    // The local copy's progress on the main screen (once for the process).
    [[maybe_unused]] static const bool copy_shown = (add_local_copy_listener([] { invalidate_surface(); }), true);
    resize(MAIN_WIDTH, MAIN_HEIGHT);
    qApp->installEventFilter(this);
    start_alarm_watch(this);
}

void CwinkvxDlg::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::ActivationChange)
        alarm_list_looked_at();
}

CwinkvxDlg::~CwinkvxDlg()
{
    if (!m_destroyed) {
        m_destroyed = true;
        if (screen_machine().shown_screen)
            release_screen(screen_machine().shown_screen);
        release_surface();
    }
    hide_progress();
    // Each global is cleared only while it still refers to this dialog. If another dialog has
    // registered itself since, its surface, parent role and state hook stay in place.
    if (surface().surface_widget == m_surface)
        surface().surface_widget = nullptr;
    if (surface().target_dc && the_main_window == this)
        surface().target_dc = nullptr;
    if (dialog_parent() == this)
        set_dialog_parent(nullptr);
    if (the_main_window == this)
        db_set_state_hook({});
}

bool CwinkvxDlg::OnInitDialog()
{
    const QDate today = QDate::currentDate();
    report_from_text() = first_day_of_month_text(today);
    report_to_text() = last_day_of_month_text(today);
    restore_report_choices();

    the_main_window = this;
    surface().surface_widget = m_surface;
    set_dialog_parent(this);

    place_window();

    if (!drawing_layer_available()) {
        message_box(QCoreApplication::translate("maindlg", "Can't initilze drawing layer"), MB_ICONERROR);
        QMetaObject::invokeMethod(this, [this] { done(IDCANCEL); }, Qt::QueuedConnection);
    }
    return true;
}

void CwinkvxDlg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_initialised || event->spontaneous())
        return;
    m_initialised = true;
    OnInitDialog();
    // The window manager adds its frame after the window is mapped: once it
    // is known, the whole window (title bar included) is moved in if needed.
    m_frame_checks = 0;
    QTimer::singleShot(FRAME_CHECK_MS, this, [this] { keep_frame_on_screen(); });
}

QRect CwinkvxDlg::inside_on_screen() const
{
    // Where the window's inside really is: the platform is asked (a position
    // the window manager chose may not have reached the widget yet).
    return QRect(mapToGlobal(QPoint(0, 0)), size());
}

void CwinkvxDlg::keep_frame_on_screen()
{
    QWindow *handle = windowHandle();
    if (!handle || !isVisible())
        return;
    const QMargins frame = handle->frameMargins();
    // No frame yet: a window manager may still be adding it; without one
    // the window has none.
    if (frame.isNull() && ++m_frame_checks < FRAME_CHECKS) {
        QTimer::singleShot(FRAME_CHECK_MS, this, [this] { keep_frame_on_screen(); });
        return;
    }
    const QScreen *display = screen();
    if (!display)
        return;
    const QRect available = display->availableGeometry();
    const QRect inside = inside_on_screen();
    const QRect outer = inside.marginsAdded(frame);
    if (available.contains(outer))
        return;
    if (!m_placed_from_memory || m_resized_since_placed || size() != m_placed_size) {
        // The designed size (already within the area), or resized since it
        // was placed (not ours to undo): only its top-left corner, title bar
        // included, is brought onto the area.
        const int x = std::max(available.left(), std::min(outer.left(), available.right() + 1 - outer.width()));
        const int y = std::max(available.top(), std::min(outer.top(), available.bottom() + 1 - outer.height()));
        if (QPoint(x, y) != outer.topLeft())
            setGeometry(QRect(QPoint(x + frame.left(), y + frame.top()), size()));
        return;
    }
    const QRect placed = main_window_placement(available, outer).marginsRemoved(frame);
    if (placed.isValid())
        setGeometry(placed);
}

QRect remembered_window_rect(const QString &text)
{
    // A missing setting arrives as an empty text, which splits into one empty part and is turned
    // down by the count. "120, 80, 800, 500" is accepted, since each part is trimmed.
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 4)
        return QRect();
    int v[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        v[i] = parts[i].trimmed().toInt(&ok);
        if (!ok)
            return QRect();
    }
    // Only the size is checked here. The position may be negative or off the screen, as
    // main_window_placement moves the rectangle inside the available area.
    if (v[2] < 100 || v[3] < 60 || v[2] > 100000 || v[3] > 100000)
        return QRect();
    return QRect(v[0], v[1], v[2], v[3]);
}

QRect main_window_placement(const QRect &available, const QRect &remembered)
{
    if (remembered.isValid()) {
        if (!available.isValid())
            return remembered;
        // Within the available area: no larger, and moved in from its edges.
        QRect r(remembered.topLeft(),
                QSize(std::min(remembered.width(), available.width()), std::min(remembered.height(), available.height())));
        // QRect::right() is left + width - 1, hence the + 1. With 1920 x 1040 available at 0,0 and
        // 800 x 500 remembered at 1500,-20, left is held to 0..1120 and becomes 1120, and top is
        // held to 0..540 and becomes 0. The size must be cut first: otherwise the upper limit
        // could fall below the lower one, which std::clamp does not allow.
        r.moveLeft(std::clamp(r.left(), available.left(), available.right() + 1 - r.width()));
        r.moveTop(std::clamp(r.top(), available.top(), available.bottom() + 1 - r.height()));
        return r;
    }
    if (!available.isValid())
        return QRect(0, 0, MAIN_WIDTH, MAIN_HEIGHT);
    return QRect(available.topLeft(),
                 QSize(std::min(MAIN_WIDTH, available.width()), std::min(MAIN_HEIGHT, available.height())));
}

void CwinkvxDlg::place_window()
{
    // The remembered rectangle is the window's inside (the frame excluded),
    // which the window manager frames anew at each start.
    const QScreen *display = screen();
    const QRect remembered =
        remembered_window_rect(read_setting(QStringLiteral("window"), QStringLiteral("geometry"), QString()));
    const QRect placed = main_window_placement(display ? display->availableGeometry() : QRect(), remembered);
    m_placed_size = placed.size();
    m_resized_since_placed = false;
    m_placed_from_memory = remembered.isValid();
    set_minimum_client_size(this);
    if (remembered.isValid()) {
        setGeometry(placed);
    } else {
        // The first time: the window's top-left corner (its frame's) at the
        // area's, the designed size with the frame where the frame is known
        // already, else the inside at that size.
        const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
        resize(std::max(1, placed.width() - frame.left() - frame.right()),
               std::max(1, placed.height() - frame.top() - frame.bottom()));
        m_placed_size = size();
        move(placed.topLeft());
    }
}

bool CwinkvxDlg::OnNotify(int id, NMHDR *header, long *result)
{
    // The report grid's clicks and Enter are answered here and don't reach grid_notify; its other
    // notifications go on to the branch below.
    if (id == GRID_ID_BASE + REPORT_PANE_ID && header &&
        (header->code == NM_CLICK || header->code == NM_DBLCLK || header->code == NM_RETURN)) {
        // A click selects; a double click or Enter opens the records behind
        // the row, once the event is over (the report grid goes when the
        // screen changes).
        if (header->code != NM_CLICK) {
            // The row number is copied out now, so the delayed call does not depend on the header
            // still existing when the timer fires.
            const int row = reinterpret_cast<const NM_GRIDVIEW *>(header)->iRow;
            QTimer::singleShot(0, this, [row] { open_report_row(row); });
        }
        if (result)
            *result = 0;
        return true;
    }
    if (id >= GRID_ID_BASE) {
        // A right click outside the range headers opens the grid's menu.
        if (header && header->code == NM_RCLICK) {
            const auto *view = reinterpret_cast<const NM_GRIDVIEW *>(header);
            // A right click on row 0 of a range column is left to grid_notify. Elsewhere it counts
            // as handled even when no menu opens, as for a negative row.
            if (!(view->iRow == 0 && is_range_column(id, view->iColumn))) {
                if (auto *grid = qobject_cast<CGridCtrl *>(header->hwndFrom); grid && view->iRow >= 0)
                    grid_context_menu(grid, QCursor::pos());
                if (result)
                    *result = 0;
                return true;
            }
        }
        const long r = grid_notify(header);
        if (result)
            *result = r;
        return true;
    }
    return false;
}

void CwinkvxDlg::prepareEvent()
{
    surface_state &s = surface();
    s.client_width = width();
    s.client_height = height();
    s.target_dc = nullptr;
}

void CwinkvxDlg::OnMouseMove(int x, int y, bool leftDown)
{
    grid_notify(nullptr);
    prepareEvent();
    screen_event(POINTER_MOVE, x, y, leftDown ? BUTTON_DOWN : BUTTON_UP);
    surface().target_dc = nullptr;
    chooseCursor();
}

void CwinkvxDlg::OnLButtonDown(int x, int y)
{
    prepareEvent();
    // A press travels as a move with the button down; the release handler is the one that sends
    // POINTER_RELEASE.
    screen_event(POINTER_MOVE, x, y, BUTTON_DOWN);
    surface().target_dc = nullptr;
    chooseCursor();
}

void CwinkvxDlg::OnLButtonUp(int x, int y)
{
    const uint32_t statements = db_session().statements_executed;
    prepareEvent();
    screen_event(POINTER_RELEASE, x, y, BUTTON_UP);
    surface().target_dc = nullptr;
    chooseCursor();
    if (db_session().statements_executed != statements)
        drop_queued_input();
}

bool CwinkvxDlg::handleKey(QKeyEvent *event)
{
    const QKeyCombination key = event->keyCombination();
    const auto is = [&key](Qt::KeyboardModifiers modifiers, Qt::Key k) { return key == QKeyCombination(modifiers, k); };
    // Tab, Enter, Space, the arrows and F1 over the drawn elements.
    if (screen_key(event))
        return true;
    const int state = screen_machine().screen_state;
    int code = -1;
    if (is(Qt::ControlModifier, Qt::Key_S)) {
        export_grid(panes().current_grid);
        return true;
    }
    if (is(Qt::ControlModifier, Qt::Key_P) && state == SCREEN_REPORT) {
        print_report(panes().current_grid);
        return true;
    }
    if (is(Qt::ControlModifier, Qt::Key_Q)) {
        post_close();
        return true;
    }
    if (is(Qt::NoModifier, Qt::Key_F11) && state == SCREEN_ALARMS) {
        open_board();
        return true;
    }
    if (state == SCREEN_MAIN) {
        if (is(Qt::AltModifier, Qt::Key_C))
            code = click_code::CONNECT;
        else if (is(Qt::AltModifier, Qt::Key_D))
            code = click_code::DISCONNECT;
    } else if (is(Qt::NoModifier, Qt::Key_Escape) || is(Qt::NoModifier, Qt::Key_Backspace) ||
               is(Qt::AltModifier, Qt::Key_Left)) {
        code = click_code::BACK;
    } else if (is(Qt::NoModifier, Qt::Key_F5) && state == SCREEN_REPORT) {
        code = click_code::REPORT_GO;
    } else if (is(Qt::NoModifier, Qt::Key_F5) && state == SCREEN_ALARMS) {
        code = click_code::ALARM_GO;
    }
    if (code < 0 && is(Qt::NoModifier, Qt::Key_F5)) {
        // Elsewhere F5 reads the counts and rows afresh.
        prepareEvent();
        refresh_screen();
        surface().target_dc = nullptr;
        return true;
    }
    if (code < 0)
        return false;
    const uint32_t statements = db_session().statements_executed;
    prepareEvent();
    screen_command(code);
    surface().target_dc = nullptr;
    chooseCursor();
    if (db_session().statements_executed != statements)
        drop_queued_input();
    return true;
}

bool CwinkvxDlg::eventFilter(QObject *watched, QEvent *event)
{
    // Keys of this window's widgets, before the focused one takes them; an
    // in-place editor and other windows (the dialogs) keep their own keys.
    if (event->type() == QEvent::KeyPress) {
        // Qt also delivers a key press to the native window object, which is no QWidget. The cast
        // gives null for it, so the key is not acted on twice.
        auto *widget = qobject_cast<QWidget *>(watched);
        if (widget && widget->window() == this && !qobject_cast<QLineEdit *>(widget) &&
            handleKey(static_cast<QKeyEvent *>(event))) {
            event->accept();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void CwinkvxDlg::keyPressEvent(QKeyEvent *event)
{
    // QDialog would press a default button on Enter and call reject() on Escape. Both are
    // swallowed here, and other keys go straight to QWidget, past QDialog's handling.
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        event->accept();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void CwinkvxDlg::closeEvent(QCloseEvent *event)
{
    // Where the window's inside is, for the next opening (a maximised or full
    // screen window: where it returns to).
    const QRect inside = isMaximized() || isFullScreen() ? normalGeometry() : inside_on_screen();
    if (inside.isValid())
        write_setting(QStringLiteral("window"), QStringLiteral("geometry"),
                      QStringLiteral("%1,%2,%3,%4").arg(inside.x()).arg(inside.y()).arg(inside.width()).arg(inside.height()));
    if (db_is_open())
        db_close();
    done(1000);
    event->accept();
}

void CwinkvxDlg::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    if (m_placed_size.isValid() && size() != m_placed_size)
        m_resized_since_placed = true;
    if (m_surface)
        m_surface->setGeometry(0, 0, width(), height());
    interaction().last_button_down = BUTTON_DOWN;
}

void CwinkvxDlg::paintEvent(QPaintEvent *event)
{
    QDialog::paintEvent(event);
}

void CwinkvxDlg::chooseCursor()
{
    restore_cursor();
    if (!m_surface)
        return;
    // The cursor is set on the surface and not on the dialog, because the surface is the widget
    // under the pointer. This reads the state left by the event just handled, so the handlers call
    // it last.
    if (interaction().pointer_over_button == 1)
        m_surface->setCursor(hand_cursor());
    else
        m_surface->unsetCursor();
}

QWidget *main_window()
{
    return the_main_window.data();
}

void post_close()
{
    // Goes through closeEvent like the title bar's button, so the geometry is stored and the
    // database closed. Without a window nothing happens.
    if (the_main_window)
        QMetaObject::invokeMethod(the_main_window.data(), "close", Qt::QueuedConnection);
}

QString first_day_of_month_text(const QDate &today)
{
    return QString::asprintf("%02d/%02d/%04d", 1, today.month(), today.year());
}

QString last_day_of_month_text(const QDate &today)
{
    // daysInMonth() knows leap years, so February gives 29 in 2024 and 28 in 2023.
    return QString::asprintf("%02d/%02d/%04d", today.daysInMonth(), today.month(), today.year());
}
