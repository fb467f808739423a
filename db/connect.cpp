/*
 * Asks for the connection details in a modal dialog and opens the session with them. The dialog's
 * public fields carry the values both ways: connect_command fills them from the settings,
 * showEvent copies them into the widgets, and accept copies the edits back for saving and
 * connecting.
 */
#include "db/connect.h"

#include "db/session.h"
#include "kit/platform.h"
#include "kit/settings.h"
#include "ui_connect.h"

#include <QShowEvent>

namespace dialogs {

connect::connect(QWidget *parent) : QDialog(parent), ui(new Ui::connect)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
}

connect::~connect()
{
    delete ui;
}

// The fields are read before QDialog::accept ends the modal loop, so the caller finds the edited
// values; a cancelled dialog leaves them as they were.
void connect::accept()
{
    server = ui->server->text();
    dbname = ui->dbname->text();
    username = ui->username->text();
    password = ui->password->text();
    QDialog::accept();
}

void connect::showEvent(QShowEvent *event)
{
    // Only when the dialog opens, not when the window system shows it again.
    if (!event->spontaneous()) {
        ui->server->setText(server);
        ui->dbname->setText(dbname);
        ui->username->setText(username);
        ui->password->setText(password);
        ui->server->setFocus();
    }
    QDialog::showEvent(event);
}

} // namespace dialogs

// Returns 0 both when cancelled and when connected, so a caller needing to know whether a session
// exists must ask db_is_open. Cancelling leaves settings and any open session untouched.
int connect_command()
{
    const QString section = QStringLiteral("wkvx");
    dialogs::connect dialog(dialog_parent());
    dialog.server = read_setting(section, QStringLiteral("server"), QStringLiteral("hostname"));
    dialog.dbname = read_setting(section, QStringLiteral("dbname"), QStringLiteral("mybddname"));
    dialog.username = read_setting(section, QStringLiteral("username"), QStringLiteral("username"));
    dialog.password = read_password();

    if (run_modal(dialog) != QDialog::Accepted)
        return 0;

    // Saved whether or not the connection succeeds; failures to write are ignored.
    write_setting(section, QStringLiteral("server"), dialog.server);
    write_setting(section, QStringLiteral("dbname"), dialog.dbname);
    write_setting(section, QStringLiteral("username"), dialog.username);
    write_password(dialog.password);

    // db_connect closes an open session before trying the new one, so a refused connection (-2)
    // leaves none open.
    return db_connect(dialog.server.toUtf8(), dialog.dbname.toUtf8(), dialog.username.toUtf8(),
                      dialog.password.toUtf8());
}
