// A raw grid as a person browses it: sort, a far jump, a duration range,
// a block copied, an export, a row added while looking.
#include "gridview/gridctrl.h"
#include "tests/scenarios/scenario.h"
#include "tests/support/csvread.h"

#include <QApplication>
#include <QAbstractButton>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QTimer>

namespace {
const QByteArray DATABASE = "quorvel_scenario_raw";
const QByteArray USER = "scenario_raw";
const QByteArray PASSWORD = "raw-reader-1";
constexpr int ROWS = 3000;
constexpr int TIMDIFF01 = 6; // grid column

// timdiff01 of record n: n seconds (0:00:01 to 0:50:00).
QByteArray duration_of(int n)
{
    return QString::asprintf("%d:%02d:%02d", n / 3600, (n / 60) % 60, n % 60).toLatin1();
}

// Fills the duration range dialog by keys and presses OK.
void answer_range(const QString &lower_minutes, const QString &upper_minutes, bool hide)
{
    scenario::on_next_dialog([=](QWidget *dialog) {
        const auto edit = [dialog](const char *name) { return dialog->findChild<QLineEdit *>(name); };
        scenario::type_into(edit("lower_hours"), QStringLiteral("0"));
        scenario::type_into(edit("lower_minutes"), lower_minutes);
        scenario::type_into(edit("lower_seconds"), QStringLiteral("0"));
        scenario::type_into(edit("upper_hours"), QStringLiteral("0"));
        scenario::type_into(edit("upper_minutes"), upper_minutes);
        scenario::type_into(edit("upper_seconds"), QStringLiteral("0"));
        if (auto *box = dialog->findChild<QAbstractButton *>("filter_check"); box && box->isChecked() != hide)
            QTest::mouseClick(box, Qt::LeftButton);
        scenario::press_button(dialog, QStringLiteral("OK"));
    });
}
} // namespace

class TestRawGridScenario : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (!test_server_available())
            QSKIP("no test server (QUORVEL_TEST_SOCKET)");
        QVERIFY(create_tat_database(DATABASE));
        QVERIFY(scenario::insert_timed_records(DATABASE, ROWS));
        QVERIFY(scenario::create_reader(DATABASE, USER, PASSWORD));
        QVERIFY(scenario::write_settings(DATABASE, USER, PASSWORD));
    }

    void browse_sort_range_copy_export()
    {
        const QString exported = QDir::temp().filePath(QStringLiteral("quorvel-scenario-raw.csv"));
        QFile::remove(exported);
        scenario::run([&] {
            QVERIFY(scenario::connect());
            QVERIFY(scenario::click_text(QStringLiteral("Hreqtest (raw datas)")));
            QVERIFY(scenario::wait_until([] { return scenario::grid() && scenario::cell(1, 1) == "1"; }));
            QVERIFY(scenario::texts().contains(QString::number(ROWS)));

            // Longest first by two clicks on the column name; then a far jump
            // to the end shows the shortest.
            QVERIFY(scenario::click_cell(0, TIMDIFF01));
            QVERIFY(scenario::click_cell(0, TIMDIFF01));
            QVERIFY(scenario::wait_until([] { return scenario::cell(1, TIMDIFF01) == duration_of(ROWS); }));
            scenario::click_cell(1, 2);
            scenario::key(Qt::Key_End, Qt::ControlModifier);
            QVERIFY(scenario::wait_until([] { return scenario::cell(ROWS, TIMDIFF01) == duration_of(1); }));

            // A row added after the count stays out of the sorted view until F5.
            QVERIFY(fixture_exec("INSERT INTO `" + DATABASE + "`.hreqtest_tat VALUES (" + QByteArray::number(ROWS + 1) +
                                 ",'ON','SN','NA','2026-12-01 09:00:00','9:00:00','','','','','','','','','','','')"));
            scenario::key(Qt::Key_Home, Qt::ControlModifier);
            QVERIFY(scenario::wait_until([] { return scenario::cell(1, TIMDIFF01) == duration_of(ROWS); }));
            QCOMPARE(scenario::grid()->GetRowCount(), ROWS + 1);
            scenario::key(Qt::Key_F5);
            QVERIFY(scenario::wait_until([] { return scenario::cell(1, TIMDIFF01) == QStringLiteral("9:00:00"); }));
            QCOMPARE(scenario::grid()->GetRowCount(), ROWS + 2);
            QVERIFY(scenario::texts().contains(QString::number(ROWS + 1)));

            // A block: Shift+click, then Shift+Down; Ctrl+C copies it as
            // tab-separated lines.
            QVERIFY(scenario::click_cell(2, 1));
            QVERIFY(scenario::click_cell(3, 2, Qt::ShiftModifier));
            scenario::key(Qt::Key_Down, Qt::ShiftModifier);
            scenario::key(Qt::Key_C, Qt::ControlModifier);
            const QString copied = QApplication::clipboard()->text();
            QString expected;
            for (int r = 2; r <= 4; ++r)
                expected += scenario::cell(r, 1) + '\t' + scenario::cell(r, 2) + '\n';
            QCOMPARE(copied, expected);
            QCOMPARE(copied.count('\n'), 3);

            // A wait for a locked table shows the waiting display over the
            // hint line; once the rows are in, the line looks as before.
            const QString hint_text = scenario::texts().filter(QStringLiteral("Left click on column names")).value(0);
            const QRect hint = scenario::element_rect(hint_text);
            QVERIFY(!hint.isEmpty());
            const QImage before = scenario::window()->grab(hint).toImage();
            QVERIFY(fixture_exec("LOCK TABLES `" + DATABASE + "`.hreqtest_tat WRITE"));
            QTimer::singleShot(1500, [] { fixture_exec("UNLOCK TABLES"); });
            scenario::key(Qt::Key_F5);
            QVERIFY(scenario::wait_until([] { return scenario::cell(1, TIMDIFF01) == QStringLiteral("9:00:00"); }));
            scenario::wait(100);
            QCOMPARE(scenario::window()->grab(hint).toImage(), before);

            // A range 0:10:00 to 0:20:00, rows outside hidden: 601 records
            // of 600 to 1200 seconds; the tile says which count is which.
            answer_range(QStringLiteral("10"), QStringLiteral("20"), true);
            QVERIFY(scenario::right_click_cell(0, TIMDIFF01));
            QVERIFY2(scenario::wait_until(
                         [] { return scenario::texts().contains(QStringLiteral("%1 (601 in range)").arg(ROWS + 1)); }),
                     qPrintable(scenario::texts().join('|')));
            QCOMPARE(scenario::grid()->GetRowCount(), 602);
            // Its columns are sized to the rows in range, not to the header
            // alone: no value is cut (dattat0's stamps are wider than its name).
            QVERIFY(scenario::wait_until([] { return scenario::cell(1, TIMDIFF01) != QString(); }));
            for (int c = 1; c < scenario::grid()->GetColumnCount(); ++c) {
                const QString text = scenario::cell(1, c);
                const int width = scenario::grid()->CellRect(1, c).width();
                QVERIFY2(scenario::grid()->fontMetrics().horizontalAdvance(text) < width,
                         qPrintable(QStringLiteral("column %1: '%2' in %3 px").arg(c).arg(text).arg(width)));
            }
            scenario::screenshot(QStringLiteral("scenario_raw_grid_range"));

            // An inverted range is refused with the rule; the range stays.
            answer_range(QStringLiteral("30"), QStringLiteral("20"), true);
            scenario::on_next_dialog([](QWidget *box) {
                scenario::press_button(box, QStringLiteral("OK"));
            });
            scenario::on_next_dialog([](QWidget *dialog) { scenario::press_button(dialog, QStringLiteral("Cancel")); });
            QVERIFY(scenario::right_click_cell(0, TIMDIFF01));
            QVERIFY2(scenario::wait_until([] { return scenario::unanswered_dialogs() == 0; }),
                     qPrintable(QString::number(scenario::unanswered_dialogs())));
            QCOMPARE(scenario::grid()->GetRowCount(), 602);

            // Export of the view: the file dialog proposes the table's name.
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
            QCOMPARE(proposed, QStringLiteral("quorvel-hreqtest_tat.csv"));
        });
        if (QTest::currentTestFailed())
            return;
        QFile file(exported);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QStringList> lines = parse_csv(file.readAll());
        QCOMPARE(lines.size(), 602); // header and the rows in range
        QFile::remove(exported);
    }
};

QUORVEL_TEST_MAIN(TestRawGridScenario)
#include "test_raw_grid.moc"
