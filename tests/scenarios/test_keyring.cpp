// The password in the desktop's keyring, through the real entries: a
// password saved in the settings file before any keyring ran connects the
// window, its "OK" moves it into the keyring, and the window started again
// and `quorvel report` reach the server with the keyring's password alone;
// quorvel-settings puts a new one into the store password_store chooses.
#include "tests/scenarios/scenario.h"
#include "tests/support/privatekeyring.h"

#include "kit/keyring.h"
#include "kit/settings.h"

#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QSettings>

namespace {
const QByteArray DATABASE = "quorvel_scenario_keyring";
const QByteArray USER = "scenario_keyring";
const QByteArray PASSWORD = "keyring-reader-1";

QString keyring_value(const QByteArray &password_user = USER)
{
    QString password, reason;
    const keyring_outcome outcome =
        keyring_read(QString::fromUtf8(test_server()), QString::fromUtf8(password_user), &password, &reason);
    if (outcome == keyring_outcome::failed)
        return QStringLiteral("<failed: %1>").arg(reason);
    return outcome == keyring_outcome::found ? password : QStringLiteral("<absent>");
}

QSettings settings_file()
{
    return QSettings(settings_file_path(), QSettings::IniFormat);
}

struct program_run {
    int status = -1;
    QByteArray out, err;
};

program_run run(const QString &program, const QStringList &arguments, const QByteArray &input = QByteArray())
{
    QProcess process;
    process.start(program, arguments);
    program_run result;
    if (!process.waitForStarted())
        return result;
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return result;
    result.status = process.exitCode();
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}
} // namespace

class TestKeyring : public QObject {
    Q_OBJECT
    private_keyring session;

private slots:
    void initTestCase()
    {
        if (!test_server_available())
            QSKIP("no test server (QUORVEL_TEST_SOCKET)");
        QVERIFY(create_tat_database(DATABASE));
        QVERIFY(scenario::create_reader(DATABASE, USER, PASSWORD));
        // Saved (in clear, by hand) while no keyring ran.
        QVERIFY(scenario::write_settings(DATABASE, USER, PASSWORD));
        QString failed = session.start_bus();
        if (failed.isEmpty())
            failed = session.start_keyring();
        if (!failed.isEmpty())
            QSKIP(qPrintable(failed));
    }

    void window_moves_the_file_password_into_the_keyring()
    {
        QCOMPARE(keyring_value(), QStringLiteral("<absent>"));
        scenario::run([] { QVERIFY(scenario::connect()); });
        QCOMPARE(keyring_value(), QString::fromUtf8(PASSWORD));
        QVERIFY(!settings_file().contains(QStringLiteral("wkvx/password")));
        QVERIFY(scenario::messages().isEmpty());

        // Started again: the dialog's password comes from the keyring.
        scenario::run([] { QVERIFY(scenario::connect()); });
        QVERIFY(!settings_file().contains(QStringLiteral("wkvx/password")));
    }

    void command_line_reads_the_keyring()
    {
        QVERIFY(!settings_file().contains(QStringLiteral("wkvx/password")));
        const program_run report =
            run(QStringLiteral(QUORVEL_BINARY), {QStringLiteral("report"), QStringLiteral("--range"),
                                                 QStringLiteral("today")});
        QVERIFY2(report.status == 0, report.err.constData());
        QVERIFY(!report.out.isEmpty());

        // A new password by the settings tool, into the keyring it chose.
        const QByteArray changed = "keyring-reader-2";
        QVERIFY(fixture_exec("ALTER USER '" + USER + "'@'localhost' IDENTIFIED BY '" + changed + "'"));
        const program_run tool = run(QStringLiteral(QUORVEL_SETTINGS_TOOL),
                                     {QString::fromUtf8(test_server()), QString::fromUtf8(DATABASE),
                                      QString::fromUtf8(USER), QStringLiteral("password_store=keyring")},
                                     changed + '\n');
        QVERIFY2(tool.status == 0, tool.err.constData());
        QCOMPARE(keyring_value(), QString::fromUtf8(changed));
        QFile file(settings_file_path());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!file.readAll().contains(changed));
        const program_run alarms = run(QStringLiteral(QUORVEL_BINARY), {QStringLiteral("alarms")});
        QVERIFY2(alarms.status == 0, alarms.err.constData());
        QVERIFY(!alarms.err.contains(changed));
    }

    // The password moved to the keyring, and the keyring stopped: Connect
    // says where the password is and asks for it (the file holds none),
    // then connects with the one typed.
    void stopped_keyring_asks_for_the_password()
    {
        QVERIFY(!settings_file().contains(QStringLiteral("wkvx/password")));
        QCOMPARE(settings_file().value(QStringLiteral("wkvx/password_store")).toString(), QStringLiteral("keyring"));
        session.stop_keyring();
        QVERIFY(!keyring_available());
        scenario::run([] {
            scenario::answer_message(); // where the password is
            scenario::on_next_dialog([](QWidget *dialog) {
                auto *password = dialog->findChild<QLineEdit *>(QStringLiteral("password"));
                QVERIFY(password);
                QCOMPARE(password->text(), QString());
                scenario::type_into(password, QStringLiteral("keyring-reader-2"));
                scenario::press_button(dialog, QStringLiteral("OK"));
            });
            scenario::answer_message(); // that it was not saved anywhere
            QVERIFY(scenario::click_text(QStringLiteral("Connect")));
            QVERIFY(scenario::wait_until([] { return scenario::texts().contains(QStringLiteral("Online")); }));
            QVERIFY(!scenario::messages().isEmpty());
            const QString said = scenario::messages().first();
            QVERIFY2(said.contains(QStringLiteral("kept in the keyring, which is not running")), qPrintable(said));
            QVERIFY2(!said.contains(QStringLiteral("settings file is used")), qPrintable(said));
        });
        QVERIFY(!settings_file().contains(QStringLiteral("wkvx/password")));
    }
};

QUORVEL_TEST_MAIN(TestKeyring)
#include "test_keyring.moc"
