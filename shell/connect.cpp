#include "shell/connect.h"

#include "db/localcopy.h"
#include "db/session.h"
#include "kit/platform.h"
#include "kit/settings.h"
#include "res/strings.h"
#include "ui_connect.h"

#include <QCoreApplication>
#include <QShowEvent>
#include <QStringList>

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

namespace {

// A whole number of seconds from 1 to 86400 (0 would mean "wait for ever").
bool parse_seconds(const QString &text, unsigned *seconds)
{
    bool ok = false;
    const unsigned value = text.trimmed().toUInt(&ok);
    if (!ok || value < 1 || value > 86400)
        return false;
    *seconds = value;
    return true;
}

// The connection options of section "wkvx"; false with the reason in *error
// when a setting is malformed (nothing is then connected: never a silent
// fallback to another mode).
bool read_connect_options(db_connect_options *options, QString *error)
{
    const QString section = QStringLiteral("wkvx");
    const QString tls = read_setting(section, QStringLiteral("tls"), QStringLiteral("preferred"));
    options->tls = db_tls_mode(tls);
    if (options->tls < 0) {
        *error = resource_text_arg(STR_UNKNOWN_TLS_SETTING, tls);
        return false;
    }
    options->tls_ca = read_setting(section, QStringLiteral("tls_ca"), QString()).trimmed().toUtf8();
    const QString compress = read_setting(section, QStringLiteral("compress"), QStringLiteral("auto"));
    options->compress = db_compress_mode(compress);
    if (options->compress < 0) {
        *error = resource_text_arg(STR_UNKNOWN_COMPRESS_SETTING, compress);
        return false;
    }
    const QString timeout = read_setting(section, QStringLiteral("timeout"), QStringLiteral("60"));
    if (!parse_seconds(timeout, &options->read_timeout)) {
        *error = resource_text_arg(STR_BAD_TIMEOUT, timeout);
        return false;
    }
    options->write_timeout = options->read_timeout;
    const QString connect_timeout = read_setting(section, QStringLiteral("connect_timeout"), QStringLiteral("10"));
    if (!parse_seconds(connect_timeout, &options->connect_timeout)) {
        *error = resource_text_arg(STR_BAD_CONNECT_TIMEOUT, connect_timeout);
        return false;
    }
    const QString keepalive = read_setting(section, QStringLiteral("keepalive"), QStringLiteral("30"));
    if (keepalive.trimmed() == QLatin1String("0")) {
        options->keepalive = 0;
    } else if (!parse_seconds(keepalive, &options->keepalive)) {
        *error = resource_text_arg(STR_BAD_KEEPALIVE, keepalive);
        return false;
    }
    return true;
}

// What the password store has to say, once per text for the process (the
// board and the reconnections read the password again and again).
void say_password_notice(const QString &notice)
{
    static QStringList said;
    if (notice.isEmpty() || said.contains(notice))
        return;
    said.append(notice);
    message_box(notice, MB_OK | MB_ICONERROR);
}

// The defaults shown for the user to overwrite are no connection parameters:
// the first one left as it was (nothing is then connected or looked up).
QString placeholder_left(const QString &server, const QString &dbname, const QString &username)
{
    for (const QByteArray &one : split_servers(server.toUtf8()))
        if (one == "hostname")
            return QCoreApplication::translate("connect", "the server \"hostname\" is a placeholder: enter the "
                                                          "server's name or address");
    if (dbname.trimmed() == QLatin1String("mybddname"))
        return QCoreApplication::translate("connect", "the database name \"mybddname\" is a placeholder: enter "
                                                      "the database's name");
    if (username.trimmed() == QLatin1String("username"))
        return QCoreApplication::translate("connect", "the user name \"username\" is a placeholder: enter the "
                                                      "account's name");
    return QString();
}

QString undecryptable_password_text()
{
    return QCoreApplication::translate("connect", "The stored password cannot be decrypted: enter it again in Connect");
}

// The stored password; *undecryptable set (and the password empty) when what
// is stored is protected but cannot be decrypted: it is never sent.
QString stored_password(bool *undecryptable)
{
    QString notice;
    QString password = read_password(&notice, undecryptable);
    say_password_notice(notice);
    return password;
}

} // namespace

int connect_command()
{
    const QString section = QStringLiteral("wkvx");
    dialogs::connect dialog(dialog_parent());
    dialog.server = read_setting(section, QStringLiteral("server"), QStringLiteral("hostname"));
    dialog.dbname = read_setting(section, QStringLiteral("dbname"), QStringLiteral("mybddname"));
    dialog.username = read_setting(section, QStringLiteral("username"), QStringLiteral("username"));
    bool undecryptable = false;
    dialog.password = stored_password(&undecryptable);
    // Said each time the dialog opens so: the empty box is why.
    if (undecryptable)
        message_box(undecryptable_password_text(), MB_OK | MB_ICONERROR);

    if (run_modal(dialog) != QDialog::Accepted)
        return 0;

    // Saved whether or not the connection succeeds; a failure is said once.
    bool saved = write_setting(section, QStringLiteral("server"), dialog.server);
    saved = write_setting(section, QStringLiteral("dbname"), dialog.dbname) && saved;
    saved = write_setting(section, QStringLiteral("username"), dialog.username) && saved;
    // The password into the store password_store chooses; a keyring that
    // failed says so itself, not as the settings file.
    QString notice;
    const bool password_saved = write_password(dialog.password, &notice);
    say_password_notice(notice);
    if (!password_saved && notice.isEmpty())
        saved = false;
    report_settings_saved(saved);

    db_connect_options options;
    QString error = placeholder_left(dialog.server, dialog.dbname, dialog.username);
    if (!error.isEmpty() || !read_connect_options(&options, &error)) {
        db_session().last_error_text = error;
        return -2;
    }
    return db_connect(dialog.server.toUtf8(), dialog.dbname.toUtf8(), dialog.username.toUtf8(),
                      dialog.password.toUtf8(), options);
}

int connect_stored()
{
    const QString section = QStringLiteral("wkvx");
    const QString server = read_setting(section, QStringLiteral("server"), QStringLiteral("hostname"));
    const QString dbname = read_setting(section, QStringLiteral("dbname"), QStringLiteral("mybddname"));
    const QString username = read_setting(section, QStringLiteral("username"), QStringLiteral("username"));
    db_connect_options options;
    QString error = placeholder_left(server, dbname, username);
    if (!error.isEmpty() || !read_connect_options(&options, &error)) {
        db_session().last_error_text = error;
        return -2;
    }
    bool undecryptable = false;
    const QString password = stored_password(&undecryptable);
    if (undecryptable) {
        db_session().last_error_text = undecryptable_password_text();
        return -2;
    }
    return db_connect(server.toUtf8(), dbname.toUtf8(), username.toUtf8(), password.toUtf8(), options);
}

QString apply_local_copy_settings()
{
    const QString section = QStringLiteral("wkvx");
    const QString mode_text = read_setting(section, QStringLiteral("local_copy"), QStringLiteral("auto"));
    const QString max_text =
        read_setting(section, QStringLiteral("local_copy_max"), QString::number(LOCAL_COPY_MAX_DEFAULT));
    local_copy_mode mode = local_copy_mode::automatic;
    int64_t max_records = LOCAL_COPY_MAX_DEFAULT;
    // Everything then reads the server, as without a copy.
    if (!local_copy_mode_of(mode_text, &mode)) {
        set_local_copy_settings(local_copy_mode::off, max_records);
        return QCoreApplication::translate("connect", "unknown local_copy setting \"%1\" (use auto, on or off): "
                                                      "no local copy is made")
            .arg(mode_text);
    }
    if (!local_copy_max_of(max_text, &max_records)) {
        set_local_copy_settings(local_copy_mode::off, LOCAL_COPY_MAX_DEFAULT);
        return QCoreApplication::translate("connect", "local_copy_max \"%1\" is not a number of records from 0 "
                                                      "to 2000000000: no local copy is made")
            .arg(max_text);
    }
    set_local_copy_settings(mode, max_records);
    return QString();
}
