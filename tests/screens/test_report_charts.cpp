// The report screen by the mouse in the real window: a quick range, the day
// view, the chart in place of the table (following the window's size) and
// the comparison with the previous period, against the test server.
#include "tests/support/mainwindow.h"
#include "tests/support/panes.h"
#include "tests/support/screenhelpers.h"
#include "tests/support/testsupport.h"

#include "db/session.h"
#include "draw/surface.h"
#include "kit/platform.h"
#include "reports/report.h"
#include "reports/reportchart.h"
#include "shell/screen_tables.h"

#include <QAction>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QDialog>
#include <QLineSeries>
#include <QMenu>

namespace {

const QByteArray DATABASE = "quorvel_t_report_charts";

// Every stage after t01 lasts 0:00:00, so a record's whole time equals t01 and the expected
// figures follow from that one argument.
QList<QByteArray> historic(int number, const QDate &day, const QByteArray &time, const QByteArray &t01)
{
    const QByteArray stamp = day.toString(QStringLiteral("yyyy-MM-dd")).toLatin1() + ' ' + time;
    return {QByteArray::number(number), "O" + QByteArray::number(number), "T" + QByteArray::number(number), "GLU",
            stamp, t01, stamp, "0:00:00", stamp, "0:00:00", stamp, "0:00:00", stamp,
            "1:00:00", "1:00:00", "1:00:00", "1:00:00"};
}

// The match is on the exact name, so "Median" does not find "Median, previous period". The result
// is null when no series has the name and also when the one found is not an x-y series.
QXYSeries *series_named(QChart *chart, const QString &name)
{
    for (QAbstractSeries *s : chart->series())
        if (s->name() == name)
            return qobject_cast<QXYSeries *>(s);
    return nullptr;
}

} // namespace

class TestReportCharts : public QObject {
    Q_OBJECT
    main_window_fixture dlg;
    QWidget *surface_widget() { return surface().surface_widget; }

    // A press and release of the left button over the element.
    void press(const screen_element &e)
    {
        const QPoint at = centre(e);
        QTest::mouseMove(surface_widget(), at);
        QTest::mousePress(surface_widget(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(surface_widget(), Qt::LeftButton, {}, at);
    }

private slots:
    void initTestCase()
    {
        if (!test_server_available())
            QSKIP("no test server (QUORVEL_TEST_SOCKET)");
        const QDate today = QDate::currentDate();
        QVERIFY(create_tat_database(DATABASE));
        // Records 1 to 3 fall in the last seven days, counted with today; record 4, nine days ago,
        // falls in the seven days before those.
        QVERIFY(insert_rows(DATABASE, "hreqtest_tat",
                            {historic(1, today, "08:10:00", "0:10:00"), historic(2, today, "09:00:00", "0:30:00"),
                             historic(3, today.addDays(-2), "23:50:00", "0:20:00"),
                             historic(4, today.addDays(-9), "10:00:00", "0:40:00")}));
        QVERIFY(connect_session(DATABASE));
        set_modal_handler([](QDialog &) { return int(QDialog::Rejected); });
        // The quick range menu: "Last 7 days".
        set_menu_handler([](QMenu &menu) -> QAction * {
            for (QAction *action : menu.actions())
                if (action->text() == QLatin1String("Last 7 days"))
                    return action;
            return nullptr;
        });
    }

    void cleanupTestCase()
    {
        set_modal_handler({});
        set_menu_handler({});
    }

    void quick_range_day_view_chart_and_comparison()
    {
        QVERIFY(dlg.open());
        main_window_fixture::show_main_screen(false);
        press(main_screen.children[2]);
        QTRY_COMPARE(screen_machine().screen_state, int(SCREEN_REPORT));
        screen_element *pane = find_result_pane(&report_screen, 3);
        QVERIFY(pane && pane->pane);
        CGridCtrl *grid = pane->pane;

        const QDate today = QDate::currentDate();
        // Click codes count from one and children from zero, hence the - 1. The range includes
        // today, so seven days start at today minus 6.
        press(report_screen.children[click_code::REPORT_QUICK_RANGE - 1]);
        QCOMPARE(report_from_text(), today.addDays(-6).toString(QStringLiteral("dd/MM/yyyy")));
        QCOMPARE(report_to_text(), today.toString(QStringLiteral("dd/MM/yyyy")));

        press(report_screen.children[click_code::REPORT_BY_DAY_VIEW - 1]);
        QCOMPARE(report_view(), int(REPORT_BY_DAY));
        press(report_screen.children[click_code::REPORT_GO - 1]);
        // One heading row, seven day rows and one row for the whole period.
        QCOMPARE(grid->GetRowCount(), 1 + 7 + 1);
        // Rows run from the oldest day, so row 7 is today: 0:10:00 and 0:30:00 average 0:20:00
        // over 2 records.
        QCOMPARE(grid_row(grid, 7).mid(0, 5), (QStringList{today.toString(QStringLiteral("dd/MM/yyyy")), "0:20:00",
                                                           "0:20:00", "0:00:00", "2"}));
        // Row 5 is two days ago. Its record, stamped 23:50:00 with a time of 0:20:00, counts on
        // the day of its stamp. Row 6, yesterday, has no record and still gets a row.
        QCOMPARE(grid->GetItemText(5, 4), QStringLiteral("1"));
        QCOMPARE(grid->GetItemText(6, 4), QStringLiteral("0"));

        // The chart in place of the table, with the table's figures.
        press(report_screen.children[click_code::REPORT_CHART - 1]);
        QVERIFY(report_chart_mode());
        auto *view = grid->findChild<QChartView *>();
        QVERIFY(view && view->isVisible());
        QCOMPARE(view->geometry(), grid->rect());
        QXYSeries *median = series_named(view->chart(), QStringLiteral("Median"));
        QVERIFY(median);
        // x is the day's place counted from zero, y is seconds. Day 4 has the single 0:20:00,
        // 1200. Day 6 has 0:10:00 and 0:30:00, and the lower of the two is taken, 600, not their
        // average. Days without records get no point.
        QCOMPARE(median->points(), (QList<QPointF>{{4, 1200}, {6, 600}}));
        const QString title = view->chart()->title();
        QVERIFY2(title.contains(report_from_text() + QStringLiteral(" - ") + report_to_text()), qPrintable(title));

        // It follows the window's size.
        dlg->resize(dlg->width() + 200, dlg->height() + 100);
        QTRY_COMPARE(view->geometry(), grid->rect());
        QTRY_VERIFY(grid->width() > 700);

        // The previous period (the seven days before): dashed, and the Δ columns.
        press(report_screen.children[click_code::REPORT_COMPARE - 1]);
        QVERIFY(report_compare());
        press(report_screen.children[click_code::REPORT_GO - 1]);
        // Looked up again, so that the test does not depend on the earlier view outliving GO.
        view = grid->findChild<QChartView *>();
        QVERIFY(view);
        QXYSeries *before = series_named(view->chart(), QStringLiteral("Median, previous period"));
        QVERIFY(before);
        // The previous period runs from today minus 13 to today minus 7. Record 4 is at place 4
        // there too, with 0:40:00, 2400 seconds, so both lines share the same day places.
        QCOMPARE(before->points(), (QList<QPointF>{{4, 2400}}));
        QCOMPARE(grid->GetItemText(0, 12), QStringLiteral("\u0394 Within target"));
        // Row 8 covers the whole period. Mean and median are both 0:20:00 against 0:40:00 before,
        // which gives -0:20:00; the longest time, 0:30:00 against 0:40:00, gives -0:10:00.
        QCOMPARE(grid_row(grid, 8).mid(10), (QStringList{"-0:20:00", "-0:10:00", "0.0 pp"}));

        const QImage shot = dlg->grab().toImage();
        shot.save(QStringLiteral(QUORVEL_SCREENSHOT_DIR "/report_chart.png"));

        // Back to the table: the chart goes.
        press(report_screen.children[click_code::REPORT_CHART - 1]);
        QVERIFY(!report_chart_mode());
        QTRY_VERIFY(!grid->findChild<QChartView *>());
        // The comparison is a toggle, so a second press turns it off. It and the view are not
        // members of the window fixture, so the test puts them back itself.
        press(report_screen.children[click_code::REPORT_COMPARE - 1]);
        set_report_view(REPORT_BY_HOUR);
        dlg.close();
    }
};

QTEST_MAIN(TestReportCharts)
#include "test_report_charts.moc"
