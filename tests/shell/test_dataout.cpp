// Data out of the grids: CSV text, export of the result grids and of a whole
// raw table, by the context menu and by Ctrl+S.
#include "shell/dbprompt.h"
#include "tests/support/csvread.h"
#include "tests/support/outputtargets.h"
#include "tests/support/panes.h"
#include "tests/support/cutproxy.h"
#include "tests/support/deadline.h"
#include "tests/support/testsupport.h"

#include "db/rowcache.h"
#include "db/session.h"
#include "grids/rawgrid.h"
#include "kit/csv.h"
#include "kit/platform.h"
#include "shell/maindlg.h"

#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QProgressDialog>
#include <QPushButton>
#include <QElapsedTimer>
#include <QTimer>

#include <poll.h>
#include <thread>

namespace {

// The database of the large table export only; the two tests with slowed views create databases of
// their own.
const QByteArray DB = "dataout";

// A file that can't be opened and an empty file both give an empty array, so a caller that expects
// content must check for that, as result_grid_export does.
QByteArray read_file(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

// Answers the file dialog with path.
void answer_file_dialog(const QString &path)
{
    // The dialog is modal and opens while the triggering key press or menu choice is still being
    // handled, so the answer must be installed beforehand. The path is captured by value because
    // the handler outlives this call. A dialog of another kind is rejected, which keeps the test
    // from hanging on it.
    set_modal_handler([path](QDialog &dialog) {
        auto *files = qobject_cast<QFileDialog *>(&dialog);
        if (!files)
            return int(QDialog::Rejected);
        files->selectFile(path);
        return int(QDialog::Accepted);
    });
}

// A row callback for db_execute; user_data must point to a QByteArray. It appends each row as one
// CSV line, with a null value as an empty cell, and so builds the text an export of the same
// statement should give.
int collect_rows(void *user_data, int column_count, char **values)
{
    auto *out = static_cast<QByteArray *>(user_data);
    QStringList cells;
    for (int i = 0; i < column_count; ++i)
        cells << QString::fromUtf8(values[i] ? values[i] : "");
    *out += csv_line(cells);
    return 0;
}

} // namespace

class TestDataOut : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_window = new CwinkvxDlg;
        m_window->show();
        // The window must really be on screen before the tests send keys and clicks to it and to
        // the progress window it owns.
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
    }

    void cleanupTestCase()
    {
        delete m_window;
        // Some tests close the session themselves and a skipped one may never open it, hence the
        // check.
        if (db_is_open())
            db_close();
    }

    void cleanup()
    {
        // This runs after each test, also when a check has failed and returned early. Handlers may
        // hold references to a test's local variables, as the message handler of export_cancelled
        // does, so they must not stay installed beyond it.
        set_modal_handler({});
        set_menu_handler({});
        set_message_box_handler({});
    }

    void csv_fields_data()
    {
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QByteArray>("field");
        QTest::newRow("plain") << "GLU" << QByteArray("GLU");
        QTest::newRow("empty") << "" << QByteArray("");
        QTest::newRow("comma") << "a,b" << QByteArray("\"a,b\"");
        QTest::newRow("quote") << "say \"hi\"" << QByteArray("\"say \"\"hi\"\"\"");
        QTest::newRow("newline") << "a\nb" << QByteArray("\"a\nb\"");
        QTest::newRow("formula") << "=SUM(A1)" << QByteArray("\"'=SUM(A1)\"");
        QTest::newRow("negative duration") << "-1:00:00" << QByteArray("\"'-1:00:00\"");
        QTest::newRow("plus") << "+1" << QByteArray("\"'+1\"");
        QTest::newRow("at") << "@x" << QByteArray("\"'@x\"");
        QTest::newRow("utf-8") << QString::fromUtf8("d\xC3\xA9j\xC3\xA0") << QByteArray("d\xC3\xA9j\xC3\xA0");
        // A NUL is never written: U+FFFD in its place.
        QTest::newRow("NUL") << QString::fromUtf8("a\0b", 3) << QByteArray("a\xEF\xBF\xBD" "b");
        QTest::newRow("NUL and comma") << QString::fromUtf8("\0,", 2) << QByteArray("\"\xEF\xBF\xBD,\"");
    }

    void csv_fields()
    {
        QFETCH(QString, cell);
        QFETCH(QByteArray, field);
        QCOMPARE(csv_field(cell), field);
        QCOMPARE(csv_line({cell, cell}), field + ',' + field + "\r\n");
        // The server's bytes as they came, by their length.
        const QByteArray bytes = cell.toUtf8();
        QByteArray appended;
        csv_append_field(appended, bytes.constData(), bytes.size());
        QCOMPARE(appended, field);
    }

    // A whole raw table with a NUL byte inside a value: the file holds no NUL,
    // the value's both ends are there with U+FFFD between.
    void nul_bytes_never_written_raw()
    {
        if (!test_server_available())
            QSKIP("no test server");
        QVERIFY(create_tat_database(DB));
        QVERIFY(fixture_exec("INSERT INTO " + DB + ".hreqtest_tat (numhistoric, codoid, codtest) VALUES "
                             "(1, 'O1', CONCAT('GL', CHAR(0), 'U')), (2, CONCAT('O', CHAR(0)), 'NA')"));
        QVERIFY(connect_session(DB));
        screen_element element{};
        element.type = ELEMENT_TABLE_PANE;
        element.id = TABLE_HISTORIC;
        raw_grid_pane(&element, 0, 30, 700, 400);
        CGridCtrl *grid = element.pane;
        QVERIFY(grid);
        const QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("nul.csv"));
        answer_file_dialog(path);
        QTest::keyClick(grid, Qt::Key_S, Qt::ControlModifier);
        const QByteArray bytes = read_file(path);
        QCOMPARE(bytes.count("\r\n"), qsizetype(3));
        QVERIFY2(!bytes.contains('\0'), bytes.toHex().constData());
        QVERIFY2(bytes.contains("1,O1,,GL\xEF\xBF\xBDU,"), bytes.constData());
        QVERIFY2(bytes.contains("2,O\xEF\xBF\xBD,,NA,"), bytes.constData());
        panes().current_grid = nullptr;
        delete element.pane;
        page_release(TABLE_HISTORIC);
        db_close();
    }

    // The shown cells of each result grid, a tricky value among them, by
    // Ctrl+S and by the context menu's "Export...".
    void result_grid_export_data()
    {
        QTest::addColumn<int>("pane");
        QTest::addColumn<bool>("by_menu");
        QTest::newRow("report, Ctrl+S") << int(REPORT_PANE_ID) << false;
        QTest::newRow("report, menu") << int(REPORT_PANE_ID) << true;
        QTest::newRow("alarms, Ctrl+S") << int(ALARM_PANE_ID) << false;
        QTest::newRow("alarms, menu") << int(ALARM_PANE_ID) << true;
    }

    void result_grid_export()
    {
        QFETCH(int, pane);
        QFETCH(bool, by_menu);
        CGridCtrl *grid = open_pane(pane);
        QVERIFY(grid);
        // The cells below go into rows 1 and 2, so the grid needs at least three rows with the
        // header.
        if (grid->GetRowCount() < 3)
            grid->SetRowCount(3);
        // One cell combines a formula start, a comma, quotes and a newline; the next is a negative
        // duration, and the third is a plain one that needs no marking.
        grid->SetItemText(1, 1, QStringLiteral("=1+1,\"x\"\nnext"));
        grid->SetItemText(2, 2, QStringLiteral("-1:00:00"));
        grid->SetItemText(2, 3, QStringLiteral("0:15:00"));
        const QTemporaryDir dir;
        // The name is given without an ending on purpose. The file is looked for below with .csv
        // added, so the export has to supply it.
        const QString path = dir.filePath(QStringLiteral("out"));
        answer_file_dialog(path);
        if (by_menu) {
            const QStringList texts = choose_from_grid_menu(grid, QStringLiteral("Export..."));
            QVERIFY(texts.contains(QStringLiteral("Export...")));
            // Printing must be offered in the report grid's menu and must be absent from the alarm
            // grid's.
            QCOMPARE(texts.contains(QStringLiteral("Print...")), pane == REPORT_PANE_ID); // the report's alone
        } else {
            QTest::keyClick(grid, Qt::Key_S, Qt::ControlModifier);
        }
        const QByteArray bytes = read_file(path + QStringLiteral(".csv"));
        QVERIFY(!bytes.isEmpty());
        // The raw bytes are checked before parsing: the apostrophe is inside the quotes, each
        // inner quote is doubled and the newline is kept as it is. A mistake shared by the writer
        // and the parser would not show in the comparison below.
        QVERIFY(bytes.contains("\"'=1+1,\"\"x\"\"\nnext\""));
        QList<QStringList> rows = parse_csv(bytes);
        for (QStringList &row : rows)
            for (QString &cell : row)
                cell = read_back(cell);
        QCOMPARE(rows, grid_rows(grid));
        remove_pane(result_pane_element(pane));
    }

    // The workbook type chosen in the file dialog (Down on its type list) and
    // a name typed without a suffix: a workbook named .xlsx.
    void result_grid_workbook_by_chosen_type()
    {
        CGridCtrl *grid = open_pane(REPORT_PANE_ID);
        QVERIFY(grid);
        const QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("out"));
        QString chosen;
        set_modal_handler([&](QDialog &dialog) {
            auto *files = qobject_cast<QFileDialog *>(&dialog);
            auto *types = dialog.findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
            if (!files || !types)
                return int(QDialog::Rejected);
            QTest::keyClick(types, Qt::Key_Down);
            chosen = types->currentText();
            files->selectFile(path);
            return int(QDialog::Accepted);
        });
        QTest::keyClick(grid, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(chosen, QStringLiteral("Excel workbooks (*.xlsx)"));
        QVERIFY(!QFile::exists(path + QStringLiteral(".csv")));
        // A zip container, as every .xlsx is.
        QVERIFY(read_file(path + QStringLiteral(".xlsx")).startsWith("PK\x03\x04"));
        remove_pane(result_pane_element(REPORT_PANE_ID));
    }

    // The whole filtered and sorted table of 100,000 rows, read in pages:
    // equal to the rows of the same statement run at once.
    void raw_table_export()
    {
        if (!test_server_available())
            QSKIP("no test server");
        QVERIFY(create_tat_database(DB));
        // Row seq has dattat0 seq seconds after the start of 2014, so no two rows tie and the
        // descending order is fully determined. timdiff12 runs through 0:00:00 to 0:59:00 with seq
        // % 60. Row 500, the one with the formula, gets 0:20:00 (500 % 60 = 20), so it passes the
        // filter and lands in the file.
        QVERIFY(fixture_exec(
            "INSERT INTO " + DB +
            ".hreqtest_tat SELECT seq, CONCAT('O', seq), CONCAT('S', seq % 97),"
            " IF(seq = 500, '=HYPERLINK(\"x\"),\n1', 'GLU'),"
            " DATE_FORMAT(TIMESTAMP('2014-01-01') + INTERVAL seq SECOND, '%Y-%m-%d %H:%i:%s'), '0:01:00', '',"
            " CONCAT('0:', LPAD(seq % 60, 2, '0'), ':00'), '', '-0:00:05', '', '1:00:00', '', '', '', '', ''"
            " FROM seq_1_to_100000"));
        QVERIFY(connect_session(DB));
        // The two column numbers count differently. Here 7 is timdiff12 counted from 0, while in
        // the sort key dattat0 is 5 counted from 1, with the minus sign for descending. Both are
        // set before the pane is built.
        set_column_range(TABLE_HISTORIC, 7, "0:10:00", "0:40:00", 1);
        set_sort_key(-5); // dattat0 descending
        screen_element element{};
        element.type = ELEMENT_TABLE_PANE;
        element.id = TABLE_HISTORIC;
        raw_grid_pane(&element, 0, 30, 700, 400);
        CGridCtrl *grid = element.pane;
        QVERIFY(grid);

        const QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("table.csv"));
        answer_file_dialog(path);
        QTest::keyClick(grid, Qt::Key_S, Qt::ControlModifier);

        // The header of the filtered column carries the filter's text, just as it is expected in
        // the file.
        QByteArray expected = csv_line({"numhistoric", "codoid", "codsid", "codtest", "dattat0", "timdiff01",
                                        "dattat1", "timdiff12 (>=0:10:00) AND (<=0:40:00)", "dattat2",
                                        "timdiff23", "dattat3", "timdiff34", "dattat4", "timthresholdT0",
                                        "timthresholdT1", "timthresholdT2", "timthresholdT3"});
        // 600 and 2400 are 0:10:00 and 0:40:00 in seconds. BETWEEN includes both ends, as the >=
        // and <= in the header say.
        QCOMPARE(db_execute("SELECT * FROM hreqtest_tat WHERE TIME_TO_SEC(timdiff12) BETWEEN 600 AND 2400"
                            " ORDER BY dattat0 DESC",
                            collect_rows, &expected).outcome, db_outcome::done);
        const QByteArray bytes = read_file(path);
        // Minutes 10 to 40 are 31 of every 60 rows: 1666 full cycles give 51646, and the 40 rows
        // left over give 31 more, 51677 in all. Counting CR LF leaves out the bare newline inside
        // row 500's cell.
        QCOMPARE(expected.count("\r\n"), qsizetype(1 + 51677)); // header, 31 of every 60 rows
        QCOMPARE(bytes.count("\r\n"), expected.count("\r\n"));
        QVERIFY(bytes == expected);

        set_column_range(TABLE_HISTORIC, 7, "", "", 0);
        set_sort_key(0);
        // The shared pointer is cleared before the grid is deleted, so nothing can reach the
        // deleted grid through it. The pages read for this table are then released too.
        panes().current_grid = nullptr;
        delete element.pane;
        page_release(TABLE_HISTORIC);
    }

    // Two servers listed, the first behind the proxy of
    // tests/support/cut-proxy.py cutting its connection after 3 MB of the
    // export's rows: the export moves to the second without a prompt, reads
    // the rows again from the start, and the file is the clean run's.
    void raw_table_export_moves_on()
    {
        if (!test_server_available() || qEnvironmentVariableIsEmpty("QUORVEL_TEST_PORT"))
            QSKIP("no test server");
        QVERIFY(create_tat_database(DB));
        QVERIFY(fixture_exec("INSERT INTO " + DB + ".hreqtest_tat SELECT seq, CONCAT('O', seq), CONCAT('S', seq % 97), "
                             "'GLU', DATE_FORMAT(TIMESTAMP('2014-01-01') + INTERVAL seq SECOND, '%Y-%m-%d %H:%i:%s'), "
                             "'0:01:00', '', '0:02:00', '', '', '', '', '', '', '', '', '' FROM seq_1_to_60000"));
        const QByteArray server = "127.0.0.1:" + qgetenv("QUORVEL_TEST_PORT");
        cut_proxy proxy;
        QVERIFY(proxy.start(server, {QStringLiteral("cut"), QStringLiteral("3000000")}));
        db_connect_options options;
        options.keepalive = 0;
        QCOMPARE(db_connect(proxy.server() + "," + server, DB, "root", "", options), 0);
        static int boxes;
        boxes = 0;
        set_message_box_handler([](const QString &, unsigned) { return ++boxes, int(IDIGNORE); });
        install_database_prompt();
        screen_element element{};
        element.type = ELEMENT_TABLE_PANE;
        element.id = TABLE_HISTORIC;
        raw_grid_pane(&element, 0, 30, 700, 400);
        CGridCtrl *grid = element.pane;
        QVERIFY(grid);
        const QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("table.csv"));
        answer_file_dialog(path);
        {
            const deadline guard(20000, proxy.killer());
            QTest::keyClick(grid, Qt::Key_S, Qt::ControlModifier);
        }
        QVERIFY2(proxy.output().contains("cut 1"), proxy.output().constData());
        QCOMPARE(boxes, 0);
        QCOMPARE(db_session().server, server);
        QByteArray expected = csv_line({"numhistoric", "codoid", "codsid", "codtest", "dattat0", "timdiff01",
                                        "dattat1", "timdiff12", "dattat2", "timdiff23", "dattat3", "timdiff34",
                                        "dattat4", "timthresholdT0", "timthresholdT1", "timthresholdT2",
                                        "timthresholdT3"});
        QCOMPARE(db_execute("SELECT * FROM hreqtest_tat ORDER BY numhistoric", collect_rows, &expected).outcome,
                 db_outcome::done);
        const QByteArray bytes = read_file(path);
        QCOMPARE(bytes.count("\r\n"), qsizetype(1 + 60000));
        QVERIFY(bytes == expected);
        db_set_failure_prompt({});
        panes().current_grid = nullptr;
        delete element.pane;
        page_release(TABLE_HISTORIC);
        db_close();
    }

    // Rows inserted and deleted by a second connection while the export
    // reads (each row of the view costs the server a moment), or deleted
    // after the grid read its order: the file holds the view as it was at
    // the export's start, no line twice, no empty line, as many lines as
    // the progress window announced.
    void export_under_concurrent_writes_data()
    {
        QTest::addColumn<int>("t");
        QTest::addColumn<QByteArray>("during"); // run by a second connection while the export reads
        QTest::addColumn<QByteArray>("before"); // run after the grid was shown, before the export
        QTest::addColumn<int>("sort");
        QTest::addColumn<bool>("after_count"); // during: while the export counts, before its rows
        QTest::newRow("current, inserts and deletes during")
            << int(TABLE_CURRENT)
            << QByteArray("INSERT INTO live.r_rows SELECT CONCAT('N', seq), 'S', 'NEW', '2014-01-01 00:00:00', "
                          "'0:01:00', '', '', '', '', '', '', '', '', '', '', '' FROM seq_1_to_1000;"
                          "DELETE FROM live.r_rows WHERE codoid LIKE 'O1%'")
            << QByteArray() << 0 << false;
        QTest::newRow("current sorted, inserts during")
            << int(TABLE_CURRENT)
            << QByteArray("INSERT INTO live.r_rows SELECT CONCAT('A', seq), 'S', 'NEW', '2014-01-01 00:00:00', "
                          "'0:01:00', '', '', '', '', '', '', '', '', '', '', '' FROM seq_1_to_1000")
            << QByteArray() << 1 << false;
        QTest::newRow("historic sorted, deletes during")
            << int(TABLE_HISTORIC) << QByteArray("DELETE FROM live.h_rows WHERE numhistoric % 3 = 0")
            << QByteArray() << -5 << false;
        QTest::newRow("historic sorted, deletes before")
            << int(TABLE_HISTORIC) << QByteArray()
            << QByteArray("DELETE FROM live.h_rows WHERE numhistoric BETWEEN 100 AND 1099") << -5 << false;
        QTest::newRow("historic by key, inserts during")
            << int(TABLE_HISTORIC)
            << QByteArray("INSERT INTO live.h_rows (numhistoric, codoid) SELECT 10000 + seq, 'NEW' FROM seq_1_to_500")
            << QByteArray() << 0 << false;
        // While the export counts the view, before its rows are read (the
        // snapshot taken before the count holds them out of the file too).
        QTest::newRow("current, inserts after the count")
            << int(TABLE_CURRENT)
            << QByteArray("INSERT INTO live.r_rows SELECT CONCAT('N', seq), 'S', 'NEW', '2014-01-01 00:00:00', "
                          "'0:01:00', '', '', '', '', '', '', '', '', '', '', '' FROM seq_1_to_1000")
            << QByteArray() << 0 << true;
        QTest::newRow("historic by key, inserts after the count")
            << int(TABLE_HISTORIC)
            << QByteArray("INSERT INTO live.h_rows (numhistoric, codoid) SELECT 10000 + seq, 'NEW' FROM seq_1_to_500")
            << QByteArray() << 0 << true;
    }

    void export_under_concurrent_writes()
    {
        QFETCH(int, t);
        QFETCH(QByteArray, during);
        QFETCH(QByteArray, before);
        QFETCH(int, sort);
        QFETCH(bool, after_count);
        if (!test_server_available())
            QSKIP("no test server");
        // The tables as views over rows that cost the server 0.2 ms each.
        QVERIFY(create_tat_database("live"));
        QVERIFY(fixture_exec("RENAME TABLE live.hreqtest_tat TO live.h_rows, live.reqtest_tat TO live.r_rows"));
        QVERIFY(fixture_exec("CREATE VIEW live.hreqtest_tat AS SELECT * FROM live.h_rows WHERE SLEEP(0.0002)=0"));
        QVERIFY(fixture_exec("CREATE VIEW live.reqtest_tat AS SELECT * FROM live.r_rows WHERE SLEEP(0.0002)=0"));
        QVERIFY(fixture_exec("INSERT INTO live.h_rows SELECT seq, CONCAT('O', seq), 'S', 'GLU', "
                             "CONCAT('2014-01-01 ', SEC_TO_TIME(seq)), '0:01:00', '', '', '', '', '', '', '', '', '', "
                             "'', '' FROM seq_1_to_1000"));
        QVERIFY(fixture_exec("INSERT INTO live.r_rows SELECT CONCAT('O', seq), 'S', 'GLU', "
                             "CONCAT('2014-01-01 ', SEC_TO_TIME(seq)), '0:01:00', '', '', '', '', '', '', '', '', '', "
                             "'', '' FROM seq_1_to_1000"));
        QVERIFY(connect_session("live"));
        set_sort_key(sort);
        table_view_refresh(t);
        screen_element element{};
        element.type = ELEMENT_TABLE_PANE;
        element.id = t;
        raw_grid_pane(&element, 0, 30, 700, 400);
        CGridCtrl *grid = element.pane;
        QVERIFY(grid);
        grid->RedrawNow();
        QCoreApplication::processEvents();
        if (!before.isEmpty())
            QVERIFY(fixture_exec(before));
        char counted[64] = {};
        QCOMPARE(db_execute("SELECT count(*) FROM " + QByteArray(table(t).name), single_value_callback, counted).outcome, db_outcome::done);

        const QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("table.csv"));
        answer_file_dialog(path);
        bool written_during = during.isEmpty();
        QString announced;
        QElapsedTimer busy_since;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            // Once the view is counted, its rows are being read.
            if (auto *progress = m_window->findChild<QProgressDialog *>())
                announced = progress->labelText();
            // after_count: while the export counts the view (its first
            // label), inside the snapshot the rows are read in.
            // (The count of the view costs the server 0.6 s; the statements
            // that open the snapshot before it, a moment.)
            const bool counting = announced == QStringLiteral("Exporting rows...");
            if (db_busy() && !busy_since.isValid())
                busy_since.start();
            if (!written_during && db_busy() && !announced.isEmpty() && counting == after_count &&
                (!after_count || busy_since.elapsed() > 250))
                written_during = fixture_exec(during);
        });
        poll.start();
        QTest::keyClick(grid, Qt::Key_S, Qt::ControlModifier);
        poll.stop();
        QVERIFY(written_during);

        const QByteArray bytes = read_file(path);
        QList<QByteArray> lines = bytes.split('\n');
        QCOMPARE(lines.takeLast(), QByteArray()); // the last line's end
        lines.removeFirst();                       // the header
        // As many rows as announced; and, where nothing was written before
        // the export's snapshot, as many as the view held before.
        QCOMPARE(announced, QStringLiteral("Exporting %1 rows...").arg(lines.size()));
        if (!after_count)
            QCOMPARE(QByteArray::number(lines.size()), QByteArray(counted));
        QCOMPARE(QSet<QByteArray>(lines.begin(), lines.end()).size(), lines.size());
        for (const QByteArray &line : lines)
            QVERIFY2(line.size() > 40 && !line.startsWith(','), line.constData());
        QCOMPARE(announced, QStringLiteral("Exporting %1 rows...").arg(QString::fromLatin1(counted)));

        set_sort_key(0);
        panes().current_grid = nullptr;
        delete element.pane;
        page_release(t);
        db_close();
    }

    // Cancel, by the progress window's button or by Escape, while the rows
    // arrive: no file, no message, and the session goes on.
    void export_cancelled_data()
    {
        QTest::addColumn<bool>("by_button");
        QTest::newRow("progress window's Cancel") << true;
        QTest::newRow("Escape") << false;
    }

    void export_cancelled()
    {
        QFETCH(bool, by_button);
        if (!test_server_available())
            QSKIP("no test server");
        QVERIFY(create_tat_database("slow"));
        QVERIFY(fixture_exec("RENAME TABLE slow.hreqtest_tat TO slow.h_rows"));
        // Each row costs the server 0.5 ms: 2 s to count the view, 2 s to read it.
        QVERIFY(fixture_exec("CREATE VIEW slow.hreqtest_tat AS SELECT * FROM slow.h_rows WHERE SLEEP(0.0005)=0"));
        QVERIFY(fixture_exec("INSERT INTO slow.h_rows (numhistoric, codoid) SELECT seq, 'O' FROM seq_1_to_4000"));
        QVERIFY(connect_session("slow"));
        screen_element element{};
        element.type = ELEMENT_TABLE_PANE;
        element.id = TABLE_HISTORIC;
        raw_grid_pane(&element, 0, 30, 700, 400);
        CGridCtrl *grid = element.pane;
        QVERIFY(grid);
        QStringList messages;
        set_message_box_handler([&](const QString &text, unsigned) {
            messages << text;
            return int(IDOK);
        });
        const QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("table.csv"));
        answer_file_dialog(path);
        bool pressed = false;
        QElapsedTimer since_press;
        QTimer poll;
        poll.setInterval(50);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            // While the rows arrive: after the count, which the window says.
            auto *progress = m_window->findChild<QProgressDialog *>();
            if (pressed || !db_busy() || !progress || progress->labelText() == QStringLiteral("Exporting rows..."))
                return;
            if (!by_button) {
                since_press.start();
                QTest::keyClick(m_window, Qt::Key_Escape);
                pressed = true;
                return;
            }
            if (progress->isVisible()) {
                auto *cancel = progress->findChild<QPushButton *>();
                QVERIFY(cancel);
                since_press.start();
                QTest::mouseClick(cancel, Qt::LeftButton);
                pressed = true;
            }
        });
        poll.start();
        QTest::keyClick(grid, Qt::Key_S, Qt::ControlModifier);
        poll.stop();
        QVERIFY(pressed);
        // Stopped at once, not after the 2 s of rows.
        QVERIFY2(since_press.elapsed() < 1000, qPrintable(QString::number(since_press.elapsed())));
        QVERIFY(!QFile::exists(path));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList());
        QCOMPARE(messages, QStringList{QStringLiteral("Export cancelled: no file written")});
        char one[64] = {};
        QCOMPARE(db_execute("SELECT 1", single_value_callback, one).outcome, db_outcome::done);
        QCOMPARE(QByteArray(one), QByteArray("1"));
        panes().current_grid = nullptr;
        delete element.pane;
        page_release(TABLE_HISTORIC);
        db_close();
    }

    // Export by Ctrl+S onto what is there: a FIFO is written, not replaced;
    // on a full disk the previous file stays byte for byte and the message
    // says why (the report grid's rows, and a whole raw table's).
    void export_onto_what_is_there_data()
    {
        QTest::addColumn<QString>("target"); // fifo, full
        QTest::addColumn<bool>("raw");
        QTest::newRow("report grid to a FIFO") << "fifo" << false;
        QTest::newRow("report grid to a full disk") << "full" << false;
        QTest::newRow("raw table to a FIFO") << "fifo" << true;
        QTest::newRow("raw table to a full disk") << "full" << true;
        QTest::newRow("raw table to a FIFO whose reader leaves") << "leaving" << true;
    }

    void export_onto_what_is_there()
    {
        QFETCH(QString, target);
        QFETCH(bool, raw);
        small_tmpfs disk;
        fifo_reader reader;
        QString why;
        const QTemporaryDir dir;
        QString path;
        const QByteArray previous = "last night's export\r\n";
        std::thread leaving_reader;
        if (target != QLatin1String("full")) {
            path = dir.filePath(QStringLiteral("out.csv"));
            QVERIFY2(reader.make(path, &why), qPrintable(why));
        } else {
            if (!disk.mount(&why))
                QSKIP(qPrintable(why));
            path = disk.path(QStringLiteral("out.csv"));
            QVERIFY(write_file_bytes(path, previous));
            QVERIFY(disk.fill());
        }
        screen_element element{};
        CGridCtrl *grid = nullptr;
        if (raw) {
            if (!test_server_available())
                QSKIP("no test server");
            QVERIFY(create_tat_database(DB));
            // More rows than a pipe holds for the reader that leaves.
            QVERIFY(fixture_exec("INSERT INTO " + DB + ".hreqtest_tat (numhistoric, codoid) SELECT seq, 'O' FROM " +
                                 (target == QLatin1String("leaving") ? "seq_1_to_20000" : "seq_1_to_1000")));
            QVERIFY(connect_session(DB));
            element.type = ELEMENT_TABLE_PANE;
            element.id = TABLE_HISTORIC;
            raw_grid_pane(&element, 0, 30, 700, 400);
            grid = element.pane;
        } else {
            grid = open_pane(REPORT_PANE_ID);
        }
        QVERIFY(grid);
        QStringList messages;
        set_message_box_handler([&](const QString &text, unsigned) {
            messages << text;
            return int(IDOK);
        });
        if (target == QLatin1String("leaving")) {
            // Reads the first bytes, then goes: the rows do not fit the pipe.
            leaving_reader = std::thread([fd = reader.fd] {
                pollfd p{fd, POLLIN, 0};
                char some[100];
                while (::poll(&p, 1, 10000) == 1 && ::read(fd, some, sizeof some) == 0) {
                }
                ::close(fd);
            });
            reader.fd = -1;
        }
        answer_file_dialog(path);
        QTest::keyClick(grid, Qt::Key_S, Qt::ControlModifier);
        if (leaving_reader.joinable())
            leaving_reader.join();
        if (target == QLatin1String("leaving")) {
            QVERIFY2(is_fifo(path), "the FIFO was replaced");
            QCOMPARE(messages, QStringList{QStringLiteral("Can't write %1: Broken pipe").arg(path)});
        } else if (target == QLatin1String("fifo")) {
            QVERIFY2(is_fifo(path), "the FIFO was replaced");
            QCOMPARE(messages, QStringList());
            const QByteArray got = reader.read_all();
            QVERIFY2(got.endsWith("\r\n") && got.count("\r\n") >= (raw ? 1001 : 1), got.left(200).constData());
        } else {
            QCOMPARE(messages, QStringList{QStringLiteral("Can't write %1: No space left on device").arg(path)});
            QCOMPARE(file_bytes(path), previous);
            QCOMPARE(QDir(disk.dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
        }
        if (raw) {
            panes().current_grid = nullptr;
            delete element.pane;
            page_release(TABLE_HISTORIC);
            db_close();
        } else {
            remove_pane(result_pane_element(REPORT_PANE_ID));
        }
    }

private:
    // Created in initTestCase and deleted in cleanupTestCase; the tests in between only borrow it
    // to find the progress window and to send it keys.
    CwinkvxDlg *m_window = nullptr;
};

QUORVEL_TEST_MAIN(TestDataOut)
#include "test_dataout.moc"
