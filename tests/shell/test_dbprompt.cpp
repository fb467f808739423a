// The window's prompt on a failed statement: its text and buttons, the
// answers it gives the session, and Abort ending the program.
#include "db/session.h"
#include "kit/platform.h"
#include "shell/dbprompt.h"
#include "tests/support/testsupport.h"

#include <QApplication>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

// Lets db_outcome travel in a QVariant, which addColumn and QFETCH need for the "outcome" column.
Q_DECLARE_METATYPE(db_outcome)

class TestDbPrompt : public QObject {
    Q_OBJECT
    QStringList texts;
    QList<unsigned> types;
    // Handed out front to back, one per box. Once the list is empty the handler answers Ignore, so
    // an unexpected extra box still gets an answer and shows in the count of texts.
    QList<int> answers;

private slots:
    void initTestCase()
    {
        // The child started by abort_ends_process runs this too; it uses the database its parent
        // has already created.
        if (qEnvironmentVariableIsSet("QUORVEL_ABORT_CHILD"))
            return;
        QVERIFY2(test_server_available(), "the private test server is not running");
        QVERIFY(create_tat_database("t_dbprompt"));
    }

    void init()
    {
        // cleanup sets an empty failure prompt, so the prompt has to be installed again before
        // each test and each data row.
        install_database_prompt();
        texts.clear();
        types.clear();
        answers.clear();
        set_message_box_handler([this](const QString &text, unsigned type) {
            texts << text;
            types << type;
            return answers.isEmpty() ? int(IDIGNORE) : answers.takeFirst();
        });
    }

    void cleanup()
    {
        set_message_box_handler({});
        db_set_failure_prompt({});
        db_close();
    }

    // Each answer of the box, as the session's result.
    void answers_become_outcomes_data()
    {
        QTest::addColumn<QList<int>>("given");
        QTest::addColumn<db_outcome>("outcome");
        QTest::addColumn<int>("prompts");
        QTest::newRow("Ignore") << QList<int>{IDIGNORE} << db_outcome::ignored << 1;
        // Retry runs the statement again, which fails on the same missing table; the second box
        // then takes Ignore. Hence two prompts and one outcome, ignored.
        QTest::newRow("Retry, then Ignore") << QList<int>{IDRETRY, IDIGNORE} << db_outcome::ignored << 2;
        // IDCANCEL belongs to none of the three buttons. It counts as no answer: the statement is
        // not repeated and the outcome is failed, not ignored.
        QTest::newRow("box closed without a button") << QList<int>{IDCANCEL} << db_outcome::failed << 1;
    }
    void answers_become_outcomes()
    {
        QFETCH(QList<int>, given);
        QFETCH(db_outcome, outcome);
        QFETCH(int, prompts);
        QVERIFY(connect_session("t_dbprompt"));
        answers = given;
        const db_result r = db_execute("SELECT * FROM no_such_table", nullptr, nullptr);
        QCOMPARE(r.outcome, outcome);
        QVERIFY(r.reason.contains("no_such_table"));
        QCOMPARE(r.error, 1146u); // ER_NO_SUCH_TABLE
        // Checked before texts[0] is read: a failing QCOMPARE leaves the function, so a missing
        // prompt can't lead to an index out of range.
        QCOMPARE(texts.size(), prompts);
        QVERIFY(texts[0].startsWith("An error occurred while accessing the database ("));
        // What Abort does is said before it is pressed.
        QVERIFY(texts[0].section(QStringLiteral("\n\n"), 0, 0).endsWith(")."));
        QVERIFY2(texts[0].contains(QStringLiteral("\n\nAbort quits Quorvel at once.")), qPrintable(texts[0]));
        QCOMPARE(types[0], unsigned(MB_ABORTRETRYIGNORE | MB_ICONERROR));
        QCOMPARE(db_connection_state(), int(CONNECTION_OPEN));
    }

    // The real prompt: Escape and the close box give no answer (Abort would end
    // the process); the buttons answer.
    void prompt_takes_no_escape_or_close()
    {
        QVERIFY(connect_session("t_dbprompt"));
        // Takes out the recording handler of init, so that a real QMessageBox opens.
        set_message_box_handler({});
        QString shown;
        bool stayed = false;
        QTimer poll;
        poll.setInterval(20);
        // db_execute below blocks in the box's own event loop, so the box has to be worked from a
        // timer. Ticks that come before it is visible do nothing.
        connect(&poll, &QTimer::timeout, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            // Stopped first: processEvents below could otherwise fire the timer again and enter
            // this lambda a second time.
            poll.stop();
            shown = box->text();
            QTest::keyClick(box, Qt::Key_Escape);
            // A person's key press goes to the widget with the focus, so Escape is tried there as
            // well as on the box itself.
            if (QWidget *focus = box->focusWidget())
                QTest::keyClick(focus, Qt::Key_Escape);
            box->close();
            QCoreApplication::processEvents();
            // Read before Ignore is clicked, since that click ends the box and lets db_execute
            // return.
            stayed = box->isVisible() && QApplication::activeModalWidget() == box;
            box->button(QMessageBox::Ignore)->click();
        });
        poll.start();
        const uint32_t errors = db_session().statement_errors;
        QCOMPARE(db_execute("SELECT * FROM no_such_table", nullptr, nullptr).outcome, db_outcome::ignored);
        QVERIFY(shown.startsWith("An error occurred while accessing the database ("));
        QVERIFY(stayed);
        // A failure that was ignored must leave the session's error counter as it was.
        QCOMPARE(db_session().statement_errors, errors);
    }

    // Runs in two processes, told apart by the environment variable: the parent starts this same
    // program with only this function's name, and the child presses Abort and is expected to die
    // there.
    void abort_ends_process()
    {
        if (qEnvironmentVariableIsSet("QUORVEL_ABORT_CHILD")) {
            // Child: the prompt answers Abort; the process must end inside db_execute.
            QVERIFY(connect_session("t_dbprompt"));
            answers = {IDABORT};
            db_execute("SELECT * FROM no_such_table", nullptr, nullptr);
            // Reached only if Abort did not end the process; the parent looks for the resulting
            // "FAIL!" in the child's output.
            QFAIL("db_execute returned after Abort");
        }
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QUORVEL_ABORT_CHILD", "1");
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {"abort_ends_process"});
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        // Together with NormalExit this tells Abort's own exit from a crash and from a child that
        // ran to its end with status 0.
        QCOMPARE(child.exitCode(), 255);
        QVERIFY(!child.readAllStandardOutput().contains("FAIL!"));
    }
};

QUORVEL_TEST_MAIN(TestDbPrompt)
#include "test_dbprompt.moc"
