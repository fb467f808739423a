#include "shell/maindlg.h"

#include "db/session.h"
#include "draw/elements.h"
#include "draw/surface.h"
#include "grids/controller.h"
#include "kit/platform.h"
#include "reports/report.h"
#include "shell/screens.h"

#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QWindow>

// The drawing surface: covers the dialog's client area; its paint event draws
// the current screen (hover look only, never a click) and its mouse events go
// to the dialog's handlers in the dialog's client coordinates.
class SurfaceWidget : public QWidget {
public:
    explicit SurfaceWidget(CwinkvxDlg *dialog) : QWidget(dialog), m_dialog(dialog)
    {
        setMouseTracking(true);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        if (presenting_only()) {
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
        const int down = (QGuiApplication::mouseButtons() & Qt::LeftButton) ? 1 : 0;
        screen_event(0, pointer.x(), pointer.y(), down);
        s.target_dc = previous;
    }

    void mouseMoveEvent(QMouseEvent *event) override
    {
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

// Whether the platform can give us an off-screen antialiased frame at all.
bool drawing_layer_available()
{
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
    static const QCursor cursor(QPixmap(QStringLiteral(":/hand.png")), 0, 0);
    return cursor;
}
} // namespace

CwinkvxDlg::CwinkvxDlg(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Quorvel"));
    setWindowIcon(QIcon(QStringLiteral(":/icon.png")));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                   | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(false);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);

    m_surface = new SurfaceWidget(this);
    m_surface->setGeometry(0, 0, width(), height());
    surface().surface_widget = m_surface;
    the_main_window = this;
    set_dialog_parent(this);
    // A clear applied by the grid controller shows at once.
    set_screen_redraw_hook([] { screen_event(0, 0, 0, 0); });
    resize(MAIN_WIDTH, MAIN_HEIGHT);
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
    if (surface().surface_widget == m_surface)
        surface().surface_widget = nullptr;
    if (surface().target_dc && the_main_window == this)
        surface().target_dc = nullptr;
    if (dialog_parent() == this)
        set_dialog_parent(nullptr);
}

bool CwinkvxDlg::OnInitDialog()
{
    const QDate today = QDate::currentDate();
    report_from_text() = first_day_of_month_text(today);
    report_to_text() = last_day_of_month_text(today);

    the_main_window = this;
    surface().surface_widget = m_surface;
    set_dialog_parent(this);

    // Top-left corner at (0, 0), outer size 800 x 500 (frame included).
    const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    resize(MAIN_WIDTH - frame.left() - frame.right(), MAIN_HEIGHT - frame.top() - frame.bottom());
    move(0, 0);

    if (!drawing_layer_available()) {
        message_box(QStringLiteral("Can't initilze drawing layer"), MB_ICONERROR);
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
    // The window manager adds its frame once the window is mapped: bring the
    // outer size back to 800 x 500 then.
    QTimer::singleShot(0, this, [this] {
        const QSize outer = frameGeometry().size();
        if (outer != QSize(MAIN_WIDTH, MAIN_HEIGHT))
            resize(width() + MAIN_WIDTH - outer.width(), height() + MAIN_HEIGHT - outer.height());
        if (frameGeometry().topLeft() != QPoint(0, 0))
            move(0, 0);
    });
}

bool CwinkvxDlg::OnNotify(int id, NMHDR *header, long *result)
{
    if (id >= GRID_ID_BASE) {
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
    screen_event(0, x, y, leftDown ? 1 : 0);
    surface().target_dc = nullptr;
    chooseCursor();
}

void CwinkvxDlg::OnLButtonDown(int x, int y)
{
    prepareEvent();
    screen_event(0, x, y, 1);
    surface().target_dc = nullptr;
    chooseCursor();
}

void CwinkvxDlg::OnLButtonUp(int x, int y)
{
    prepareEvent();
    screen_event(1, x, y, 0);
    surface().target_dc = nullptr;
    chooseCursor();
}

void CwinkvxDlg::keyPressEvent(QKeyEvent *event)
{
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
    if (db_is_open())
        db_close();
    done(1000);
    event->accept();
}

void CwinkvxDlg::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    if (m_surface)
        m_surface->setGeometry(0, 0, width(), height());
    interaction().last_button_down = 1;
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
    if (the_main_window)
        QMetaObject::invokeMethod(the_main_window.data(), "close", Qt::QueuedConnection);
}

QString first_day_of_month_text(const QDate &today)
{
    return QString::asprintf("%02d/%02d/%04d", 1, today.month(), today.year());
}

QString last_day_of_month_text(const QDate &today)
{
    return QString::asprintf("%02d/%02d/%04d", today.daysInMonth(), today.month(), today.year());
}
