/*
 * Collects sums of tests, durations and tubes per calendar day while the tests are read, then
 * turns them into table rows and chart figures. days_begin sizes the day list, days_day_of maps a
 * stamp to an index in it, and days_add and days_add_tat add to that day without checking the
 * index, so -1 must not reach them. The calls share one static state. days_hour_values must run
 * before days_finish, which frees the hour lists and empties the collection.
 */
#include "reports/reportdays.h"

#include "kit/text.h"
#include "reports/report.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// Each test lands in either global_n or left_out, so the two add up to tests. A target counts only
// with a global TAT, which keeps within <= known <= global_n.
struct day_sums {
    uint64_t tests = 0;
    uint64_t global_sum = 0, global_n = 0;
    uint64_t preana_sum = 0, preana_n = 0;
    uint64_t chain_sum = 0, chain_n = 0;
    uint64_t left_out = 0, known = 0, within = 0;
    // The global TATs of each hour, made for the hour's first one (an empty
    // deque already takes memory).
    std::unique_ptr<tat_values> tat[24];
    uint64_t first_met_tubes = 0;      // tubes first met on this day
    std::unique_ptr<tat_values> tubes; // tubes first met on another day
};

// Can't collide with a day index, which stays below MAX_REPORT_DAYS.
constexpr uint32_t NO_DAY = 0xFFFFFFFFu;

struct day_state {
    QDate first;
    std::vector<day_sums> days;
    // Per tube: the day it was first met (counted there at once). A tube met
    // on another day too (rare: a tube's tests share their stage 0) goes to
    // that day's list, made distinct at the end.
    std::deque<uint32_t> tube_day;
    // The last stamp's date and its day (most rows follow one of the same day).
    char last_date[16] = {};
    size_t last_date_length = 0;
    // A rejected date is remembered as -1 too, so a run of stamps outside the range is parsed
    // once.
    int64_t last_day = -1;

    void clear()
    {
        // Swapping with an empty container gives the memory back; clear() on the vector would keep
        // its capacity.
        std::vector<day_sums>().swap(days);
        std::deque<uint32_t>().swap(tube_day);
        last_date_length = 0;
        last_day = -1;
    }
};

day_state &state()
{
    static day_state s;
    return s;
}

// Leading blanks, then decimal digits up to the first other character.
int64_t leading_number(const char *&p, const char *end)
{
    while (p < end && *p == ' ')
        ++p;
    int64_t value = 0;
    bool digits = false;
    for (; p < end && *p >= '0' && *p <= '9'; ++p) {
        digits = true;
        // Growth stops once the value reaches 100000, so it never exceeds 999999 and fits the int
        // that QDate takes. The remaining digits are still consumed.
        if (value < 100000)
            value = value * 10 + (*p - '0');
    }
    return digits ? value : -1;
}

} // namespace

// With a range starting on 2024-03-01, "2024-03-05 10:00" has a date part of 10 characters and
// gives day 4. Without day rows every stamp gives -1.
int64_t days_day_of(const char *stamp, size_t length)
{
    day_state &s = state();
    if (s.days.empty())
        return -1;
    const char *blank = static_cast<const char *>(std::memchr(stamp, ' ', length));
    const size_t date_length = blank ? size_t(blank - stamp) : length;
    if (date_length == s.last_date_length && date_length <= sizeof s.last_date &&
        std::memcmp(stamp, s.last_date, date_length) == 0)
        return s.last_day;
    const char *p = stamp;
    const char *end = stamp + date_length;
    int64_t fields[3];
    for (int k = 0; k < 3; ++k) {
        fields[k] = leading_number(p, end);
        // The first two numbers must be followed by '-', which is stepped over here; the third
        // must end the date, checked below by p == end.
        if (fields[k] < 0 || (k < 2 && (p == end || *p++ != '-')))
            fields[k] = -1;
        if (fields[k] < 0)
            break;
    }
    int64_t day = -1;
    if (fields[0] >= 0 && fields[1] >= 0 && fields[2] >= 0 && p == end) {
        const QDate date{int(fields[0]), int(fields[1]), int(fields[2])};
        if (date.isValid()) {
            day = date.toJulianDay() - s.first.toJulianDay();
            if (day < 0 || day >= int64_t(s.days.size()))
                day = -1;
        }
    }
    // A date part longer than the buffer is parsed each time and leaves the remembered one in
    // place.
    if (date_length <= sizeof s.last_date) {
        std::memcpy(s.last_date, stamp, date_length);
        s.last_date_length = date_length;
        s.last_day = day;
    }
    return day;
}

namespace {

QString mean_text(uint64_t sum, uint64_t n)
{
    // Whole seconds, the fraction dropped: a sum of 100 over 3 tests gives 33. No tests give an
    // empty cell, not zero.
    return n ? format_duration_seconds(sum / n) : QString("");
}

} // namespace

void days_begin(const QDate &first, const QDate &last)
{
    day_state &s = state();
    s.clear();
    s.first = first;
    // The state is already emptied, so a refused range leaves no days. Both ends count: daysTo of
    // 36599 makes 36600 rows, the most allowed.
    if (!first.isValid() || !last.isValid() || last < first || first.daysTo(last) >= MAX_REPORT_DAYS)
        return;
    s.days.resize(size_t(first.daysTo(last) + 1));
}

void days_add_tat(int64_t day, int hour, uint32_t global)
{
    std::unique_ptr<tat_values> &list = state().days[size_t(day)].tat[hour];
    if (!list)
        list = std::make_unique<tat_values>();
    list->push_back(global);
}

void days_hour_values(int hour, tat_values &into)
{
    for (const day_sums &d : state().days)
        if (d.tat[hour])
            into.insert(into.end(), d.tat[hour]->begin(), d.tat[hour]->end());
}

void days_add(int64_t day, const day_test &test)
{
    // Doesn't store the global TAT itself: the median and 90th percentile come from days_add_tat,
    // so a sound test needs both calls.
    day_state &s = state();
    day_sums &d = s.days[size_t(day)];
    d.tests += 1;
    if (test.preana_sound) {
        d.preana_sum += test.preana;
        d.preana_n += 1;
    }
    if (test.chain_sound) {
        d.chain_sum += test.chain;
        d.chain_n += 1;
    }
    if (test.all_sound) {
        d.global_sum += test.global;
        d.global_n += 1;
        if (test.target_known) {
            d.known += 1;
            d.within += test.within;
        }
    } else {
        d.left_out += 1;
    }
    // Tubes are numbered in order of arrival: a new one is the next number.
    if (test.tube >= s.tube_day.size()) {
        // With 3 tubes known, tube 5 marks 3 and 4 as NO_DAY and then takes its own place, keeping
        // the index equal to the tube number.
        while (s.tube_day.size() < test.tube)
            s.tube_day.push_back(NO_DAY); // met only outside the day rows
        s.tube_day.push_back(uint32_t(day));
        d.first_met_tubes += 1;
        return;
    }
    uint32_t &first = s.tube_day[test.tube];
    if (first == NO_DAY) {
        first = uint32_t(day);
        d.first_met_tubes += 1;
    } else if (first != uint32_t(day)) {
        if (!d.tubes)
            d.tubes = std::make_unique<tat_values>();
        // May add the same tube repeatedly: first met on day 2 and then twice on day 4, it is
        // listed twice there and counted once in days_finish.
        d.tubes->push_back(test.tube);
    }
}

void days_finish(QList<QStringList> &rows, std::vector<row_figures> &figures, QDate *first_day)
{
    day_state &s = state();
    rows.clear();
    figures.assign(s.days.size(), row_figures{});
    *first_day = s.first;
    // The first meetings are already counted in first_met_tubes, so this list can go before the
    // day lists are merged.
    std::deque<uint32_t>().swap(s.tube_day);
    for (size_t i = 0; i < s.days.size(); ++i) {
        day_sums &d = s.days[i];
        row_figures &f = figures[i];
        f.tests = d.tests;
        f.within = d.within;
        f.known = d.known;
        tat_values day_tat;
        // Each hour's list is freed once copied, so only one hour's values are held twice at a
        // time.
        for (std::unique_ptr<tat_values> &hour : d.tat)
            if (hour) {
                day_tat.insert(day_tat.end(), hour->begin(), hour->end());
                hour.reset();
            }
        spread_into(day_tat, f);
        size_t tubes = size_t(d.first_met_tubes);
        if (d.tubes) {
            std::sort(d.tubes->begin(), d.tubes->end());
            // std::unique drops only neighbouring duplicates, hence the sort before it.
            tubes += size_t(std::unique(d.tubes->begin(), d.tubes->end()) - d.tubes->begin());
            d.tubes.reset();
        }
        QStringList row;
        row << s.first.addDays(qint64(i)).toString(QStringLiteral("dd/MM/yyyy"))
            << mean_text(d.global_sum, d.global_n) << mean_text(d.preana_sum, d.preana_n)
            << mean_text(d.chain_sum, d.chain_n) << QString::number(d.tests) << QString::number(tubes)
            << (f.sound ? format_duration_seconds(f.median) : QString(""))
            << (f.sound ? format_duration_seconds(f.p90) : QString(""))
            << (f.known ? share_text(f.within, f.known) : QString("")) << QString::number(d.left_out);
        rows.append(row);
    }
    s.clear();
}

void days_clear()
{
    state().clear();
}
