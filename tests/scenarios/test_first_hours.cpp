// The first hours of real use, by input alone: the faults a manager and a
// technician met on the report, the grids, the board and the alarm list.
#include "gridview/gridctrl.h"
#include "kit/text.h"
#include "db/session.h"
#include "reports/alarms.h"
#include "reports/reportchart.h"
#include "shell/board.h"
#include "tests/scenarios/scenario.h"

#include <QAbstractButton>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QFontMetrics>
#include <QToolTip>
#include <QApplication>
#include <QClipboard>
#include <QMessageBox>
#include <QCoreApplication>
#include <QDate>
#include <QKeyEvent>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QMouseEvent>
#include <QDateEdit>
#include <QGuiApplication>
#include <QLineEdit>
#include <QHeaderView>
#include <QStyleHints>
#include <QTableView>
#include <QWidget>

namespace {
const QByteArray DATABASE = "quorvel_scenario_first_hours";
const QByteArray USER = "scenario_first";
const QByteArray PASSWORD = "first-hours-1";
constexpr int TIMED = 10050;   // timed records, more than a copy takes
constexpr int TIMDIFF01 = 6;   // raw grid column
constexpr int MONTH = 70;      // finished tests of this month

QDate day(int d)
{
    return QDate(QDate::currentDate().year(), QDate::currentDate().month(), d);
}

// A finished test of this month: number, day, hour, code, its four durations.
QList<QByteArray> record(int id, int d, int hour, const QByteArray &code, const QList<QByteArray> &durations)
{
    const QByteArray stamp = day(d).toString(Qt::ISODate).toLatin1() + ' ' +
                             QByteArray::number(hour).rightJustified(2, '0') + ":00:00";
    return {QByteArray::number(id), "O" + QByteArray::number(id), "S" + QByteArray::number(id), code,
            stamp, durations[0], stamp, durations[1], stamp, durations[2], stamp, durations[3], stamp,
            "1:00:00", "1:00:00", "1:00:00", "1:00:00"};
}

QString long_server_folder()
{
    return QDir::tempPath() + QStringLiteral("/quorvel-first-hours-of-a-laboratory-with-a-long-path-0123456789");
}

QString long_server()
{
    return long_server_folder() + QStringLiteral("/mysqld.sock");
}

// A current test that reached stage 1 after `step` seconds and has waited
// `waited` seconds since, by the server's clock.
bool insert_at_stage_one(const QByteArray &order, const QByteArray &code, int step, int waited)
{
    const auto ago = [](int seconds) {
        return "DATE_FORMAT(NOW() - INTERVAL " + QByteArray::number(seconds) + " SECOND,'%Y-%m-%d %H:%i:%s')";
    };
    const QByteArray duration = QByteArray::number(step / 3600) + ":" +
                                QByteArray::number(step / 60 % 60).rightJustified(2, '0') + ":" +
                                QByteArray::number(step % 60).rightJustified(2, '0');
    return fixture_exec("INSERT INTO `" + DATABASE + "`.reqtest_tat VALUES ('" + order + "','S" + order + "','" + code +
                        "'," + ago(step + waited) + ",'" + duration + "'," + ago(waited) +
                        ",'','','','','','','','','','')");
}

int alarm_row_of(const QString &order)
{
    for (int r = 1; scenario::grid() && r < scenario::grid()->GetRowCount(); ++r)
        if (scenario::cell(r, ALARM_ORDER_COLUMN) == order)
            return r;
    return -1;
}

bool on_report_screen()
{
    return scenario::texts().contains(QStringLiteral("Date range report")) && scenario::grid();
}

bool on_historic_screen()
{
    return scenario::texts().contains(QStringLiteral("Hreqtest (raw datas)")) && scenario::grid();
}

// The report's row of an hour ("08"), or -1.
int hour_row(const QString &hour)
{
    for (int r = 1; scenario::grid() && r < scenario::grid()->GetRowCount(); ++r)
        if (scenario::cell(r, 0) == hour)
            return r;
    return -1;
}

// The report screen with this month's figures, GO given as one quick click
// (press and release with nothing between).
bool report_of_this_month()
{
    if (!on_report_screen()) {
        if (!scenario::click_text(QStringLiteral("Date range report")) || !scenario::wait_until(on_report_screen))
            return false;
    }
    if (!scenario::click_text(QStringLiteral("GO")))
        return false;
    return scenario::wait_until([] { return hour_row(QStringLiteral("08")) > 0 &&
                                            !scenario::cell(hour_row(QStringLiteral("08")), 4).isEmpty(); });
}

// Back to the main screen by Escape (the next run starts where this one
// ended: the screen is the process's).
void back_to_main()
{
    for (int i = 0; i < 3 && !scenario::texts().contains(QStringLiteral("Quit")); ++i) {
        scenario::key(Qt::Key_Escape);
        scenario::wait_until([] { return scenario::texts().contains(QStringLiteral("Quit")); }, 3000);
    }
}

// Connected, on the main screen as drawn at this start (a run after another
// in the same process: the elements' places are those of this window).
void start_connected()
{
    QTest::mouseMove(scenario::surface(), QPoint(5, 5));
    scenario::wait(50);
    QVERIFY(scenario::connect());
}

// A range 0:00:00 to `hours`:00:00 on the raw grid's timdiff01, rows outside hidden.
void answer_range_up_to(int hours)
{
    scenario::on_next_dialog([hours](QWidget *dialog) {
        scenario::type_into(dialog->findChild<QLineEdit *>("upper_hours"), QString::number(hours));
        scenario::type_into(dialog->findChild<QLineEdit *>("upper_minutes"), QStringLiteral("0"));
        scenario::type_into(dialog->findChild<QLineEdit *>("upper_seconds"), QStringLiteral("0"));
        if (auto *box = dialog->findChild<QAbstractButton *>("filter_check"); box && !box->isChecked())
            QTest::mouseClick(box, Qt::LeftButton);
        scenario::press_button(dialog, QStringLiteral("OK"));
    });
}

// This month's report shown as a chart.
bool chart_of_this_month()
{
    if (!report_of_this_month())
        return false;
    if (!shown_report_chart() && !scenario::click_text(QStringLiteral("Table / Chart")))
        return false;
    return scenario::wait_until([] { return shown_report_chart() != nullptr; });
}

// The table again, and the main screen (the chart mode is the process's).
void chart_off_and_back()
{
    if (shown_report_chart())
        scenario::click_text(QStringLiteral("Table / Chart"));
    back_to_main();
}

// The second press of a double click as the platform gives it to the widget
// under the pointer (the first click of the two may have gone elsewhere), then
// its release.
void second_press_of_double_click(QWidget *w, const QPoint &p)
{
    const QPointF global = w->mapToGlobal(QPointF(p));
    QMouseEvent press(QEvent::MouseButtonDblClick, QPointF(p), global, Qt::LeftButton, Qt::LeftButton, {});
    press.setTimestamp(ulong(QTest::lastMouseTimestamp));
    QApplication::sendEvent(w, &press);
    QTest::mouseRelease(w, Qt::LeftButton, {}, p);
}
} // namespace

class TestFirstHours : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (!test_server_available())
            QSKIP("no test server (QUORVEL_TEST_SOCKET)");
        QVERIFY(create_tat_database(DATABASE));
        QList<QList<QByteArray>> rows;
        for (int i = 1; i <= 30; ++i)
            rows << record(100000 + i, 1 + i % 3, 8 + i % 4, "T" + QByteArray::number(i).rightJustified(2, '0'),
                           {QByteArray::number(i % 9) + ":10:00", "0:05:00", "0:05:00", "0:05:00"});
        // Forty more, a minute apart: neighbouring bars in the distribution.
        for (int k = 1; k <= 40; ++k)
            rows << record(300000 + k, 2, 9, "GLU",
                           {"0:" + QByteArray::number(k).rightJustified(2, '0') + ":00", "0:00:00", "0:00:00", "0:00:00"});
        QVERIFY(insert_rows(DATABASE, "hreqtest_tat", rows));
        // Finished tests of 1 December 2026 (not this month's report):
        // record n lasted n seconds to stage 1.
        QVERIFY(scenario::insert_timed_records(DATABASE, TIMED));
        QVERIFY(scenario::create_reader(DATABASE, USER, PASSWORD));
        // Late by its step 0 -> 1 (3:20:07), waiting 0:29:33 at stage 1 (not
        // late); late by both its step (2:00:00) and its wait (2:00:00).
        QVERIFY(insert_at_stage_one("GL1", "GLUC", 12007, 1773));
        QVERIFY(insert_at_stage_one("GL2", "GLUC", 7200, 7200));
        // The server by a long socket path (a checkout deep in a home
        // folder): a link to the test server's socket.
        QDir().mkpath(long_server_folder());
        QFile::remove(long_server());
        QVERIFY(QFile::link(QString::fromUtf8(test_server()), long_server()));
        QVERIFY(scenario::write_settings(DATABASE, USER, PASSWORD, long_server().toUtf8()));
    }

    // Each case from the same settings: the window keeps the report's range,
    // view and comparison for its next start, which an earlier case changes.
    void init()
    {
        QVERIFY(scenario::write_settings(DATABASE, USER, PASSWORD, long_server().toUtf8()));
    }

    void cleanupTestCase()
    {
        QFile::remove(long_server());
        QDir().rmdir(long_server_folder());
    }

    // A quick click on GO runs the report and stays on it; two quick clicks
    // that the platform joins into a double click, the first beside the grid
    // and the second on a row's label, open no records (only a double click
    // of the grid's own does).
    void quick_clicks_on_the_report()
    {
        scenario::run([] {
            start_connected();
            QVERIFY(report_of_this_month());
            QVERIFY(on_report_screen());
            QVERIFY(scenario::texts().contains(QStringLiteral("GO")));

            CGridCtrl *grid = scenario::grid();
            const int row = hour_row(QStringLiteral("08"));
            QWidget *labels = grid->childAt(grid->CellRect(row, 0).center());
            QVERIFY(labels);
            const QPoint inside = labels->mapFrom(grid, QPoint(grid->CellRect(row, 0).left() + 1,
                                                               grid->CellRect(row, 0).center().y()));
            const QPoint label_in_window = labels->mapTo(scenario::window(), inside);
            const QPoint beside(grid->geometry().left() - 2, label_in_window.y());
            QVERIFY(label_in_window.x() - beside.x() <= QGuiApplication::styleHints()->mouseDoubleClickDistance());
            QTest::mouseClick(scenario::surface(), Qt::LeftButton, {}, beside);
            QTest::lastMouseTimestamp -= QGuiApplication::styleHints()->mouseDoubleClickInterval() - 20;
            second_press_of_double_click(labels, inside);
            scenario::wait(300);
            QVERIFY2(on_report_screen(), qPrintable(scenario::texts().join(QStringLiteral(" | "))));

            // The grid's own double click on the row opens its records.
            QTest::mouseClick(labels, Qt::LeftButton, {}, inside);
            QTest::lastMouseTimestamp -= QGuiApplication::styleHints()->mouseDoubleClickInterval() - 20;
            second_press_of_double_click(labels, inside);
            QTest::lastMouseTimestamp += 1000;
            QVERIFY(scenario::wait_until(on_historic_screen));
            QVERIFY(!scenario::text_containing(QStringLiteral("Records of 08:00 to 08:59")).isEmpty());
            scenario::key(Qt::Key_Escape);
            QVERIFY(scenario::wait_until(on_report_screen));
            back_to_main();
        });
    }

    // From typed the natural way, separators included, is the date typed; a
    // date left half typed is refused with a message, not kept silently.
    void dates_typed_the_natural_way()
    {
        scenario::run([] {
            start_connected();
            QVERIFY(scenario::click_text(QStringLiteral("Date range report")));
            QVERIFY(scenario::wait_until(on_report_screen));
            scenario::on_next_dialog([](QWidget *dialog) {
                // As the dialog opens: the picker has the keyboard, its day selected.
                auto *edit = dialog->findChild<QDateEdit *>();
                QVERIFY(edit);
                QTRY_VERIFY(edit->hasFocus());
                QTest::keyClicks(edit, QStringLiteral("01/12/2026"));
                scenario::press_button(dialog, QStringLiteral("OK"));
            });
            QVERIFY(scenario::click_text_containing(QStringLiteral("From: ")));
            QVERIFY(scenario::wait_until([] { return scenario::unanswered_dialogs() == 0; }));
            QVERIFY(scenario::wait_until(
                [] { return scenario::texts().contains(QStringLiteral("From: 01/12/2026")); }, 3000));

            // Day and month typed, the year left at one digit: refused, said.
            const QString to_before = scenario::text_containing(QStringLiteral("to: "));
            scenario::on_next_dialog([](QWidget *dialog) {
                auto *edit = dialog->findChild<QDateEdit *>();
                QVERIFY(edit);
                edit->setFocus();
                QTest::keyClick(edit, Qt::Key_Home);
                QTest::keyClicks(edit, QStringLiteral("31/12/2"));
                scenario::answer_message();
                scenario::on_next_dialog([](QWidget *again) { scenario::press_button(again, QStringLiteral("Cancel")); });
                scenario::press_button(dialog, QStringLiteral("OK"));
            });
            QVERIFY(scenario::click_text_containing(QStringLiteral("to: ")));
            QVERIFY2(scenario::wait_until([] { return scenario::unanswered_dialogs() == 0; }), qPrintable(QString::number(scenario::unanswered_dialogs()) + scenario::messages().join(QStringLiteral("/"))));
            QCOMPARE(scenario::messages().size(), 1);
            QVERIFY2(scenario::messages().constFirst().contains(QStringLiteral("DD/MM/YYYY")),
                     qPrintable(scenario::messages().constFirst()));
            QCOMPARE(scenario::text_containing(QStringLiteral("to: ")), to_before);
            back_to_main();
        });
    }

    // Ctrl+A, Ctrl+C on more filtered rows than a copy takes: the first ones
    // are copied and an information says so; F5 then counts the table anew
    // beside the rows in range.
    void copy_limit_and_fresh_counts()
    {
        scenario::run([] {
            start_connected();
            QVERIFY(scenario::click_text(QStringLiteral("Hreqtest (raw datas)")));
            QVERIFY(scenario::wait_until(on_historic_screen));
            answer_range_up_to(3);
            QVERIFY(scenario::right_click_cell(0, TIMDIFF01));
            const QString total = QString::number(TIMED + MONTH);
            QVERIFY(scenario::wait_until([] { return scenario::grid()->GetRowCount() > 10001; }));
            const int in_range = scenario::grid()->GetRowCount() - 1;
            QCOMPARE(scenario::text_containing(QStringLiteral(" in range)")),
                     total + QStringLiteral(" (%1 in range)").arg(in_range));

            QGuiApplication::clipboard()->setText(QStringLiteral("the copy before"));
            QMessageBox::Icon icon = QMessageBox::NoIcon;
            QString said;
            scenario::on_next_dialog([&](QWidget *dialog) {
                auto *box = qobject_cast<QMessageBox *>(dialog);
                QVERIFY(box);
                icon = box->icon();
                said = box->text();
                QTest::keyClick(dialog, Qt::Key_Return);
            });
            scenario::click_cell(1, 1);
            scenario::key(Qt::Key_A, Qt::ControlModifier);
            scenario::key(Qt::Key_C, Qt::ControlModifier);
            QVERIFY(scenario::wait_until([] { return scenario::unanswered_dialogs() == 0; }, 60000));
            QCOMPARE(icon, QMessageBox::Information);
            QVERIFY2(said.contains(QStringLiteral("the first 10000 rows are copied")), qPrintable(said));
            const QStringList lines = QGuiApplication::clipboard()->text().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            QVERIFY(lines.size() >= 10000 && lines.size() <= 10001);
            QVERIFY(lines.constLast().contains(QLatin1Char('\t')));

            // Five finished tests more; F5 on the grid counts them.
            QVERIFY(fixture_exec("INSERT INTO `" + DATABASE + "`.hreqtest_tat SELECT numhistoric + 200000, codoid, "
                                 "codsid, codtest, dattat0, timdiff01, dattat1, timdiff12, dattat2, timdiff23, dattat3, "
                                 "timdiff34, dattat4, timthresholdT0, timthresholdT1, timthresholdT2, timthresholdT3 "
                                 "FROM `" + DATABASE + "`.hreqtest_tat WHERE numhistoric <= 5"));
            scenario::key(Qt::Key_F5);
            const QString expected = QString::number(TIMED + MONTH + 5) + QStringLiteral(" (%1 in range)").arg(in_range + 5);
            QVERIFY2(scenario::wait_until([&] { return scenario::texts().contains(expected); }, 5000),
                     qPrintable(scenario::text_containing(QStringLiteral(" in range"))));
            // The range cleared for the next runs.
            scenario::on_next_dialog([](QWidget *dialog) { scenario::press_button(dialog, QStringLiteral("Clear")); });
            QVERIFY(scenario::right_click_cell(0, TIMDIFF01));
            QVERIFY(scenario::wait_until([] { return scenario::unanswered_dialogs() == 0; }));
            back_to_main();
        });
    }

    // F11 on the alarm list: the board's header names the server, cut in
    // its middle when long, and the connection's state whole.
    void board_header_with_a_long_server()
    {
        scenario::run([] {
            start_connected();
            QVERIFY(scenario::click_text(QStringLiteral("Alarms list")));
            QVERIFY(scenario::wait_until([] { return scenario::grid() != nullptr; }));
            scenario::key(Qt::Key_F11);
            QPointer<board_window> board = shown_board();
            QVERIFY(board);
            QVERIFY(QTest::qWaitForWindowExposed(board));
            QTRY_VERIFY(last_alarm_run_time().isValid());
            const board_layout &layout = board->layout();
            QVERIFY(layout.texts.size() > 1);
            const board_text &state = layout.texts[1];
            QVERIFY2(state.text.endsWith(QStringLiteral(" \u00b7 Online")), qPrintable(state.text));
            QVERIFY(state.text.startsWith(long_server().left(8)));
            QVERIFY(state.text.contains(QStringLiteral("\u2026")));
            QVERIFY(state.drawn.width() <= state.box.width());
            QTest::keyClick(board, Qt::Key_Escape);
            QTRY_VERIFY(!board);
            back_to_main();
        });
    }

    // An alarm row says one reason: its stage, its time and its threshold
    // side by side; the codes once; the labels and the threshold dialog name
    // the column and the stage.
    void alarm_rows_say_one_reason()
    {
        scenario::run([] {
            start_connected();
            QVERIFY(scenario::click_text(QStringLiteral("Alarms list")));
            QVERIFY(scenario::wait_until([] { return scenario::grid() != nullptr; }));
            QVERIFY(scenario::texts().contains(QStringLiteral("Threshold timdiff01: 1:00:00")));
            QVERIFY(scenario::text_containing(QStringLiteral("timediff")).isEmpty());
            QString title;
            scenario::on_next_dialog([&title](QWidget *dialog) {
                title = dialog->windowTitle();
                scenario::press_button(dialog, QStringLiteral("Cancel"));
            });
            QVERIFY(scenario::click_text(QStringLiteral("Threshold timdiff12: 1:00:00")));
            QVERIFY(scenario::wait_until([] { return scenario::unanswered_dialogs() == 0; }));
            QVERIFY2(title.contains(QStringLiteral("timdiff12")) && title.contains(QStringLiteral("stage 1 to stage 2")),
                     qPrintable(title));

            QVERIFY(scenario::click_text(QStringLiteral("GO")));
            QVERIFY(scenario::wait_until([] { return alarm_row_of(QStringLiteral("GL1")) > 0 &&
                                                     alarm_row_of(QStringLiteral("GL2")) > 0; }));
            const QStringList header = scenario::row_texts(0);
            QCOMPARE(header.count(QStringLiteral("Order")), 1);
            QVERIFY(!header.contains(QStringLiteral("codoid")) && !header.contains(QStringLiteral("codsid")) &&
                    !header.contains(QStringLiteral("codtest")));
            QVERIFY(header.contains(QStringLiteral("timdiff01")));

            // Listed for its step: that step, its duration, its threshold.
            const int one = alarm_row_of(QStringLiteral("GL1"));
            QCOMPARE(scenario::cell(one, ALARM_STAGE_COLUMN), QStringLiteral("0 \u2192 1"));
            QCOMPARE(scenario::cell(one, ALARM_WAITING_COLUMN), QStringLiteral("3:20:07"));
            QCOMPARE(scenario::cell(one, ALARM_THRESHOLD_COLUMN), QStringLiteral("1:00:00"));
            // Late for both: the wait at stage 1 with its threshold, and the
            // step's duration lit in its own cell.
            const int both = alarm_row_of(QStringLiteral("GL2"));
            QCOMPARE(scenario::cell(both, ALARM_STAGE_COLUMN), QStringLiteral("1 \u2192 2"));
            int64_t waited = 0;
            QVERIFY(duration_seconds(scenario::cell(both, ALARM_WAITING_COLUMN), &waited));
            QVERIFY2(waited >= 7200 && waited < 7260, qPrintable(scenario::cell(both, ALARM_WAITING_COLUMN)));
            QCOMPARE(scenario::cell(both, ALARM_THRESHOLD_COLUMN), QStringLiteral("1:00:00"));
            const int timdiff01 = int(header.indexOf(QStringLiteral("timdiff01")));
            QCOMPARE(scenario::cell(both, timdiff01), QStringLiteral("2:00:00"));
            QCOMPARE(scenario::grid()->GetItemBkColour(both, timdiff01), COLORREF(0x0000FF));
            back_to_main();
        });
    }

    // A sort by a header click stays shown while a duration range is set
    // and cleared, whichever comes first (the rows stay sorted).
    void sort_arrow_through_a_range_data()
    {
        QTest::addColumn<bool>("range_first");
        QTest::newRow("sorted, then a range set and cleared") << false;
        QTest::newRow("a range, then sorted, then the range cleared") << true;
    }
    void sort_arrow_through_a_range()
    {
        QFETCH(bool, range_first);
        scenario::run([range_first] {
            start_connected();
            QVERIFY(scenario::click_text(QStringLiteral("Hreqtest (raw datas)")));
            QVERIFY(scenario::wait_until(on_historic_screen));
            const auto set_range = [] {
                answer_range_up_to(3);
                QVERIFY(scenario::right_click_cell(0, TIMDIFF01));
                QVERIFY(scenario::wait_until([] { return scenario::unanswered_dialogs() == 0 &&
                                                         scenario::cell(0, TIMDIFF01).contains(QStringLiteral("AND")); }));
            };
            if (range_first)
                set_range();
            CGridCtrl *grid = scenario::grid();
            // codtest, ascending, by a click on its name.
            const QRect header = grid->CellRect(0, 4);
            QWidget *names = grid->childAt(header.center());
            QVERIFY(names);
            QTest::mouseClick(names, Qt::LeftButton, {}, names->mapFrom(grid, header.center()));
            QVERIFY(scenario::wait_until([grid] { return grid->GetSortColumn() == 4 && !scenario::cell(1, 4).isEmpty(); }));
            const auto arrow_on_codtest = [] {
                const auto *view = qobject_cast<QTableView *>(scenario::grid());
                return scenario::grid()->GetSortColumn() == 4 && view->horizontalHeader()->isSortIndicatorShown() &&
                       view->horizontalHeader()->sortIndicatorSection() == 4 - scenario::grid()->GetFixedColumnCount();
            };
            QVERIFY(arrow_on_codtest());
            if (!range_first)
                set_range();
            QVERIFY(arrow_on_codtest());
            scenario::on_next_dialog([](QWidget *dialog) { scenario::press_button(dialog, QStringLiteral("Clear")); });
            QVERIFY(scenario::right_click_cell(0, TIMDIFF01));
            QVERIFY(scenario::wait_until([] { return scenario::unanswered_dialogs() == 0 &&
                                                     scenario::cell(0, TIMDIFF01) == QStringLiteral("timdiff01"); }));
            QVERIFY(scenario::wait_until([] { return !scenario::cell(1, 4).isEmpty(); }));
            QVERIFY(arrow_on_codtest());
            // The natural order again for the next runs.
            const QRect number = grid->CellRect(0, 1);
            QWidget *first_name = grid->childAt(number.center());
            QTest::mouseClick(first_name, Qt::LeftButton, {}, first_name->mapFrom(grid, number.center()));
            back_to_main();
        });
    }

    // An Escape given while GO's report is still being shown (its statement
    // done, its figures drawn, the event loop not yet back) is dropped with
    // the rest of the input given to the busy screen: the report stays.
    void escape_while_the_report_runs()
    {
        scenario::run([] {
            start_connected();
            QVERIFY(report_of_this_month());
            // The key comes as the platform delivers one typed meanwhile:
            // queued, handled once the window takes input again.
            struct escape_while_busy : QObject {
                uint32_t before = 0;
                bool posted = false;
                bool eventFilter(QObject *, QEvent *event) override
                {
                    if (event->type() == QEvent::Paint && !posted && !db_busy() &&
                        db_session().statements_executed > before) {
                        posted = true;
                        QWidget *target = scenario::window()->focusWidget() ? scenario::window()->focusWidget()
                                                                            : scenario::window();
                        QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, {}));
                        QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Escape, {}));
                    }
                    return false;
                }
            } typed;
            typed.before = db_session().statements_executed;
            scenario::surface()->installEventFilter(&typed);
            QVERIFY(scenario::click_text(QStringLiteral("GO")));
            scenario::surface()->removeEventFilter(&typed);
            QVERIFY(typed.posted);
            scenario::wait(300);
            QVERIFY2(on_report_screen(), qPrintable(scenario::texts().join(QStringLiteral(" | "))));
            // Escape given afterwards leaves as always.
            scenario::key(Qt::Key_Escape);
            QVERIFY(scenario::wait_until([] { return scenario::texts().contains(QStringLiteral("Quit")); }));
        });
    }

    // The chart in place of the table stays above the grid's cells whatever
    // the grid lays out (its corner cell included).
    void chart_above_the_grid()
    {
        scenario::run([] {
            start_connected();
            QVERIFY(chart_of_this_month());
            // By test and back: the grid lays out its rows again under the chart.
            QVERIFY(scenario::click_text(QStringLiteral("By test")));
            QVERIFY(scenario::wait_until([] { return scenario::texts().contains(QStringLiteral("By hour")); }));
            scenario::wait(100);
            CGridCtrl *grid = scenario::grid();
            auto *view = grid->findChild<QChartView *>();
            QVERIFY(view && view->isVisible());
            for (const QPoint corner : {QPoint(2, 2), QPoint(grid->width() / 2, 4), QPoint(4, grid->height() / 2)}) {
                QWidget *top = grid->childAt(corner);
                QVERIFY2(top == view || view->isAncestorOf(top),
                         qPrintable(top ? QString::fromLatin1(top->metaObject()->className()) : QStringLiteral("none")));
            }
            QVERIFY(scenario::click_text(QStringLiteral("By hour")));
            chart_off_and_back();
        });
    }

    // Every test code's bar labelled; from a bar to the next the tip follows.
    void chart_labels_and_tips()
    {
        scenario::run([] {
            start_connected();
            QVERIFY(chart_of_this_month());
            QVERIFY(scenario::click_text(QStringLiteral("By test")));
            QVERIFY(scenario::wait_until([] { return scenario::texts().contains(QStringLiteral("By hour")); }));
            scenario::wait(100);
            // Thirty codes, each bar with its label: the type fits the plot.
            QChart *chart = shown_report_chart();
            auto *codes = qobject_cast<QBarCategoryAxis *>(chart->axes(Qt::Vertical).value(0));
            QVERIFY(codes);
            QCOMPARE(codes->count(), 30);
            const int line = QFontMetrics(codes->labelsFont()).height();
            QVERIFY2(line * codes->count() <= chart->plotArea().height(),
                     qPrintable(QStringLiteral("%1 x 30 in %2").arg(line).arg(chart->plotArea().height())));

            // The distribution: from a bar to the next the tip follows.
            QVERIFY(scenario::click_text(QStringLiteral("Distribution")));
            QVERIFY(scenario::wait_until([] {
                return shown_report_chart() && shown_report_chart()->title().contains(QStringLiteral("Distribution"));
            }));
            chart = shown_report_chart();
            auto *view = scenario::grid()->findChild<QChartView *>();
            QBarSeries *bars = nullptr;
            for (QAbstractSeries *series : chart->series())
                if (!bars)
                    bars = qobject_cast<QBarSeries *>(series);
            QVERIFY(bars && bars->barSets().size() == 1);
            QBarSet *tests = bars->barSets().first();
            const auto bar_point = [&](int i) {
                const QPointF in_chart = chart->mapToPosition(QPointF(i, std::max(0.5, tests->at(i) / 2)), bars);
                return view->mapFromScene(chart->mapToScene(in_chart));
            };
            int first = -1;
            for (int i = 0; i + 1 < tests->count() && first < 0; ++i)
                if (tests->at(i) > 0 && tests->at(i + 1) > 0)
                    first = i;
            QVERIFY(first >= 0);
            QTest::mouseMove(view->viewport(), bar_point(first));
            QVERIFY(scenario::wait_until([] { return QToolTip::isVisible(); }, 3000));
            const QString tip_first = QToolTip::text();
            QTest::mouseMove(view->viewport(), bar_point(first + 1));
            scenario::wait(200);
            QVERIFY(QToolTip::isVisible());
            QVERIFY(QToolTip::text() != tip_first);
            // Back to the hourly view: the report keeps its view for the next visit.
            QVERIFY(scenario::click_text(QStringLiteral("By hour")));
            chart_off_and_back();
        });
    }

    // From changed: the chart's figures are no longer those of the dates,
    // greyed as the table's.
    void chart_greyed_with_the_table()
    {
        scenario::run([] {
            start_connected();
            QVERIFY(chart_of_this_month());
            QCOMPARE(shown_report_chart()->opacity(), 1.0);
            scenario::on_next_dialog([](QWidget *dialog) {
                auto *edit = dialog->findChild<QDateEdit *>();
                edit->setFocus();
                QTest::keyClick(edit, Qt::Key_Home);
                QTest::keyClicks(edit, QStringLiteral("02/01/2026"));
                scenario::press_button(dialog, QStringLiteral("OK"));
            });
            QVERIFY(scenario::click_text_containing(QStringLiteral("From: ")));
            QVERIFY(scenario::wait_until([] { return !scenario::text_containing(QStringLiteral("Press GO for")).isEmpty(); }));
            QVERIFY(shown_report_chart()->opacity() < 0.5);
            chart_off_and_back();
        });
    }
};

QUORVEL_TEST_MAIN(TestFirstHours)
#include "test_first_hours.moc"
