// A manager's month: the date range report of this month as a person runs it,
// its test codes opened, dates edited afterwards, the CSV of the command line
// beside the window's grid.
#include "gridview/gridctrl.h"
#include "kit/platform.h"
#include "tests/scenarios/scenario.h"
#include "tests/support/csvread.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>

namespace {
const QByteArray DATABASE = "quorvel_scenario_month";
const QByteArray USER = "scenario_month";
const QByteArray PASSWORD = "month-reader-1";
constexpr int TIMDIFF01 = 6; // raw grid column
constexpr COLORREF GREY = 0xA0A0A0;

QDate day(int d)
{
    return QDate(QDate::currentDate().year(), QDate::currentDate().month(), d);
}

QString month_range()
{
    const QDate first = day(1);
    return first.toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral(" - ") +
           day(first.daysInMonth()).toString(QStringLiteral("dd/MM/yyyy"));
}

// A finished test of this month: number, day, hour, test code, its four durations.
QList<QByteArray> record(int id, int d, int hour, const QByteArray &code, const QList<QByteArray> &durations)
{
    const QByteArray stamp = day(d).toString(Qt::ISODate).toLatin1() + ' ' +
                             QByteArray::number(hour).rightJustified(2, '0') + ":00:00";
    return {QByteArray::number(id), "O" + QByteArray::number(id), "S" + QByteArray::number(id), code,
            stamp, durations[0], stamp, durations[1], stamp, durations[2], stamp, durations[3], stamp,
            "1:00:00", "1:00:00", "1:00:00", "1:00:00"};
}

QList<QByteArray> all(const QByteArray &duration)
{
    return {duration, duration, duration, duration};
}

// Sets a range 0:00:00 to 0:06:00 on the raw grid's timdiff01, rows outside hidden.
void answer_range_up_to_six_minutes()
{
    scenario::on_next_dialog([](QWidget *dialog) {
        scenario::type_into(dialog->findChild<QLineEdit *>("upper_hours"), QStringLiteral("0"));
        scenario::type_into(dialog->findChild<QLineEdit *>("upper_minutes"), QStringLiteral("6"));
        scenario::type_into(dialog->findChild<QLineEdit *>("upper_seconds"), QStringLiteral("0"));
        if (auto *box = dialog->findChild<QAbstractButton *>("filter_check"); box && !box->isChecked())
            QTest::mouseClick(box, Qt::LeftButton);
        scenario::press_button(dialog, QStringLiteral("OK"));
    });
}

bool on_historic_screen()
{
    return scenario::texts().contains(QStringLiteral("Hreqtest (raw datas)")) && scenario::grid();
}

bool on_report_screen()
{
    return scenario::texts().contains(QStringLiteral("Date range report")) && scenario::grid();
}
} // namespace

class TestManagerMonth : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (!test_server_available())
            QSKIP("no test server (QUORVEL_TEST_SOCKET)");
        QVERIFY(create_tat_database(DATABASE));
        QVERIFY(insert_rows(DATABASE, "hreqtest_tat",
                            {record(1, 1, 8, "GLU", all("0:10:00")), record(2, 1, 8, "GLU", all("0:20:00")),
                             record(3, 2, 9, "NA", all("0:05:00")), record(4, 2, 9, "O'K", all("0:01:00")),
                             // A stage never stamped: a test and a tube, in no mean that needs it.
                             record(5, 3, 10, "GLU", {"", "0:10:00", "0:10:00", "0:10:00"})}));
        QVERIFY(scenario::create_reader(DATABASE, USER, PASSWORD));
        QVERIFY(scenario::write_settings(DATABASE, USER, PASSWORD));
        QVERIFY(scenario::log_statements());
    }

    void month_by_hour_and_by_test()
    {
        const QString exported = QDir::temp().filePath(QStringLiteral("quorvel-scenario-month.csv"));
        const QString printed = QDir::temp().filePath(QStringLiteral("quorvel-scenario-month.pdf"));
        QFile::remove(exported);
        QFile::remove(printed);
        QList<QStringList> window_by_test;
        scenario::run([&] {
            QVERIFY(scenario::connect());
            QCOMPARE(scenario::window()->windowTitle(), QStringLiteral("Quorvel"));

            // The raw grid's own range first: 0 to 6 min on timdiff01, rows
            // outside hidden. The main screen then gives the table's count
            // and the count in range as such.
            QVERIFY(scenario::click_text(QStringLiteral("Hreqtest (raw datas)")));
            QVERIFY(scenario::wait_until(on_historic_screen));
            answer_range_up_to_six_minutes();
            QVERIFY(scenario::right_click_cell(0, TIMDIFF01));
            QVERIFY(scenario::wait_until([] { return scenario::grid()->GetRowCount() == 3; }));
            scenario::key(Qt::Key_Escape);
            QVERIFY(scenario::wait_until([] { return scenario::texts().contains(QStringLiteral("5 (2 in range)")); }));

            // GO on this month.
            QVERIFY(scenario::click_text(QStringLiteral("Date range report")));
            QVERIFY(scenario::wait_until(on_report_screen));
            scenario::clear_statements();
            QVERIFY(scenario::click_text(QStringLiteral("GO")));
            QVERIFY(scenario::wait_until([] { return scenario::cell(26, 4) == QStringLiteral("5"); }));
            QCOMPARE(scenario::cell(9, 4), QStringLiteral("2")); // 08:00
            QCOMPARE(scenario::cell(9, 1), QStringLiteral("1:00:00"));
            // The test with an empty stage: counted, in the chain mean only, left out.
            QCOMPARE(scenario::row_texts(11), (QStringList{"", "", "0:30:00", "1", "1", "", "", "", "1"}));
            QCOMPARE(scenario::cell(26, 9), QStringLiteral("1"));
            QVERIFY(!scenario::statements(USER).filter(QStringLiteral("FROM hreqtest_tat WHERE dattat0")).isEmpty());
            scenario::screenshot(QStringLiteral("scenario_month_report"));

            // By test: most frequent first. A single click selects, it opens nothing.
            QVERIFY(scenario::click_text(QStringLiteral("By test")));
            QVERIFY(scenario::wait_until([] { return scenario::cell(1, 0) == QStringLiteral("GLU"); }));
            QCOMPARE(scenario::cell(3, 0), QStringLiteral("O'K"));
            QCOMPARE(scenario::row_texts(1), (QStringList{"3", "3", "1:00:00", "0:40:00", "1:20:00", "100.0 %", "1"}));
            for (int r = 0; r < scenario::grid()->GetRowCount(); ++r) {
                QStringList row{scenario::cell(r, 0)};
                window_by_test << row + scenario::row_texts(r);
            }
            QVERIFY(scenario::click_cell(1, 1));
            scenario::wait(100);
            QVERIFY(on_report_screen());

            // A double click on GLU opens its three records at once, the
            // raw grid's range left aside; the screen says what it shows.
            QVERIFY(scenario::double_click_cell(1, 0));
            QVERIFY(scenario::wait_until(on_historic_screen));
            QVERIFY(scenario::wait_until([] { return scenario::cell(1, 4) == QStringLiteral("GLU"); }));
            QCOMPARE(scenario::grid()->GetRowCount(), 4);
            QCOMPARE(scenario::cell(1, 1), QStringLiteral("2")); // longest global TAT first
            QCOMPARE(scenario::cell(3, 1), QStringLiteral("5"));
            QVERIFY(scenario::texts().contains(QStringLiteral("3 in selection")));
            const QString hint = QStringLiteral("Records of test code GLU, ") + month_range() +
                                 QStringLiteral(", longest global TAT first");
            QVERIFY2(scenario::texts().contains(hint), qPrintable(scenario::texts().join('|')));
            scenario::screenshot(QStringLiteral("scenario_month_drill_down"));

            // Back, and Enter on O'K: exactly its record.
            scenario::key(Qt::Key_Escape);
            QVERIFY(scenario::wait_until([] { return on_report_screen() && scenario::cell(3, 0) == "O'K"; }));
            QVERIFY(scenario::click_cell(3, 2));
            scenario::clear_statements();
            scenario::key(Qt::Key_Return);
            QVERIFY(scenario::wait_until([] { return on_historic_screen() && scenario::cell(1, 4) == "O'K"; }));
            QCOMPARE(scenario::grid()->GetRowCount(), 2);
            QCOMPARE(scenario::cell(1, 1), QStringLiteral("4"));
            QVERIFY(scenario::texts().contains(QStringLiteral("1 in selection")));
            // Selected by the record's key, as the report counted it: the code is not sent.
            QVERIFY(!scenario::statements(USER).filter(QStringLiteral("numhistoric IN (4)")).isEmpty());
            QVERIFY(scenario::statements(USER).filter(QStringLiteral("O\\'K")).isEmpty());

            // Back to the report, then From edited: the figures grey, "Press GO".
            scenario::key(Qt::Key_Escape);
            QVERIFY(scenario::wait_until(on_report_screen));
            scenario::on_next_dialog([](QWidget *dialog) {
                auto *date = dialog->findChild<QDateEdit *>();
                date->setFocus();
                QTest::keyClick(date, Qt::Key_Home);
                QTest::keyClick(date, Qt::Key_Up); // the day after the first
                scenario::press_button(dialog, QStringLiteral("OK"));
            });
            QVERIFY(scenario::click_text_containing(QStringLiteral("From: ")));
            const QString edited = day(2).toString(QStringLiteral("dd/MM/yyyy"));
            QVERIFY(scenario::wait_until([&] { return !scenario::text_containing(QStringLiteral("Press GO")).isEmpty(); }));
            QCOMPARE(scenario::text_containing(QStringLiteral("Press GO")),
                     QStringLiteral("Press GO for ") + edited + QStringLiteral(" - ") + month_range().section(" - ", 1));
            QCOMPARE(scenario::grid()->GetCell(1, 1).fg, GREY);
            scenario::screenshot(QStringLiteral("scenario_month_dates_edited"));

            // Its export proposes the view and the range of the figures shown.
            QString proposed;
            scenario::on_next_dialog([&](QWidget *dialog) {
                auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
                QVERIFY(name);
                proposed = name->text();
                scenario::type_into(name, exported);
                QTest::keyClick(name, Qt::Key_Return);
            });
            scenario::key(Qt::Key_S, Qt::ControlModifier);
            QVERIFY(scenario::wait_until([&] { return QFile::exists(exported); }));
            QString range = month_range();
            range.replace(QStringLiteral(" - "), QStringLiteral("-")).replace('/', '-');
            QCOMPARE(proposed, QStringLiteral("quorvel-report-by-test-") + range + QStringLiteral(".csv"));

            // Ctrl+P to a PDF: the range printed is that of the figures; the
            // file proposed is named as the export, in the same folder.
            QString proposed_pdf;
            scenario::on_next_dialog([&](QWidget *dialog) {
                auto *printers = dialog->findChild<QComboBox *>(QStringLiteral("printers"));
                auto *file = dialog->findChild<QLineEdit *>(QStringLiteral("filename"));
                QVERIFY(printers && file);
                proposed_pdf = file->text();
                printers->setFocus();
                QTest::keyClicks(printers, QStringLiteral("Print")); // "Print to File (PDF)"
                scenario::type_into(file, printed);
                QVERIFY(scenario::press_button(dialog, QStringLiteral("Print")));
            });
            scenario::key(Qt::Key_P, Qt::ControlModifier);
            QVERIFY(scenario::wait_until([&] { return QFile::exists(printed); }));
            QCOMPARE(proposed_pdf, QDir(documents_folder()).filePath(QStringLiteral("quorvel-report-by-test-") + range +
                                                                     QStringLiteral(".pdf")));
        });
        QFile::remove(exported);
        if (QTest::currentTestFailed())
            return;
        QProcess pdftotext;
        pdftotext.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), printed, QStringLiteral("-")});
        QVERIFY(pdftotext.waitForFinished(30000));
        const QString text = QString::fromUtf8(pdftotext.readAllStandardOutput());
        QVERIFY2(text.contains(QStringLiteral("Range: ") + month_range()), qPrintable(text.left(400)));
        QFile::remove(printed);

        // The command line's CSV, cell for cell the window's grid.
        const QString csv = QDir::temp().filePath(QStringLiteral("quorvel-scenario-month-cmd.csv"));
        QProcess process;
        process.start(QStringLiteral(QUORVEL_BINARY),
                      {QStringLiteral("report"), QStringLiteral("--from"), month_range().section(" - ", 0, 0),
                       QStringLiteral("--to"), month_range().section(" - ", 1), QStringLiteral("--by"),
                       QStringLiteral("test"), QStringLiteral("--out"), csv});
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitCode(), 0);
        QFile file(csv);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QList<QStringList> lines = parse_csv(file.readAll());
        for (QStringList &line : lines)
            for (QString &field : line)
                field = read_back(field);
        QCOMPARE(lines, window_by_test);
        QFile::remove(csv);
    }
};

QUORVEL_TEST_MAIN(TestManagerMonth)
#include "test_manager_month.moc"
