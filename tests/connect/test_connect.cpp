// The connect dialog and command against the private test server: settings read
// and written back, password protection, and the server text forms.
#include "tests/support/testsupport.h"

#include "shell/connect.h"
#include "db/localcopy.h"
#include "db/session.h"
#include "kit/platform.h"
#include "kit/risksettings.h"
#include "kit/settings.h"
#include "tests/support/fakeserver.h"

#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QKeyEvent>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>

namespace {
// initTestCase creates this database and the account below, and cleanupTestCase drops them. The
// cleanup SQL spells the user name out instead of using the constant, so renaming the user means
// changing both places.
const QByteArray database = "quorvel_connect_test";
const QString user = QStringLiteral("qv_connect");
// The accented letter, the blank and the hyphen are there to be carried unharmed through key
// events, UTF-8, SQL quoting and the settings file.
const QString secret = QStringLiteral("Qv-pässwort 7");

// Finds an edit box by its object name, so the names server, dbname, username and password are
// part of what the dialog must keep. A missing box gives null, after a warning that names it.
QLineEdit *box(QDialog &dialog, const char *name)
{
    auto *edit = dialog.findChild<QLineEdit *>(QString::fromLatin1(name));
    if (!edit)
        qWarning("connect dialog has no edit box %s", name);
    return edit;
}

// Replaces the box text as a user would: select all, type.
void type_into(QLineEdit *edit, const QString &text)
{
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    // The first typed character replaces the selection made by Ctrl+A. An empty text types
    // nothing, so Delete has to clear the old content.
    if (text.isEmpty())
        QTest::keyClick(edit, Qt::Key_Delete);
    for (const QChar c : text) {
        // Key events carrying the character, so that non-ASCII text types too.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        // sendEvent delivers before it returns, so the two events may live on the stack and the
        // box holds the character when the loop goes on.
        QApplication::sendEvent(edit, &press);
        QApplication::sendEvent(edit, &release);
    }
}

// Clicks a button found by object name. When there is none, the dialog's result stays as it was,
// which for a dialog not yet answered is Rejected, so the test goes on as if cancelled.
void press(QDialog &dialog, const char *button)
{
    auto *b = dialog.findChild<QPushButton *>(QString::fromLatin1(button));
    if (!b) {
        qWarning("connect dialog has no button %s", button);
        return;
    }
    QTest::mouseClick(b, Qt::LeftButton);
}

// The tests fill this by position, as in {server, dbname, username, password}. All four members
// are strings, so a changed order would still compile and type texts into the wrong boxes.
struct entered {
    QString server, dbname, username, password;
};

// A handler that types the four texts and presses the button.
modal_handler typing(const entered &e, const char *button)
{
    // The texts are captured by value because the handler runs later, from connect_command, when
    // the temporary passed to typing is gone. The button name is kept as a bare pointer, which
    // holds for the string literals given here.
    return [e, button](QDialog &dialog) {
        type_into(box(dialog, "server"), e.server);
        type_into(box(dialog, "dbname"), e.dbname);
        type_into(box(dialog, "username"), e.username);
        type_into(box(dialog, "password"), e.password);
        press(dialog, button);
        return dialog.result();
    };
}

// Opens the settings file directly, so a test sees the raw stored form, such as a protected
// password, beside what read_setting and read_password return. QSettings can't be copied, so this
// must stay a direct return of a temporary and not of a named local.
QSettings stored()
{
    return QSettings(settings_file_path(), QSettings::IniFormat);
}

// Row callback for db_execute; user_data must point to a QByteArray. Each row overwrites it, so it
// suits queries that give a single row, such as a count.
int keep_first_value(void *user_data, int column_count, char **values)
{
    if (column_count > 0)
        *static_cast<QByteArray *>(user_data) = values[0];
    return 0;
}

QByteArray sql_text(const QString &text)
{
    // Backslashes are doubled before quotes are escaped. For a'b the result is 'a\'b'; in the
    // other order the backslash added for the quote would itself be doubled, and the quote would
    // end the SQL string early.
    return '\'' + text.toUtf8().replace('\\', "\\\\").replace('\'', "\\'") + '\'';
}
} // namespace

// Tests of the connect dialog, of connect_command and of the settings tool that fills the same
// store. A modal handler plays the user: it reads or types the boxes, presses a button and hands
// back the dialog's result. Qt Test runs init and cleanup around each test and each data row, so
// every one begins without a session, settings file or modal handler. The database and the account
// last for the whole run.
class test_connect : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY2(test_server_available(), "no test server (QUORVEL_TEST_SOCKET)");
        // Checked here because the host:port row of server_forms_connect_data builds its server
        // text from this variable; without it that row would fail later with a text that lacks its
        // port.
        QVERIFY(!qEnvironmentVariableIsEmpty("QUORVEL_TEST_PORT"));
        QVERIFY(create_tat_database(database));
        // A read-only account with a password, reachable over the socket and TCP.
        QByteArray sql;
        // MySQL accounts are pairs of user and host. A socket connection comes from localhost and
        // a TCP one from the loopback address, so the same user is created for both.
        for (const char *host : {"localhost", "127.0.0.1"}) {
            const QByteArray account = sql_text(user) + "@'" + host + "'";
            // Dropped first, so that an account left by an interrupted run neither makes CREATE
            // USER fail nor keeps another password. SELECT is enough, since the one statement the
            // tests run themselves on this account is a count.
            sql += "DROP USER IF EXISTS " + account + "; CREATE USER " + account +
                   " IDENTIFIED BY " + sql_text(secret) + "; GRANT SELECT ON `" + database +
                   "`.* TO " + account + ";";
        }
        QVERIFY(fixture_exec(sql));
    }

    void cleanupTestCase()
    {
        // IF EXISTS lets this pass when the set-up stopped halfway and left only some of the
        // accounts or no database.
        fixture_exec("DROP USER IF EXISTS 'qv_connect'@'localhost', 'qv_connect'@'127.0.0.1';"
                     " DROP DATABASE IF EXISTS `" + database + "`;");
    }

    void init()
    {
        if (db_is_open())
            db_close();
        // Without the file the next connect is a first run with placeholders. Tests that expect
        // nothing to be written also depend on it: they check that the file or its keys are still
        // absent.
        QFile::remove(settings_file_path());
        set_modal_handler({});
    }

    void cleanup()
    {
        // Handlers capture locals of the test by reference, so none may stay set once the test has
        // returned. This also runs after a failed check, which leaves the test early.
        set_modal_handler({});
        if (db_is_open())
            db_close();
    }

    void dialog_form()
    {
        // The dialog is built but never run, so everything checked here must already be set by its
        // constructor.
        dialogs::connect dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Connect"));
        QCOMPARE(dialog.size(), QSize(474, 289));
        QStringList labels;
        for (const char *name : {"server_label", "dbname_label", "username_label", "password_label"}) {
            auto *label = dialog.findChild<QLabel *>(QString::fromLatin1(name));
            QVERIFY2(label, name);
            labels << label->text();
        }
        QCOMPARE(labels, QStringList({"Server", "Database name", "User name", "Password"}));
        // Each box must lie lower than the one before it, starting from 0: this checks the order
        // from top to bottom without fixing the exact rows.
        int y = 0;
        for (const char *name : {"server", "dbname", "username", "password"}) {
            QLineEdit *edit = box(dialog, name);
            QVERIFY(edit);
            QCOMPARE(edit->x(), 9);
            QCOMPARE(edit->width(), 450);
            QVERIFY(edit->y() > y);
            y = edit->y();
        }
        QCOMPARE(box(dialog, "password")->echoMode(), QLineEdit::Password);
        auto *ok = dialog.findChild<QPushButton *>("ok");
        auto *cancel = dialog.findChild<QPushButton *>("cancel");
        QVERIFY(ok && cancel);
        QCOMPARE(ok->text(), QStringLiteral("OK"));
        QCOMPARE(cancel->text(), QStringLiteral("Cancel"));
        // legacy_clear_password_is_used_then_protected depends on this: it accepts the dialog with
        // Enter in the password box.
        QVERIFY(ok->isDefault());
        QVERIFY(cancel->x() < ok->x());
    }

    void first_run_shows_placeholders()
    {
        QStringList seen;
        bool masked = false;
        set_modal_handler([&](QDialog &dialog) {
            for (const char *name : {"server", "dbname", "username", "password"})
                seen << (box(dialog, name) ? box(dialog, name)->text() : QStringLiteral("<none>"));
            masked = box(dialog, "password") &&
                     box(dialog, "password")->echoMode() == QLineEdit::Password;
            press(dialog, "cancel");
            return dialog.result();
        });
        // A cancelled dialog gives 0, and so does a successful connection; a failure is negative.
        // That is why the tests that expect a connection check db_is_open as well.
        QCOMPARE(connect_command(), 0);
        // The first three texts are the placeholders that ok_with_wrong_parameters_saves_them
        // expects to be refused when they are sent unchanged. The password has none and starts
        // empty.
        QCOMPARE(seen, QStringList({"hostname", "mybddname", "username", ""}));
        QVERIFY(masked);
    }

    void stored_values_fill_the_boxes()
    {
        write_setting("wkvx", "server", "db.lab.example");
        write_setting("wkvx", "dbname", "lab");
        write_setting("wkvx", "username", "reader");
        // The password goes through write_password because it is stored in a protected form; the
        // other three are plain settings. The dialog must show it readable again.
        write_password("top secret");
        QStringList seen;
        set_modal_handler([&](QDialog &dialog) {
            for (const char *name : {"server", "dbname", "username", "password"})
                seen << box(dialog, name)->text();
            press(dialog, "cancel");
            return dialog.result();
        });
        QCOMPARE(connect_command(), 0);
        QCOMPARE(seen, QStringList({"db.lab.example", "lab", "reader", "top secret"}));
    }

    void cancel_after_editing_writes_and_connects_nothing()
    {
        // These values are the valid ones, with which OK would connect. A closed session and
        // missing keys can therefore only come from pressing Cancel.
        set_modal_handler(typing({QString::fromUtf8(test_server()), QString::fromUtf8(database), user, secret},
                                 "cancel"));
        QCOMPARE(connect_command(), 0);
        QCOMPARE(db_is_open(), 0);
        QSettings s = stored();
        for (const char *key : {"wkvx/server", "wkvx/dbname", "wkvx/username", "wkvx/password"})
            QVERIFY2(!s.contains(QString::fromLatin1(key)), key);
    }

    void ok_with_wrong_parameters_saves_them_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("dbname");
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("password");
        // A part of the expected error text, looked up with contains. Rows whose wording comes
        // from the server or the system give just a stable fragment; rows refused by the program's
        // own checks give its sentence, or most of it.
        QTest::addColumn<QString>("reason");
        const QString socket = QString::fromUtf8(test_server());
        const QString db = QString::fromUtf8(database);
        QTest::newRow("wrong password") << socket << db << user << QStringLiteral("not it") << "Access denied";
        // Only the database name is expected: for an account without rights on it the server may
        // report denied access rather than an unknown database, and either message names it.
        QTest::newRow("unknown database") << socket << QStringLiteral("no_such_db_qv") << user << secret
                                          << "no_such_db_qv";
        // Port 1 is within the valid range, so this row gets past the parsing and fails at
        // connecting, unlike the port rows further down.
        QTest::newRow("nothing listening") << QStringLiteral("127.0.0.1:1") << db << user << secret << "127.0.0.1";
        QTest::newRow("IPv6, nothing listening") << QStringLiteral("[::1]:1") << db << user << secret << "::1";
        QTest::newRow("no such socket") << QStringLiteral("/nonexistent/qv.sock") << db << user << secret
                                        << "/nonexistent/qv.sock";
        // Refused before any connection or lookup: the placeholders, and
        // server texts that do not parse, each with its rule.
        QTest::newRow("placeholders") << QStringLiteral("hostname") << QStringLiteral("mybddname")
                                      << QStringLiteral("username") << QString()
                                      << "the server \"hostname\" is a placeholder: enter the server's name or address";
        // The box takes several servers separated by commas. The first one here is good, yet the
        // placeholder after it must still refuse the whole text; the last row does the same with a
        // bad port.
        QTest::newRow("placeholder among servers") << socket + QStringLiteral(",hostname") << db << user << secret
                                                   << "the server \"hostname\" is a placeholder";
        QTest::newRow("placeholder database") << socket << QStringLiteral("mybddname") << user << secret
                                              << "the database name \"mybddname\" is a placeholder";
        QTest::newRow("placeholder user") << socket << db << QStringLiteral("username") << secret
                                          << "the user name \"username\" is a placeholder";
        QTest::newRow("port outside 1-65535") << QStringLiteral("127.0.0.1:99999") << db << user << secret
                                              << "the port of the server \"127.0.0.1:99999\" is outside 1-65535";
        // Zero is the nearest value below the range, and it consists of digits, so it gets the
        // range message and not the one for a port that is no number.
        QTest::newRow("port zero") << QStringLiteral("127.0.0.1:0") << db << user << secret
                                   << "the port of the server \"127.0.0.1:0\" is outside 1-65535";
        QTest::newRow("port not digits") << QStringLiteral("127.0.0.1:mysql") << db << user << secret
                                         << "the port of the server \"127.0.0.1:mysql\" is not a number from 1 to 65535";
        QTest::newRow("unclosed bracket") << QStringLiteral("[::1") << db << user << secret
                                          << "the server \"[::1\" opens a bracket it does not close";
        QTest::newRow("second port") << QStringLiteral("127.0.0.1:3306:7") << db << user << secret
                                     << "the server \"127.0.0.1:3306:7\" has more than one port";
        // Brackets are for IP addresses, whose own colons would otherwise be taken for the port
        // separator; a host name inside them is refused.
        QTest::newRow("name in brackets") << QStringLiteral("[db]:3306") << db << user << secret
                                          << "the server \"[db]:3306\" has no IP address inside its brackets";
        QTest::newRow("text after the bracket") << QStringLiteral("[::1]3306") << db << user << secret
                                                << "the server \"[::1]3306\" has text after its closing bracket";
        QTest::newRow("malformed among servers") << socket + QStringLiteral(", 127.0.0.1:99999") << db << user
                                                 << secret << "is outside 1-65535";
    }

    void ok_with_wrong_parameters_saves_them()
    {
        QFETCH(QString, server);
        QFETCH(QString, dbname);
        QFETCH(QString, username);
        QFETCH(QString, password);
        QFETCH(QString, reason);
        set_modal_handler(typing({server, dbname, username, password}, "ok"));
        // Taken before the attempt and compared afterwards: a refused connect must not have run a
        // single statement, whether it failed in the checks or at the server.
        const uint32_t executed = db_session().statements_executed;
        QCOMPARE(connect_command(), -2);
        QCOMPARE(db_is_open(), 0);
        QVERIFY2(last_error_text().contains(reason), qPrintable(last_error_text()));
        QCOMPARE(db_session().statements_executed, executed);

        // The values are kept although the connect failed, so that the user can correct them. The
        // default "?" tells a missing key from one stored empty.
        QCOMPARE(read_setting("wkvx", "server", "?"), server);
        QCOMPARE(read_setting("wkvx", "dbname", "?"), dbname);
        QCOMPARE(read_setting("wkvx", "username", "?"), username);
        QCOMPARE(read_password(), password);
        const QString raw = stored().value("wkvx/password").toString();
        // The placeholders row has an empty password, with nothing to protect. The search below
        // would also fail for it, as an empty byte array counts as contained in any content.
        if (!password.isEmpty()) {
            QVERIFY2(raw.startsWith("qv1:"), qPrintable(raw.left(4)));
            QFile file(settings_file_path());
            QVERIFY(file.open(QIODevice::ReadOnly));
            QVERIFY(!file.readAll().contains(password.toUtf8()));
        }

        // The next run shows what was typed.
        QStringList seen;
        set_modal_handler([&](QDialog &dialog) {
            for (const char *name : {"server", "dbname", "username", "password"})
                seen << box(dialog, name)->text();
            press(dialog, "cancel");
            return dialog.result();
        });
        // The values stored now are the bad ones, yet the result is 0: Cancel ends the command
        // before they are checked or used.
        QCOMPARE(connect_command(), 0);
        QCOMPARE(seen, QStringList({server, dbname, username, password}));
    }

    void legacy_clear_password_is_used_then_protected()
    {
        write_setting("wkvx", "server", QString::fromUtf8(test_server()));
        write_setting("wkvx", "dbname", QString::fromUtf8(database));
        write_setting("wkvx", "username", user);
        // Written with write_setting and not write_password, so the file holds the text itself
        // without the qv1: prefix, as the legacy form does.
        write_setting("wkvx", "password", secret);
        QString shown;
        set_modal_handler([&](QDialog &dialog) {
            shown = box(dialog, "password")->text();
            // Enter in a box presses the default button, OK.
            QTest::keyClick(box(dialog, "password"), Qt::Key_Return);
            return dialog.result();
        });
        QCOMPARE(connect_command(), 0);
        QCOMPARE(shown, secret);
        QVERIFY2(db_is_open(), qPrintable(last_error_text()));
        // Connecting must have replaced the clear text by the protected form, while read_password
        // still gives the same password.
        const QString raw = stored().value("wkvx/password").toString();
        QVERIFY2(raw.startsWith("qv1:"), qPrintable(raw.left(4)));
        QCOMPARE(read_password(), secret);
    }

    // An unknown password_store is said (once) and read as unset: here, with
    // no keyring running, the file; nothing stored is lost.
    void unknown_password_store_is_said_and_the_default_used()
    {
        write_setting("wkvx", "server", QString::fromUtf8(test_server()));
        write_setting("wkvx", "dbname", QString::fromUtf8(database));
        write_setting("wkvx", "username", user);
        write_password(secret);
        // Set after write_password, so the password is already stored under the default store when
        // the unknown name appears. Reading must still find it there.
        write_setting("wkvx", "password_store", "wallet");
        QStringList said;
        set_message_box_handler([&](const QString &text, unsigned) {
            said << text;
            return int(IDOK);
        });
        QStringList shown;
        set_modal_handler([&](QDialog &dialog) {
            shown << box(dialog, "password")->text();
            press(dialog, "ok");
            return dialog.result();
        });
        QCOMPARE(connect_command(), 0);
        QVERIFY2(db_is_open(), qPrintable(last_error_text()));
        // The second connect shows that the warning isn't repeated: over both runs said holds one
        // message, while shown holds the password twice.
        QCOMPARE(connect_command(), 0);
        set_message_box_handler({});
        QCOMPARE(shown, QStringList({secret, secret}));
        QCOMPARE(said.size(), 1);
        QVERIFY2(said.first().contains("\"wallet\" is unknown (use keyring or file)"), qPrintable(said.first()));
        QVERIFY(stored().value("wkvx/password").toString().startsWith("qv1:"));
        // The unknown value is left in the file as it was written; falling back to the default
        // doesn't rewrite the setting.
        QCOMPARE(stored().value("wkvx/password_store").toString(), QStringLiteral("wallet"));
    }

    // The demo's settings tool writes the same store, password from stdin only.
    void settings_tool_feeds_the_dialog()
    {
        const QString ca = qEnvironmentVariable("QUORVEL_TEST_CA");
        QVERIFY2(!ca.isEmpty(), "the test server has no TLS CA");
        // Only the known connection keys are taken besides the three values,
        // and a misplaced option is no server name; neither writes anything.
        const QList<QStringList> refusals = {
            {QString::fromUtf8(test_server()), QString::fromUtf8(database), user, "password=x"},
            {"--pth", QString::fromUtf8(test_server()), QString::fromUtf8(database)},
            {QString::fromUtf8(test_server()), QString::fromUtf8(database), user, "password_store=wallet"},
        };
        for (const QStringList &arguments : refusals) {
            QProcess refused;
            refused.start(QStringLiteral(QUORVEL_SETTINGS_TOOL), arguments);
            // Closing standard input gives the tool an end of file, so one that did wait for a
            // password would end instead of holding up the test.
            refused.closeWriteChannel();
            QVERIFY(refused.waitForFinished());
            QCOMPARE(refused.exitCode(), 2);
            QVERIFY(!stored().value("wkvx/server").toString().startsWith('-'));
        }

        QProcess tool;
        tool.start(QStringLiteral(QUORVEL_SETTINGS_TOOL), {QString::fromUtf8(test_server()),
                                                           QString::fromUtf8(database), user,
                                                           "tls=verify", "tls_ca=" + ca});
        QVERIFY(tool.waitForStarted());
        // The password is one line on standard input and never an argument, since other users of
        // the machine can often read a process's arguments.
        tool.write(secret.toUtf8() + '\n');
        tool.closeWriteChannel();
        QVERIFY(tool.waitForFinished());
        QCOMPARE(tool.exitCode(), 0);
        QVERIFY(!tool.readAllStandardOutput().contains(secret.toUtf8()));

        QVERIFY2(stored().value("wkvx/password").toString().startsWith("qv1:"), "password stored in clear");
        QString shown;
        set_modal_handler([&](QDialog &dialog) {
            shown = box(dialog, "password")->text();
            press(dialog, "ok");
            return dialog.result();
        });
        QCOMPARE(connect_command(), 0);
        // The tool and the dialog must agree on the protected form and its key: what the tool
        // sealed, the dialog shows again.
        QCOMPARE(shown, secret);
        QVERIFY2(db_is_open(), qPrintable(last_error_text()));
        QCOMPARE(stored().value("wkvx/tls").toString(), QStringLiteral("verify"));
        // The setting alone proves little, so the open session is asked whether it is really
        // encrypted.
        QVERIFY(db_encryption());
    }

    // A stored password that no longer decrypts (its key file emptied, its
    // text altered) is never sent: the connect fails saying so before any
    // connection (the peer here records every byte), and the dialog opens
    // with an empty password box after saying it.
    void undecryptable_password_is_never_sent_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::newRow("key file emptied") << "key";
        QTest::newRow("ciphertext altered") << "text";
    }

    void undecryptable_password_is_never_sent()
    {
        QFETCH(QString, damage);
        const QString text = QStringLiteral("The stored password cannot be decrypted: enter it again in Connect");
        QTemporaryDir dir;
        // Declared after the directory and so destroyed before it: the peer writes what it
        // receives to a file in there.
        fake_server peer;
        QVERIFY(peer.start(QStringLiteral("greeting"), dir.filePath(QStringLiteral("received"))));
        write_setting("wkvx", "server", QString::fromUtf8(peer.server()));
        write_setting("wkvx", "dbname", QString::fromUtf8(database));
        write_setting("wkvx", "username", user);
        QVERIFY(write_password(secret));
        // Checked before the damage, so that the failure to decrypt below can only come from the
        // damage.
        QCOMPARE(read_password(), secret);
        if (damage == QLatin1String("key")) {
            QFile key(password_key_path());
            // Opening with Truncate empties the key file but leaves it in place, which is a
            // different case from a missing one.
            QVERIFY(key.open(QIODevice::WriteOnly | QIODevice::Truncate));
        } else {
            QString sealed = stored().value("wkvx/password").toString();
            QVERIFY(sealed.startsWith("qv1:"));
            const qsizetype at = sealed.size() - 8;
            // The new letter must differ from the old one: an A becomes B and any other character
            // becomes A. The prefix and the length stay, so the text still looks like a protected
            // password.
            sealed[at] = sealed[at] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
            QVERIFY(write_setting("wkvx", "password", sealed));
        }
        bool undecryptable = false;
        // The empty result alone could also mean that no password is stored; the flag tells the
        // two apart.
        QCOMPARE(read_password(nullptr, &undecryptable), QString());
        QVERIFY(undecryptable);

        QCOMPARE(connect_stored(), -2);
        QCOMPARE(last_error_text(), text);
        QCOMPARE(db_is_open(), 0);

        QStringList said;
        set_message_box_handler([&](const QString &message, unsigned) {
            said << message;
            return int(IDOK);
        });
        QStringList shown;
        set_modal_handler([&](QDialog &dialog) {
            shown << box(dialog, "password")->text();
            press(dialog, "cancel");
            return dialog.result();
        });
        QCOMPARE(connect_command(), 0);
        set_message_box_handler({});
        QCOMPARE(shown, QStringList{QString()});
        QVERIFY2(said.contains(text), qPrintable(said.join('|')));
        // Bytes sent late would reach the peer only after the command has returned, so the check
        // that nothing arrived waits a moment first.
        QTest::qWait(100);
        QCOMPARE(peer.received(), QByteArray());
        // init removes the settings file but not the key, so the damaged key file has to go here
        // or it would be met by the tests that follow.
        QFile::remove(password_key_path());
    }

    // A value outside its key's set is refused, naming the allowed values;
    // nothing is written.
    void settings_tool_refuses_values_outside_their_set_data()
    {
        QTest::addColumn<QString>("setting");
        // The complete error output, line end included: it is compared for equality, so a changed
        // wording in the tool has to be changed here too.
        QTest::addColumn<QString>("said");
        QTest::newRow("tls=bogus") << "tls=bogus" << "quorvel-settings: tls is preferred, required or verify, not 'bogus'\n";
        QTest::newRow("tls empty") << "tls=" << "quorvel-settings: tls is preferred, required or verify, not ''\n";
        QTest::newRow("timeout=0") << "timeout=0"
                                   << "quorvel-settings: timeout is a number of seconds from 1 to 86400, not '0'\n";
        QTest::newRow("connect_timeout=ten")
            << "connect_timeout=ten" << "quorvel-settings: connect_timeout is a number of seconds from 1 to 86400, not 'ten'\n";
        QTest::newRow("password_store=wallet") << "password_store=wallet" << "quorvel-settings: password_store is keyring or file\n";
        QTest::newRow("risk_days=0") << "risk_days=0"
                                     << "quorvel-settings: risk_days is a number of days from 1 to 365, not '0'\n";
        QTest::newRow("risk_min_tests=-5") << "risk_min_tests=-5"
                                           << "quorvel-settings: risk_min_tests is a number of tests from 1 to 1000000, "
                                              "not '-5'\n";
        QTest::newRow("risk_level=101") << "risk_level=101"
                                        << "quorvel-settings: risk_level is a percentage from 1 to 100, not '101'\n";
        QTest::newRow("local_copy=always") << "local_copy=always"
                                           << "quorvel-settings: local_copy is auto, on or off, not 'always'\n";
        QTest::newRow("local_copy_max=-1")
            << "local_copy_max=-1" << "quorvel-settings: local_copy_max is a number of records from 0 to 2000000000, not '-1'\n";
        // 3000000000 is above the limit of 2000000000 and also above the largest signed 32-bit
        // number, 2147483647, so a conversion that wraps around would be noticed.
        QTest::newRow("local_copy_max too large") << "local_copy_max=3000000000"
                                                  << "quorvel-settings: local_copy_max is a number of records from 0 to "
                                                     "2000000000, not '3000000000'\n";
    }

    void settings_tool_refuses_values_outside_their_set()
    {
        QFETCH(QString, setting);
        QFETCH(QString, said);
        QProcess tool;
        tool.start(QStringLiteral(QUORVEL_SETTINGS_TOOL), {QString::fromUtf8(test_server()), QString::fromUtf8(database),
                                                           user, setting});
        QVERIFY(tool.waitForStarted());
        // The other arguments and the password are valid, so the one setting of the row is the
        // only cause for the refusal.
        tool.write(secret.toUtf8() + '\n');
        tool.closeWriteChannel();
        QVERIFY(tool.waitForFinished());
        QCOMPARE(tool.exitCode(), 2);
        QCOMPARE(QString::fromLocal8Bit(tool.readAllStandardError()), said);
        // Refused as a whole: the valid server, database and user given with the bad setting must
        // not be written either.
        QVERIFY(!QFile::exists(settings_file_path()));
        // Accepted as the window reads it: case and blanks aside.
        if (setting == QLatin1String("tls=bogus")) {
            QProcess accepted;
            accepted.start(QStringLiteral(QUORVEL_SETTINGS_TOOL), {QString::fromUtf8(test_server()),
                                                                   QString::fromUtf8(database), user, "tls= Required "});
            QVERIFY(accepted.waitForStarted());
            accepted.write(secret.toUtf8() + '\n');
            accepted.closeWriteChannel();
            QVERIFY(accepted.waitForFinished());
            QCOMPARE(accepted.exitCode(), 0);
            QCOMPARE(read_setting("wkvx", "tls", "?").trimmed(), QStringLiteral("Required"));
        }
        // The risk settings go to the alarm list's section, as the program reads them.
        if (setting == QLatin1String("risk_level=101")) {
            QProcess accepted;
            accepted.start(QStringLiteral(QUORVEL_SETTINGS_TOOL), {QString::fromUtf8(test_server()),
                                                                   QString::fromUtf8(database), user, "risk_level= 85 %",
                                                                   "risk_days=14"});
            QVERIFY(accepted.waitForStarted());
            accepted.write(secret.toUtf8() + '\n');
            accepted.closeWriteChannel();
            QVERIFY(accepted.waitForFinished());
            QCOMPARE(accepted.exitCode(), 0);
            // The blanks and the percent sign of " 85 %" are gone in the stored value. For tls the
            // test trims the value itself and expects the typed capital to be kept.
            QCOMPARE(read_setting("alarms", "risk_level", "?"), QStringLiteral("85"));
            QCOMPARE(read_setting("alarms", "risk_days", "?"), QStringLiteral("14"));
            QString problems;
            const risk_settings read = read_risk_settings(&problems);
            QCOMPARE(read.level, 85);
            QCOMPARE(read.days, 14);
            // risk_min_tests was not given, so this is the default that read_risk_settings fills
            // in.
            QCOMPARE(read.min_tests, 50);
            QVERIFY(problems.isEmpty());
        }
    }

    // local_copy and local_copy_max as the window reads them at Connect: a
    // malformed one is said and no copy is made (everything on the server).
    void local_copy_settings_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("max");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<bool>("made");
        // A null text means that the key isn't written at all. With neither key present a copy is
        // made, just as with "on".
        QTest::newRow("defaults") << QString() << QString() << false << true;
        QTest::newRow("on, blanks and case aside") << " On " << " 100 " << false << true;
        QTest::newRow("off") << "off" << QString() << false << false;
        QTest::newRow("unknown mode") << "always" << QString() << true << false;
        QTest::newRow("negative max") << "on" << "-1" << true << false;
        QTest::newRow("max not a number") << "on" << "many" << true << false;
        QTest::newRow("max too large") << "on" << "3000000000" << true << false;
    }
    void local_copy_settings()
    {
        QFETCH(QString, mode);
        QFETCH(QString, max);
        QFETCH(bool, refused);
        QFETCH(bool, made);
        if (!mode.isNull())
            write_setting("wkvx", "local_copy", mode);
        if (!max.isNull())
            write_setting("wkvx", "local_copy_max", max);
        const QString said = apply_local_copy_settings();
        QCOMPARE(!said.isEmpty(), refused);
        // The message must name the setting at fault: rows that give a max have a valid mode, so
        // there it must be local_copy_max, and otherwise local_copy.
        if (refused)
            QVERIFY2(said.contains(max.isNull() ? QStringLiteral("local_copy") : QStringLiteral("local_copy_max")),
                     qPrintable(said));
        // A copy is begun (its count sent on its own connection) unless it is
        // off or a setting was refused.
        QVERIFY(connect_session(database));
        // The copy counts its own statements, so a rise above this value shows that it has begun.
        const uint64_t statements = local_copy_stats().statements;
        local_copy_start();
        // That nothing starts can't be polled for, so those rows give a wrongly begun copy 300 ms
        // to show itself. The others go on at once and poll for up to ten seconds, as the copy is
        // read in the background.
        QTest::qWait(made ? 0 : 300);
        if (made)
            QTRY_VERIFY_WITH_TIMEOUT(local_copy_stats().statements > statements, 10000);
        else
            QCOMPARE(local_copy_stats().statements, statements);
        // Ends the copy begun by this row, so that its background reading doesn't run on into the
        // next one.
        local_copy_drop();
        db_close();
    }

    void server_forms_connect_data()
    {
        QTest::addColumn<QString>("server");
        QTest::newRow("socket path") << QString::fromUtf8(test_server());
        // The TCP form, which uses the account made for the loopback host, while the socket path
        // uses the one for localhost.
        QTest::newRow("host:port") << QStringLiteral("127.0.0.1:") + qEnvironmentVariable("QUORVEL_TEST_PORT");
    }

    void server_forms_connect()
    {
        QFETCH(QString, server);
        set_modal_handler(typing({server, QString::fromUtf8(database), user, secret}, "ok"));
        QCOMPARE(connect_command(), 0);
        QVERIFY2(db_is_open(), qPrintable(last_error_text()));
        QCOMPARE(read_setting("wkvx", "server", "?"), server);
        // The session reads the database it was given.
        QByteArray count;
        QCOMPARE(db_execute("SELECT count(*) FROM reqtest_tat", keep_first_value, &count).outcome, db_outcome::done);
        // The table was created empty. Getting "0", and not the empty array the variable starts
        // with, shows that the callback ran and that the account may read this database.
        QCOMPARE(count, QByteArray("0"));
    }
};

// The class with Q_OBJECT is defined in this source file and not in a header, so its generated moc
// code has to be included below.
QUORVEL_TEST_MAIN(test_connect)
#include "test_connect.moc"
