/*
 * Holds the table that ties each report view to its names, its row builder, its chart builder and
 * the function that finds the records behind a grid row. The table is indexed by the number of
 * report_view_id, and a compile-time check keeps entries and numbers in step. Lookups by id or by
 * key return data of this one constant table, so references and spans to it stay valid for the
 * whole run.
 */
#include "reports/reportviews.h"

#include "reports/reportchart.h"

#include <QStringList>
#include <QCoreApplication>

namespace {

report_row_records hour_records(const report_output &output, int row)
{
    // Row 0 is the header and rows past 24 are totals, so neither has records of its own.
    if (row < 1 || row > 24 || size_t(row) > output.hour_keys.size())
        return {};
    // arg() replaces both %1 at once: row 9 is hour 8, padded to "08", and gives "Records of 08:00
    // to 08:59".
    return {true, output.hour_keys[size_t(row - 1)],
            QCoreApplication::translate("reportviews", "Records of %1:00 to %1:59").arg(row - 1, 2, 10, QLatin1Char('0')), row - 1};
}

report_row_records test_records(const report_output &output, int row)
{
    // A row past the last code, such as the total, finds nothing.
    if (row < 1 || row > output.codes.size())
        return {};
    return {true, output.code_keys(size_t(row - 1)),
            QCoreApplication::translate("reportviews", "Records of test code %1").arg(QString::fromUtf8(output.codes[row - 1])), -1, QDate(),
            output.codes[row - 1]};
}

report_row_records day_records(const report_output &output, int row)
{
    if (row < 1 || size_t(row) > output.day_keys.size())
        return {};
    // Row 1 is first_day itself, hence row - 1 days later.
    const QDate day = output.figures.first_day.addDays(row - 1);
    return {true, output.day_keys[size_t(row - 1)],
            QCoreApplication::translate("reportviews", "Records of %1").arg(day.toString(QStringLiteral("dd/MM/yyyy"))), -1, day};
}

constexpr report_view_entry VIEWS[] = {
    {report_view_id::by_hour, QT_TRANSLATE_NOOP("reportviews", "By hour"), "hour", QT_TRANSLATE_NOOP("reportviews", "TAT report by hour"),
     QT_TRANSLATE_NOOP("reportviews", "Median and 90th percentile of the global TAT by hour of stage 0"), "by-hour", rows_by_hour, chart_by_hour,
     hour_records},
    {report_view_id::by_test, QT_TRANSLATE_NOOP("reportviews", "By test"), "test", QT_TRANSLATE_NOOP("reportviews", "TAT report by test"), QT_TRANSLATE_NOOP("reportviews", "90th percentile of the global TAT by test"),
     "by-test", rows_by_test, chart_by_test, test_records},
    {report_view_id::by_day, QT_TRANSLATE_NOOP("reportviews", "By day"), "day", QT_TRANSLATE_NOOP("reportviews", "TAT report by day"), QT_TRANSLATE_NOOP("reportviews", "Median and 90th percentile of the global TAT by day"),
     "by-day", rows_by_day, chart_by_day, day_records},
    {report_view_id::distribution, QT_TRANSLATE_NOOP("reportviews", "Distribution"), "distribution", QT_TRANSLATE_NOOP("reportviews", "TAT distribution"), QT_TRANSLATE_NOOP("reportviews", "Distribution of the global TAT"),
     "distribution", rows_distribution, chart_distribution, nullptr},
};

// Every view has its entry, at the place of its number.
constexpr bool entries_in_order()
{
    // view_entry indexes by number, so an entry out of place would give a view another one's
    // builders; the static_assert stops the build instead.
    for (size_t i = 0; i < std::size(VIEWS); ++i)
        if (int(VIEWS[i].view) != int(i))
            return false;
    return true;
}
static_assert(entries_in_order(), "one entry per view, in the order of report_view_id");

} // namespace

std::span<const report_view_entry> report_views()
{
    return VIEWS;
}

const report_view_entry &view_entry(report_view_id view)
{
    // A negative number becomes a huge size_t, so this one comparison sends every out-of-range id
    // to the first entry.
    const size_t i = size_t(view);
    return i < std::size(VIEWS) ? VIEWS[i] : VIEWS[0];
}

bool view_of_key(const QString &key, report_view_id *view)
{
    // The match is exact, case included; `*view` is left as it was when no key fits.
    for (const report_view_entry &e : VIEWS)
        if (key == QLatin1String(e.key)) {
            *view = e.view;
            return true;
        }
    return false;
}

QString view_keys_text(const QString &separator)
{
    QStringList keys;
    for (const report_view_entry &e : VIEWS)
        keys.append(QString::fromLatin1(e.key));
    if (!separator.isEmpty())
        return keys.join(separator);
    // The last key is taken off to be joined with "or"; takeLast needs a list that isn't empty,
    // which the table ensures.
    const QString last = keys.takeLast();
    return keys.join(QStringLiteral(", ")) + QCoreApplication::translate("reportviews", " or ") + last;
}
