// A server lost while browsing: the prompt, Retry (its default) once the
// server is back, Ignore while it is gone, and connecting again. The server
// is one of this test's own, started and stopped here.
#include "gridview/gridctrl.h"
#include "tests/scenarios/scenario.h"
#include "tests/support/privateserver.h"

#include <QFile>
#include <QHeaderView>
#include <QtTest>
#include <QMessageBox>
#include <QPushButton>
#include <mysql.h>

namespace {
const QByteArray DATABASE = "quorvel_scenario_lost";
const QByteArray USER = "scenario_lost";
const QByteArray PASSWORD = "lost-reader-1";

// One INSERT with 20 rows, ids 1 to 20, a comma before each but the first. The ids let the test
// tell from a cell's text which row it sees.
QByteArray rows_sql()
{
    QByteArray sql = "INSERT INTO `" + DATABASE + "`.hreqtest_tat VALUES ";
    for (int i = 1; i <= 20; ++i)
        sql += (i > 1 ? "," : "") + QByteArray("(") + QByteArray::number(i) +
               ",'O','S','GLU','2026-12-01 08:00:00','0:10:00','','','','','','','','','','','')";
    return sql;
}
} // namespace

class TestServerLost : public QObject {
    Q_OBJECT
    private_server server;

private slots:
    void initTestCase()
    {
        // The server has to run before the statements below can set it up. They are sent once
        // only, so the schema, rows and account must outlast each later stop and start.
        QVERIFY(server.start());
        QFile schema(QStringLiteral(QUORVEL_FIXTURES "/schema.sql"));
        QVERIFY(schema.open(QIODevice::ReadOnly));
        // The database is created and selected first, because the schema's statements follow in
        // the same call.
        QVERIFY(server.exec("CREATE DATABASE `" + DATABASE + "` CHARACTER SET utf8mb4; USE `" + DATABASE + "`; " +
                            schema.readAll()));
        QVERIFY(server.exec(rows_sql()));
        QVERIFY(server.exec("CREATE USER '" + USER + "'@'localhost' IDENTIFIED BY '" + PASSWORD + "'; GRANT SELECT ON `" +
                            DATABASE + "`.* TO '" + USER + "'@'localhost'"));
        // The socket points the program at this private server, the one the test can stop.
        QVERIFY(scenario::write_settings(DATABASE, USER, PASSWORD, server.socket()));
    }

    void lost_while_browsing()
    {
        scenario::run([this] {
            QVERIFY(scenario::connect());
            QVERIFY(scenario::click_text(QStringLiteral("Hreqtest (raw datas)")));
            // Row 20 is the last one, so its id shows that the grid reaches the end of the table.
            QVERIFY(scenario::wait_until([] { return scenario::grid() && scenario::cell(20, 1) == "20"; }));

            // Gone, then back while the prompt shows: Enter is Retry, and
            // the rows are read again.
            QVERIFY(server.stop());
            QString prompt, default_button;
            // The handler is set before F5 brings up the prompt. It reads the text and the default
            // button while the box is still open, then starts the server, and only then presses
            // Enter, so that Retry has a server to reach. What it reads is checked after the wait.
            scenario::on_next_dialog([&](QWidget *dialog) {
                auto *box = qobject_cast<QMessageBox *>(dialog);
                prompt = box ? box->text() : QString();
                default_button = box && box->defaultButton() ? box->defaultButton()->text() : QString();
                server.start();
                QTest::keyClick(dialog, Qt::Key_Return);
            });
            scenario::key(Qt::Key_F5);
            // The long limit leaves time for the server to start again inside the handler.
            QVERIFY(scenario::wait_until([] { return scenario::unanswered_dialogs() == 0; }, 60000));
            QVERIFY2(!prompt.isEmpty(), "no prompt");
            // The button's text may carry an & that marks its shortcut key, so it is removed
            // before comparing.
            QCOMPARE(default_button.remove('&'), QStringLiteral("Retry"));
            QVERIFY(scenario::wait_until([] { return scenario::cell(20, 1) == "20"; }));
            scenario::key(Qt::Key_Escape);
            QVERIFY(scenario::wait_until([] { return scenario::texts().contains(QStringLiteral("Online")); }));

            // Gone again: Ignore leaves the session closed, the counts unknown.
            QVERIFY(scenario::click_text(QStringLiteral("Hreqtest (raw datas)")));
            QVERIFY(scenario::wait_until([] { return scenario::grid() && scenario::cell(1, 1) == "1"; }));
            QVERIFY(server.stop());
            // Prepared before F5, as the key press leads to the prompt. The server stays down this
            // time.
            scenario::answer_message(QStringLiteral("Ignore"));
            scenario::key(Qt::Key_F5);
            QVERIFY(scenario::wait_until([] { return scenario::unanswered_dialogs() == 0; }, 60000));
            scenario::key(Qt::Key_Escape);
            QVERIFY(scenario::wait_until([] { return scenario::texts().contains(QStringLiteral("Connection lost")); }));
            // With the session closed, the entry that opens the raw grid is no longer offered.
            QVERIFY(!scenario::texts().contains(QStringLiteral("Hreqtest (raw datas)")));
            scenario::screenshot(QStringLiteral("scenario_server_lost"));

            // Back, and "Connect": online with the rows.
            QVERIFY(server.start());
            QVERIFY(scenario::connect());
            // The count of the 20 rows is back on the main screen, read over the new connection.
            QVERIFY(scenario::texts().contains(QStringLiteral("20")));
        });
    }

    // Ignore on a page of the grid: the screen shows nothing of the closed
    // session (no old count, no blank rows to scroll, no sort that reads
    // nothing) and says why its actions do nothing.
    void ignored_while_scrolling()
    {
        QVERIFY(server.exec("USE `" + DATABASE + "`; INSERT INTO hreqtest_tat (numhistoric, codoid, codtest, dattat0) "
                            "SELECT seq, 'O', 'GLU', '2026-12-02 08:00:00' FROM seq_21_to_3000"));
        scenario::run([this] {
            QVERIFY(scenario::connect());
            QVERIFY(scenario::click_text(QStringLiteral("Hreqtest (raw datas)")));
            QVERIFY(scenario::wait_until([] { return scenario::grid() && scenario::cell(1, 1) == "1"; }));
            QVERIFY(scenario::texts().contains(QStringLiteral("3000")));
            QVERIFY(server.stop());
            scenario::answer_message(QStringLiteral("Ignore"));
            scenario::click_cell(1, 1);
            scenario::key(Qt::Key_End, Qt::ControlModifier); // the last rows: a page to read
            QVERIFY(scenario::wait_until([] { return scenario::unanswered_dialogs() == 0; }, 60000));
            QVERIFY(scenario::wait_until([] { return scenario::texts().contains(QStringLiteral("Unknown")); }));
            QVERIFY2(!scenario::texts().contains(QStringLiteral("3000")), qPrintable(scenario::texts().join('|')));
            const QString said = scenario::text_containing(QStringLiteral("Connection lost"));
            QVERIFY2(said.contains(QStringLiteral("Connect")), qPrintable(scenario::texts().join('|')));
            // No rows of the closed session to scroll through.
            QVERIFY2(scenario::wait_until([] { return scenario::grid()->GetRowCount() == 1; }),
                     qPrintable(QString::number(scenario::grid()->GetRowCount())));
            // A header click sorts nothing, draws no arrow, and says why.
            scenario::answer_message();
            QHeaderView *header = scenario::grid()->horizontalHeader();
            const int section = 3; // codtest
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                              QPoint(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                                     header->height() / 2));
            QVERIFY(scenario::wait_until([] { return scenario::unanswered_dialogs() == 0; }));
            QVERIFY(scenario::wait_until([] { return !scenario::messages().isEmpty(); }));
            QVERIFY2(scenario::messages().last().contains(QStringLiteral("Connection lost")),
                     qPrintable(scenario::messages().join('|')));
            QCOMPARE(scenario::grid()->GetSortColumn(), -1);
            scenario::screenshot(QStringLiteral("scenario_ignored_while_scrolling"));
            QVERIFY(server.start());
        });
    }
};

QUORVEL_TEST_MAIN(TestServerLost)
#include "test_server_lost.moc"
