#include "kit/platform.h"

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

#include <sys/prctl.h>

namespace {
message_box_handler box_handler;
modal_handler dialog_handler;
menu_handler context_menu_handler;
QPointer<QWidget> parent_widget;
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
    box.setWindowTitle(application_title());
    box.setText(text);
    box.setIcon((type & MB_ICONERROR) ? QMessageBox::Critical : QMessageBox::NoIcon);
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
    if (!QApplication::instance())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ++wait_cursors;
}

void restore_cursor()
{
    while (wait_cursors > 0) {
        QApplication::restoreOverrideCursor();
        --wait_cursors;
    }
}

bool make_process_undumpable()
{
    return ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0;
}
