// The report's day, distribution and comparison figures against the private
// test server, in a real report pane, on small fixtures known by hand: tests
// whose stages run past midnight, a day without tests, a tube met on two days.
#include "tests/support/panes.h"
#include "tests/support/reportfixture.h"
#include "tests/support/testsupport.h"

#include "db/session.h"
#include "kit/text.h"
#include "reports/report.h"
#include "reports/reportchart.h"
#include "reports/reportfigures.h"

#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QDateTime>
#include <QHorizontalBarSeries>
#include <QImage>
#include <QLineSeries>
#include <QScatterSeries>
#include <QTemporaryDir>
#include <QToolTip>
#include <QXmlStreamReader>

#include <memory>

namespace {

const QByteArray DATABASE = "quorvel_t_reportperiods";
const Texts ONE_MINUTE_EACH{"0:01:00", "0:01:00", "0:01:00", "0:01:00"};

// A test of a global TAT of `seconds`, spread over its four stages.
QList<QByteArray> lasting(int number, const QByteArray &tube, const QByteArray &code, const QByteArray &stamp0,
                          int seconds, const Texts &thresholds = ONE_HOUR_EACH)
{
    const auto text = [](int s) { return format_duration_seconds(uint64_t(s)).toLatin1(); };
    const int quarter = seconds / 4;
    return staged(number, tube, code, stamp0, {text(seconds - 3 * quarter), text(quarter), text(quarter), text(quarter)},
                  thresholds);
}

// Seconds of a duration cell; -1 for an empty or malformed one.
double seconds_of(const QString &text)
{
    int64_t s = 0;
    return duration_seconds(text, &s) ? double(s) : -1;
}

// A share cell "92.7 %" as a number.
double percent_of(const QString &text)
{
    return QString(text).remove(QStringLiteral(" %")).toDouble();
}

QXYSeries *xy_series(QChart *chart, const QString &name)
{
    for (QAbstractSeries *s : chart->series())
        if (s->name() == name)
            return qobject_cast<QXYSeries *>(s);
    return nullptr;
}

QBarSet *bar_set(QChart *chart, const QString &label)
{
    for (QAbstractSeries *s : chart->series())
        if (auto *bars = qobject_cast<QAbstractBarSeries *>(s))
            for (QBarSet *set : bars->barSets())
                if (set->label() == label)
                    return set;
    return nullptr;
}

// The y of the line's point at x (NaN when none).
double y_at(const QXYSeries *series, double x)
{
    for (const QPointF &p : series->points())
        if (qFuzzyCompare(p.x() + 1, x + 1))
            return p.y();
    return qQNaN();
}

} // namespace

class TestReportPeriods : public QObject {
    Q_OBJECT
    CGridCtrl *grid = nullptr;

    void load(const Rows &rows) { QVERIFY(load_historic(DATABASE, rows)); }

    void run(const QString &from, const QString &to)
    {
        report_from_text() = from;
        report_to_text() = to;
        QCOMPARE(run_date_range_report(), 0);
    }

private slots:
    void initTestCase()
    {
        QUORVEL_OPEN_TEST_DATABASE(DATABASE);
    }

    void init()
    {
        grid = open_pane(3);
        QVERIFY(grid);
    }

    void cleanup()
    {
        set_report_compare(false);
        set_report_view(REPORT_BY_HOUR);
        remove_pane(result_pane_element(3));
    }

    // Three days: two tests on the first (one at its first second, one whose
    // stages end the next day), three on the second (tube 100 again, one out
    // of its target, one with a malformed duration), none on the third. Out of
    // the range: the second before and the second after.
    void by_day_rows()
    {
        load({lasting(1, "103", "GLU", "2014-06-04 00:00:00", 900),
              lasting(2, "100", "GLU", "2014-06-04 23:50:00", 600),
              lasting(3, "100", "GLU", "2014-06-05 00:10:00", 1200),
              lasting(4, "101", "NA", "2014-06-05 08:00:00", 300, ONE_MINUTE_EACH),
              staged(5, "102", "K", "2014-06-05 09:00:00", {"0:05", "0:00:00", "0:00:00", "0:00:00"}),
              lasting(6, "104", "GLU", "2014-06-03 23:59:59", 60), lasting(7, "105", "GLU", "2014-06-07 00:00:00", 60)});
        run(QStringLiteral("04/06/2014"), QStringLiteral("06/06/2014"));
        const QStringList hourly_all = grid_row(grid, REPORT_ALL_ROW);
        const uint32_t sent = db_session().statements_executed;

        set_report_view(REPORT_BY_DAY);
        QCOMPARE(db_session().statements_executed, sent); // the same reading
        QCOMPARE(report_view_choice_label(REPORT_BY_DAY), QStringLiteral("\u25cf By day"));
        QCOMPARE(report_view_label(), QStringLiteral("By hour"));
        const QList<QStringList> expected{
            {"Day", "Global TAT", "Pre ana TAT", "Chain TAT", "Number of tests", "Number of tubes", "Median TAT",
             "90th pct TAT", "Within target", "Left out"},
            {"04/06/2014", "0:12:30", "0:03:07", "0:09:22", "2", "2", "0:10:00", "0:15:00", "100.0 %", "0"},
            {"05/06/2014", "0:12:30", "0:03:07", "0:06:15", "3", "3", "0:05:00", "0:20:00", "50.0 %", "1"},
            {"06/06/2014", "", "", "", "0", "0", "", "", "", "0"},
            {"All tests", "0:12:30", "0:03:07", "0:07:30", "5", "4", "0:10:00", "0:20:00", "75.0 %", "1"},
        };
        QCOMPARE(grid_rows(grid), expected);
        QCOMPARE(report_rows(REPORT_BY_DAY), expected);
        // "All tests" is the hourly view's.
        QCOMPARE(grid_row(grid, 4).mid(1), hourly_all.mid(1));

        // A day's row opens that day's records.
        report_selection selection;
        QVERIFY(report_row_selection(2, &selection));
        QCOMPARE(selection.day, QDate(2014, 6, 5));
        QCOMPARE(numbers_of(selection.condition), (Texts{"3", "4", "5"}));
        QVERIFY(!report_row_selection(4, &selection)); // "All tests"

        // The chart of the view holds the table's figures: the median and
        // 90th percentile lines, the share within target and the tests per
        // day (no point for the day without tests).
        set_report_compare(false);
        const std::unique_ptr<QChart> chart(make_shown_report_chart());
        QVERIFY(chart->title().contains(QStringLiteral("04/06/2014 - 06/06/2014")));
        QXYSeries *median = xy_series(chart.get(), QStringLiteral("Median"));
        QXYSeries *p90 = xy_series(chart.get(), QStringLiteral("90th pct"));
        QXYSeries *within = xy_series(chart.get(), QStringLiteral("Within target"));
        QBarSet *tests = bar_set(chart.get(), QStringLiteral("Tests"));
        QVERIFY(median && p90 && within && tests);
        QCOMPARE(median->count(), 2);
        QCOMPARE(tests->count(), 3);
        for (int day = 0; day < 3; ++day) {
            const QStringList &row = expected[day + 1];
            QCOMPARE(tests->at(day), row[4].toDouble());
            if (row[6].isEmpty()) {
                QVERIFY(qIsNaN(y_at(median, day)));
                continue;
            }
            QCOMPARE(y_at(median, day), seconds_of(row[6]));
            QCOMPARE(y_at(p90, day), seconds_of(row[7]));
            QCOMPARE(y_at(within, day), percent_of(row[8]));
        }

        // A hover on a day's bar tells its exact figures.
        emit tests->hovered(true, 1);
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), QStringLiteral("<b>05/06/2014</b><br>Tests: 3<br>Median: 0:05:00<br>90th pct: "
                                                  "0:20:00<br>Within target: 50.0 %"));
        emit tests->hovered(false, 1);

        // From after To: no day row.
        run(QStringLiteral("06/06/2014"), QStringLiteral("04/06/2014"));
        QCOMPARE(grid->GetRowCount(), 2);
        QCOMPARE(grid_row(grid, 1).mid(0, 6), (QStringList{"All tests", "", "", "", "0", "0"}));
    }

    // 101 tests: 50 of 5 min, 40 of 20 min, 9 of 50 min, one of 10 h (the
    // 99th percentile) and one of 30 h (past it).
    void distribution()
    {
        Rows rows;
        int n = 0;
        const auto add = [&](int count, int seconds) {
            for (int i = 0; i < count; ++i, ++n)
                rows << lasting(n + 1, QByteArray::number(100 + n), "GLU",
                                QStringLiteral("2014-06-%1 08:00:00").arg(1 + n % 28, 2, 10, QLatin1Char('0')).toLatin1(),
                                seconds, {"9:00:00", "9:00:00", "9:00:00", "9:00:00"});
        };
        add(50, 300);
        add(40, 1200);
        add(9, 3000);
        add(1, 36000);
        add(1, 108000);
        load(rows);
        run(QStringLiteral("01/06/2014"), QStringLiteral("30/06/2014"));
        const distribution_figures &d = report_current_figures().distribution;
        QCOMPARE(d.total, 101u);
        QCOMPARE(d.median, 1200u);
        QCOMPARE(d.p90, 3000u);
        QCOMPARE(d.p99, 36000u);
        QCOMPARE(d.first, 0u);
        QCOMPARE(d.width, 1800u); // the first round width with at most 30 bins up to 10 h
        QCOMPARE(d.counts.size(), size_t(21));
        QCOMPARE(d.overflow, 1u);

        set_report_view(REPORT_DISTRIBUTION);
        const QList<QStringList> shown = grid_rows(grid);
        QCOMPARE(shown.size(), 1 + 22 + 1);
        QCOMPARE(shown[0], (QStringList{"Global TAT", "Number of tests", "Share", "Cumulative share"}));
        QCOMPARE(shown[1], (QStringList{"0:00:00 - 0:29:59", "90", "89.1 %", "89.1 %"}));
        QCOMPARE(shown[2], (QStringList{"0:30:00 - 0:59:59", "9", "8.9 %", "98.0 %"}));
        QCOMPARE(shown[3], (QStringList{"1:00:00 - 1:29:59", "0", "0.0 %", "98.0 %"}));
        QCOMPARE(shown[21], (QStringList{"10:00:00 - 10:29:59", "1", "1.0 %", "99.0 %"}));
        QCOMPARE(shown[22], (QStringList{"\u2265 10:30:00", "1", "1.0 %", "100.0 %"}));
        QCOMPARE(shown[23], (QStringList{"All tests", "101", "100.0 %", ""}));
        report_selection selection;
        QVERIFY(!report_row_selection(1, &selection));

        // Its chart: the tests per bin, the cumulative share at each bin's
        // upper edge, the median and the 90th percentile marked.
        const std::unique_ptr<QChart> chart(make_shown_report_chart());
        QBarSet *tests = bar_set(chart.get(), QStringLiteral("Tests"));
        QXYSeries *cumulative = xy_series(chart.get(), QStringLiteral("Cumulative share"));
        QVERIFY(tests && cumulative);
        QCOMPARE(tests->count(), 22);
        for (int bin = 0; bin < 22; ++bin) {
            QCOMPARE(tests->at(bin), shown[bin + 1][1].toDouble());
            QCOMPARE(QString::number(y_at(cumulative, bin + 0.5), 'f', 1) + QStringLiteral(" %"), shown[bin + 1][3]);
        }
        QVERIFY(xy_series(chart.get(), QStringLiteral("Median 0:20:00")));
        QVERIFY(xy_series(chart.get(), QStringLiteral("90th pct 0:50:00")));
    }

    // The test chart: 90th percentiles longest at the top, the medians marked;
    // the hourly chart: bars per hour. Both hold the table's figures.
    void test_and_hour_charts()
    {
        load({lasting(1, "100", "NA", "2014-06-05 08:00:00", 600), lasting(2, "101", "GLU", "2014-06-05 08:10:00", 300),
              lasting(3, "101", "GLU", "2014-06-05 09:10:00", 900), lasting(4, "102", "K", "2014-06-05 10:10:00", 7200),
              lasting(5, "104", "NA", "2014-06-05 12:00:00", 1800)});
        run(QStringLiteral("01/06/2014"), QStringLiteral("30/06/2014"));
        set_report_view(REPORT_BY_TEST);
        std::unique_ptr<QChart> chart(make_shown_report_chart());
        auto *bars = qobject_cast<QHorizontalBarSeries *>(chart->series().value(0));
        QVERIFY(bars);
        QBarSet *p90 = bars->barSets().value(0);
        auto *median = qobject_cast<QScatterSeries *>(xy_series(chart.get(), QStringLiteral("Median")));
        QVERIFY(p90 && median);
        // Bottom to top: GLU (0:15:00), NA (0:30:00), K (2:00:00).
        QCOMPARE(p90->count(), 3);
        const QStringList codes{"GLU", "NA", "K"};
        const QList<QStringList> table = report_rows(REPORT_BY_TEST);
        for (int i = 0; i < 3; ++i) {
            const QStringList row = *std::find_if(table.cbegin(), table.cend(),
                                                  [&](const QStringList &r) { return r[0] == codes[i]; });
            QCOMPARE(p90->at(i), seconds_of(row[5]));
            QCOMPARE(median->at(i), QPointF(seconds_of(row[4]), i));
        }

        set_report_view(REPORT_BY_HOUR);
        chart.reset(make_shown_report_chart());
        QBarSet *hour_median = bar_set(chart.get(), QStringLiteral("Median"));
        QBarSet *hour_p90 = bar_set(chart.get(), QStringLiteral("90th pct"));
        QVERIFY(hour_median && hour_p90);
        QCOMPARE(hour_median->count(), 24);
        const QList<QStringList> hours = report_rows(REPORT_BY_HOUR);
        for (int h = 0; h < 24; ++h) {
            QCOMPARE(hour_median->at(h), std::max(0.0, seconds_of(hours[h + 1][REPORT_MEDIAN_COLUMN])));
            QCOMPARE(hour_p90->at(h), std::max(0.0, seconds_of(hours[h + 1][REPORT_P90_COLUMN])));
        }
    }

    // The files: SVG (well-formed XML with an svg root), PNG of the size; any
    // other suffix refused without a file.
    void chart_files()
    {
        load({lasting(1, "100", "NA", "2014-06-05 08:00:00", 600), lasting(2, "101", "GLU", "2014-06-06 08:10:00", 300)});
        run(QStringLiteral("01/06/2014"), QStringLiteral("30/06/2014"));
        QTemporaryDir dir;
        for (report_view_id view : {REPORT_BY_HOUR, REPORT_BY_TEST, REPORT_BY_DAY, REPORT_DISTRIBUTION}) {
            // Without figures: the axes and the title alone.
            const std::unique_ptr<QChart> empty(make_report_chart(view, report_figures{}, nullptr, QString(), QString()));
            QString reason;
            QVERIFY2(write_chart_file(empty.get(), dir.filePath(QStringLiteral("empty.png")), QSize(300, 200), &reason),
                     qPrintable(reason));
        }
        for (report_view_id view : {REPORT_BY_HOUR, REPORT_BY_TEST, REPORT_BY_DAY, REPORT_DISTRIBUTION}) {
            // A server name that XML must escape.
            const std::unique_ptr<QChart> chart(make_report_chart(view, report_current_figures(), nullptr,
                                                                  QStringLiteral("01/06/2014 - 30/06/2014"),
                                                                  QStringLiteral("lab&co <main>")));
            QString reason;
            const QString svg = dir.filePath(QStringLiteral("chart%1.SVG").arg(int(view)));
            QVERIFY2(write_chart_file(chart.get(), svg, QSize(900, 600), &reason), qPrintable(reason));
            QFile file(svg);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QXmlStreamReader xml(&file);
            QVERIFY(xml.readNextStartElement());
            QCOMPARE(xml.name().toString(), QStringLiteral("svg"));
            int texts = 0;
            while (!xml.atEnd())
                if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("text"))
                    ++texts;
            QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
            QVERIFY(texts > 5); // title, axes, legend

            const QString png = dir.filePath(QStringLiteral("chart%1.png").arg(int(view)));
            QVERIFY2(write_chart_file(chart.get(), png, QSize(900, 600), &reason), qPrintable(reason));
            QCOMPARE(QImage(png).size(), QSize(900, 600));
            // On a 2x screen: twice the pixels each way, at 192 dpi; the
            // same chart, not a blown-up picture (more pixels differ from white).
            const QString sharp = dir.filePath(QStringLiteral("chart%1@2x.png").arg(int(view)));
            QVERIFY2(write_chart_file(chart.get(), sharp, QSize(900, 600), &reason, 2.0), qPrintable(reason));
            const QImage at1(png), at2(sharp);
            QCOMPARE(at2.size(), QSize(1800, 1200));
            QCOMPARE(qRound(at2.dotsPerMeterX() * 0.0254), 192);
            int ink1 = 0, ink2 = 0;
            for (int y = 0; y < at1.height(); ++y)
                for (int x = 0; x < at1.width(); ++x)
                    ink1 += at1.pixel(x, y) != 0xFFFFFFFFu;
            for (int y = 0; y < at2.height(); ++y)
                for (int x = 0; x < at2.width(); ++x)
                    ink2 += at2.pixel(x, y) != 0xFFFFFFFFu;
            QVERIFY2(ink2 > 2 * ink1, qPrintable(QStringLiteral("%1 against %2").arg(ink2).arg(ink1)));
        }
        const std::unique_ptr<QChart> chart(make_shown_report_chart());
        QString reason;
        QVERIFY(!write_chart_file(chart.get(), dir.filePath(QStringLiteral("chart.jpg")), QSize(900, 600), &reason));
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("chart.jpg"))));
        QVERIFY(!write_chart_file(chart.get(), dir.filePath(QStringLiteral("none/chart.png")), QSize(900, 600), &reason));
        QVERIFY(!reason.isEmpty());
    }

    // The range 10/06-11/06 against 08/06-09/06: the 11th and the 9th have
    // no test, NA has none before.
    void deltas_data()
    {
        QTest::addColumn<int>("view_number");
        QTest::addColumn<QList<QStringList>>("rows"); // label and the three deltas
        QTest::newRow("by day") << int(REPORT_BY_DAY)
                                << QList<QStringList>{{"10/06/2014", "-0:05:00", "-4:40:00", "+50.0 pp"},
                                                      {"11/06/2014", "", "", ""},
                                                      {"All tests", "-0:05:00", "-4:40:00", "+50.0 pp"}};
        QTest::newRow("by test") << int(REPORT_BY_TEST)
                                 << QList<QStringList>{{"GLU", "-0:05:00", "-4:40:00", "+50.0 pp"},
                                                       {"NA", "", "", ""},
                                                       {"All tests", "-0:05:00", "-4:40:00", "+50.0 pp"}};
        QTest::newRow("by hour") << int(REPORT_BY_HOUR)
                                 << QList<QStringList>{{"07", "", "", ""},
                                                       {"08", "-0:05:00", "+0:05:00", "0.0 pp"},
                                                       {"09", "-4:55:00", "-4:55:00", "+100.0 pp"}};
    }

    void deltas()
    {
        QFETCH(int, view_number);
        const report_view_id view = report_view_id(view_number);
        QFETCH(QList<QStringList>, rows);
        load({lasting(1, "200", "GLU", "2014-06-08 08:00:00", 900), lasting(2, "201", "GLU", "2014-06-08 09:00:00", 18000),
              lasting(3, "300", "GLU", "2014-06-10 08:10:00", 600), lasting(4, "301", "GLU", "2014-06-10 08:20:00", 1200),
              lasting(5, "302", "NA", "2014-06-10 09:00:00", 300)});
        report_from_text() = QStringLiteral("10/06/2014");
        report_to_text() = QStringLiteral("11/06/2014");
        uint32_t sent = db_session().statements_executed;
        QCOMPARE(run_date_range_report(), 0);
        const uint32_t one_reading = db_session().statements_executed - sent;
        const QList<QStringList> alone = report_rows(view);

        set_report_compare(true);
        QCOMPARE(report_compare_label(), QStringLiteral("\u2611 Compare with the previous period"));
        sent = db_session().statements_executed;
        QCOMPARE(run_date_range_report(), 0);
        QCOMPARE(db_session().statements_executed - sent, 2 * one_reading); // the previous period, read alike
        set_report_view(view);
        const QList<QStringList> shown = grid_rows(grid);
        QCOMPARE(shown[0].mid(shown[0].size() - 3), (QStringList{"\u0394 Median", "\u0394 90th pct", "\u0394 Within target"}));
        for (const QStringList &want : rows) {
            const auto row = std::find_if(shown.begin(), shown.end(), [&](const QStringList &r) { return r[0] == want[0]; });
            QVERIFY2(row != shown.end(), qPrintable(want[0]));
            QCOMPARE(QStringList{row->front()} + row->mid(row->size() - 3), want);
        }
        // The figures of the range stay as they were without the comparison.
        QCOMPARE(grid_rows(grid).size(), alone.size());
        for (int i = 0; i < alone.size(); ++i)
            QCOMPARE(shown[i].mid(0, alone[i].size()), alone[i]);

        // The chart draws the previous period dashed.
        const std::unique_ptr<QChart> chart(make_shown_report_chart());
        if (view != REPORT_BY_TEST) {
            QXYSeries *before = xy_series(chart.get(), QStringLiteral("Median, previous period"));
            QVERIFY(before);
            QCOMPARE(before->pen().style(), Qt::DashLine);
            QCOMPARE(before->count(), view == REPORT_BY_DAY ? 1 : 2); // 08/06 or 08 h and 09 h
        }

        // Unticked: the columns go, nothing is read.
        sent = db_session().statements_executed;
        set_report_compare(false);
        QCOMPARE(grid_rows(grid), alone);
        QCOMPARE(db_session().statements_executed, sent);
    }

    // A previous period without a test: no delta anywhere; the distribution
    // shows the previous period's cumulative share in the range's bins.
    void previous_period_without_tests()
    {
        load({lasting(1, "300", "GLU", "2014-06-10 08:10:00", 600), lasting(2, "200", "GLU", "2014-06-08 08:00:00", 700)});
        set_report_compare(true);
        run(QStringLiteral("10/06/2014"), QStringLiteral("10/06/2014"));
        set_report_view(REPORT_BY_DAY);
        QCOMPARE(grid_row(grid, 1).mid(10), (QStringList{"", "", ""}));
        QCOMPARE(grid_row(grid, 2).mid(10), (QStringList{"", "", ""}));
        QCOMPARE(report_previous_figures().all.tests, 0u);

        // Two days against the two before: 700 s falls in the range's one bin.
        run(QStringLiteral("10/06/2014"), QStringLiteral("11/06/2014"));
        set_report_view(REPORT_DISTRIBUTION);
        QCOMPARE(grid_row(grid, 0).last(), QStringLiteral("Cumulative share, previous period"));
        QCOMPARE(grid_row(grid, 1), (QStringList{"0:10:00 - 0:10:59", "1", "100.0 %", "100.0 %", "0.0 %"}));
    }
};

QTEST_MAIN(TestReportPeriods)
#include "test_reportperiods.moc"
