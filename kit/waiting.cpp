/*
 * Keeps the windows painted but closed to the user while a long wait runs. A wait_display puts an
 * event filter on the application object and starts a timer; the filter swallows input and holds
 * back closes, and the ticks bring up the overlay or the progress window. Both act only while the
 * waiting code lets Qt process events. The counters, the overlay pointer and the window let
 * through are shared by all waits without a lock, so they belong to the GUI thread.
 * drop_queued_input uses a filter of its own for input that queued up meanwhile.
 */
#include "kit/waiting.h"

#include "kit/platform.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

namespace {

constexpr int SHOW_AFTER_MS = 300;
constexpr int TICK_MS = 100;

int active_waits = 0;
int swallowing_waits = 0; // waits whose filter is installed
// A running total over the waits and drop_queued_input, never reset: the figure for one wait is
// the difference of two readings. It counts events, mouse moves included, not key presses alone.
int swallowed = 0;
QPointer<QWidget> shown_overlay;
QPointer<QWidget> input_window; // its input goes through a wait

bool is_user_input(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return true;
    default:
        return false;
    }
}

} // namespace

struct wait_display::parts : public QObject {
    std::function<void()> cancel;
    QElapsedTimer clock;
    QTimer tick;
    QPointer<QFrame> overlay;
    QLabel *label = nullptr;
    // Guarded pointers, as a window may be destroyed before the wait ends. A window is listed
    // once, however often its close was asked for.
    QList<QPointer<QWidget>> held_closes;
    bool swallowing = false; // the input filter is installed

    bool inside_overlay(QObject *watched) const
    {
        auto *w = qobject_cast<QWidget *>(watched);
        return w && overlay && (w == overlay || overlay->isAncestorOf(w));
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Window-level events reach the widgets afterwards and are judged there.
        if (!watched->isWidgetType())
            return false;
        const QEvent::Type type = event->type();
        if (type == QEvent::Close) {
            auto *w = static_cast<QWidget *>(watched);
            if (w->isWindow()) {
                if (!held_closes.contains(w))
                    held_closes.append(w);
                // A close event starts out accepted; if it were filtered without being ignored,
                // QWidget::close would go on and hide the window.
                event->ignore();
                return true;
            }
            return false;
        }
        if (!is_user_input(type))
            return false;
        // Tested before the exceptions below, so that Escape reaches cancel from the overlay and
        // the progress window too. A held key repeats, so cancel has to stand several calls.
        if (type == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            ++swallowed;
            if (cancel)
                cancel();
            return true;
        }
        // Mouse events get through to the overlay, or its button could not be clicked; key presses
        // and releases do not.
        if (inside_overlay(watched) && type != QEvent::KeyPress && type != QEvent::KeyRelease)
            return false;
        if (input_window && static_cast<QWidget *>(watched)->window() == input_window)
            return false;
        ++swallowed;
        return true;
    }

    // Done on each tick that shows the overlay, since its text and the host's size can change.
    // Centred, 12 pixels above the bottom edge: a 300 by 40 overlay in an 800 by 600 host goes to
    // x 250, y 548.
    void place()
    {
        if (!overlay)
            return;
        QWidget *host = overlay->parentWidget();
        overlay->adjustSize();
        const QSize size = overlay->sizeHint();
        overlay->setGeometry((host->width() - size.width()) / 2, host->height() - size.height() - 12, size.width(),
                             size.height());
    }

    void on_tick()
    {
        const qint64 elapsed = clock.elapsed();
        if (elapsed < SHOW_AFTER_MS)
            return;
        // A progress window with its own Cancel stands for the overlay: shown
        // in its place, never beside it.
        if (input_window) {
            if (overlay)
                overlay->hide();
            if (!input_window->isVisible())
                input_window->show();
            return;
        }
        // Made on the first tick that needs it, and again if the host was destroyed and took the
        // overlay along. Without a dialog parent the next tick tries again.
        if (!overlay) {
            QWidget *host = dialog_parent();
            if (!host)
                return;
            auto *frame = new QFrame(host);
            frame->setObjectName(QStringLiteral("wait_overlay"));
            frame->setFrameShape(QFrame::Box);
            frame->setAutoFillBackground(true);
            QPalette pal = frame->palette();
            pal.setColor(QPalette::Window, Qt::white);
            frame->setPalette(pal);
            auto *layout = new QHBoxLayout(frame);
            label = new QLabel(frame);
            auto *button = new QPushButton(QCoreApplication::translate("waiting", "Cancel"), frame);
            button->setFocusPolicy(Qt::NoFocus);
            QObject::connect(button, &QPushButton::clicked, this, [this] {
                if (cancel)
                    cancel();
            });
            layout->addWidget(label);
            layout->addWidget(button);
            overlay = frame;
            shown_overlay = frame;
        }
        label->setText(wait_display_text(elapsed));
        place();
        overlay->raise();
        overlay->show();
    }
};

wait_display::wait_display(std::function<void()> cancel) : d(new parts)
{
    ++active_waits;
    d->cancel = std::move(cancel);
    d->clock.start();
    if (QCoreApplication *app = QCoreApplication::instance())
        app->installEventFilter(d);
    d->swallowing = true;
    ++swallowing_waits;
    d->tick.setInterval(TICK_MS);
    QObject::connect(&d->tick, &QTimer::timeout, d, [this] { d->on_tick(); });
    d->tick.start();
}

// May follow another suspend, as it does when the destructor ends a suspended wait: the flag keeps
// swallowing_waits from being lowered twice. The timer stops too, or its next tick would show the
// overlay again over the prompt.
void wait_display::suspend()
{
    if (d->swallowing) {
        d->swallowing = false;
        --swallowing_waits;
    }
    d->tick.stop();
    if (QCoreApplication *app = QCoreApplication::instance())
        app->removeEventFilter(d);
    if (d->overlay)
        d->overlay->hide();
}

void wait_display::resume()
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->installEventFilter(d);
    if (!d->swallowing) {
        d->swallowing = true;
        ++swallowing_waits;
    }
    // The time starts anew, so the overlay stays away for another 300 ms and the time spent in the
    // prompt is not counted.
    d->clock.restart();
    d->tick.start();
}

wait_display::~wait_display()
{
    --active_waits;
    suspend();
    delete d->overlay.data();
    // Queued, so that the windows close from the event loop, after this wait's filter is gone, and
    // not inside the destructor.
    for (const QPointer<QWidget> &w : std::as_const(d->held_closes))
        if (w)
            QMetaObject::invokeMethod(w.data(), "close", Qt::QueuedConnection);
    delete d;
}

wait_input_window::wait_input_window(QWidget *window)
{
    input_window = window;
}

wait_input_window::~wait_input_window()
{
    input_window = nullptr;
}

bool wait_display_active()
{
    return active_waits > 0;
}

bool wait_display_swallowing()
{
    return swallowing_waits > 0;
}

QString wait_display_text(qint64 elapsed_ms)
{
    // One decimal is shown: 1234 ms gives "1.2".
    return QCoreApplication::translate("waiting", "Waiting for the database: %1 s").arg(double(elapsed_ms) / 1000.0, 0, 'f', 1);
}

int wait_display_swallowed()
{
    return swallowed;
}

QWidget *wait_display_overlay()
{
    return shown_overlay.data();
}

QWidget *wait_input_window_shown()
{
    return input_window.data();
}

namespace {
// Swallows user input while queued input is dropped.
struct input_dropper : public QObject {
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A close request passes here, unlike in a wait, which holds it back.
        if (!watched->isWidgetType() || !is_user_input(event->type()))
            return false;
        ++swallowed;
        return true;
    }
};
} // namespace

void drop_queued_input()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    input_dropper dropper;
    app->installEventFilter(&dropper);
    // Twice: the platform turns what it read into events in the first pass.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    app->removeEventFilter(&dropper);
}
