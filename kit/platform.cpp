#include "kit/platform.h"

#include "kit/waiting.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QMenu>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <cstddef>
#include <cstring>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
message_box_handler box_handler;
modal_handler dialog_handler;
menu_handler context_menu_handler;
// The QPointer turns null when the widget is destroyed, so a later dialog opens without a parent
// instead of with a dangling one.
QPointer<QWidget> parent_widget;
// Counts the overrides pushed by set_wait_cursor, so that restore_cursor pops that many and no
// more from Qt's cursor stack.
int wait_cursors = 0;

// Abort, Retry and Ignore have no cancel answer: the Escape key and the close
// box do nothing (the box would otherwise take them as its one reject button,
// Abort, which ends the process).
class answer_required : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Close) {
            // A close event starts out accepted; filtering it without this call would still let
            // the box close.
            event->ignore();
            return true;
        }
        if (event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent *>(event)->matches(QKeySequence::Cancel)) {
            event->accept();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
};
// Keeps a box above the program's progress windows while it is open, with or
// without a window manager: the window of a wait (wait_input_window) already
// shown is hidden for the box's time, and one that shows meanwhile is hidden
// at once; it comes back when the box closes. (Without a window manager a
// window shown later takes the keyboard, and raising the box does not give it
// back.) A dialog the box is about (a form refused) stays.
class kept_above : public QObject {
public:
    explicit kept_above(QWidget *box) : QObject(box), box(box)
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (covers(w))
                set_aside(w);
        QApplication::instance()->installEventFilter(this);
    }
    ~kept_above() override
    {
        for (const QPointer<QWidget> &w : std::as_const(aside))
            if (w)
                w->show();
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType() && covers(static_cast<QWidget *>(watched))) {
            QPointer<QWidget> w = static_cast<QWidget *>(watched);
            QTimer::singleShot(0, box, [this, w] {
                if (w && covers(w))
                    set_aside(w);
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // A progress window of the program, shown.
    bool covers(QWidget *w) const
    {
        return w && w == wait_input_window_shown() && w != box && w->isWindow() && w->isVisible() &&
               w != parent_widget.data() && !box->isAncestorOf(w) && !w->isAncestorOf(box);
    }
    void set_aside(QWidget *w)
    {
        aside << w;
        w->hide();
        // The keyboard it held goes to the box.
        QTimer::singleShot(0, box, [b = box] {
            b->raise();
            b->activateWindow();
        });
    }
    QWidget *box;
    QList<QPointer<QWidget>> aside;
};
} // namespace

QString application_title()
{
    return QCoreApplication::translate("platform", "Quorvel");
}

int message_box(const QString &text, unsigned type)
{
    if (box_handler)
        return box_handler(text, type);
    QMessageBox box(parent_widget);
    const kept_above above(&box);
    box.setWindowTitle(application_title());
    box.setText(text);
    box.setIcon((type & MB_ICONERROR)         ? QMessageBox::Critical
                : (type & MB_ICONINFORMATION) ? QMessageBox::Information
                                              : QMessageBox::NoIcon);
    if ((type & 0xF) == MB_ABORTRETRYIGNORE) {
        box.setStandardButtons(QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore);
        box.setDefaultButton(QMessageBox::Retry); // a reflex Enter never ends the program
        box.installEventFilter(new answer_required(&box));
    } else {
        box.setStandardButtons(QMessageBox::Ok);
    }
    switch (box.exec()) {
    case QMessageBox::Abort: return IDABORT;
    case QMessageBox::Retry: return IDRETRY;
    case QMessageBox::Ignore: return IDIGNORE;
    case QMessageBox::Ok: return IDOK;
    default: return IDCANCEL;
    }
}

void set_message_box_handler(message_box_handler handler)
{
    box_handler = std::move(handler);
}

int run_modal(QDialog &dialog)
{
    if (dialog_handler) {
        // As after exec(), the window that was active is active again.
        QPointer<QWidget> active = QApplication::activeWindow();
        dialog.show();
        const int result = dialog_handler(dialog);
        dialog.hide();
        // The handler may have destroyed that window, which leaves the QPointer null.
        if (active && active != &dialog)
            active->activateWindow();
        return result;
    }
    return dialog.exec();
}

void set_modal_handler(modal_handler handler)
{
    dialog_handler = std::move(handler);
}

QAction *run_menu(QMenu &menu, const QPoint &global_pos)
{
    if (context_menu_handler)
        return context_menu_handler(menu);
    return menu.exec(global_pos);
}

void set_menu_handler(menu_handler handler)
{
    context_menu_handler = std::move(handler);
}

QString documents_folder()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return folder.isEmpty() || !QDir(folder).exists() ? QDir::homePath() : folder;
}

QString ask_save_file_name(const QString &title, const QString &filter, const QString &suffix,
                           const QString &proposed)
{
    const QString folder = documents_folder();
    QFileDialog dialog(parent_widget, title, folder, filter);
    if (!proposed.isEmpty())
        dialog.selectFile(QDir(folder).filePath(proposed));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(suffix);
    // A name typed without a suffix takes the chosen type's ("*.xlsx").
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString &filter) {
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("\\*\\.([A-Za-z0-9]+)")).match(filter);
        if (m.hasMatch())
            dialog.setDefaultSuffix(m.captured(1));
    });
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (run_modal(dialog) != QDialog::Accepted)
        return QString();
    const QStringList files = dialog.selectedFiles();
    return files.isEmpty() ? QString() : files.first();
}

void set_dialog_parent(QWidget *parent)
{
    parent_widget = parent;
}

QWidget *dialog_parent()
{
    return parent_widget;
}

void set_wait_cursor()
{
    // Without an application object no override is pushed, so the count must not rise either.
    if (!QApplication::instance())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ++wait_cursors;
}

void restore_cursor()
{
    // Qt stacks override cursors, so three calls of set_wait_cursor need three pops; one call here
    // unwinds them all.
    while (wait_cursors > 0) {
        QApplication::restoreOverrideCursor();
        --wait_cursors;
    }
}

bool make_process_undumpable()
{
    return ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0;
}

namespace {

// A Unix socket at path (or, with abstract, in the abstract namespace) that
// accepts a connection.
bool socket_answers(const QByteArray &path, bool abstract)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const qsizetype offset = abstract ? 1 : 0;
    if (path.isEmpty() || path.size() + offset >= qsizetype(sizeof address.sun_path))
        return false;
    std::memcpy(address.sun_path + offset, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const socklen_t length = socklen_t(offsetof(sockaddr_un, sun_path) + size_t(offset + path.size()));
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), length) == 0;
    ::close(fd);
    return ok;
}

bool x_display_answers(const QByteArray &display)
{
    if (display.isEmpty())
        return false;
    if (display.startsWith('/'))
        return true; // a socket path of the system's own convention
    const qsizetype colon = display.lastIndexOf(':');
    if (colon < 0)
        return false;
    const QByteArray host = display.left(colon);
    if (!host.isEmpty() && host != "unix")
        return true; // a remote display: Qt's to reach, nothing looked up here
    QByteArray number = display.mid(colon + 1);
    number = number.left(number.indexOf('.') < 0 ? number.size() : number.indexOf('.'));
    bool ok = false;
    number.toUInt(&ok);
    if (!ok)
        return false;
    const QByteArray path = "/tmp/.X11-unix/X" + number;
    return socket_answers(path, false) || socket_answers(path, true);
}

bool wayland_answers()
{
    QByteArray name = qgetenv("WAYLAND_DISPLAY");
    if (name.isEmpty())
        return false;
    if (!name.startsWith('/')) {
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        if (runtime.isEmpty())
            return false;
        name = runtime + '/' + name;
    }
    return socket_answers(name, false);
}

} // namespace

QString display_unavailable_reason(int argc, char **argv)
{
    QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    QByteArray display = qgetenv("DISPLAY");
    for (int i = 1; i + 1 < argc; ++i) {
        const QByteArray option = argv[i];
        if (option == "-platform" || option == "--platform")
            platform = argv[i + 1];
        else if (option == "-display" || option == "--display")
            display = argv[i + 1];
    }
    // Qt tries the platforms of a list in order.
    const QList<QByteArray> names = platform.isEmpty() ? QList<QByteArray>{"xcb", "wayland"} : platform.split(';');
    for (const QByteArray &entry : names) {
        const QByteArray name = entry.left(entry.indexOf(':') < 0 ? entry.size() : entry.indexOf(':')).trimmed();
        if (name == "xcb") {
            if (x_display_answers(display))
                return QString();
        } else if (name.startsWith("wayland")) {
            if (wayland_answers())
                return QString();
        } else if (!name.isEmpty()) {
            return QString();
        }
    }
    if (display.isEmpty() && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return QCoreApplication::translate("display", "neither DISPLAY nor WAYLAND_DISPLAY is set");
    return QCoreApplication::translate("display", "no display answers (DISPLAY \"%1\", WAYLAND_DISPLAY \"%2\")")
        .arg(QString::fromLocal8Bit(display), qEnvironmentVariable("WAYLAND_DISPLAY"));
}
