/*
 * Builds the report's charts (by hour, by test, by day and the distribution) with Qt Charts, and
 * puts them on screen, on a painter or in a PNG or SVG file. make_report_chart copies the figures
 * into an object owned by the new chart, then has the view's own function add axes, series and
 * hover tips that keep referring to that copy. On screen, one shared chart_state holds the table
 * or chart mode, the greyed flag and the view laid over the report grid. report_chart_update
 * brings that view in line with the state, so changes of mode, grid or figures have to end in a
 * call to it.
 */
#include "reports/reportchart.h"

#include "draw/elements.h"
#include "draw/surface.h"
#include "gridview/gridctrl.h"
#include "kit/outfile.h"
#include "kit/text.h"
#include "reports/report.h"
#include "reports/reportfigures.h"
#include "reports/resultgrid.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QAbstractScrollArea>
#include <QChartView>
#include <QCursor>
#include <QFileInfo>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QHorizontalBarSeries>
#include <QImage>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScatterSeries>
#include <QSvgGenerator>
#include <QTextDocumentFragment>
#include <QToolTip>
#include <QFontMetrics>
#include <QFontInfo>
#include <memory>
#include <QChildEvent>
#include <QTimer>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <QCoreApplication>

namespace {

// A measure keeps its colour from chart to chart, so a new series of the same measure should take
// its constant from here. The tests colour has an alpha of 150 so that the daily bars stay behind
// the lines visually.
const QColor MEDIAN_COLOUR(31, 119, 180);
const QColor P90_COLOUR(214, 39, 40);
const QColor TARGET_COLOUR(44, 160, 44);
const QColor TESTS_COLOUR(190, 200, 215, 150);
const QColor BAR_COLOUR(120, 160, 200);

QString seconds_text(uint32_t s)
{
    return format_duration_seconds(s);
}

QString percent_text(double share)
{
    return QString::number(share, 'f', 1) + QStringLiteral(" %");
}

// A percentage of the records with a known target, not of all tests: 45 within of 60 known gives
// 75. The 0 for no known record only avoids dividing by zero; the line charts test `known` first
// and plot no point for such a row.
double share_of(const row_figures &f)
{
    return f.known ? 100.0 * double(f.within) / double(f.known) : 0.0;
}

// A duration axis: round steps in H:MM from 0 past the largest value.
QCategoryAxis *duration_axis(double largest, const QString &title)
{
    // The first step that needs at most 8 intervals wins. For a largest value of 5400 s, 600 would
    // need 9 and 900 needs 6, so the labels run 0, 900, up to 5400.
    static const uint32_t STEPS[] = {60, 120, 300, 600, 900, 1800, 3600, 7200, 10800, 21600, 43200, 86400};
    uint32_t step = 0;
    for (uint32_t s : STEPS)
        if (largest / s <= 8) {
            step = s;
            break;
        }
    // Beyond 8 days no listed step is enough, so whole days are used: 1000000 s gives 1.45 days
    // per interval, rounded up to 2, a step of 172800 s and a top of 1036800 s.
    if (step == 0)
        step = uint32_t(std::ceil(largest / 8 / 86400)) * 86400;
    // The top is the largest value rounded up to a whole step and never less than one step, so a
    // largest value of 0 still gives an axis with some length.
    const uint32_t top = std::max<uint32_t>(step, uint32_t(std::ceil(largest / step)) * step);
    // A category axis serves as a number axis with free label texts: each label is placed on its
    // value in seconds, while the series are still plotted in plain seconds.
    auto *axis = new QCategoryAxis;
    axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    for (uint32_t v = 0; v <= top; v += step)
        axis->append(hours_minutes_text(v), v);
    axis->setRange(0, top);
    axis->setTitleText(title);
    return axis;
}

QValueAxis *percent_axis()
{
    auto *axis = new QValueAxis;
    axis->setRange(0, 100);
    // Six ticks from 0 to 100 put a label at every 20 %.
    axis->setTickCount(6);
    axis->setLabelFormat(QStringLiteral("%d %"));
    axis->setTitleText(QCoreApplication::translate("reportchart", "Within target"));
    axis->setGridLineVisible(false);
    return axis;
}

// The upper end is a tenth above the largest count and at least 1, so that a report without tests
// has a usable range. applyNiceNumbers then rounds the range and the tick count, so it has to come
// after setRange.
QValueAxis *count_axis(double largest, const QString &title)
{
    auto *axis = new QValueAxis;
    axis->setRange(0, std::max(1.0, largest * 1.1));
    axis->setLabelFormat(QStringLiteral("%d"));
    axis->applyNiceNumbers();
    axis->setTitleText(title);
    return axis;
}

QLineSeries *line(const QString &name, const QColor &colour, bool dashed)
{
    auto *series = new QLineSeries;
    series->setName(name);
    QPen pen(dashed ? colour.darker(110) : colour);
    pen.setWidthF(2);
    if (dashed) {
        // One device pixel wide: a thicker dashed line of hundreds of points
        // takes far longer to draw.
        pen.setStyle(Qt::DashLine);
        // Cosmetic keeps the pen at one pixel whatever scaling the painter has, for instance when
        // a chart is painted into a larger target.
        pen.setWidthF(1);
        pen.setCosmetic(true);
    }
    series->setPen(pen);
    return series;
}

// The order matters: a series can be attached to an axis only when both belong to the chart. The
// callers add the axes first, this adds the series, and the chart owns both from then on.
void attach(QChart *chart, QAbstractSeries *series, QAbstractAxis *x, QAbstractAxis *y)
{
    chart->addSeries(series);
    series->attachAxis(x);
    series->attachAxis(y);
}

void show_tip(const QString &text)
{
    QToolTip::showText(QCursor::pos(), text);
}

// Hover on a line: the point nearest in x, described by `describe`.
template <typename Describe>
void tip_on_hover(QXYSeries *series, Describe describe)
{
    // The series is also the context object, so the connection ends with it and the captured
    // pointer is not used afterwards.
    QObject::connect(series, &QXYSeries::hovered, series, [series, describe](const QPointF &point, bool state) {
        if (!state) {
            QToolTip::hideText();
            return;
        }
        // The pointer is usually between two points, so the tip is for the closer one. The index
        // handed to `describe` counts the points in the series, which is not the day or the hour
        // when rows without figures were left out; the describing functions use the point's x for
        // that.
        const QList<QPointF> points = series->points();
        if (points.isEmpty())
            return;
        const auto nearest = std::min_element(points.begin(), points.end(), [&](const QPointF &a, const QPointF &b) {
            return std::abs(a.x() - point.x()) < std::abs(b.x() - point.x());
        });
        show_tip(describe(int(nearest - points.begin()), *nearest));
    });
}

template <typename Describe>
void tip_on_hover(QBarSet *set, Describe describe)
{
    // The bar whose tip is shown: leaving another one (the next bar may be
    // entered before the last is left) keeps it.
    auto shown = std::make_shared<int>(-1);
    // The index is held by a shared pointer because the lambda captures by value and cannot change
    // its own copies. Moving from bar 3 to bar 4 may report entering 4 and then leaving 3: the
    // index is 4 by then, so the tip of bar 4 stays.
    QObject::connect(set, &QBarSet::hovered, set, [describe, shown](bool state, int index) {
        if (state) {
            *shown = index;
            show_tip(describe(index));
        } else if (index == *shown) {
            *shown = -1;
            QToolTip::hideText();
        }
    });
}

// The text is rich text, hence the escaped label. Median and percentile appear only for a row with
// a sound test, and the share only when a target was known, so a tip may show the number of tests
// alone.
QString row_tip(const QString &label, const row_figures &f)
{
    QString text = QCoreApplication::translate("reportchart", "<b>%1</b><br>Tests: %2").arg(label.toHtmlEscaped()).arg(f.tests);
    if (f.sound)
        text += QCoreApplication::translate("reportchart", "<br>Median: %1<br>90th pct: %2").arg(seconds_text(f.median), seconds_text(f.p90));
    if (f.known)
        text += QCoreApplication::translate("reportchart", "<br>Within target: %1").arg(share_text(f.within, f.known));
    return text;
}

QChart *new_chart(const QString &title, const QString &range, const QString &server)
{
    auto *chart = new QChart;
    chart->setAnimationOptions(QChart::NoAnimation);
    // The title is HTML, so its parts are escaped before they go in. They are filled in by one
    // call of arg, which keeps a percent sign in one part from being taken for a place marker of
    // the next. Without a server the separating dot is left out too.
    chart->setTitle(QCoreApplication::translate("reportchart", "<b>%1</b><br>%2%3")
                        .arg(title.toHtmlEscaped(), range.toHtmlEscaped(),
                             server.isEmpty() ? QString() : QStringLiteral(" \u00b7 ") + server.toHtmlEscaped()));
    chart->legend()->setAlignment(Qt::AlignBottom);
    // Each series' own look in the legend: a line's pen (the previous
    // period's dashed), a bar's fill.
    chart->legend()->setMarkerShape(QLegend::MarkerShapeFromSeries);
    chart->setMargins(QMargins(8, 6, 24, 6));
    return chart;
}

// The daily chart: median and 90th percentile lines over the days (days
// without a sound test have no point), within target in %, the tests as bars.
void by_day(QChart *chart, const report_figures &now, const report_figures *before)
{
    const std::vector<row_figures> &days = now.days;
    const int n = int(days.size());
    auto *x = new QCategoryAxis;
    x->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    // Day i is centred on x = i, so half a unit on both sides leaves room for the first and the
    // last bar. Without days the range is still -0.5 to 0.5.
    x->setRange(-0.5, std::max(0, n - 1) + 0.5);
    // The number of days divided by 12 and rounded up, which keeps the axis to at most 12 labels:
    // 31 days give a label every 3 days (11 of them), 365 days one every 31 (12 of them).
    const int every = std::max(1, (n + 11) / 12);
    // Category labels have to be unique and a day and month alone come round again after a year,
    // so long ranges show the year as well.
    const bool long_range = n > 300;
    for (int i = 0; i < n; i += every)
        x->append(now.first_day.addDays(i).toString(long_range ? QStringLiteral("dd/MM/yy") : QStringLiteral("dd/MM")),
                  i);
    x->setGridLineVisible(false);

    // These starting values are the least the axes cover: one minute and one test, also when there
    // are no days at all.
    double longest = 60, most = 1;
    for (const row_figures &d : days) {
        longest = std::max(longest, double(d.p90));
        most = std::max(most, double(d.tests));
    }
    // The previous period shares the duration axis, so its percentiles count too; otherwise its
    // dashed lines could run out of the plot.
    if (before)
        for (const row_figures &d : before->days)
            longest = std::max(longest, double(d.p90));
    QCategoryAxis *y = duration_axis(longest, QCoreApplication::translate("reportchart", "Global TAT (H:MM)"));
    QValueAxis *share = percent_axis();
    QValueAxis *tests = count_axis(most, QCoreApplication::translate("reportchart", "Tests"));
    tests->setGridLineVisible(false);
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(tests, Qt::AlignRight);
    chart->addAxis(y, Qt::AlignLeft);
    chart->addAxis(share, Qt::AlignRight);

    auto *bars = new QBarSeries;
    auto *set = new QBarSet(QCoreApplication::translate("reportchart", "Tests"));
    set->setColor(TESTS_COLOUR);
    set->setBorderColor(TESTS_COLOUR);
    for (const row_figures &d : days)
        set->append(double(d.tests));
    bars->append(set);
    bars->setBarWidth(0.8);
    attach(chart, bars, x, tests);

    const auto day_label = [&now](int i) { return now.first_day.addDays(i).toString(QStringLiteral("dd/MM/yyyy")); };
    // The tip reads the days by reference when the pointer is over a bar, long after this function
    // has returned. `now` must therefore live as long as the series, which it does as the copy
    // held by the chart.
    tip_on_hover(set, [&days, day_label](int i) { return row_tip(day_label(i), days[size_t(i)]); });

    QLineSeries *median = line(QCoreApplication::translate("reportchart", "Median"), MEDIAN_COLOUR, false);
    QLineSeries *p90 = line(QCoreApplication::translate("reportchart", "90th pct"), P90_COLOUR, false);
    QLineSeries *within = line(QCoreApplication::translate("reportchart", "Within target"), TARGET_COLOUR, false);
    // The two conditions are separate: a day with sound tests but no known target has a median and
    // no share. A day left out of a line is bridged by a straight segment between its neighbours,
    // rather than drawn as a drop to 0.
    for (int i = 0; i < n; ++i) {
        const row_figures &d = days[size_t(i)];
        if (d.sound) {
            median->append(i, d.median);
            p90->append(i, d.p90);
        }
        if (d.known)
            within->append(i, share_of(d));
    }
    // Up to about two months the single days are marked; with more days the markers would run into
    // each other.
    const bool points = n <= 62;
    for (QLineSeries *s : {median, p90, within})
        s->setPointsVisible(points);
    attach(chart, median, x, y);
    attach(chart, p90, x, y);
    attach(chart, within, x, share);
    // The index of the point is ignored since days may be missing from the line. The x value is
    // the day's number, rounded back to a whole one: with days 0, 1 and 3 plotted, the third point
    // is still described as day 3.
    const auto day_tip = [&days, day_label](QLineSeries *s) {
        return [s, &days, day_label](int, const QPointF &p) {
            const int i = int(std::lround(p.x()));
            (void)s;
            return i >= 0 && size_t(i) < days.size() ? row_tip(day_label(i), days[size_t(i)]) : QString();
        };
    };
    tip_on_hover(median, day_tip(median));
    tip_on_hover(p90, day_tip(p90));
    tip_on_hover(within, day_tip(within));

    if (before) {
        QLineSeries *median_before = line(QCoreApplication::translate("reportchart", "Median, previous period"), MEDIAN_COLOUR, true);
        QLineSeries *p90_before = line(QCoreApplication::translate("reportchart", "90th pct, previous period"), P90_COLOUR, true);
        // The periods are laid over each other by position, not by date: the first day of the
        // previous one is at x = 0 like the first day of this one. The second condition stops
        // early when the previous period has fewer days.
        for (int i = 0; i < n && size_t(i) < before->days.size(); ++i) {
            const row_figures &d = before->days[size_t(i)];
            if (d.sound) {
                median_before->append(i, d.median);
                p90_before->append(i, d.p90);
            }
        }
        median_before->setPointsVisible(points);
        p90_before->setPointsVisible(points);
        attach(chart, median_before, x, y);
        attach(chart, p90_before, x, y);
        // The dashed lines sit under the current dates on the axis, so their tips count from the
        // previous period's own first day and name the real date.
        const QDate first = before->first_day;
        const auto previous_tip = [before, first](int, const QPointF &p) {
            const int i = int(std::lround(p.x()));
            return i >= 0 && size_t(i) < before->days.size()
                       ? row_tip(first.addDays(i).toString(QStringLiteral("dd/MM/yyyy")), before->days[size_t(i)])
                       : QString();
        };
        tip_on_hover(median_before, previous_tip);
        tip_on_hover(p90_before, previous_tip);
    }
}

// The hourly chart: median and 90th percentile bars per hour of stage 0,
// within target as a line.
void by_hour(QChart *chart, const report_figures &now, const report_figures *before)
{
    QStringList hours;
    // Two digits, 00 to 23, one category for each entry of `hours`; the position of a category is
    // the hour itself, which the bars, lines and tips below rely on.
    for (int h = 0; h < 24; ++h)
        hours << QStringLiteral("%1").arg(h, 2, 10, QLatin1Char('0'));
    auto *x = new QBarCategoryAxis;
    x->append(hours);
    x->setTitleText(QCoreApplication::translate("reportchart", "Hour of stage 0"));
    double longest = 60;
    for (const row_figures &f : now.hours)
        longest = std::max(longest, double(f.p90));
    if (before)
        for (const row_figures &f : before->hours)
            longest = std::max(longest, double(f.p90));
    QCategoryAxis *y = duration_axis(longest, QCoreApplication::translate("reportchart", "Global TAT (H:MM)"));
    QValueAxis *share = percent_axis();
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    chart->addAxis(share, Qt::AlignRight);

    auto *bars = new QBarSeries;
    auto *median = new QBarSet(QCoreApplication::translate("reportchart", "Median"));
    auto *p90 = new QBarSet(QCoreApplication::translate("reportchart", "90th pct"));
    median->setColor(MEDIAN_COLOUR);
    p90->setColor(P90_COLOUR.lighter(140));
    // An hour without a sound test gets a bar of height 0 instead of being skipped. Bars are
    // placed by their order in the set, so leaving one out would shift all the later hours to the
    // left.
    for (const row_figures &f : now.hours) {
        median->append(f.sound ? double(f.median) : 0.0);
        p90->append(f.sound ? double(f.p90) : 0.0);
    }
    bars->append(median);
    bars->append(p90);
    bars->setBarWidth(0.75);
    attach(chart, bars, x, y);
    // Used by both bar sets with the bar's index and by the line with its rounded x. The limit of
    // 24 holds for the labels and for the hours, which figures_holder has brought to 24 entries.
    const auto hour_tip = [&now, hours](int i) {
        return i >= 0 && i < 24 ? row_tip(hours[i] + QStringLiteral(" h"), now.hours[size_t(i)]) : QString();
    };
    tip_on_hover(median, hour_tip);
    tip_on_hover(p90, hour_tip);

    QLineSeries *within = line(QCoreApplication::translate("reportchart", "Within target"), TARGET_COLOUR, false);
    within->setPointsVisible(true);
    // Unlike the bars, line points carry their own x, so an hour without a known target can simply
    // be left out.
    for (int h = 0; h < 24; ++h)
        if (now.hours[size_t(h)].known)
            within->append(h, share_of(now.hours[size_t(h)]));
    attach(chart, within, x, share);
    tip_on_hover(within, [hour_tip](int, const QPointF &p) { return hour_tip(int(std::lround(p.x()))); });

    if (before) {
        QLineSeries *median_before = line(QCoreApplication::translate("reportchart", "Median, previous period"), MEDIAN_COLOUR, true);
        QLineSeries *p90_before = line(QCoreApplication::translate("reportchart", "90th pct, previous period"), P90_COLOUR, true);
        // The previous period is drawn as lines over the bars, each point at the centre of its
        // hour's category.
        for (int h = 0; h < 24 && size_t(h) < before->hours.size(); ++h) {
            const row_figures &f = before->hours[size_t(h)];
            if (f.sound) {
                median_before->append(h, f.median);
                p90_before->append(h, f.p90);
            }
        }
        median_before->setPointsVisible(true);
        p90_before->setPointsVisible(true);
        attach(chart, median_before, x, y);
        attach(chart, p90_before, x, y);
        const auto previous_tip = [before, hours](int, const QPointF &p) {
            const int h = int(std::lround(p.x()));
            return h >= 0 && h < 24 ? row_tip(hours[h] + QCoreApplication::translate("reportchart", " h, previous period"), before->hours[size_t(h)])
                                    : QString();
        };
        tip_on_hover(median_before, previous_tip);
        tip_on_hover(p90_before, previous_tip);
    }
}

// The codes with a global TAT, longest 90th percentile first (at most
// CHART_MAX_CODES of them).
std::vector<size_t> longest_codes(const report_figures &now)
{
    // Holds indexes into `now.codes` rather than copies, because the same index also finds the
    // code's text in `code_texts`.
    std::vector<size_t> order;
    for (size_t i = 0; i < now.codes.size(); ++i)
        if (now.codes[i].sound)
            order.push_back(i);
    // Stable, so codes with an equal percentile keep the order of the report and the chart does
    // not change between two drawings of the same figures. The list is cut only after sorting, so
    // it is the shortest ones that go.
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return now.codes[a].p90 > now.codes[b].p90; });
    if (order.size() > size_t(CHART_MAX_CODES))
        order.resize(size_t(CHART_MAX_CODES));
    return order;
}

// The test chart: the 90th percentile per code as horizontal bars, longest
// at the top, the median marked on each.
void by_test(QChart *chart, const report_figures &now, const report_figures *before)
{
    const std::vector<size_t> order = longest_codes(now);
    const int n = int(order.size());
    // Categories go upwards: the longest last.
    QStringList codes;
    // Row 0 is at the bottom. With three codes the rows from the bottom up are order[2], order[1]
    // and order[0]; every loop below that fills a series has to walk in this same order or bars
    // and labels no longer match.
    for (int k = n - 1; k >= 0; --k)
        codes << QString::fromUtf8(now.code_texts[qsizetype(order[size_t(k)])]);
    auto *y = new QBarCategoryAxis;
    y->append(codes);
    y->setTruncateLabels(false);
    // Every bar labelled: the axis leaves out labels that would overlap, so
    // the type is made as small as the plot's height for its bars needs
    // (at most the usual size), whenever the plot is laid out.
    if (n > 0)
        QObject::connect(chart, &QChart::plotAreaChanged, y, [chart, y, n](const QRectF &plot) {
            const QFont usual = QFont();
            int px = std::max(12, QFontInfo(usual).pixelSize());
            QFont font = y->labelsFont();
            // Tries sizes from the usual one down to 6 pixels and stops at the first at which n
            // text lines fit into the plot: 40 codes in 400 pixels need a line height of at most
            // 10.
            for (; px > 5; --px) {
                font.setPixelSize(px);
                if (QFontMetrics(font).height() * n <= plot.height())
                    break;
            }
            // When nothing fitted, the loop ends with `px` at 5 while the font still has the 6 it
            // tried last, so the size is set once more.
            font.setPixelSize(px);
            // Even the smallest type does not fit: the legend goes beside the
            // bars, and the plot takes its height (laid out again).
            if (QFontMetrics(font).height() * n > plot.height() && chart->legend()->alignment() == Qt::AlignBottom) {
                // Moving the legend changes the plot area and brings this function back with the
                // new height. The test on the alignment lets this happen only from the bottom
                // position, so it does not repeat.
                chart->legend()->setAlignment(Qt::AlignRight);
                return;
            }
            // Setting a font lays the chart out again and may signal another change of the plot
            // area. Setting it only when it differs lets this come to rest.
            if (font != y->labelsFont())
                y->setLabelsFont(font);
        });
    double longest = 60;
    for (size_t i : order)
        longest = std::max(longest, double(now.codes[i].p90));
    // The two periods may list different codes in a different order, so they are matched by the
    // code's text and not by index.
    QHash<QByteArray, size_t> before_code;
    if (before)
        for (qsizetype i = 0; i < before->code_texts.size(); ++i)
            before_code.insert(before->code_texts[i], size_t(i));
    // Null when the code did not occur in the previous period or had no sound test in it; such a
    // code gets no tick. Only called when there is a previous period, since it reads `before`.
    const auto previous = [&](size_t i) -> const row_figures * {
        const auto found = before_code.constFind(now.code_texts[qsizetype(i)]);
        return found == before_code.cend() || !before->codes[*found].sound ? nullptr : &before->codes[*found];
    };
    if (before)
        for (size_t i : order)
            if (const row_figures *f = previous(i))
                longest = std::max(longest, double(f->p90));
    QCategoryAxis *x = duration_axis(longest, QCoreApplication::translate("reportchart", "Global TAT (H:MM)"));
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);

    auto *bars = new QHorizontalBarSeries;
    auto *p90 = new QBarSet(QCoreApplication::translate("reportchart", "90th pct"));
    p90->setColor(BAR_COLOUR);
    p90->setBorderColor(BAR_COLOUR);
    auto *median = new QScatterSeries;
    median->setName(QCoreApplication::translate("reportchart", "Median"));
    median->setMarkerShape(QScatterSeries::MarkerShapeRectangle);
    median->setMarkerSize(9);
    median->setColor(MEDIAN_COLOUR);
    median->setBorderColor(Qt::white);
    // `row` counts up from the bottom while `k` counts down through the order, as for the labels.
    // The bar takes its place from the order of appending, the median marker from the row given as
    // its y.
    for (int k = n - 1, row = 0; k >= 0; --k, ++row) {
        const row_figures &f = now.codes[order[size_t(k)]];
        p90->append(double(f.p90));
        median->append(double(f.median), row);
    }
    bars->append(p90);
    bars->setBarWidth(0.7);
    attach(chart, bars, x, y);
    attach(chart, median, x, y);
    // Turns a row back into a place in the order: with three codes, row 2 at the top gives k = 0,
    // the longest. It keeps its own copy of the order, since the local one is gone by the time of
    // a hover.
    const auto code_tip = [&now, order, n](int row) {
        const int k = n - 1 - row;
        return k >= 0 && k < n ? row_tip(QString::fromUtf8(now.code_texts[qsizetype(order[size_t(k)])]),
                                         now.codes[order[size_t(k)]])
                               : QString();
    };
    tip_on_hover(p90, code_tip);
    tip_on_hover(median, [code_tip](int, const QPointF &p) { return code_tip(int(std::lround(p.y()))); });
    if (before) {
        // The previous period's 90th percentile as a dashed tick on each bar.
        auto *p90_before = new QScatterSeries;
        p90_before->setName(QCoreApplication::translate("reportchart", "90th pct, previous period"));
        p90_before->setMarkerShape(QScatterSeries::MarkerShapeRectangle);
        p90_before->setMarkerSize(11);
        // Without a fill, the bar and the median marker remain visible through the previous
        // period's marker.
        p90_before->setColor(Qt::transparent);
        QPen pen(P90_COLOUR);
        pen.setStyle(Qt::DashLine);
        pen.setWidthF(1.5);
        p90_before->setPen(pen);
        for (int k = n - 1, row = 0; k >= 0; --k, ++row)
            if (const row_figures *f = previous(order[size_t(k)]))
                p90_before->append(double(f->p90), row);
        attach(chart, p90_before, x, y);
    }
    // The note appears only when the limit was reached; a chart that is shorter because some codes
    // have no sound test gets none. The total counts all the codes of the report, those without a
    // sound test included.
    if (int(now.codes.size()) > n && n == CHART_MAX_CODES)
        chart->setTitle(chart->title() + QCoreApplication::translate("reportchart", "<br>The %1 longest of %2 test codes").arg(n).arg(now.codes.size()));
}

// The bin position of a duration: bin i spans i - 0.5 to i + 0.5.
double bin_position(const distribution_figures &d, uint32_t seconds)
{
    // With a first edge of 0 and a width of 600, 1500 s gives 2.5 - 0.5 = 2, the centre of the bin
    // from 1200 to 1800. The subtraction is done in doubles because unsigned values would wrap
    // below the first edge. The width must not be 0.
    return (double(seconds) - double(d.first)) / double(d.width) - 0.5;
}

// The distribution: tests per bin, the cumulative share at each bin's upper
// edge, the median and the 90th percentile as vertical lines.
void distribution(QChart *chart, const report_figures &now, const report_figures *before)
{
    const distribution_figures &d = now.distribution;
    const int bins = int(d.bins());
    auto *x = new QCategoryAxis;
    x->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    x->setRange(-0.5, std::max(0, bins - 1) + 0.5);
    x->setTitleText(QCoreApplication::translate("reportchart", "Global TAT (H:MM)"));
    x->setGridLineVisible(false);
    // A tenth of the bins, rounded up: 24 bins give a label at every third edge.
    const int every = std::max(1, (int(d.counts.size()) + 9) / 10);
    // The loop includes the edge after the last regular bin, so there is one more edge than bins.
    // Edge i is the left side of bin i, hence i - 0.5. A width of 0 means there are no edges to
    // label.
    for (int i = 0; d.width && i <= int(d.counts.size()); i += every)
        x->append(hours_minutes_text(d.edge(size_t(i))), i - 0.5);
    // The overflow bin has no upper edge to name, so its right side gets a word instead of a
    // duration.
    if (d.overflow)
        x->append(QStringLiteral("more"), bins - 1 + 0.5);
    double most = 1;
    for (size_t i = 0; i < d.bins(); ++i)
        most = std::max(most, double(d.count(i)));
    QValueAxis *tests = count_axis(most, QCoreApplication::translate("reportchart", "Tests"));
    QValueAxis *share = percent_axis();
    share->setTitleText(QCoreApplication::translate("reportchart", "Cumulative share"));
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(tests, Qt::AlignLeft);
    chart->addAxis(share, Qt::AlignRight);

    auto *bars = new QBarSeries;
    auto *set = new QBarSet(QCoreApplication::translate("reportchart", "Tests"));
    set->setColor(BAR_COLOUR);
    set->setBorderColor(BAR_COLOUR.darker(120));
    for (int i = 0; i < bins; ++i)
        set->append(double(d.count(size_t(i))));
    bars->append(set);
    bars->setBarWidth(0.95);
    attach(chart, bars, x, tests);
    // The bin after the regular ones is the overflow and shows only its lower edge. The others end
    // one second before the next edge, as that second belongs to the next bin: edges 1200 and 1800
    // give the texts for 1200 and 1799.
    const auto bin_label = [&d](int i) {
        return size_t(i) == d.counts.size()
                   ? QStringLiteral("\u2265 ") + seconds_text(d.edge(size_t(i)))
                   : seconds_text(d.edge(size_t(i))) + QStringLiteral(" - ") + seconds_text(d.edge(size_t(i) + 1) - 1);
    };
    // One entry per shown bin. The running sum covers the regular bins, and with an overflow the
    // last entry is set to the total, so that it stands for 100 %.
    std::vector<uint64_t> cumulative(size_t(bins), 0);
    std::partial_sum(d.counts.begin(), d.counts.end(), cumulative.begin());
    if (d.overflow)
        cumulative.back() = d.total;
    tip_on_hover(set, [&d, bin_label, cumulative](int i) {
        return QCoreApplication::translate("reportchart", "<b>%1</b><br>Tests: %2 (%3)<br>Cumulative share: %4")
            .arg(bin_label(i))
            .arg(d.count(size_t(i)))
            .arg(share_text(d.count(size_t(i)), d.total), share_text(cumulative[size_t(i)], d.total));
    });

    // The previous period is drawn over this period's bins, by index; the line is only meaningful
    // when both were counted with the same edges. Bins the other distribution lacks add nothing.
    const auto cumulative_line = [&](const distribution_figures &of, const QString &name, bool dashed) {
        QLineSeries *s = line(name, TARGET_COLOUR, dashed);
        if (of.total)
            s->append(-0.5, 0); // the first bin's lower edge
        uint64_t sum = 0;
        for (int i = 0; i < bins && of.total; ++i) {
            // Counts of 2, 3 and 4 with one test in the overflow, 10 in all, give 20, 50, 90 and
            // 100 % at x = 0.5, 1.5, 2.5 and 3.5. The overflow point takes the total directly,
            // because `counts` does not hold that bin.
            sum = size_t(i) == d.counts.size() ? of.total
                                               : sum + (size_t(i) < of.counts.size() ? of.counts[size_t(i)] : 0);
            s->append(i + 0.5, 100.0 * double(sum) / double(of.total));
        }
        attach(chart, s, x, share);
        // The bin under the pointer (bin i spans i - 0.5 to i + 0.5), and the
        // share at its upper edge.
        QObject::connect(s, &QXYSeries::hovered, s, [s, bins, bin_label, name](const QPointF &point, bool state) {
            if (!state) {
                QToolTip::hideText();
                return;
            }
            // At x = 2.3 the pointer is over bin 2, whose share is the point at 2.5. The point is
            // looked up by its x because the extra one at -0.5 shifts the indexes by one.
            const int i = std::clamp(int(std::lround(point.x())), 0, std::max(0, bins - 1));
            const QList<QPointF> points = s->points();
            for (const QPointF &p : points)
                if (std::abs(p.x() - (i + 0.5)) < 1e-9) {
                    show_tip(QCoreApplication::translate("reportchart", "<b>Up to the end of %1</b><br>%2: %3")
                                 .arg(bin_label(i), name, percent_text(p.y())));
                    return;
                }
        });
    };
    cumulative_line(d, QCoreApplication::translate("reportchart", "Cumulative share"), false);
    if (before)
        cumulative_line(before->distribution, QCoreApplication::translate("reportchart", "Cumulative share, previous period"), true);

    // Without tests there is no median to mark, and bin_position could divide by a width of 0.
    if (d.total) {
        const auto mark = [&](uint32_t value, const QString &name, const QColor &colour) {
            QLineSeries *s = line(name + QStringLiteral(" ") + seconds_text(value), colour, false);
            // A value in the overflow bin may lie many widths to the right, so it is held at the
            // right side of the last bin, the end of the axis.
            const double at = std::min(bin_position(d, value), bins - 0.5);
            // From 0 to 100 on the share axis, which is the full height of the plot.
            s->append(at, 0);
            s->append(at, 100);
            attach(chart, s, x, share);
        };
        mark(d.median, QCoreApplication::translate("reportchart", "Median"), MEDIAN_COLOUR);
        mark(d.p90, QCoreApplication::translate("reportchart", "90th pct"), P90_COLOUR);
    }
}

// The figures a chart was made from, owned by the chart.
class figures_holder : public QObject {
public:
    // As a child of the chart it is deleted with it, which ties the copies to the chart the hover
    // tips belong to. by_hour reads 24 hours by index without checking the size, so the resizing
    // below is what it depends on.
    figures_holder(QObject *chart, const report_figures &now_figures, const report_figures *before_figures)
        : QObject(chart), now(now_figures), has_before(before_figures != nullptr)
    {
        if (before_figures)
            before = *before_figures;
        // Without figures (no run yet, or a failed one): empty hours.
        now.hours.resize(24);
        before.hours.resize(24);
    }
    report_figures now;
    bool has_before;
    report_figures before;
};

// `mode` is what the user chose and can be on without a view, when no report grid is on screen.
// The view is a child of the grid and is destroyed with it; the guarded pointer then turns null by
// itself.
struct chart_state {
    bool mode = false;
    bool grey = false; // its figures are no longer those of the dates (as the table's)
    QPointer<QChartView> view; // over the report grid
    chart_menu_hook menu = nullptr;
};

// A chart of figures that are no longer those of the dates: faint, as the
// table's grey figures.
constexpr double STALE_OPACITY = 0.35;

// One state for the whole program, created at the first use.
chart_state &state()
{
    static chart_state s;
    return s;
}

// Keeps the chart view over the whole grid as the grid is moved or sized.
class grid_follower : public QObject {
public:
    // A child of the chart view, so the filters on the grid and its parts end when the view is
    // deleted. The children present now are watched here, later ones as the grid reports them.
    grid_follower(QWidget *grid, QWidget *view) : QObject(view), view_(view)
    {
        grid->installEventFilter(this);
        for (QObject *child : grid->children())
            watch(child);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == view_->parentWidget()) {
            if (event->type() == QEvent::Resize)
                view_->setGeometry(static_cast<QWidget *>(watched)->rect());
            else if (event->type() == QEvent::ChildAdded)
                watch(static_cast<QChildEvent *>(event)->child());
            // The events are only observed: returning false lets the grid and its parts handle
            // them as usual.
            return false;
        }
        // A part of the grid raised or shown over the chart (its corner cell
        // raises itself as the grid lays out): the chart goes back on top.
        if (event->type() == QEvent::ZOrderChange || event->type() == QEvent::Show)
            QTimer::singleShot(0, view_, [view = QPointer<QWidget>(view_)] {
                // Runs from the event loop, after the grid has finished raising its part; raising
                // the chart during the event could be undone at once. By then the view may be gone
                // or hidden, hence both tests.
                if (view && view->isVisible())
                    view->raise();
            });
        return false;
    }

public:
    void watch(QObject *child)
    {
        // The chart view itself is left out, as raising it would otherwise bring another event and
        // another raise without end.
        if (child != view_ && child->isWidgetType())
            child->installEventFilter(this);
    }

private:
    QWidget *view_;
};

// A right click on the chart opens the report grid's menu (by the hook).
class right_click_menu : public QObject {
public:
    explicit right_click_menu(QChartView *view) : QObject(view), view_(view) {}

protected:
    // Installed on the view's viewport, which is where mouse events arrive. The release of the
    // right button is consumed even when no hook is set or the parent is not a report grid, so the
    // chart never acts on it.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::MouseButtonRelease ||
            static_cast<QMouseEvent *>(event)->button() != Qt::RightButton)
            return false;
        auto *grid = qobject_cast<CGridCtrl *>(view_->parentWidget());
        if (grid && state().menu)
            state().menu(grid, static_cast<QMouseEvent *>(event)->globalPosition().toPoint());
        return true;
    }

private:
    QChartView *view_;
};

} // namespace

// Like the three functions after it, this has the form make_report_chart calls through a view's
// entry. The figures must outlive the chart, as its tips keep referring to them, and this one also
// needs 24 entries in `hours`, in the previous figures as well.
void chart_by_hour(QChart *chart, const report_figures &now, const report_figures *before)
{
    by_hour(chart, now, before);
}

void chart_by_test(QChart *chart, const report_figures &now, const report_figures *before)
{
    by_test(chart, now, before);
}

void chart_by_day(QChart *chart, const report_figures &now, const report_figures *before)
{
    by_day(chart, now, before);
}

void chart_distribution(QChart *chart, const report_figures &now, const report_figures *before)
{
    distribution(chart, now, before);
}

QChart *make_report_chart(report_view_id view, const report_figures &now, const report_figures *before,
                          const QString &range, const QString &server)
{
    const report_view_entry &entry = view_entry(view);
    QChart *chart = new_chart(QCoreApplication::translate("reportviews", entry.chart_title), range, server);
    // The hovers read the figures as long as the chart lives: its own copy.
    auto *held = new figures_holder(chart, now, before && before->present ? before : nullptr);
    // The copies are passed, not the arguments: the caller's figures may change or go away with
    // the next run while the chart is still shown. Previous figures that are not present were
    // already turned into null.
    entry.chart(chart, held->now, held->has_before ? &held->before : nullptr);
    return chart;
}

// The caller owns the chart it gets, until it hands it to a view.
QChart *make_shown_report_chart()
{
    return window_report().make_chart();
}

// The chart needs to be one that no view shows: adding it to this scene would take it out of the
// other. `size` is the logical size it is laid out for, and the result is scaled into `target`
// with its proportions kept.
void paint_chart(QChart *chart, QPainter &painter, const QRectF &target, const QSize &size)
{
    QGraphicsScene scene;
    scene.addItem(chart);
    chart->setGeometry(QRectF(QPointF(0, 0), QSizeF(size)));
    // Applies the new geometry at once. Otherwise the layout would wait for the event loop, which
    // does not run before the chart is rendered.
    if (QGraphicsLayout *layout = chart->layout())
        layout->activate();
    painter.setRenderHint(QPainter::Antialiasing);
    scene.render(&painter, target, QRectF(QPointF(0, 0), QSizeF(size)));
    // The scene owns its items and would delete the chart at the end of this function; removing it
    // gives it back to the caller.
    scene.removeItem(chart);
}

bool write_chart_file(QChart *chart, const QString &path, const QSize &size, QString *error, double device_pixel_ratio)
{
    // A ratio outside 1 to 8 is replaced by 1, not moved to the nearest limit. It matters only for
    // PNG, since the drawing in an SVG has no pixels.
    const double ratio = device_pixel_ratio >= 1.0 && device_pixel_ratio <= 8.0 ? device_pixel_ratio : 1.0;
    // The name is checked before the file is opened, so a wrong ending leaves the target
    // untouched.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix != QLatin1String("png") && suffix != QLatin1String("svg")) {
        *error = QCoreApplication::translate("reportchart", "the chart's file name must end in .png or .svg");
        return false;
    }
    output_file file(path);
    if (!file.open_for_writing()) {
        *error = file.error();
        return false;
    }
    if (suffix == QLatin1String("png")) {
        // Every logical pixel as many pixels as the screen has; 96 dpi each.
        QImage image(QSize(qRound(size.width() * ratio), qRound(size.height() * ratio)),
                     QImage::Format_ARGB32_Premultiplied);
        if (image.isNull()) {
            file.cancel();
            *error = QCoreApplication::translate("reportchart", "no memory for an image of that size");
            return false;
        }
        // With the ratio set, the painter works in logical pixels: 800 by 400 at 1.5 is painted as
        // such and fills 1200 by 600 pixels. The matching resolution, 7559 dots per metre at a
        // ratio of 2, keeps the printed size the same.
        image.setDevicePixelRatio(ratio);
        image.setDotsPerMeterX(qRound(ratio * 96 / 0.0254));
        image.setDotsPerMeterY(qRound(ratio * 96 / 0.0254));
        // A new image has undefined contents, so it needs a background before anything is painted.
        image.fill(Qt::white);
        QPainter painter(&image);
        paint_chart(chart, painter, QRectF(QPointF(0, 0), QSizeF(size)), size);
        painter.end();
        if (!image.save(&file, "PNG")) {
            *error = file.error().isEmpty() ? QCoreApplication::translate("reportchart", "the image could not be written") : file.error();
            file.cancel();
            return false;
        }
    } else {
        QSvgGenerator svg;
        svg.setOutputDevice(&file);
        svg.setSize(size);
        svg.setViewBox(QRect(QPoint(0, 0), size));
        // The generator writes the title as it stands: plain and escaped.
        svg.setTitle(QTextDocumentFragment::fromHtml(chart->title())
                         .toPlainText()
                         .replace(QLatin1Char('\n'), QStringLiteral(" - "))
                         .toHtmlEscaped());
        QPainter painter;
        if (!painter.begin(&svg)) {
            file.cancel();
            *error = QCoreApplication::translate("reportchart", "the drawing could not be started");
            return false;
        }
        paint_chart(chart, painter, QRectF(QPointF(0, 0), QSizeF(size)), size);
        // The generator completes the document when the painter ends, so this must come before the
        // commit.
        painter.end();
    }
    if (!file.commit()) {
        *error = file.error();
        return false;
    }
    return true;
}

bool report_chart_mode()
{
    return state().mode;
}

void set_report_chart_mode(bool on)
{
    state().mode = on;
    // Only the report pane's grid can carry the chart. With another grid current, or none, null is
    // passed and an existing chart view is removed.
    CGridCtrl *grid = panes().current_grid;
    report_chart_update(grid && grid->GetDlgCtrlID() == GRID_ID_BASE + REPORT_PANE_ID ? grid : nullptr);
}

QString report_chart_label()
{
    return QCoreApplication::translate("reportchart", "Table / Chart");
}

namespace {

// The chart in place of the table: the grid's scroll bars would stand over
// it (the scroll area raises them again as it lays them out) and scroll the
// hidden table.
void drop_chart_view(chart_state &s)
{
    // The grid gets its scroll bars back before the view goes, as the view is the way to find the
    // grid. Deleting the view also clears the guarded pointer, and without a view nothing happens.
    if (auto *grid = s.view ? qobject_cast<QAbstractScrollArea *>(s.view->parentWidget()) : nullptr) {
        grid->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    }
    delete s.view;
}

} // namespace

void report_chart_update(CGridCtrl *grid)
{
    chart_state &s = state();
    if (!grid || !s.mode) {
        // In table mode, a grid other than the one carrying the chart leaves the view alone; null
        // removes it wherever it is.
        if (s.view && (!grid || s.view->parentWidget() == grid))
            drop_chart_view(s);
        return;
    }
    // The report pane may have been made anew with another grid; the view is then built again on
    // that one, as the follower and the menu filter belong to the old pair.
    if (s.view && s.view->parentWidget() != grid)
        drop_chart_view(s);
    if (!s.view) {
        auto *view = new QChartView(grid);
        view->setRenderHint(QPainter::Antialiasing);
        view->setGeometry(grid->rect());
        // The menu on the right button's release, as the grid's own.
        view->setContextMenuPolicy(Qt::PreventContextMenu);
        view->viewport()->installEventFilter(new right_click_menu(view));
        new grid_follower(grid, view);
        s.view = view;
    }
    // A view gives up its previous chart when it gets a new one, so the old one has to be deleted
    // here, after the exchange. A view just made already has an empty chart of its own, which goes
    // the same way.
    QChart *old = s.view->chart();
    s.view->setChart(make_shown_report_chart());
    // The new chart starts fully opaque, so the greyed state has to be applied again after each
    // exchange.
    s.view->chart()->setOpacity(s.grey ? STALE_OPACITY : 1.0);
    delete old;
    grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A child widget added to a grid that is already visible stays hidden until it is shown.
    s.view->show();
    s.view->raise();
}

void report_chart_grey(bool grey)
{
    chart_state &s = state();
    // Remembered even without a view, so that a chart made later by report_chart_update starts out
    // faint.
    s.grey = grey;
    if (s.view && s.view->chart())
        s.view->chart()->setOpacity(grey ? STALE_OPACITY : 1.0);
}

// The view owns this chart and the next report_chart_update deletes it, so the pointer should not
// be kept. Null in table mode or when no view exists.
QChart *shown_report_chart()
{
    return state().view && state().mode ? state().view->chart() : nullptr;
}

void set_report_chart_menu_hook(chart_menu_hook hook)
{
    state().menu = hook;
}
