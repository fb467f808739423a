#include "db/session.h"
#include "db/session_run.h"
#include "res/strings.h"
#include "tests/support/cutproxy.h"
#include "tests/support/deadline.h"
#include "tests/support/testsupport.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

// Lets an outcome be a column type in the background statement table and be fetched from it; it
// has to stand at global scope, ahead of that use.
Q_DECLARE_METATYPE(db_outcome)

namespace {

// Filled by collect_row. Both lists grow by one entry per delivered row, so indices[n] is the row
// index the session reported while rows[n] was being delivered.
struct collected {
    QList<QList<QByteArray>> rows;
    QList<uint64_t> indices;
};

// Row callback for db_execute; user_data must point to a live collected. Values are read as C
// strings, so a value with a zero byte is kept only up to that byte. Returning 0 lets the reading
// go on to the next row.
int collect_row(void *user_data, int column_count, char **values)
{
    auto *c = static_cast<collected *>(user_data);
    QList<QByteArray> row;
    for (int i = 0; i < column_count; ++i) {
        // The tests expect SQL NULL to arrive as an empty string. A real null pointer is recorded
        // under a text of its own, so that the comparison fails instead of the callback crashing.
        if (!values[i])
            row << QByteArray("<null pointer>");
        else
            row << QByteArray(values[i]);
    }
    c->rows << row;
    // The index is read from the session during the call, because it describes the row being
    // delivered just now; the first row has index 0.
    c->indices << db_session().current_row_index;
    return 0;
}

// Records every failure the session asks about (its reason) and answers with
// the next of the given answers.
struct prompt_recorder {
    QStringList texts;
    QList<db_outcome> outcomes;
    QList<db_answer> answers;
    // Runs once the failure is recorded and before the answer is taken, so it can count the
    // current prompt in texts and still change what will be answered.
    std::function<void()> on_prompt;
    // The installed prompt holds a pointer to this recorder, so the recorder has to outlive it;
    // cleanup() takes the prompt out again after each test.
    void install()
    {
        db_set_failure_prompt([this](const db_result &failure) {
            texts << failure.reason;
            outcomes << failure.outcome;
            if (on_prompt)
                on_prompt();
            // Answers are used up one by one. A test that gives none, or fewer than there are
            // failures, gets Ignore for the rest, which keeps an unexpected failure from retrying
            // forever.
            return answers.isEmpty() ? db_answer::ignore : answers.takeFirst();
        });
    }
};

} // namespace

class TestSession : public QObject {
    Q_OBJECT
    prompt_recorder prompts;

private slots:
    // A failure here keeps the test functions from running. The misc table is shared: one test
    // empties it before use, another finds its own row by c = 9.
    void initTestCase()
    {
        QVERIFY2(test_server_available(), "the private test server is not running");
        QVERIFY(create_tat_database("t_session"));
        QVERIFY(fixture_exec("CREATE TABLE t_session.misc (a VARCHAR(10), b VARCHAR(10), c INT)"));
    }

    void init()
    {
        // Assigning in place drops texts, answers and the on_prompt of the previous test while the
        // object keeps its address, which the prompt installed next relies on.
        prompts = prompt_recorder();
        prompts.install();
    }

    // Runs after a failed test too, so an open connection or a prompt holding references to a
    // test's locals does not reach the next one.
    void cleanup()
    {
        db_set_failure_prompt({});
        db_close();
    }

    // Behind the proxy of tests/support/cut-proxy.py, rows that trickle (a
    // byte every 0.3 s after 20 kB, timeout 2) end the statement within
    // twice the timeout, as a wait past the timeout does: in the foreground
    // (the prompt, answered Ignore), in the background (done gets it) and
    // when the background is finished in the foreground.
    void trickling_rows_data()
    {
        QTest::addColumn<int>("path"); // 0 foreground, 1 background, 2 background finished
        QTest::newRow("foreground") << 0;
        QTest::newRow("background in the event loop") << 1;
        QTest::newRow("background finished in the foreground") << 2;
    }
    void trickling_rows()
    {
        QFETCH(int, path);
        if (qEnvironmentVariableIsEmpty("QUORVEL_TEST_PORT"))
            QSKIP("no TCP port of the test server");
        cut_proxy proxy;
        QVERIFY(proxy.start("127.0.0.1:" + qgetenv("QUORVEL_TEST_PORT"),
                            {QStringLiteral("trickle"), QStringLiteral("20000"), QStringLiteral("0.3")}));
        db_connect_options options;
        options.read_timeout = options.write_timeout = 2;
        options.keepalive = 0;
        QVERIFY2(db_connect(proxy.server(), "t_session", "root", "", options) == 0, qPrintable(last_error_text()));
        const QByteArray statement = "SELECT seq, REPEAT('x', 100) FROM seq_1_to_5000";
        collected c;
        QElapsedTimer clock;
        clock.start();
        db_result result;
        const deadline guard(7000, proxy.killer()); // a broken bound fails below, not by a hang
        if (path == 0) {
            result = db_execute(statement, collect_row, &c);
        } else {
            bool ended = false;
            QVERIFY(db_background_start(statement, collect_row, &c, [&](const db_result &r) {
                result = r;
                ended = true;
            }));
            if (path == 2) {
                QTest::qWait(300);
                db_background_finish();
            }
            QTRY_VERIFY_WITH_TIMEOUT(ended, 8000);
        }
        const qint64 ms = clock.elapsed();
        QVERIFY2(ms < 4500, qPrintable(QString::number(ms)));
        QVERIFY(proxy.output().contains("trickle 1"));
        QVERIFY(!result.done());
        QVERIFY(c.rows.size() < 5000);
        QCOMPARE(result.reason, resource_text_arg(STR_SERVER_DID_NOT_ANSWER, "2"));
        if (path == 0)
            QCOMPARE(prompts.texts, QStringList{result.reason});
        else
            QVERIFY(prompts.texts.isEmpty());
    }

    // The cancelling connection cut in its TLS handshake (it opens when a
    // statement first waits) leaves the session's encrypted connection
    // sound: the TLS library's errors are kept per thread.
    void cancelling_connection_cut()
    {
        if (qEnvironmentVariableIsEmpty("QUORVEL_TEST_PORT"))
            QSKIP("no TCP port of the test server");
        cut_proxy proxy;
        QVERIFY(proxy.start("127.0.0.1:" + qgetenv("QUORVEL_TEST_PORT"),
                            {QStringLiteral("cut-later"), QStringLiteral("300")}));
        db_connect_options options;
        options.keepalive = 0;
        QVERIFY2(db_connect(proxy.server(), "t_session", "root", "", options) == 0, qPrintable(last_error_text()));
        QVERIFY(db_encryption());
        const unsigned long id = db_connection_id();
        collected c;
        QVERIFY(db_execute("SELECT SLEEP(0.5)", collect_row, &c).done());
        QVERIFY(proxy.wait_for("cut 2", 5000));
        collected rows;
        const db_result result = db_execute("SELECT seq, REPEAT('x', 100) FROM seq_1_to_5000", collect_row, &rows);
        QVERIFY2(result.done(), qPrintable(result.reason));
        QCOMPARE(rows.rows.size(), 5000);
        QCOMPARE(db_connection_id(), id);
        QVERIFY(prompts.texts.isEmpty());
        db_close();
    }

    // Without a connection a statement fails straight away and is not put to the prompt, since a
    // retry could not help. It is still counted, both as executed and as an error.
    void nothing_connected()
    {
        db_close();
        QCOMPARE(db_is_open(), 0);
        db_session_t &s = db_session();
        const uint32_t executed = s.statements_executed;
        const uint32_t errors = s.statement_errors;
        collected c;
        QCOMPARE(db_execute("SELECT 1", collect_row, &c).outcome, db_outcome::failed);
        QCOMPARE(db_execute("", nullptr, nullptr).outcome, db_outcome::failed);
        // Two calls were made, so a session that had counted 5 statements now shows 7, and the
        // error count rises by the same two.
        QCOMPARE(s.statements_executed, executed + 2);
        QCOMPARE(s.statement_errors, errors + 2);
        QVERIFY(c.rows.isEmpty());
        QVERIFY(prompts.texts.isEmpty());
        QCOMPARE(db_statements_text(), QString::number(executed + 2));
        QCOMPARE(db_errors_text(), QString::number(errors + 2));
        // Closing while closed is harmless.
        QCOMPARE(db_close(), 0);
    }

    // NULL and the empty string both reach the callback as an empty string, so a callback cannot
    // tell them apart from the value alone.
    void rows_and_nulls()
    {
        QVERIFY(connect_session("t_session"));
        QCOMPARE(db_is_open(), 1);
        collected c;
        QCOMPARE(db_execute("SELECT 'x', NULL, 3 UNION ALL SELECT 'é', '', NULL", collect_row, &c).outcome, db_outcome::done);
        QCOMPARE(c.rows.size(), 2);
        QCOMPARE(c.rows[0], (QList<QByteArray>{"x", "", "3"}));
        // The second row has '' and then NULL, in that order, and both come out equal; the
        // accented letter also shows that text travels as UTF-8.
        QCOMPARE(c.rows[1], (QList<QByteArray>{"é", "", ""}));
        QCOMPARE(c.indices, (QList<uint64_t>{0, 1}));
        QCOMPARE(db_session().result_row_count, uint64_t(2));
        // A statement already ending in ';' is sent unchanged.
        c = collected();
        QCOMPARE(db_execute("SELECT 7;", collect_row, &c).outcome, db_outcome::done);
        QCOMPARE(c.rows, (QList<QList<QByteArray>>{{"7"}}));
        // Rows without a callback are still read to the end.
        QCOMPARE(db_execute("SELECT 1 UNION ALL SELECT 2 UNION ALL SELECT 3", nullptr, nullptr).outcome, db_outcome::done);
        QCOMPARE(db_session().result_row_count, uint64_t(3));
        QVERIFY(prompts.texts.isEmpty());
    }

    // A streamed result: the same rows, delivered as they arrive; the session
    // takes the next statement afterwards.
    void streamed_rows_counted()
    {
        QVERIFY(connect_session("t_session"));
        collected c;
        QCOMPARE(db_execute("SELECT 'x', NULL, 3 UNION ALL SELECT 'é', '', NULL", collect_row, &c).outcome, db_outcome::done);
        QCOMPARE(c.rows, (QList<QList<QByteArray>>{{"x", "", "3"}, {"é", "", ""}}));
        QCOMPARE(c.indices, (QList<uint64_t>{0, 1}));
        QCOMPARE(db_session().result_row_count, uint64_t(2));
        // The seq_1_to_N tables come from the server's sequence engine, which generates the
        // numbers 1 to N, so a large result needs no stored rows.
        QCOMPARE(db_execute("SELECT seq FROM seq_1_to_50000", nullptr, nullptr).outcome, db_outcome::done);
        QCOMPARE(db_session().result_row_count, uint64_t(50000));
        c = collected();
        QCOMPARE(db_execute("SELECT 7", collect_row, &c).outcome, db_outcome::done);
        QCOMPARE(c.rows, (QList<QList<QByteArray>>{{"7"}}));
    }

    // Rows read as they arrive: the same rows, lengths as sent, and no other
    // statement while the result is open.
    void streamed_rows()
    {
        QVERIFY(connect_session("t_session"));
        // Passed as the callback's user data. It wraps a collected so that keep can hand the row
        // on to collect_row and add the length and the nested outcome.
        struct seen {
            collected rows;
            QList<unsigned long> lengths;
            db_outcome nested = db_outcome::done;
        } s;
        const auto keep = [](void *user, int count, char **values) {
            auto *x = static_cast<seen *>(user);
            collect_row(&x->rows, count, values);
            // The length has to come from the session: the second value is 'a', a zero byte and
            // 'b', 3 bytes long, while as a C string it ends after "a".
            x->lengths << db_session().row_lengths[0];
            // The connection is still delivering this result, so the nested statement is refused.
            // It runs once per row, and the last outcome is the one kept.
            x->nested = db_execute("SELECT 1", nullptr, nullptr).outcome;
            return 0;
        };
        const uint32_t errors = db_session().statement_errors;
        QCOMPARE(db_execute("SELECT 'x', NULL UNION ALL SELECT CONCAT('a', CHAR(0), 'b'), 'é'", keep, &s).outcome, db_outcome::done);
        QCOMPARE(s.rows.rows.size(), 2);
        QCOMPARE(s.rows.rows[0], (QList<QByteArray>{"x", ""}));
        QCOMPARE(s.rows.rows[1], (QList<QByteArray>{"a", "é"}));
        QCOMPARE(s.lengths, (QList<unsigned long>{1, 3}));
        QCOMPARE(s.rows.indices, (QList<uint64_t>{0, 1}));
        // The size is known once the result has been read to its end.
        QCOMPARE(db_session().result_row_count, uint64_t(2));
        QCOMPARE(s.nested, db_outcome::busy);
        // Each of the two rows made one refused call, and a refusal counts as an error; the outer
        // statement adds none.
        QCOMPARE(db_session().statement_errors, errors + 2);
        QVERIFY(prompts.texts.isEmpty());
        // The connection takes statements again, also after a streamed result
        // read without a callback.
        collected c;
        QCOMPARE(db_execute("SELECT 5", collect_row, &c).outcome, db_outcome::done);
        QCOMPARE(c.rows, (QList<QList<QByteArray>>{{"5"}}));
        QCOMPARE(db_execute("SELECT 1 UNION ALL SELECT 2", nullptr, nullptr).outcome, db_outcome::done);
        QCOMPARE(db_execute("SELECT 6", collect_row, &c).outcome, db_outcome::done);
        // The collector was not cleared, so it still holds the row "5" from before and only the
        // last row belongs to this statement.
        QCOMPARE(c.rows.last(), QList<QByteArray>{"6"});
    }

    void semicolon_rule()
    {
        QVERIFY(connect_session("t_session"));
        db_session_t &s = db_session();
        const uint32_t executed = s.statements_executed;
        const uint32_t errors = s.statement_errors;
        // The empty statement gets no ';' and the server rejects it.
        QCOMPARE(db_execute("", nullptr, nullptr).outcome, db_outcome::ignored); // answered Ignore
        QCOMPARE(prompts.texts.size(), 1);
        QVERIFY(!prompts.texts[0].isEmpty());
        // The prompt is shown the failure as it happened; "ignored" is what the call returns once
        // the answer has been given.
        QCOMPARE(prompts.outcomes[0], db_outcome::failed);
        // Trailing ';' and blanks are dropped by the server itself, so "; " (sent
        // as "; ;") and ";" must both simply work.
        collected c;
        QCOMPARE(db_execute("SELECT 1; ", collect_row, &c).outcome, db_outcome::done);
        QCOMPARE(db_execute("SELECT 2;", collect_row, &c).outcome, db_outcome::done);
        QCOMPARE(c.rows, (QList<QList<QByteArray>>{{"1"}, {"2"}}));
        QCOMPARE(prompts.texts.size(), 1);
        // Three calls, three executed statements: the rejected empty one counts here although its
        // answer was Ignore.
        QCOMPARE(s.statements_executed, executed + 3);
        QCOMPARE(s.statement_errors, errors); // Ignore counts no error
    }

    // A callback promises rows, so a statement that returns no result set counts as failed when
    // one is given. The server has run it all the same, as the final SELECT shows.
    void insert_with_and_without_callback()
    {
        QVERIFY(fixture_exec("DELETE FROM t_session.misc"));
        QVERIFY(connect_session("t_session"));
        db_session_t &s = db_session();
        const uint32_t errors = s.statement_errors;
        collected c;
        // Failed describes the missing result, not the insert: row 'a' is in the table afterwards,
        // and repeating the statement would add it twice.
        QCOMPARE(db_execute("INSERT INTO misc VALUES ('a', NULL, 1)", collect_row, &c).outcome, db_outcome::failed);
        QCOMPARE(s.statement_errors, errors + 1);
        QCOMPARE(db_execute("INSERT INTO misc VALUES ('b', 'q''s', 2)", nullptr, nullptr).outcome, db_outcome::done);
        QCOMPARE(s.statement_errors, errors + 1);
        QVERIFY(c.rows.isEmpty());
        QCOMPARE(db_execute("SELECT a, b, c FROM misc ORDER BY c", collect_row, &c).outcome, db_outcome::done);
        // Both rows are there. The doubled quote in 'q''s' was stored as a single one, and the
        // NULL in the first row reads as empty.
        QCOMPARE(c.rows, (QList<QList<QByteArray>>{{"a", "", "1"}, {"b", "q's", "2"}}));
    }

    // Follows one call through three sends: the first fails and is retried, the second fails and
    // its prompt creates the table, the third delivers the rows.
    void retry_then_success()
    {
        QVERIFY(fixture_exec("DROP TABLE IF EXISTS t_session.late"));
        QVERIFY(connect_session("t_session"));
        db_session_t &s = db_session();
        const uint32_t executed = s.statements_executed;
        const uint32_t errors = s.statement_errors;
        int created = 0;
        prompts.answers = {db_answer::retry, db_answer::retry};
        prompts.on_prompt = [&] {
            // The second prompt repairs the cause; the retry after it succeeds.
            if (prompts.texts.size() == 2) {
                QVERIFY(fixture_exec("CREATE TABLE t_session.late (v VARCHAR(5));"
                                     "INSERT INTO t_session.late VALUES ('r1'), ('r2')"));
                // A failed QVERIFY above leaves only this lambda, so the count is what tells the
                // test outside that the table was really created.
                ++created;
            }
        };
        collected c;
        QCOMPARE(db_execute("SELECT v FROM late ORDER BY v", collect_row, &c).outcome, db_outcome::done);
        QCOMPARE(created, 1);
        QCOMPARE(prompts.texts.size(), 2);
        QVERIFY(prompts.texts[0].contains("late"));
        QCOMPARE(c.rows, (QList<QList<QByteArray>>{{"r1"}, {"r2"}}));
        QCOMPARE(s.result_row_count, uint64_t(2));
        // The three sends belong to one call and count as one statement, and since the last one
        // succeeded, the earlier failures count as no error.
        QCOMPARE(s.statements_executed, executed + 1);
        QCOMPARE(s.statement_errors, errors);
    }

    void statement_behind_the_prompt_fails_without_a_second_prompt()
    {
        // A repaint behind the prompt runs statements of its own; when they
        // fail too they must not open a second prompt over the first.
        QVERIFY(connect_session("t_session"));
        db_session_t &s = db_session();
        const uint32_t errors = s.statement_errors;
        db_outcome nested = db_outcome::done;
        prompts.answers = {db_answer::ignore};
        // Runs while the outer statement is still waiting for its answer, which is the moment a
        // repaint behind an open dialog would happen.
        prompts.on_prompt = [&] { nested = db_execute("SELECT * FROM no_such_table_2", nullptr, nullptr).outcome; };
        QCOMPARE(db_execute("SELECT * FROM no_such_table", nullptr, nullptr).outcome, db_outcome::ignored);
        QCOMPARE(prompts.texts.size(), 1);
        QCOMPARE(nested, db_outcome::busy); // not sent at all
        // The one error is the refused nested statement; the outer one was answered with Ignore
        // and adds nothing.
        QCOMPARE(s.statement_errors, errors + 1);
        // The next failure prompts again.
        prompts.on_prompt = {};
        prompts.answers = {db_answer::ignore};
        QCOMPARE(db_execute("SELECT * FROM no_such_table", nullptr, nullptr).outcome, db_outcome::ignored);
        QCOMPARE(prompts.texts.size(), 2);
    }

    void ignore_and_other_answers()
    {
        QVERIFY(connect_session("t_session"));
        db_session_t &s = db_session();
        QCOMPARE(db_execute("SELECT 1 UNION ALL SELECT 2", nullptr, nullptr).outcome, db_outcome::done);
        const uint32_t errors = s.statement_errors;
        collected c;
        prompts.answers = {db_answer::ignore};
        QCOMPARE(db_execute("SELECT * FROM no_such_table", collect_row, &c).outcome, db_outcome::ignored);
        QVERIFY(c.rows.isEmpty());
        QCOMPARE(s.statement_errors, errors);
        // The first SELECT had two rows. A statement that fails before it has a result leaves that
        // count standing, so a caller must look at the outcome before using it.
        QCOMPARE(s.result_row_count, uint64_t(2)); // untouched
        // Abort (the window's prompt ends the program instead) is a failure.
        prompts.answers = {db_answer::abort};
        QCOMPARE(db_execute("SELECT * FROM no_such_table", collect_row, &c).outcome, db_outcome::failed);
        QCOMPARE(s.statement_errors, errors + 1);
        QCOMPARE(prompts.texts.size(), 2);
    }

    // A failed connect returns -2, leaves the session closed and puts its reason in the last error
    // text. The caller gets the failure directly; the prompt is not asked.
    void connect_failures()
    {
        QCOMPARE(db_connect(test_server(), "no_such_database", "root", ""), -2);
        QCOMPARE(db_is_open(), 0);
        QVERIFY2(last_error_text().contains("no_such_database"), qPrintable(last_error_text()));
        QCOMPARE(db_connect("/nonexistent/folder/mysqld.sock", "t_session", "root", ""), -2);
        QCOMPARE(db_is_open(), 0);
        QVERIFY(!last_error_text().isEmpty());
        // Kept because the text is not empty from here on: only a changed text shows that the next
        // attempt reported its own reason.
        const QString previous = last_error_text();
        // A port that is no number: the whole text is the host name, which fails.
        QCOMPARE(db_connect("127.0.0.1:notaport", "t_session", "root", ""), -2);
        QVERIFY(last_error_text() != previous);
        QVERIFY(prompts.texts.isEmpty());
        // The failed attempts leave a working session behind them.
        QVERIFY(connect_session("t_session"));
        collected c;
        QCOMPARE(db_execute("SELECT 1", collect_row, &c).outcome, db_outcome::done);
        QCOMPARE(c.rows.size(), 1);
    }

    void server_forms_data()
    {
        QTest::addColumn<QByteArray>("server");
        // The port comes from the environment, so the TCP rows depend on the test runner setting
        // it to the port the server listens on.
        const QByteArray port = qgetenv("QUORVEL_TEST_PORT");
        QTest::newRow("socket path") << test_server();
        QTest::newRow("host:port") << QByteArray("127.0.0.1:" + port);
        QTest::newRow("[address]:port") << QByteArray("[127.0.0.1]:" + port);
        // A port given with "localhost" means TCP, not the default socket.
        QTest::newRow("localhost:port") << QByteArray("localhost:" + port);
    }
    void server_forms()
    {
        QFETCH(QByteArray, server);
        QVERIFY(fixture_exec("CREATE USER IF NOT EXISTS 'root'@'127.0.0.1';"
                             "GRANT ALL PRIVILEGES ON *.* TO 'root'@'127.0.0.1'"));
        QCOMPARE(db_connect(server, "t_session", "root", ""), 0);
        collected c;
        QCOMPARE(db_execute("SELECT DATABASE(), @@character_set_client, "
                            "IF(@@hostname IS NULL, '', 'ok')",
                            collect_row, &c).outcome, db_outcome::done);
        QCOMPARE(c.rows.size(), 1);
        QCOMPARE(c.rows[0][0], QByteArray("t_session"));
        QCOMPARE(c.rows[0][1], QByteArray("utf8mb4"));
        c = collected();
        QCOMPARE(db_execute("SELECT IF(USER() LIKE '%@localhost', 'local', 'tcp')", collect_row, &c).outcome, db_outcome::done);
        // USER() holds the host the client came from: localhost through the socket, an address
        // over TCP. A server text starting with '/' is a socket path, so only that row expects
        // "local".
        QCOMPARE(c.rows[0][0], server.startsWith('/') ? QByteArray("local") : QByteArray("tcp"));
        QCOMPARE(db_close(), 0);
        QCOMPARE(db_is_open(), 0);
    }

    void reconnects_after_the_server_drops_the_connection()
    {
        QVERIFY(connect_session("t_session"));
        collected c;
        QCOMPARE(db_execute("SELECT CONNECTION_ID()", collect_row, &c).outcome, db_outcome::done);
        // value() gives an empty array when there is no row, so a missing result fails the next
        // check instead of reading past the end.
        const QByteArray id = c.rows.value(0).value(0);
        QVERIFY(!id.isEmpty());
        QVERIFY(fixture_exec("KILL " + id));
        // The lost connection may surface once as an error; Retry reconnects.
        prompts.answers = {db_answer::retry, db_answer::retry};
        c = collected();
        QCOMPARE(db_execute("SELECT CONNECTION_ID(), DATABASE(), @@character_set_client", collect_row, &c).outcome, db_outcome::done);
        QVERIFY(prompts.texts.size() <= 1);
        QCOMPARE(c.rows.size(), 1);
        // A different id proves that this is a new connection. The two checks after it make sure
        // that the database and the character set were set up again as well.
        QVERIFY(c.rows[0][0] != id);
        QCOMPARE(c.rows[0][1], QByteArray("t_session"));
        QCOMPARE(c.rows[0][2], QByteArray("utf8mb4"));
    }

    // A statement that starts while a keepalive ping is under way (its timer
    // fired in the same pass as the statement's) keeps the connection: the
    // ping's answer is awaited, not the connection cut and opened again.
    void statement_while_a_keepalive_ping_is_under_way()
    {
        db_connect_options options;
        options.keepalive = 1;
        QVERIFY2(db_connect(test_server(), "t_session", "root", "", options) == 0, qPrintable(last_error_text()));
        collected c;
        QCOMPARE(db_execute("SELECT CONNECTION_ID()", collect_row, &c).outcome, db_outcome::done);
        // The ping begins as its timer would begin it, then the statement
        // in the same pass: no wait on the timer nor on the event loop's
        // order, which the machine's load decides.
        // A ping the server answered before its start returned is not under
        // way (a fast server thread does so now and then): begun again.
        for (int met = 0, begun = 0; met < 3;) {
            QVERIFY2(++begun <= 200, "no ping stayed under way");
            session_detail::keepalive_ping_now();
            if (!session_detail::keepalive_pinging())
                continue;
            QCOMPARE(db_execute("SELECT CONNECTION_ID()", collect_row, &c).outcome, db_outcome::done);
            QVERIFY(!session_detail::keepalive_pinging());
            ++met;
        }
        QCOMPARE(c.rows.size(), 4);
        for (const QList<QByteArray> &row : c.rows)
            QCOMPARE(row, c.rows[0]);
        QCOMPARE(db_connection_state(), int(CONNECTION_OPEN));
        QVERIFY(prompts.texts.isEmpty());
    }

    // A long statement is cancelled within moments; meanwhile a second one is
    // refused without being sent; afterwards the session works as before.
    void cancel_and_busy()
    {
        QVERIFY(connect_session("t_session"));
        db_session_t &s = db_session();
        db_outcome nested = db_outcome::done;
        QElapsedTimer since_cancel;
        // The timer can only fire because db_execute runs the event loop while it waits. The 300
        // ms give the statement time to reach the server before it is cancelled.
        QTimer::singleShot(300, [&] {
            nested = db_execute("SELECT 1", nullptr, nullptr).outcome;
            QVERIFY(db_busy());
            since_cancel.start();
            db_cancel();
        });
        const uint32_t errors = s.statement_errors;
        collected c;
        QCOMPARE(db_execute("SELECT SLEEP(30)", collect_row, &c).outcome, db_outcome::cancelled);
        QVERIFY2(since_cancel.elapsed() < 1000, qPrintable(QString::number(since_cancel.elapsed())));
        QCOMPARE(nested, db_outcome::busy);
        // Two errors: the refused nested statement and the cancelled one. The count was read
        // before the timer could fire, because no event loop runs until db_execute is called.
        QCOMPARE(s.statement_errors, errors + 2);
        QCOMPARE(s.last_failure_text, QStringLiteral("Cancelled"));
        QVERIFY(!db_busy());
        QVERIFY(prompts.texts.isEmpty());
        c = collected();
        QCOMPARE(db_execute("SELECT 2", collect_row, &c).outcome, db_outcome::done);
        QCOMPARE(c.rows, (QList<QList<QByteArray>>{{"2"}}));
        // A single cancel stops the statement and keeps the connection.
        QCOMPARE(db_connection_state(), int(CONNECTION_OPEN));
    }

    // A statement read in the background: rows reach the callback from the
    // event loop, and however it ends, done is called once and the session
    // goes on.
    void background_statement_data()
    {
        QTest::addColumn<QByteArray>("statement");
        // Says how the statement is brought to its end: an optional "part" or "idle" stage first,
        // then the action, found by the end of the text. So "part, close" reads some rows in the
        // loop and then closes.
        QTest::addColumn<QString>("end");
        QTest::addColumn<db_outcome>("code");
        // The number of rows the callback must have seen, or -1 where the statement is stopped
        // partway and the number depends on timing.
        QTest::addColumn<int>("rows");
        const QByteArray many = "SELECT seq FROM seq_1_to_200000";
        // Large enough that the rows are still coming when the statement is stopped; reading it to
        // the end is not intended.
        const QByteArray endless = "SELECT seq FROM seq_1_to_50000000";
        const QByteArray sleeping = "SELECT SLEEP(20)";
        QTest::newRow("read in the event loop") << many << "loop" << db_outcome::done << 200000;
        QTest::newRow("finished in the foreground") << many << "finish" << db_outcome::done << 200000;
        QTest::newRow("finished after part in the loop")
            << QByteArray("SELECT seq FROM seq_1_to_1000000") << "part, finish" << db_outcome::done << 1000000;
        QTest::newRow("a statement stops it while rows come") << endless << "part, statement" << db_outcome::cancelled
                                                               << -1;
        QTest::newRow("a statement stops it on the server") << sleeping << "statement" << db_outcome::cancelled << -1;
        QTest::newRow("a statement stops it after the server ended")
            << QByteArray("SELECT seq FROM seq_1_to_1000") << "idle, statement" << db_outcome::cancelled << -1;
        QTest::newRow("closing stops it") << endless << "part, close" << db_outcome::cancelled << -1;
        QTest::newRow("cancel while finishing") << sleeping << "cancel" << db_outcome::cancelled << -1;
        // A background failure goes to the done callback as an outcome and not to the prompt,
        // which would otherwise appear in the middle of unrelated work.
        QTest::newRow("a failing statement") << QByteArray("SELECT * FROM no_such_table") << "loop" << db_outcome::failed << 0;
    }
    void background_statement()
    {
        QFETCH(QByteArray, statement);
        QFETCH(QString, end);
        QFETCH(db_outcome, code);
        QFETCH(int, rows);
        QVERIFY(connect_session("t_session"));
        struct counted {
            int rows = 0;
            bool in_order = true;
        } seen;
        const auto count = [](void *user, int, char **values) {
            auto *c = static_cast<counted *>(user);
            ++c->rows;
            // The sequence starts at 1, so the nth row must hold n. Once a row is missing or out
            // of place the flag stays false, whatever follows.
            c->in_order = c->in_order && QByteArray(values[0]) == QByteArray::number(c->rows);
            return 0;
        };
        // Starts with an outcome that no data row expects, so a done callback that never ran shows
        // up in the comparison.
        db_outcome done_code = db_outcome::busy;
        int done_calls = 0;
        QVERIFY(db_background_start(statement, count, &seen, [&](const db_result &r) {
            done_code = r.outcome;
            ++done_calls;
        }));
        QVERIFY(db_background_running());
        // A background statement does not make the session busy: a foreground statement is
        // accepted and stops it instead of being refused.
        QVERIFY(!db_busy());
        if (end.startsWith("part")) {
            QElapsedTimer waited;
            waited.start();
            // Rows are delivered only while events are processed, so the loop pumps them in slices
            // of about 5 ms until 1000 rows have come, giving up after 10 seconds.
            while (seen.rows < 1000 && waited.elapsed() < 10000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QVERIFY(seen.rows >= 1000);
            QVERIFY(db_background_running());
        }
        if (end.startsWith("idle"))
            QThread::msleep(300); // the server is done and waits for the next statement
        QElapsedTimer clock;
        clock.start();
        collected c;
        if (end == "loop") {
            // The event loop goes on meanwhile: a timer set now runs while rows still come.
            bool timer_ran_during = false;
            QTimer::singleShot(0, [&] { timer_ran_during = db_background_running(); });
            // The macro processes events while it polls, which is what moves the background
            // statement along here.
            QTRY_VERIFY_WITH_TIMEOUT(!db_background_running(), 30000);
            // A failing statement may end before the timer gets its turn, so only the successful
            // case has to show that the loop went on meanwhile.
            QVERIFY(timer_ran_during || code != db_outcome::done);
        } else if (end.endsWith("finish")) {
            QCOMPARE(db_background_finish().outcome, code);
        } else if (end.endsWith("statement")) {
            // The new statement first ends the background one, whose done callback receives
            // "cancelled", and then returns its own result.
            QCOMPARE(db_execute("SELECT 2", collect_row, &c).outcome, db_outcome::done);
            QCOMPARE(c.rows, (QList<QList<QByteArray>>{{"2"}}));
        } else if (end.endsWith("close")) {
            QCOMPARE(db_close(), 0);
        } else if (end == "cancel") {
            QTimer::singleShot(300, [] { db_cancel(); });
            QCOMPARE(db_background_finish().outcome, code);
            QCOMPARE(db_session().last_failure_text, QStringLiteral("Cancelled"));
        }
        // Far below the 20 seconds of the sleeping statement, so a stop that merely waited for the
        // server to finish would fail here.
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(done_calls, 1);
        QCOMPARE(done_code, code);
        QVERIFY(!db_background_running());
        QVERIFY(seen.in_order);
        if (rows >= 0)
            QCOMPARE(seen.rows, rows);
        QVERIFY(prompts.texts.isEmpty());
        if (end.endsWith("close"))
            return;
        // The session goes on, the stop not carried over to the next statement.
        c = collected();
        QCOMPARE(db_execute("SELECT 3", collect_row, &c).outcome, db_outcome::done);
        QCOMPARE(c.rows, (QList<QList<QByteArray>>{{"3"}}));
        QCOMPARE(db_connection_state(), int(CONNECTION_OPEN));
        // The next statement must not report the end of the background one a second time.
        QCOMPARE(done_calls, 1);
    }

    // A connection cut by a cancel (a second press cuts at once) is opened
    // again by the next statement without blocking: that statement still
    // lets the event loop run and takes a cancel.
    void statement_after_a_cut_connection()
    {
        QVERIFY(connect_session("t_session"));
        collected c;
        QCOMPARE(db_execute("SELECT CONNECTION_ID()", collect_row, &c).outcome, db_outcome::done);
        const QByteArray first_id = c.rows.value(0).value(0);
        QTimer::singleShot(300, [] {
            db_cancel();
            db_cancel(); // the second press cuts the connection
        });
        QCOMPARE(db_execute("SELECT SLEEP(30)", nullptr, nullptr).outcome, db_outcome::cancelled);
        QElapsedTimer clock;
        clock.start();
        // Fires during the statement that has to reopen the connection. A reopening that blocked
        // the event loop would hold back both the timer and the cancel.
        QTimer::singleShot(300, [] { db_cancel(); });
        QCOMPARE(db_execute("SELECT SLEEP(10)", nullptr, nullptr).outcome, db_outcome::cancelled);
        // The cancel comes after about 300 ms, so 2 seconds leave room for reopening, while a
        // cancel that was lost would take the full 10.
        QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
        c = collected();
        QCOMPARE(db_execute("SELECT CONNECTION_ID(), DATABASE()", collect_row, &c).outcome, db_outcome::done);
        QCOMPARE(c.rows.size(), 1);
        QVERIFY(c.rows[0][0] != first_id);
        QCOMPARE(c.rows[0][1], QByteArray("t_session"));
        QVERIFY(db_encryption());
        QVERIFY(prompts.texts.isEmpty());
    }

    // An escaped text goes through the server unchanged; the session stays in
    // autocommit (it sends no transaction statement of its own).
    void escape_and_autocommit()
    {
        QVERIFY(connect_session("t_session"));
        db_session_t &s = db_session();
        const uint32_t executed = s.statements_executed;
        const uint32_t errors = s.statement_errors;
        QCOMPARE(db_execute("INSERT INTO misc VALUES ('t', '" + db_escape("it's \\ \"x\"") + "', 9)", nullptr,
                            nullptr).outcome, db_outcome::done);
        QCOMPARE(s.statements_executed, executed + 1);
        QCOMPARE(s.statement_errors, errors);
        collected c;
        QCOMPARE(db_execute("SELECT b, @@autocommit FROM misc WHERE c = 9", collect_row, &c).outcome, db_outcome::done);
        // The "1" is @@autocommit, so the insert took effect without a commit being sent, in line
        // with the single executed statement counted above.
        QCOMPARE(c.rows, (QList<QList<QByteArray>>{{"it's \\ \"x\"", "1"}}));
        db_close();
        // Escaping also works with no connection open and then still uses the backslash form, not
        // a doubled quote.
        QCOMPARE(db_escape("a'b"), QByteArray("a\\'b"));
    }
};

QUORVEL_TEST_MAIN(TestSession)
#include "test_session.moc"
