// A manager's report through the window, by input events alone: a quick
// range from its menu, the day view, the chart in place of the table (with
// the table's figures, following the window's size) and the comparison with
// the previous period, read by one more statement.
#include "tests/scenarios/scenario.h"

#include "gridview/gridctrl.h"

#include <QAction>
#include <QChart>
#include <QChartView>
#include <QDate>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QXYSeries>
#include <QtTest>

namespace {
const QByteArray DATABASE = "quorvel_scenario_trend";
const QByteArray USER = "scenario_trend";
const QByteArray PASSWORD = "trend-reader-1";

// A finished test `days_ago` days before today, its global TAT all before stage 1.
QList<QByteArray> record(int id, int days_ago, const QByteArray &time, const QByteArray &t01)
{
    // One stamp serves every stage, counted back from the current date, so the rows keep their
    // place in a range that ends today. The t01 duration comes first and the other three are zero,
    // which makes the sum of the four equal to t01.
    const QByteArray stamp = QDate::currentDate().addDays(-days_ago).toString(Qt::ISODate).toLatin1() + ' ' + time;
    return {QByteArray::number(id), "O" + QByteArray::number(id), "S" + QByteArray::number(id), "GLU",
            stamp, t01, stamp, "0:00:00", stamp, "0:00:00", stamp, "0:00:00", stamp,
            "1:00:00", "1:00:00", "1:00:00", "1:00:00"};
}

QString day(int days_ago)
{
    return QDate::currentDate().addDays(-days_ago).toString(QStringLiteral("dd/MM/yyyy"));
}

// The chart on show, or null. findChild also returns hidden children, so without the isVisible
// test a chart put away by the toggle would still count as shown.
QChartView *chart_view()
{
    CGridCtrl *g = scenario::grid();
    QChartView *view = g ? g->findChild<QChartView *>() : nullptr;
    return view && view->isVisible() ? view : nullptr;
}

// Points of the named line, x and y as plotted. The result is empty when there is no grid, no
// visible chart or no XY series of that name, so callers can poll it while the chart is being
// filled.
QList<QPointF> points_of(const QString &name)
{
    QChartView *view = chart_view();
    for (QAbstractSeries *s : view ? view->chart()->series() : QList<QAbstractSeries *>())
        if (s->name() == name)
            if (auto *xy = qobject_cast<QXYSeries *>(s))
                return xy->points();
    return {};
}

// Chooses an entry of the open menu by a click on it.
void choose(QWidget *popup, const QString &entry)
{
    auto *menu = qobject_cast<QMenu *>(popup);
    QVERIFY(menu);
    for (QAction *action : menu->actions())
        if (action->text() == entry) {
            // actionGeometry is in the menu's own coordinates, which is what mouseClick expects
            // for a position in that widget.
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
            return;
        }
    QFAIL(qPrintable(QStringLiteral("no menu entry ") + entry));
}
} // namespace

class TestReportTrend : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (!test_server_available())
            QSKIP("no test server (QUORVEL_TEST_SOCKET)");
        QVERIFY(create_tat_database(DATABASE));
        // Records 1 to 3 fall in the last seven days and record 4, nine days back, in the seven
        // before. Record 3 starts at 23:50 and must still count under its own day; the day after
        // it has no record, which gives the table an empty row to check.
        QVERIFY(insert_rows(DATABASE, "hreqtest_tat",
                            {record(1, 0, "08:10:00", "0:10:00"), record(2, 0, "09:00:00", "0:30:00"),
                             record(3, 2, "23:50:00", "0:20:00"), record(4, 9, "10:00:00", "0:40:00")}));
        QVERIFY(scenario::create_reader(DATABASE, USER, PASSWORD));
        QVERIFY(scenario::write_settings(DATABASE, USER, PASSWORD));
        QVERIFY(scenario::log_statements());
    }

    void last_seven_days_by_day_as_a_chart_against_the_week_before()
    {
        scenario::run([] {
            QVERIFY(scenario::connect());
            QVERIFY(scenario::click_text(QStringLiteral("Date range report")));
            QVERIFY(scenario::wait_until([] { return scenario::grid() != nullptr; }));
            QVERIFY(scenario::texts().contains(QStringLiteral("The hour of a row is the hour of stage 0 (dattat0)")));

            // The answer is registered before the click, so it is already waiting when the menu
            // opens.
            scenario::on_next_dialog([](QWidget *menu) { choose(menu, QStringLiteral("Last 7 days")); });
            QVERIFY(scenario::click_text(QStringLiteral("Quick range...")));
            // Both ends count: six days back to today makes seven days.
            QVERIFY(scenario::wait_until([] { return scenario::texts().contains(QStringLiteral("From: ") + day(6)); }));
            QVERIFY(scenario::texts().contains(QStringLiteral("to: ") + day(0)));

            QVERIFY(scenario::click_text(QStringLiteral("By day")));
            // Cleared just before GO, so the count below covers this report alone.
            scenario::clear_statements();
            QVERIFY(scenario::click_text(QStringLiteral("GO")));
            // Rows 1 to 7 are the days, oldest first, and row 8 is the total: 2 tests today and 1
            // two days ago give 3, with record 4 outside the range.
            QVERIFY(scenario::wait_until([] { return scenario::cell(8, 4) == QStringLiteral("3"); }));
            QCOMPARE(scenario::cell(7, 0), day(0));
            // Means of today's two tests: (0:10:00 + 0:30:00) / 2 = 0:20:00.
            QCOMPARE(scenario::row_texts(7).mid(0, 4), (QStringList{"0:20:00", "0:20:00", "0:00:00", "2"}));
            QCOMPARE(scenario::cell(5, 0), day(2));
            QCOMPARE(scenario::row_texts(5).mid(0, 4), (QStringList{"0:20:00", "0:20:00", "0:00:00", "1"}));
            QCOMPARE(scenario::row_texts(6).mid(3, 2), (QStringList{"0", "0"}));
            QCOMPARE(scenario::statements(USER).filter(QStringLiteral("FROM hreqtest_tat WHERE")).size(), 2);

            // The chart: the table's medians on their days.
            QVERIFY(scenario::click_text(QStringLiteral("Table / Chart")));
            QVERIFY(scenario::wait_until([] { return chart_view() != nullptr; }));
            // x is the day's index from the start of the range, so two days ago is 6 - 2 = 4 and
            // today is 6; y is in seconds. Today's median is 600, the lower of 600 and 1800, and
            // not the mean of 1200 that the table's first column shows. The days without tests
            // have no point.
            QCOMPARE(points_of(QStringLiteral("Median")), (QList<QPointF>{{4, 1200}, {6, 600}}));
            QVERIFY(chart_view()->chart()->title().contains(day(6) + QStringLiteral(" - ") + day(0)));
            const int width = chart_view()->width();
            scenario::window()->resize(scenario::window()->width() + 200, scenario::window()->height() + 100);
            // The new size reaches the chart through later events, so the width is polled before
            // the geometry is compared.
            QVERIFY(scenario::wait_until([width] { return chart_view() && chart_view()->width() > width; }));
            QCOMPARE(chart_view()->geometry(), scenario::grid()->rect());

            // The week before: one more reading, dashed in the chart, Δ in the table.
            scenario::clear_statements();
            QVERIFY(scenario::click_text_containing(QStringLiteral("Compare with the previous period")));
            QVERIFY(scenario::click_text(QStringLiteral("GO")));
            QVERIFY(scenario::wait_until([] { return !points_of(QStringLiteral("Median, previous period")).isEmpty(); }));
            // Record 4 is nine days back in a period that starts thirteen days back: 13 - 9 = 4,
            // at 0:40:00 or 2400 seconds. Each period counts its days from its own start, so the
            // two lines share one axis.
            QCOMPARE(points_of(QStringLiteral("Median, previous period")), (QList<QPointF>{{4, 2400}}));
            const QStringList seen = scenario::statements(USER).filter(QStringLiteral("FROM hreqtest_tat WHERE"));
            QCOMPARE(seen.size(), 4); // each range's estimate and reading
            // The previous period has the same length and ends the day before the range starts: 13
            // to 7 days back.
            const QString previous_first = QDate::currentDate().addDays(-13).toString(Qt::ISODate);
            QVERIFY2(!seen.filter(QStringLiteral("dattat0>='") + previous_first).isEmpty(), qPrintable(seen.join('\n')));
            scenario::screenshot(QStringLiteral("report_trend_chart"));
            // No scroll bar of the hidden table stands over the chart; they
            // come back with the table.
            QVERIFY(!scenario::grid()->horizontalScrollBar()->isVisible());
            QVERIFY(!scenario::grid()->verticalScrollBar()->isVisible());

            QVERIFY(scenario::click_text(QStringLiteral("Table / Chart")));
            QVERIFY(scenario::wait_until([] { return chart_view() == nullptr; }));
            QVERIFY(scenario::wait_until([] { return scenario::grid()->horizontalScrollBar()->isVisible(); }));
            QCOMPARE(scenario::cell(0, 12), QStringLiteral("\u0394 Within target"));
            // Total row, this range less the one before. The median of 0:10:00, 0:20:00 and
            // 0:30:00 is 0:20:00, less 0:40:00 gives -0:20:00. The last column is a difference of
            // two percentages, hence points.
            QCOMPARE(scenario::row_texts(8).mid(9), (QStringList{"-0:20:00", "-0:10:00", "0.0 pp"}));
            scenario::screenshot(QStringLiteral("report_trend_table"));

            // Its export proposes the day view and the range by name.
            QString proposed;
            scenario::on_next_dialog([&](QWidget *dialog) {
                auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
                QVERIFY(name);
                proposed = name->text();
                // Cancelled once the name is read, since the proposal is what is checked here.
                scenario::press_button(dialog, QStringLiteral("Cancel"));
            });
            scenario::key(Qt::Key_S, Qt::ControlModifier);
            QVERIFY(scenario::wait_until([&] { return !proposed.isEmpty(); }));
            // The slashes of the dates become dashes: 01/03/2026 to 07/03/2026 gives
            // quorvel-report-by-day-01-03-2026-07-03-2026.csv.
            QCOMPARE(proposed, QStringLiteral("quorvel-report-by-day-") + QString(day(6) + '-' + day(0)).replace('/', '-') +
                                   QStringLiteral(".csv"));
            scenario::key(Qt::Key_Escape);
        });
    }
};

QUORVEL_TEST_MAIN(TestReportTrend)
#include "test_report_trend.moc"
