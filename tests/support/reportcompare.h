/*
 * Holds a report run against an expected one and raises a Qt Test failure at the first difference.
 * The helpers in the detail namespace only answer true or false; the two compare functions turn
 * that into QVERIFY failures and use QCOMPARE for the rest. One takes whole outputs, down to the
 * record keys, the other just the chart figures. A failed check returns from the compare function
 * alone, so later checks there can rely on the earlier ones having passed.
 */
#pragma once
// Two report runs compared cell for cell: the rows of every view (with the
// comparison's columns when both have a previous period), the figures the
// charts draw, and the records behind every row. Engine only (Qt Test).
#include "reports/reportengine.h"
#include "reports/reportrows.h"

#include <QTest>

#include <utility>
#include <vector>

namespace report_compare_detail {

// Exact equality with no tolerance: two runs must arrive at identical figures, not close ones.
inline bool same_row(const row_figures &a, const row_figures &b)
{
    return a.tests == b.tests && a.sound == b.sound && a.median == b.median && a.p90 == b.p90 &&
           a.within == b.within && a.known == b.known;
}

inline bool same_rows(const std::vector<row_figures> &a, const std::vector<row_figures> &b)
{
    // The sizes go first because the loop indexes b by a's length; a shorter b would be read past
    // its end.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!same_row(a[i], b[i]))
            return false;
    return true;
}

inline bool same_distribution(const distribution_figures &a, const distribution_figures &b)
{
    return a.first == b.first && a.width == b.width && a.counts == b.counts && a.overflow == b.overflow &&
           a.total == b.total && a.median == b.median && a.p90 == b.p90 && a.p99 == b.p99;
}

using runs = std::vector<std::pair<uint64_t, uint64_t>>;

} // namespace report_compare_detail

// QVERIFY/QCOMPARE inside: call through QVERIFY(!QTest::currentTestFailed())
// or check QTest::currentTestFailed() after it.
inline void compare_report_outputs(const report_output &expected, const report_output &got,
                                   const report_output *expected_before = nullptr,
                                   const report_output *got_before = nullptr)
{
    using namespace report_compare_detail;
    QCOMPARE(got.present, expected.present);
    // Both sides go through the same view function, each with its own previous output; the default
    // null means there is none.
    for (view_rows view : {rows_by_hour, rows_by_test, rows_by_day, rows_distribution})
        QCOMPARE(view(got, got_before), view(expected, expected_before));
    QCOMPARE(got.codes, expected.codes);
    // QVERIFY reports just the failed expression, so a difference here names the list and not the
    // row.
    QVERIFY(same_rows(got.figures.hours, expected.figures.hours));
    QVERIFY(same_rows(got.figures.codes, expected.figures.codes));
    QVERIFY(same_rows(got.figures.days, expected.figures.days));
    QVERIFY(same_row(got.figures.all, expected.figures.all));
    QVERIFY(same_distribution(got.figures.distribution, expected.figures.distribution));
    QCOMPARE(got.figures.first_day, expected.figures.first_day);
    QCOMPARE(got.figures.code_texts, expected.figures.code_texts);
    for (int h = 0; h < 24; ++h)
        QCOMPARE(got.sums.tests_per_hour[h], expected.sums.tests_per_hour[h]);
    // The records behind each row (drill-down).
    QCOMPARE(got.hour_keys.size(), expected.hour_keys.size());
    for (size_t i = 0; i < got.hour_keys.size(); ++i)
        QCOMPARE(got.hour_keys[i].runs(), expected.hour_keys[i].runs());
    QCOMPARE(got.day_keys.size(), expected.day_keys.size());
    for (size_t i = 0; i < got.day_keys.size(); ++i)
        QCOMPARE(got.day_keys[i].runs(), expected.day_keys[i].runs());
    // The index runs over got's codes for both sides, which holds because the lists were found
    // equal above.
    for (qsizetype i = 0; i < got.codes.size(); ++i)
        QCOMPARE(got.code_keys(size_t(i)).runs(), expected.code_keys(size_t(i)).runs());
}

// The figures the charts draw, compared (QVERIFY/QCOMPARE inside).
inline void compare_report_figures(const report_figures &expected, const report_figures &got)
{
    using namespace report_compare_detail;
    QCOMPARE(got.present, expected.present);
    QVERIFY(same_rows(got.hours, expected.hours));
    QVERIFY(same_rows(got.codes, expected.codes));
    QVERIFY(same_rows(got.days, expected.days));
    QVERIFY(same_row(got.all, expected.all));
    QVERIFY(same_distribution(got.distribution, expected.distribution));
    QCOMPARE(got.first_day, expected.first_day);
    QCOMPARE(got.code_texts, expected.code_texts);
}
