// What the window says when what is stored cannot be used, and while a
// statement's prompt is open: a stored password that does not decrypt, the
// first run's placeholders, a server that stopped answering.
#include "tests/scenarios/scenario.h"
#include "tests/support/outputtargets.h"
#include "tests/support/privateserver.h"

#include "kit/settings.h"

#include <QFile>
#include <QTemporaryDir>
#include <QLineEdit>
#include <QMessageBox>

namespace {
// Each case sets up its own settings before scenario::run, so no case relies on what an earlier
// one left. The export and password cases share the database and reader account that initTestCase
// makes on the common test server. The timeout case builds the same ones on a private server,
// because it freezes that server. Answers to dialogs are registered before the click or key that
// opens them, and the checks then wait until unanswered_dialogs() is 0.
const QByteArray DATABASE = "quorvel_scenario_unattended";
const QByteArray USER = "scenario_unattended";
const QByteArray PASSWORD = "unattended-reader-1";

// A dialog without the box gives a marker instead of an empty string, so it cannot pass for a box
// that is present and empty.
QString password_box_text(QWidget *dialog)
{
    auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("password"));
    return edit ? edit->text() : QStringLiteral("<no password box>");
}
} // namespace

class TestUnattended : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // A skip here skips the whole class, the private server's case included.
        if (!test_server_available())
            QSKIP("no test server (QUORVEL_TEST_SOCKET)");
        QVERIFY(create_tat_database(DATABASE));
        QVERIFY(scenario::create_reader(DATABASE, USER, PASSWORD));
        // The export case counts on these 40 records: it waits for row 40 and expects 41 line
        // ends.
        QVERIFY(scenario::insert_timed_records(DATABASE, 40));
    }

    // The raw table exported by Ctrl+S onto a full disk: the message says why
    // and last night's file stays; onto a FIFO: its reader gets the rows and
    // the FIFO stays one.
    void export_onto_a_full_disk_or_a_fifo_data()
    {
        QTest::addColumn<bool>("full");
        QTest::newRow("full disk") << true;
        QTest::newRow("FIFO") << false;
    }

    // Runs once per data row. Both targets exist before the export, so the overwrite question
    // comes up in both runs.
    void export_onto_a_full_disk_or_a_fifo()
    {
        QFETCH(bool, full);
        small_tmpfs disk;
        fifo_reader reader;
        QTemporaryDir dir;
        QString why, path;
        const QByteArray previous = "last night's export\r\n";
        if (full) {
            // Where the small file system cannot be mounted, only this data row is skipped; the
            // FIFO row still runs.
            if (!disk.mount(&why))
                QSKIP(qPrintable(why));
            path = disk.path(QStringLiteral("export.csv"));
            // The old export has to be written before fill() takes the remaining space.
            QVERIFY(write_file_bytes(path, previous));
            QVERIFY(disk.fill());
        } else {
            path = dir.filePath(QStringLiteral("export.csv"));
            QVERIFY2(reader.make(path, &why), qPrintable(why));
        }
        QVERIFY(scenario::write_settings(DATABASE, USER, PASSWORD));
        // A failed QVERIFY in here returns from the lambda only, so the checks after run() are
        // still reached.
        scenario::run([&] {
            QVERIFY(scenario::connect());
            QVERIFY(scenario::click_text(QStringLiteral("Hreqtest (raw datas)")));
            QVERIFY(scenario::wait_until([] { return scenario::grid() && scenario::cell(40, 1) == "40"; }));
            scenario::on_next_dialog([&](QWidget *dialog) {
                // fileNameEdit is the object name inside Qt's own file dialog; a native dialog
                // would have no such child.
                auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
                QVERIFY(name);
                scenario::type_into(name, path);
                QTest::keyClick(name, Qt::Key_Return);
            });
            // It exists: the file dialog asks first.
            scenario::answer_message(QStringLiteral("Yes"));
            // Only the full disk brings a third dialog. An answer registered for the FIFO as well
            // would never be used, and the wait for 0 would run out.
            if (full)
                scenario::answer_message(QStringLiteral("OK"));
            scenario::key(Qt::Key_S, Qt::ControlModifier);
            QVERIFY(scenario::wait_until([] { return scenario::unanswered_dialogs() == 0; }));
            QStringList said = scenario::messages();
            // takeFirst() removes the overwrite question from the copy, leaving only what the
            // export itself said. The isEmpty() test comes first because takeFirst() must not be
            // called on an empty list.
            QVERIFY2(!said.isEmpty() && said.takeFirst().contains(QStringLiteral("already exists")),
                     qPrintable(scenario::messages().join('|')));
            if (full)
                QCOMPARE(said, QStringList{QStringLiteral("Can't write %1: No space left on device").arg(path)});
            else
                QCOMPARE(said, QStringList());
            // Leaving the grid shows the main screen's state: a failed export must not cost the
            // session.
            scenario::key(Qt::Key_Escape);
            QVERIFY(scenario::wait_until([] { return scenario::texts().contains(QStringLiteral("Online")); }));
        });
        if (full) {
            QCOMPARE(file_bytes(path), previous);
        } else {
            QVERIFY2(is_fifo(path), "the FIFO was replaced");
            // 40 records and one line more make 41. The cast matches the type count() returns, as
            // QCOMPARE wants both sides alike.
            QCOMPARE(reader.read_all().count("\r\n"), qsizetype(41));
        }
    }

    // A sealed password that no longer decrypts (no key for it here): Connect
    // says so, the dialog opens with the password box empty, and the
    // password typed again connects.
    void undecryptable_password_is_asked_again()
    {
        // Well-formed base64 after the prefix, but not the result of sealing any password.
        QVERIFY(scenario::write_settings(DATABASE, USER, "qv1:" + QByteArray(48, 'x').toBase64()));
        // The result is not checked, since remove() also returns false when there is no key file
        // yet.
        QFile::remove(password_key_path());
        QString shown = QStringLiteral("<no dialog>");
        scenario::run([&] {
            scenario::answer_message(QStringLiteral("OK"));
            scenario::on_next_dialog([&](QWidget *dialog) {
                // Read before typing, or the box would show the password just entered.
                shown = password_box_text(dialog);
                scenario::type_into(dialog->findChild<QLineEdit *>(QStringLiteral("password")),
                                    QString::fromUtf8(PASSWORD));
                QTest::keyClick(dialog, Qt::Key_Return);
            });
            QVERIFY(scenario::click_text(QStringLiteral("Connect")));
            QVERIFY(scenario::wait_until([] { return scenario::texts().contains(QStringLiteral("Online")); }));
            QCOMPARE(scenario::messages(),
                     QStringList{QStringLiteral("The stored password cannot be decrypted: enter it again in Connect")});
            // A null QString equals an empty one, so this passes for an empty box and fails for
            // either marker.
            QCOMPARE(shown, QString());
            QCOMPARE(scenario::unanswered_dialogs(), 0);
        });
        // Sealed again with a key that works.
        bool undecryptable = true;
        // The flag starts as true, so the check below passes only if read_password clears it.
        QCOMPARE(read_password(nullptr, &undecryptable), QString::fromUtf8(PASSWORD));
        QVERIFY(!undecryptable);
    }

    // The first run's placeholders confirmed as they are: refused at once,
    // naming the placeholder, nothing connected.
    void placeholders_are_refused()
    {
        QFile::remove(settings_file_path());
        scenario::run([] {
            scenario::on_next_dialog([](QWidget *dialog) { QTest::keyClick(dialog, Qt::Key_Return); });
            scenario::answer_message(QStringLiteral("OK"));
            QVERIFY(scenario::click_text(QStringLiteral("Connect")));
            QVERIFY(scenario::wait_until([] { return scenario::unanswered_dialogs() == 0; }));
            // value(0) gives an empty string when no message came, so the comparison fails instead
            // of the index asserting.
            QCOMPARE(scenario::messages().value(0),
                     QStringLiteral("Can't connect (the server \"hostname\" is a placeholder: enter the server's name "
                                    "or address), please verify connection parameters"));
            QVERIFY(scenario::texts().contains(QStringLiteral("Not connected")));
        });
    }

    // A server that stops answering: while its prompt is open the main screen
    // does not say the session is online; Retry once it answers again.
    void state_while_a_timeout_prompt_is_open()
    {
        private_server server;
        QVERIFY(server.start());
        QFile schema(QStringLiteral(QUORVEL_FIXTURES "/schema.sql"));
        QVERIFY(schema.open(QIODevice::ReadOnly));
        QVERIFY(server.exec("CREATE DATABASE `" + DATABASE + "`; USE `" + DATABASE + "`; " + schema.readAll()));
        QVERIFY(server.exec("CREATE USER '" + USER + "'@'localhost' IDENTIFIED BY '" + PASSWORD + "'; GRANT SELECT ON `" +
                            DATABASE + "`.* TO '" + USER + "'@'localhost'"));
        QVERIFY(scenario::write_settings(DATABASE, USER, PASSWORD, server.socket()));
        // A short timeout brings the prompt up well within the 30 seconds waited below.
        QVERIFY(scenario::write_setting_line(QStringLiteral("wkvx"), QStringLiteral("timeout"), QStringLiteral("2")));
        QVERIFY(scenario::write_setting_line(QStringLiteral("wkvx"), QStringLiteral("keepalive"), QStringLiteral("0")));
        scenario::run([&] {
            QVERIFY(scenario::connect());
            // "crypted" matches the text whether or not the session is encrypted; it is kept to
            // check that it is gone during the prompt.
            const QString encryption = scenario::text_containing(QStringLiteral("crypted"));
            QVERIFY(!encryption.isEmpty());
            server.freeze();
            // If no prompt opens, this marker stays and fails the "Connection lost" check with a
            // readable reason.
            QStringList during = {QStringLiteral("<no prompt>")};
            scenario::on_next_dialog([&](QWidget *dialog) {
                // The order matters: the texts are taken while the server is still frozen, and it
                // is thawed before Retry so that the repeated statement gets an answer.
                during = scenario::texts();
                server.thaw();
                QVERIFY(scenario::press_button(dialog, QStringLiteral("Retry")));
            });
            scenario::key(Qt::Key_F5);
            QVERIFY(scenario::wait_until([] { return scenario::unanswered_dialogs() == 0; }, 30000));
            QVERIFY2(during.contains(QStringLiteral("Connection lost")), qPrintable(during.join('|')));
            QVERIFY2(!during.contains(QStringLiteral("Online")), qPrintable(during.join('|')));
            QVERIFY2(!during.contains(QStringLiteral("Not encrypted")) && !during.contains(encryption),
                     qPrintable(during.join('|')));
            QVERIFY(scenario::wait_until([] { return scenario::texts().contains(QStringLiteral("Online")); }));
        });
    }
};

QUORVEL_TEST_MAIN(TestUnattended)
#include "test_unattended.moc"
