/*
 * Turns a report run into the text rows of its views, header first. The engine's output already
 * holds the hour, test and day cells as texts, so those builders add the header, the hour labels
 * and the Δ cells; the distribution's rows are made here from the histogram's counts. Each builder
 * first passes the previous period through compared(), after which a null `before` means no
 * comparison. Header and rows then both go without the extra columns, which keeps their widths
 * equal. When the run is not present, the header is returned alone.
 */
#include "reports/reportrows.h"

#include "kit/text.h"

#include <QHash>
#include <QCoreApplication>

// The texts are only marked here; header_of translates them at each call, so a header follows the
// language in use at that moment. The extern declaration in the header gives this const array
// external linkage.
const char *const HOURLY_HEADERS[REPORT_COLUMNS] = {
    QT_TRANSLATE_NOOP("reportrows", "Hours"),           QT_TRANSLATE_NOOP("reportrows", "Global TAT"), QT_TRANSLATE_NOOP("reportrows", "Pre ana TAT"),  QT_TRANSLATE_NOOP("reportrows", "Chain TAT"),     QT_TRANSLATE_NOOP("reportrows", "Number of tests"),
    QT_TRANSLATE_NOOP("reportrows", "Number of tubes"), QT_TRANSLATE_NOOP("reportrows", "Median TAT"), QT_TRANSLATE_NOOP("reportrows", "90th pct TAT"), QT_TRANSLATE_NOOP("reportrows", "Within target"), QT_TRANSLATE_NOOP("reportrows", "Left out")};

namespace {

// The test view has no Pre ana TAT and Chain TAT columns, hence 8 and not REPORT_COLUMNS.
constexpr int BY_TEST_COLUMNS = 8;
const char *const BY_TEST_HEADERS[BY_TEST_COLUMNS] = {
    QT_TRANSLATE_NOOP("reportrows", "Test"), QT_TRANSLATE_NOOP("reportrows", "Number of tests"), QT_TRANSLATE_NOOP("reportrows", "Number of tubes"), QT_TRANSLATE_NOOP("reportrows", "Global TAT"), QT_TRANSLATE_NOOP("reportrows", "Median TAT"), QT_TRANSLATE_NOOP("reportrows", "90th pct TAT"),
    QT_TRANSLATE_NOOP("reportrows", "Within target"), QT_TRANSLATE_NOOP("reportrows", "Left out")};
const char *const BY_DAY_HEADERS[REPORT_COLUMNS] = {
    QT_TRANSLATE_NOOP("reportrows", "Day"),             QT_TRANSLATE_NOOP("reportrows", "Global TAT"), QT_TRANSLATE_NOOP("reportrows", "Pre ana TAT"),  QT_TRANSLATE_NOOP("reportrows", "Chain TAT"),     QT_TRANSLATE_NOOP("reportrows", "Number of tests"),
    QT_TRANSLATE_NOOP("reportrows", "Number of tubes"), QT_TRANSLATE_NOOP("reportrows", "Median TAT"), QT_TRANSLATE_NOOP("reportrows", "90th pct TAT"), QT_TRANSLATE_NOOP("reportrows", "Within target"), QT_TRANSLATE_NOOP("reportrows", "Left out")};
const char *const DISTRIBUTION_HEADERS[4] = {QT_TRANSLATE_NOOP("reportrows", "Global TAT"), QT_TRANSLATE_NOOP("reportrows", "Number of tests"), QT_TRANSLATE_NOOP("reportrows", "Share"), QT_TRANSLATE_NOOP("reportrows", "Cumulative share")};
const char *const DELTA_HEADERS[3] = {QT_TRANSLATE_NOOP("reportrows", "\u0394 Median"), QT_TRANSLATE_NOOP("reportrows", "\u0394 90th pct"), QT_TRANSLATE_NOOP("reportrows", "\u0394 Within target")};

// `count` must not exceed the length of `texts`, which the bare pointer can't tell. The Δ headers
// stand in the order of delta_cells: median, 90th percentile, within target.
QStringList header_of(const char *const *texts, int count, bool deltas)
{
    QStringList header;
    for (int c = 0; c < count; ++c)
        header.append(QCoreApplication::translate("reportrows", texts[c]));
    if (deltas)
        for (const char *text : DELTA_HEADERS)
            header.append(QCoreApplication::translate("reportrows", text));
    return header;
}

// The previous period's output when the views show the comparison.
const report_output *compared(const report_output &now, const report_output *before)
{
    // Callers overwrite their own `before` with the result, so a later test of that one pointer
    // covers both runs.
    return now.present && before && before->present ? before : nullptr;
}

QString duration_text(uint64_t seconds)
{
    return format_duration_seconds(seconds);
}

} // namespace

QList<QStringList> rows_by_hour(const report_output &now, const report_output *before)
{
    before = compared(now, before);
    QList<QStringList> rows{header_of(HOURLY_HEADERS, REPORT_COLUMNS, before)};
    if (!now.present)
        return rows;
    for (int i = 0; i < now.hourly.size(); ++i) {
        // i counts from the first row below the header, so it is grid row i + 1: 0 to 23 are the
        // hours, 24 is the summary row with an empty label, 25 is the row of every test.
        const QString label = i < 24                         ? QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'))
                              : i + 1 == REPORT_SUMMARY_ROW ? QString("")
                                                            : QCoreApplication::translate("reportrows", "All tests");
        QStringList row = QStringList{label} + now.hourly[i];
        if (before) {
            // The summary row gets three blank cells, or it would be shorter than the header.
            if (i < 24)
                row += delta_cells(now.figures.hours[size_t(i)], before->figures.hours[size_t(i)]);
            else if (i + 1 == REPORT_SUMMARY_ROW)
                row += QStringList{QString(""), QString(""), QString("")};
            else
                row += delta_cells(now.figures.all, before->figures.all);
        }
        rows.append(row);
    }
    return rows;
}

QList<QStringList> rows_by_test(const report_output &now, const report_output *before)
{
    before = compared(now, before);
    QList<QStringList> rows{header_of(BY_TEST_HEADERS, BY_TEST_COLUMNS, before)};
    if (!now.present)
        return rows;
    // Place of each code in the previous run. The two runs may hold different codes in another
    // order, so rows are matched by code text.
    QHash<QByteArray, size_t> before_code;
    if (before)
        for (qsizetype i = 0; i < before->figures.code_texts.size(); ++i)
            before_code.insert(before->figures.code_texts[i], size_t(i));
    for (qsizetype i = 0; i < now.by_test.size(); ++i) {
        QStringList row = now.by_test[i];
        if (before) {
            // The last row is the total and is compared through figures.all; `all` is tested first
            // so that codes is never indexed for it.
            const bool all = i == now.by_test.size() - 1;
            const auto found = all ? before_code.cend() : before_code.constFind(now.codes[i]);
            // A code the previous period lacks is compared with a row of no tests, which leaves
            // its Δ cells empty.
            const row_figures none;
            row += delta_cells(all ? now.figures.all : now.figures.codes[size_t(i)],
                               all                            ? before->figures.all
                               : found == before_code.cend() ? none
                                                              : before->figures.codes[*found]);
        }
        rows.append(row);
    }
    return rows;
}

QList<QStringList> rows_by_day(const report_output &now, const report_output *before)
{
    before = compared(now, before);
    QList<QStringList> rows{header_of(BY_DAY_HEADERS, REPORT_COLUMNS, before)};
    if (!now.present)
        return rows;
    for (qsizetype i = 0; i < now.by_day.size(); ++i) {
        QStringList row = now.by_day[i];
        if (before) {
            // Days are matched by their place in the range, not by date: the third day stands
            // against the third day of the previous period. Where that period has fewer days,
            // `none` takes the place.
            const bool all = i == now.by_day.size() - 1;
            const row_figures none;
            const std::vector<row_figures> &days = before->figures.days;
            row += delta_cells(all ? now.figures.all : now.figures.days[size_t(i)],
                               all ? before->figures.all : size_t(i) < days.size() ? days[size_t(i)] : none);
        }
        rows.append(row);
    }
    return rows;
}

// The histogram's rows: one per bin (its first and last second), then every
// sound test; with the previous period, its cumulative share at the same edges.
QList<QStringList> rows_distribution(const report_output &now, const report_output *before)
{
    before = compared(now, before);
    QStringList header = header_of(DISTRIBUTION_HEADERS, 4, false);
    if (before)
        header.append(QCoreApplication::translate("reportrows", "Cumulative share, previous period"));
    QList<QStringList> rows{header};
    if (!now.present)
        return rows;
    const distribution_figures &d = now.figures.distribution;
    uint64_t cumulative = 0, cumulative_before = 0;
    for (size_t bin = 0; bin < d.bins(); ++bin) {
        // The overflow bin follows the regular ones, so its index is counts.size() and its edge is
        // the end of the last regular bin.
        const bool overflow = bin == d.counts.size();
        // A bin ends one second before the next begins: with first 900 and width 300, bin 0 reads
        // 900 to 1199 s. After 4 such bins the overflow label starts at 900 + 4 * 300 = 2100 s.
        const QString label = overflow ? QStringLiteral("\u2265 ") + duration_text(d.edge(bin))
                                       : duration_text(d.edge(bin)) + QStringLiteral(" - ") +
                                             duration_text(d.edge(bin + 1) - 1);
        // Added before the row is built, so the share includes the bin itself: counts 2, 5 and 3
        // give 2/10, 7/10 and 10/10.
        cumulative += d.count(bin);
        QStringList row{label, QString::number(d.count(bin)), share_text(d.count(bin), d.total),
                        share_text(cumulative, d.total)};
        if (before) {
            // Past the last edge: every test of the previous period.
            const distribution_figures &b = before->figures.distribution;
            cumulative_before = overflow ? b.total : cumulative_before + (bin < b.counts.size() ? b.counts[bin] : 0);
            // Taken over the previous period's own total, so that periods of different sizes
            // compare.
            row.append(share_text(cumulative_before, b.total));
        }
        rows.append(row);
    }
    QStringList all{QCoreApplication::translate("reportrows", "All tests"), QString::number(d.total), share_text(d.total, d.total), QString("")};
    if (before)
        all.append(QString(""));
    rows.append(all);
    return rows;
}
