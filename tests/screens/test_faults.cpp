// A server that goes away, freezes, comes back or refuses a statement, under a
// connected main window: the connection state, the prompts and what the user
// reads. The server is a private one started here in a temporary folder, so
// that stopping and freezing it leaves the shared test server alone.
#include "shell/connect.h"
#include "db/rowcache.h"
#include "db/session.h"
#include "draw/elements.h"
#include "draw/surface.h"
#include "gridview/gridctrl.h"
#include "kit/platform.h"
#include "kit/waiting.h"
#include "reports/report.h"
#include "res/strings.h"
#include "shell/maindlg.h"
#include "shell/screen_tables.h"
#include "shell/screens.h"
#include "tests/support/privateserver.h"
#include "tests/support/screenhelpers.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <mysql.h>

namespace {

const QByteArray DATABASE = "faults";


screen_element &main_entry(int i) { return main_screen.children[i]; }
screen_element &command(int i) { return main_screen.children[4].children[0].children[i]; }
// The go button and the back arrow of the report screen.
screen_element &report_go() { return report_screen.children[5]; }
screen_element &back_arrow(screen_element &root) { return root.children[1]; }

// The pointer moving over the main screen, as real events on the window.
void move_pointer(int moves)
{
    QWidget *w = surface().surface_widget;
    for (int i = 0; i < moves; ++i)
        QTest::mouseMove(w, QPoint(10 + (i * 37) % 760, 10 + (i * 53) % 460));
    QCoreApplication::processEvents();
}

} // namespace

class TestFaults : public QObject {
    Q_OBJECT
    private_server server;
    CwinkvxDlg *dialog = nullptr;
    QStringList boxes; // every prompt and message the user saw
    std::function<int(const QString &)> answer;

    bool connect_private()
    {
        if (db_is_open())
            db_close();
        if (db_connect(server.socket(), DATABASE, "root", "") != 0)
            return false;
        set_main_entries_hidden(false);
        screen_redraw();
        return true;
    }

    // The delay in seconds of every hreqtest_tat row (a view that sleeps).
    bool set_delay(double seconds) { return server.exec("UPDATE faults.delay SET seconds=" + QByteArray::number(seconds)); }

    // The report screen with a completed run on it (hour 08: one test).
    void report_with_a_result()
    {
        report_from_text() = QStringLiteral("01/06/2014");
        report_to_text() = QStringLiteral("30/06/2014");
        click(main_entry(2));
        QCOMPARE(screen_machine().screen_state, int(SCREEN_REPORT));
        click(report_go());
        QVERIFY(panes().current_grid);
        QCOMPARE(panes().current_grid->GetItemText(9, 4), QStringLiteral("1"));
        QCOMPARE(report_status_text(), QString());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(server.valid());
        QVERIFY(server.start());
        QFile schema(QStringLiteral(QUORVEL_FIXTURES "/schema.sql"));
        QVERIFY(schema.open(QIODevice::ReadOnly));
        QVERIFY(server.exec("CREATE DATABASE faults CHARACTER SET utf8mb4; USE faults; " + schema.readAll()));
        // hreqtest_tat is a view that sleeps `delay` seconds per row.
        QVERIFY(server.exec(
            "USE faults; RENAME TABLE hreqtest_tat TO h_rows; CREATE TABLE delay (seconds DOUBLE);"
            "INSERT INTO delay VALUES (0);"
            "CREATE VIEW hreqtest_tat AS SELECT h.* FROM h_rows h JOIN delay d WHERE SLEEP(d.seconds) = 0;"
            "INSERT INTO h_rows VALUES (1,'O1','S1','GLU','2014-06-05 08:10:00','0:10:00','','0:01:00','',"
            "'0:01:00','','0:01:00','','','','','');"
            "INSERT INTO reqtest_tat VALUES ('O1','S1','GLU','2014-06-05 08:00:00','0:10:00','','0:10:00','',"
            "'0:10:00','','0:10:00','','1:00:00','1:00:00','1:00:00','1:00:00')"));
        dialog = new CwinkvxDlg;
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        dialog->resize(800, 500);
        QTRY_COMPARE(surface().surface_widget->size(), QSize(800, 500));
    }

    void cleanupTestCase()
    {
        delete dialog;
        if (db_is_open())
            db_close();
    }

    void init()
    {
        boxes.clear();
        answer = [](const QString &) { return int(IDIGNORE); };
        set_message_box_handler([this](const QString &text, unsigned) {
            boxes << text;
            return answer(text);
        });
        interaction().last_button_down = 0;
        screen_machine().screen_state = SCREEN_MAIN;
        QVERIFY(connect_private());
    }

    void cleanup()
    {
        server.thaw();
        if (!QFile::exists(QString::fromUtf8(server.socket())))
            QVERIFY(server.start());
        set_delay(0);
        if (screen_machine().screen_state != SCREEN_MAIN) {
            release_screen(screen_machine().shown_screen);
            screen_machine().screen_state = SCREEN_MAIN;
        }
        set_sort_key(0);
        set_message_box_handler({});
        if (db_is_open())
            db_close();
    }

    // Escape while a report waits on SLEEP or on a frozen server: the run ends
    // at once, the previous result stays with "Cancelled", nothing drawn while
    // waiting sent a statement, and the session goes on working.
    void cancel_data()
    {
        QTest::addColumn<bool>("frozen");
        QTest::newRow("SELECT SLEEP") << false;
        QTest::newRow("frozen server") << true;
    }
    void cancel()
    {
        QFETCH(bool, frozen);
        report_with_a_result();
        if (frozen)
            server.freeze();
        else
            QVERIFY(set_delay(30));

        QElapsedTimer since_escape;
        bool overlay_shown = false;
        int drawn_statements = -1;
        QTimer::singleShot(700, [&] {
            QWidget *overlay = wait_display_overlay();
            overlay_shown = overlay && overlay->isVisible() && db_busy();
            // Repaints, pointer moves and clicks while waiting send nothing.
            const uint32_t before = db_session().statements_executed;
            surface().surface_widget->repaint();
            panes().current_grid->viewport()->repaint();
            move_pointer(20);
            QTest::mouseClick(surface().surface_widget, Qt::LeftButton, {}, centre(back_arrow(report_screen)));
            drawn_statements = int(db_session().statements_executed - before);
            since_escape.start();
            QTest::keyClick(dialog, Qt::Key_Escape);
        });
        click(report_go());
        const qint64 cancel_ms = since_escape.elapsed();
        server.thaw();

        QVERIFY(overlay_shown);
        QCOMPARE(drawn_statements, 0);
        QVERIFY2(cancel_ms < 1000, qPrintable(QString::number(cancel_ms)));
        QCOMPARE(screen_machine().screen_state, int(SCREEN_REPORT));
        QCOMPARE(report_status_text(), QStringLiteral("Cancelled"));
        QCOMPARE(panes().current_grid->GetItemText(9, 4), QStringLiteral("1"));
        QCOMPARE(boxes, QStringList());
        QVERIFY(!wait_display_overlay());

        // Still connected and usable.
        QVERIFY(set_delay(0));
        QCOMPARE(connection_caption(), QStringLiteral("Online"));
        click(report_go());
        QCOMPARE(report_status_text(), QString());
        QCOMPARE(panes().current_grid->GetItemText(9, 4), QStringLiteral("1"));
        QCOMPARE(boxes, QStringList());
    }

    // The connection lost while a report's rows arrive: Retry reads the range
    // again from the start, so that no test is counted twice.
    void report_retry_after_rows_started()
    {
        report_with_a_result();
        // 2,000 more tests at 08:10, each a little late on the server: the
        // first rows arrive while the server still reads the others.
        QVERIFY(server.exec("USE faults; INSERT INTO faults.h_rows SELECT seq+1, CONCAT('O',seq+1), CONCAT('S',seq+1), 'GLU', "
                            "'2014-06-05 08:10:00','0:10:00','','0:01:00','','0:01:00','','0:01:00','','','','','' "
                            "FROM seq_1_to_2000"));
        // The delay on each row past the 300th: the first rows reach the
        // session while the server still works on the others.
        QVERIFY(server.exec("USE faults; CREATE OR REPLACE VIEW hreqtest_tat AS SELECT h.* FROM h_rows h JOIN delay d "
                            "WHERE SLEEP(IF(h.numhistoric > 300, d.seconds, 0)) = 0"));
        QVERIFY(set_delay(0.002));
        const QByteArray id = QByteArray::number(qulonglong(db_connection_id()));
        bool killed = false;
        uint64_t rows_at_kill = 0;
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            // More rows than the estimate's EXPLAIN gives: the report's own.
            if (!killed && db_busy() && db_session().rows_read > 20) {
                rows_at_kill = db_session().rows_read;
                killed = server.exec("KILL " + id);
            }
        });
        poll.start();
        int prompts = 0;
        answer = [&](const QString &text) {
            if (text.startsWith(QStringLiteral("An error occurred while accessing the database ("))) {
                ++prompts;
                set_delay(0);
            }
            return int(IDRETRY);
        };
        click(report_go());
        poll.stop();
        QVERIFY(server.exec("DELETE FROM faults.h_rows WHERE numhistoric>1"));
        QVERIFY(server.exec("USE faults; CREATE OR REPLACE VIEW hreqtest_tat AS SELECT h.* FROM h_rows h JOIN delay d "
                            "WHERE SLEEP(d.seconds) = 0"));
        QVERIFY(set_delay(0));
        QVERIFY(killed);
        QVERIFY2(rows_at_kill > 20 && rows_at_kill < 2001, qPrintable(QString::number(rows_at_kill)));
        QCOMPARE(prompts, 1);
        QCOMPARE(report_status_text(), QString());
        QCOMPARE(panes().current_grid->GetItemText(9, 4), QStringLiteral("2001"));
        QCOMPARE(panes().current_grid->GetItemText(9, 5), QStringLiteral("2001"));
        QCOMPARE(panes().current_grid->GetItemFgColour(9, 4), CLR_DEFAULT);
        QCOMPARE(connection_caption(), QStringLiteral("Online"));
    }

    // "Connect" to a server that does not answer, cancelled by the user: the
    // message says so and blames no parameter.
    void connect_cancelled()
    {
        db_close();
        set_modal_handler([this](QDialog &d) {
            auto *connect = qobject_cast<dialogs::connect *>(&d);
            if (!connect)
                return int(QDialog::Rejected);
            connect->server = QString::fromUtf8(server.socket());
            connect->dbname = QString::fromUtf8(DATABASE);
            connect->username = QStringLiteral("root");
            connect->password = QString();
            return int(QDialog::Accepted);
        });
        server.freeze();
        QTimer::singleShot(600, [&] { QTest::keyClick(dialog, Qt::Key_Escape); });
        click(command(0));
        server.thaw();
        set_modal_handler({});
        QCOMPARE(boxes, QStringList{QStringLiteral("Connection cancelled")});
        QVERIFY(!db_is_open());
    }

    // A server frozen over an encrypted connection with timeout=2: a click on
    // the historic tile ends in the prompt after 2 s, and the command line's
    // report ends with status 1 and the reason as soon.
    void frozen_server_data()
    {
        QTest::addColumn<bool>("window");
        QTest::newRow("window") << true;
        QTest::newRow("command line") << false;
    }
    void frozen_server()
    {
        QFETCH(bool, window);
        const QString timed_out = resource_text_arg(STR_SERVER_DID_NOT_ANSWER, "2");
        if (window) {
            db_close();
            db_connect_options options;
            options.tls = TLS_REQUIRED;
            options.read_timeout = options.write_timeout = 2;
            options.connect_timeout = 2;
            QVERIFY2(db_connect(server.socket(), DATABASE, "root", "", options) == 0, qPrintable(last_error_text()));
            QVERIFY(db_encryption());
            set_main_entries_hidden(false);
            screen_redraw();
            QElapsedTimer clock;
            qint64 prompt_ms = -1;
            answer = [&](const QString &) {
                prompt_ms = clock.elapsed();
                return int(IDIGNORE);
            };
            server.freeze();
            clock.start();
            click(main_entry(0));
            server.thaw();
            qInfo("frozen server over TLS, timeout=2: the prompt after %.2f s", prompt_ms / 1000.0);
            QVERIFY2(prompt_ms >= 1900 && prompt_ms < 2600, qPrintable(QString::number(prompt_ms)));
            QCOMPARE(boxes.value(0), resource_text_arg(STR_DATABASE_ERROR, timed_out));
            QCOMPARE(connection_caption(), QStringLiteral("Connection lost"));
            return;
        }
        // The report's statement runs 1.5 s on the server; the server is
        // frozen 1 s after the start, once connected (or, on a slow machine,
        // while connecting: then connect_timeout=2 ends it as soon).
        QVERIFY(set_delay(1.5));
        QTemporaryDir home;
        QVERIFY(QDir().mkpath(home.filePath("wquorvel")));
        QFile settings(home.filePath("wquorvel/quorvel.conf"));
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.write("[wkvx]\nserver=" + server.socket() + "\ndbname=faults\nusername=root\ntls=required\n"
                       "timeout=2\nconnect_timeout=2\n");
        settings.close();
        QProcess quorvel;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove("DISPLAY");
        environment.insert("XDG_CONFIG_HOME", home.path());
        quorvel.setProcessEnvironment(environment);
        quorvel.start(QStringLiteral(QUORVEL_BINARY), {"report", "--from", "01/06/2014", "--to", "30/06/2014"});
        QVERIFY(quorvel.waitForStarted());
        QTest::qWait(1000);
        server.freeze();
        QElapsedTimer clock;
        clock.start();
        const bool finished = quorvel.waitForFinished(30000);
        const qint64 ms = clock.elapsed();
        server.thaw();
        QVERIFY(finished);
        const QString err = QString::fromLocal8Bit(quorvel.readAllStandardError());
        qInfo("frozen server over TLS, timeout=2: quorvel report ended %.2f s after the freeze: %s", ms / 1000.0,
              qPrintable(err.trimmed()));
        QCOMPARE(quorvel.exitCode(), 1);
        QVERIFY2(err.contains(timed_out) || err.contains(resource_text_arg(STR_CONNECT_TIMED_OUT, "2")), qPrintable(err));
        QVERIFY2(ms < 2600, qPrintable(QString::number(ms)));
    }

    // With keepalive=1 and the server stopped while nobody touches the window,
    // the state line turns to "Connection lost", the counts to "Unknown" and
    // the alarm list's state shows it beside its last run, without a prompt;
    // once the server is back, the next action connects again quietly.
    void keepalive()
    {
        db_close();
        db_connect_options options;
        options.keepalive = 1;
        options.connect_timeout = 5;
        QVERIFY2(db_connect(server.socket(), DATABASE, "root", "", options) == 0, qPrintable(last_error_text()));
        set_main_entries_hidden(false);
        screen_redraw();
        click(main_entry(3));
        QCOMPARE(screen_machine().screen_state, int(SCREEN_ALARMS));
        screen_element &updated = alarm_screen.children[10];
        click(alarm_screen.children[click_code::ALARM_GO - 1]);
        const QString updated_text = updated.text_source();
        QVERIFY2(updated_text.startsWith("Updated "), qPrintable(updated_text));
        QTest::qWait(1500); // checks that pass change nothing
        QCOMPARE(connection_caption(), QStringLiteral("Online"));

        QVERIFY(server.stop());
        QElapsedTimer clock;
        clock.start();
        QTRY_COMPARE_WITH_TIMEOUT(connection_caption(), QStringLiteral("Connection lost"), 5000);
        const qint64 lost_ms = clock.elapsed();
        qInfo("server stopped while idle, keepalive=1: \"Connection lost\" after %.2f s", lost_ms / 1000.0);
        QVERIFY2(lost_ms <= 2000, qPrintable(QString::number(lost_ms)));
        QCOMPARE(updated.text_source(), QStringLiteral("Connection lost \u00b7 ") + updated_text);
        QCOMPARE(historic_row_count_text(), QStringLiteral("Unknown"));
        QCOMPARE(boxes, QStringList());

        QVERIFY(server.start());
        click(back_arrow(alarm_screen));
        click(main_entry(1));
        QCOMPARE(screen_machine().screen_state, int(SCREEN_CURRENT));
        QCOMPARE(connection_caption(), QStringLiteral("Online"));
        QCOMPARE(current_row_count_text(), QStringLiteral("1"));
        QCOMPARE(boxes, QStringList());
    }

    // A close request while a statement runs waits for its end.
    void close_waits_for_the_statement()
    {
        report_with_a_result();
        QVERIFY(set_delay(1));
        bool closed_during = true;
        QTimer::singleShot(300, [&] {
            dialog->close();
            QCoreApplication::processEvents();
            closed_during = !dialog->isVisible();
        });
        click(report_go());
        QVERIFY(!closed_during);
        QCOMPARE(report_status_text(), QString());
        QTRY_VERIFY(!dialog->isVisible());
        QVERIFY(!db_is_open()); // the close handling ran after the statement
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
    }

    // The fault, the answer given to the database prompt, then the state line,
    // the number of boxes shown and a text the user reads.
    void faults_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("reply");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("shown");
        QTest::addColumn<QString>("seen");
        QTest::newRow("server stopped, Ignore")
            << "stopped" << int(IDIGNORE) << "Connection lost" << 1 << "Unknown";
        QTest::newRow("server stopped, Retry once it is back")
            << "stopped" << int(IDRETRY) << "Online" << 1 << "1";
        QTest::newRow("server restarted while idle") << "restarted" << int(IDIGNORE) << "Online" << 0 << "1";
        QTest::newRow("server stopped during a report, Ignore")
            << "report" << int(IDIGNORE) << "Connection lost" << 1 << "Not completed: ";
        // Sorted by a column the table lost: the screen names it, no prompt.
        QTest::newRow("sorted column missing")
            << "sort" << int(IDIGNORE) << "Online" << 0 << "Column codtest is missing from reqtest_tat";
    }
    void faults()
    {
        QFETCH(QString, fault);
        QFETCH(int, reply);
        QFETCH(QString, caption);
        QFETCH(int, shown);
        QFETCH(QString, seen);
        int prompts = 0;
        answer = [&](const QString &text) {
            if (text.startsWith(QStringLiteral("An error occurred while accessing the database ("))) {
                ++prompts;
                if (reply == IDRETRY && fault == QStringLiteral("stopped"))
                    server.start();
            }
            return reply;
        };
        QString text; // what the screen shows afterwards
        if (fault == QStringLiteral("stopped") || fault == QStringLiteral("restarted")) {
            QVERIFY(server.stop());
            if (fault == QStringLiteral("restarted"))
                QVERIFY(server.start());
            // The pointer moving over the main screen, then the tables' screen
            // (offered only while connected) and back.
            move_pointer(50);
            click(main_entry(0));
            move_pointer(50);
            if (screen_machine().screen_state == SCREEN_HISTORIC)
                click(back_arrow(historic_table_screen));
            move_pointer(50);
            QCOMPARE(screen_machine().screen_state, int(SCREEN_MAIN));
            text = historic_row_count_text();
            QCOMPARE(bool(main_entry(0).state & STATE_HIDDEN), caption != QStringLiteral("Online"));
            // "Connect" is always offered, "Disconnect" only while connected.
            QVERIFY(!(command(0).state & STATE_DISABLED));
            QCOMPARE(bool(command(1).state & STATE_DISABLED), caption != QStringLiteral("Online"));
        } else if (fault == QStringLiteral("report")) {
            report_with_a_result();
            QVERIFY(set_delay(30));
            QTimer::singleShot(500, [&] { server.stop(); });
            click(report_go());
            text = report_status_text();
            // The previous figures stay, greyed: they are not this run's.
            QCOMPARE(panes().current_grid->GetItemText(9, 4), QStringLiteral("1"));
            QVERIFY(panes().current_grid->GetItemFgColour(9, 4) != CLR_DEFAULT);
            move_pointer(50);
        } else if (fault == QStringLiteral("sort")) {
            QVERIFY(server.exec("ALTER TABLE faults.reqtest_tat CHANGE codtest codtest2 VARCHAR(20)"));
            click(main_entry(1));
            CGridCtrl *grid = panes().current_grid;
            QVERIFY(grid);
            grid->SortItems(3, true); // codtest, gone from the table
            grid->RedrawNow();
            QTRY_COMPARE(cell_text(1, TABLE_CURRENT, 1), QStringLiteral("O1"));
            QCOMPARE(cell_text(3, TABLE_CURRENT, 1), QString(""));
            QCOMPARE(cell_text(4, TABLE_CURRENT, 1), QStringLiteral("2014-06-05 08:00:00"));
            text = current_shape_text();
            grid->RedrawNow();
            move_pointer(50);
            QVERIFY(server.exec("ALTER TABLE faults.reqtest_tat CHANGE codtest2 codtest VARCHAR(20)"));
        }
        QCOMPARE(connection_caption(), caption);
        QCOMPARE(boxes.size(), shown);
        QCOMPARE(prompts, shown);
        QVERIFY2(text.startsWith(seen), qPrintable(text));
    }
};

QUORVEL_TEST_MAIN(TestFaults)
#include "test_faults.moc"
