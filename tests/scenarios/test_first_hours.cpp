// The first hours of real use, by input alone: the faults a manager and a
// technician met on the report, the grids, the board and the alarm list.
#include "gridview/gridctrl.h"
#include "tests/scenarios/scenario.h"

#include <QApplication>
#include <QDate>
#include <QMouseEvent>
#include <QDateEdit>
#include <QGuiApplication>
#include <QLineEdit>
#include <QStyleHints>
#include <QWidget>

namespace {
const QByteArray DATABASE = "quorvel_scenario_first_hours";
const QByteArray USER = "scenario_first";
const QByteArray PASSWORD = "first-hours-1";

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
            rows << record(i, 1 + i % 3, 8 + i % 4, "T" + QByteArray::number(i).rightJustified(2, '0'),
                           {QByteArray::number(i % 9) + ":10:00", "0:05:00", "0:05:00", "0:05:00"});
        QVERIFY(insert_rows(DATABASE, "hreqtest_tat", rows));
        QVERIFY(scenario::create_reader(DATABASE, USER, PASSWORD));
        QVERIFY(scenario::write_settings(DATABASE, USER, PASSWORD));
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
                auto *edit = dialog->findChild<QDateEdit *>();
                QVERIFY(edit);
                edit->setFocus();
                QTest::keyClick(edit, Qt::Key_Home);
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
};

QUORVEL_TEST_MAIN(TestFirstHours)
#include "test_first_hours.moc"
