// Data out of the grids: CSV text, export of the result grids and of a whole
// raw table, by the context menu and by Ctrl+S.
#include "tests/support/csvread.h"
#include "tests/support/panes.h"
#include "tests/support/testsupport.h"

#include "db/rowcache.h"
#include "db/session.h"
#include "grids/rawgrid.h"
#include "kit/csv.h"
#include "kit/platform.h"
#include "shell/maindlg.h"

#include <QFile>
#include <QFileDialog>
#include <QMenu>

namespace {

const QByteArray DB = "dataout";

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
    set_modal_handler([path](QDialog &dialog) {
        auto *files = qobject_cast<QFileDialog *>(&dialog);
        if (!files)
            return int(QDialog::Rejected);
        files->selectFile(path);
        return int(QDialog::Accepted);
    });
}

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
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
    }

    void cleanupTestCase()
    {
        delete m_window;
        if (db_is_open())
            db_close();
    }

    void cleanup()
    {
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
    }

    void csv_fields()
    {
        QFETCH(QString, cell);
        QFETCH(QByteArray, field);
        QCOMPARE(csv_field(cell), field);
        QCOMPARE(csv_line({cell, cell}), field + ',' + field + "\r\n");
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
        if (grid->GetRowCount() < 3)
            grid->SetRowCount(3);
        grid->SetItemText(1, 1, QStringLiteral("=1+1,\"x\"\nnext"));
        grid->SetItemText(2, 2, QStringLiteral("-1:00:00"));
        grid->SetItemText(2, 3, QStringLiteral("0:15:00"));
        const QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("out"));
        answer_file_dialog(path);
        if (by_menu) {
            const QStringList texts = choose_from_grid_menu(grid, QStringLiteral("Export..."));
            QVERIFY(texts.contains(QStringLiteral("Export...")));
            QCOMPARE(texts.contains(QStringLiteral("Print...")), pane == REPORT_PANE_ID); // the report's alone
        } else {
            QTest::keyClick(grid, Qt::Key_S, Qt::ControlModifier);
        }
        const QByteArray bytes = read_file(path + QStringLiteral(".csv"));
        QVERIFY(!bytes.isEmpty());
        QVERIFY(bytes.contains("\"'=1+1,\"\"x\"\"\nnext\""));
        QList<QStringList> rows = parse_csv(bytes);
        for (QStringList &row : rows)
            for (QString &cell : row)
                cell = read_back(cell);
        QCOMPARE(rows, grid_rows(grid));
        remove_pane(result_pane_element(pane));
    }

    // The whole filtered and sorted table of 100,000 rows, read in pages:
    // equal to the rows of the same statement run at once.
    void raw_table_export()
    {
        if (!test_server_available())
            QSKIP("no test server");
        QVERIFY(create_tat_database(DB));
        QVERIFY(fixture_exec(
            "INSERT INTO " + DB +
            ".hreqtest_tat SELECT seq, CONCAT('O', seq), CONCAT('S', seq % 97),"
            " IF(seq = 500, '=HYPERLINK(\"x\"),\n1', 'GLU'),"
            " DATE_FORMAT(TIMESTAMP('2014-01-01') + INTERVAL seq SECOND, '%Y-%m-%d %H:%i:%s'), '0:01:00', '',"
            " CONCAT('0:', LPAD(seq % 60, 2, '0'), ':00'), '', '-0:00:05', '', '1:00:00', '', '', '', '', ''"
            " FROM seq_1_to_100000"));
        QVERIFY(connect_session(DB));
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

        QByteArray expected = csv_line({"numhistoric", "codoid", "codsid", "codtest", "dattat0", "timdiff01",
                                        "dattat1", "timdiff12 (>=0:10:00) AND (<=0:40:00)", "dattat2",
                                        "timdiff23", "dattat3", "timdiff34", "dattat4", "timthresholdT0",
                                        "timthresholdT1", "timthresholdT2", "timthresholdT3"});
        QCOMPARE(db_execute("SELECT * FROM hreqtest_tat WHERE TIME_TO_SEC(timdiff12) BETWEEN 600 AND 2400"
                            " ORDER BY dattat0 DESC",
                            collect_rows, &expected).outcome, db_outcome::done);
        const QByteArray bytes = read_file(path);
        QCOMPARE(expected.count("\r\n"), qsizetype(1 + 51677)); // header, 31 of every 60 rows
        QCOMPARE(bytes.count("\r\n"), expected.count("\r\n"));
        QVERIFY(bytes == expected);

        set_column_range(TABLE_HISTORIC, 7, "", "", 0);
        set_sort_key(0);
        panes().current_grid = nullptr;
        delete element.pane;
        page_release(TABLE_HISTORIC);
    }

private:
    CwinkvxDlg *m_window = nullptr;
};

QUORVEL_TEST_MAIN(TestDataOut)
#include "test_dataout.moc"
