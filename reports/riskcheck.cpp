/*
 * Replays finished tests minute by minute to count how many a risk model would have flagged before
 * they reached a threshold. read_risk_check_input fills the records from the database, starting
 * early enough to feed the first models; run_risk_check then works on that input alone. It keeps
 * four sets of counts per code, one for each stage, of the seconds past tests still needed from
 * that stage to their end. The replay goes hour by hour: tests enter and leave the counts first,
 * then the running tests are held against them. Times are wall-clock seconds since 1970.
 */
#include "reports/riskcheck.h"

#include "db/session.h"
#include "kit/text.h"

#include <QCoreApplication>
#include <QHash>

#include <algorithm>
#include <cstring>

namespace {

constexpr int64_t HOUR = 3600;
constexpr int64_t MINUTE = 60;
// The largest value, so std::min with a real time yields the real one; nothing may be added to it.
constexpr int64_t NEVER = INT64_MAX;

int64_t floor_to(int64_t t, int64_t unit)
{
    // Integer division truncates toward zero, so negative times need their own branch: -61 with
    // unit 60 gives -(120 / 60) * 60 = -120, not -60.
    return t >= 0 ? t / unit * unit : -((-t + unit - 1) / unit) * unit;
}

int64_t ceil_to(int64_t t, int64_t unit)
{
    return -floor_to(-t, unit);
}

// The remaining seconds of one code and stage, counted over a window that
// moves: values added and taken away, counts above a value in log time.
struct moving_counts {
    // Must be complete and sorted before the first change() or above(), as a value's position is
    // its index in the tree.
    std::vector<int32_t> values; // every value it may hold, sorted, distinct
    std::vector<int32_t> tree;   // Fenwick tree of the counts
    int64_t total = 0;

    void change(int32_t value, int by)
    {
        // `value` must be one of `values`, or the count would land on the next larger one. The + 1
        // makes the index 1-based, as the tree's steps need.
        size_t i = size_t(std::lower_bound(values.begin(), values.end(), value) - values.begin()) + 1;
        // i & (~i + 1) is the lowest set bit of i: with 8 values, position 5 updates 5, 6 and 8.
        for (; i <= tree.size(); i += i & (~i + 1))
            tree[i - 1] += by;
        total += by;
    }
    int64_t above(int64_t value) const
    {
        // The two guards keep the cast to int32_t below in range.
        if (value >= INT32_MAX)
            return 0;
        if (value < INT32_MIN)
            return total;
        // Counts what is strictly above: with 100, 200, 200 and 500 held, above(200) is 4 - 3 = 1.
        size_t i = size_t(std::upper_bound(values.begin(), values.end(), int32_t(value)) - values.begin());
        int64_t at_most = 0;
        for (; i > 0; i -= i & (~i + 1))
            at_most += tree[i - 1];
        return total - at_most;
    }
};

// One test of the checked range. It can be flagged only while it runs and before it reaches a
// threshold, so `until` is the earlier of the two moments.
struct replayed_test {
    uint32_t record = 0;
    int64_t target = 0;
    int64_t threshold_at = NEVER; // the first threshold reached
    int64_t first_minute = 0;     // flaggable minutes: first_minute <= m < until
    int64_t until = 0;
    bool missed = false;
};

// Seconds from the start of stage k to the end of the test: durations 600, 300, 1200 and 60 give
// 2160 for k = 0 and 1260 for k = 2. Summed in 64 bits, since four int32 values may overflow 32.
int64_t remaining(const risk_check_record &r, int k)
{
    int64_t sum = 0;
    for (int j = k; j < 4; ++j)
        sum += r.durations[j];
    return sum;
}

bool sound(const risk_check_record &r)
{
    for (int k = 0; k < 4; ++k)
        if (r.durations[k] < 0)
            return false;
    return true;
}

// The first of the minutes lo, lo + 60, ..., hi for which the predicate
// holds, given that it holds from some minute on; NEVER when it never does.
template <typename F>
int64_t first_minute_where(int64_t lo, int64_t hi, const F &holds)
{
    // Testing `hi` first settles the case of no answer, so the bisection always has a minute that
    // holds at b. `lo` and `hi` must lie whole minutes apart. With lo 600, hi 840 and a predicate
    // true from 720, b goes from 4 to 2, a ends at 2, and 600 + 120 = 720 is returned.
    if (lo > hi || !holds(hi))
        return NEVER;
    int64_t a = 0, b = (hi - lo) / MINUTE; // holds at b
    while (a < b) {
        const int64_t mid = (a + b) / 2;
        if (holds(lo + mid * MINUTE))
            b = mid;
        else
            a = mid + 1;
    }
    return lo + a * MINUTE;
}

} // namespace

risk_check_figures run_risk_check(const risk_check_input &in)
{
    risk_check_figures f;
    const std::vector<risk_check_record> &records = in.records;
    const int64_t window = int64_t(in.settings.days) * 86400;
    const int level = in.settings.level;
    // A record's code may lie past the list of codes; the models must still have room for it.
    uint32_t code_count = uint32_t(in.codes.size());
    for (const risk_check_record &r : records)
        code_count = std::max(code_count, r.code + 1);

    // Every value each code and stage may hold.
    std::vector<moving_counts> models(size_t(code_count) * 4);
    // The models of a code lie at code * 4 + k. Values are capped at INT32_MAX here and in both
    // change() calls below; the caps must agree, or change() would look for a value that isn't
    // there.
    for (const risk_check_record &r : records)
        if (sound(r))
            for (int k = 0; k < 4; ++k)
                models[size_t(r.code) * 4 + size_t(k)].values.push_back(int32_t(std::min<int64_t>(remaining(r, k), INT32_MAX)));
    for (moving_counts &m : models) {
        std::sort(m.values.begin(), m.values.end());
        m.values.erase(std::unique(m.values.begin(), m.values.end()), m.values.end());
        m.values.shrink_to_fit();
        m.tree.assign(m.values.size(), 0);
    }
    // A test is in the model made at hour H when it finished by H and began
    // no more than risk_days before H.
    struct change {
        int32_t hour; // hours since 1970
        uint32_t record;
    };
    std::vector<change> ins, outs;
    for (uint32_t j = 0; j < records.size(); ++j) {
        const risk_check_record &r = records[j];
        if (!sound(r))
            continue;
        // With a window of 7 days, a test begun at 08:10 and finished at 09:20 counts from the
        // 10:00 model to the 08:00 model seven days later, and is taken out at 09:00. One that
        // lasts too long for the window has first > last and never enters.
        const int64_t first = ceil_to(r.stamp + remaining(r, 0), HOUR);
        const int64_t last = floor_to(r.stamp + window, HOUR);
        if (first > last)
            continue;
        ins.push_back({int32_t(first / HOUR), j});
        outs.push_back({int32_t(last / HOUR + 1), j});
    }
    const auto by_hour = [](const change &a, const change &b) { return a.hour < b.hour; };
    std::sort(ins.begin(), ins.end(), by_hour);
    std::sort(outs.begin(), outs.end(), by_hour);

    // The replayed tests and what happened to them.
    std::vector<replayed_test> tests;
    for (uint32_t j = 0; j < records.size(); ++j) {
        const risk_check_record &r = records[j];
        if (!sound(r) || r.stamp < in.from || r.stamp >= in.to)
            continue;
        replayed_test t;
        t.record = j;
        int64_t at[5] = {r.stamp, 0, 0, 0, 0}; // the stages' moments
        for (int k = 0; k < 4; ++k)
            at[k + 1] = at[k] + r.durations[k];
        bool own_all = in.own;
        int64_t own_sum = 0, screen_sum = 0;
        for (int k = 0; k < 4; ++k) {
            // Each step is held against the test's own threshold where it has one, else the
            // screen's. The target is less lenient: it is the sum of the own thresholds only when
            // all four exist, else the sum of the screen's four.
            const bool own = in.own && r.thresholds[k] >= 0;
            own_all = own_all && own;
            own_sum += own ? r.thresholds[k] : 0;
            screen_sum += in.screen[k];
            const int64_t threshold = own ? r.thresholds[k] : in.screen[k];
            // A stage begun at 1000 with threshold 300 and duration 450 reaches it at 1300; the
            // earliest over the four stages is kept.
            if (r.durations[k] >= threshold)
                t.threshold_at = std::min(t.threshold_at, at[k] + threshold);
        }
        t.target = own_all ? own_sum : screen_sum;
        // Strictly above: a test that takes exactly its target has not missed it.
        t.missed = at[4] - at[0] > t.target;
        ++f.replayed;
        f.missed += t.missed;
        f.reached += t.threshold_at != NEVER;
        t.first_minute = ceil_to(at[0], MINUTE);
        t.until = std::min(at[4], t.threshold_at);
        // A test without a whole minute to be flagged in is counted above but not followed: begun
        // at 3601 and ended at 3650, its first minute would be 3660.
        if (t.first_minute < t.until)
            tests.push_back(t);
    }
    // The order lets `next` move forward only, each test joining `active` once.
    std::sort(tests.begin(), tests.end(),
              [](const replayed_test &a, const replayed_test &b) { return a.first_minute < b.first_minute; });

    std::vector<int64_t> leads;
    std::vector<replayed_test> active;
    size_t next = 0, next_in = 0, next_out = 0;
    int64_t hour = tests.empty() ? 0 : floor_to(tests.front().first_minute, HOUR);
    const auto flag = [&](const replayed_test &t, int64_t minute) {
        ++f.flagged;
        f.flagged_missed += t.missed;
        if (t.threshold_at != NEVER) {
            ++f.reached_flagged;
            // The lead runs to the first whole minute at or after the threshold: reached at
            // 10:07:20 and flagged at 10:02, it is 360 s. Flagged minutes lie before the
            // threshold, so it is at least 60.
            leads.push_back(ceil_to(t.threshold_at, MINUTE) - minute);
        }
    };
    while (next < tests.size() || !active.empty()) {
        // With no test running, the empty hours are skipped; the two loops below catch up on all
        // changes in between. `tests` has an entry left here, or the loop would have ended.
        if (active.empty())
            hour = std::max(hour, floor_to(tests[next].first_minute, HOUR));
        // The model of this hour.
        for (; next_in < ins.size() && int64_t(ins[next_in].hour) * HOUR <= hour; ++next_in) {
            const risk_check_record &r = records[ins[next_in].record];
            for (int k = 0; k < 4; ++k)
                models[size_t(r.code) * 4 + size_t(k)].change(int32_t(std::min<int64_t>(remaining(r, k), INT32_MAX)), 1);
        }
        // Runs after the additions: a test may enter and leave within one skipped stretch, and its
        // count must exist before it is taken away.
        for (; next_out < outs.size() && int64_t(outs[next_out].hour) * HOUR <= hour; ++next_out) {
            const risk_check_record &r = records[outs[next_out].record];
            for (int k = 0; k < 4; ++k)
                models[size_t(r.code) * 4 + size_t(k)].change(int32_t(std::min<int64_t>(remaining(r, k), INT32_MAX)), -1);
        }
        ++f.models;
        const int64_t hour_end = hour + HOUR;
        for (; next < tests.size() && tests[next].first_minute < hour_end; ++next)
            active.push_back(tests[next]);
        // The tests still running are moved to the front of the same vector; `kept` never passes
        // i, so no unread entry is overwritten.
        size_t kept = 0;
        for (size_t i = 0; i < active.size(); ++i) {
            const replayed_test &t = active[i];
            const risk_check_record &r = records[t.record];
            int64_t at[5] = {r.stamp, 0, 0, 0, 0}; // the stages' moments
            for (int k = 0; k < 4; ++k)
                at[k + 1] = at[k] + r.durations[k];
            int64_t flagged_at = NEVER;
            // Each past test is added to all four stages, so the total of stage 0 stands for the
            // code. A minimum of 1 keeps empty models out.
            if (models[size_t(r.code) * 4].total >= std::max(1, in.settings.min_tests)) {
                // The minutes of this hour the test is flaggable in.
                const int64_t a = std::max(t.first_minute, hour);
                // The - 1 turns an exclusive end into the last minute before it: an hour that ends
                // at 10:00 gives 09:59.
                const int64_t b = floor_to(std::min(t.until, hour_end) - 1, MINUTE);
                for (int k = 0; k < 4 && flagged_at == NEVER; ++k) {
                    // The minutes the test spends in stage k. A stage of zero length gives lo > hi
                    // and is passed over.
                    const int64_t lo = std::max(a, ceil_to(at[k], MINUTE));
                    const int64_t hi = std::min(b, floor_to(at[k + 1] - 1, MINUTE));
                    if (lo > hi)
                        continue;
                    const moving_counts &m = models[size_t(r.code) * 4 + size_t(k)];
                    // Seconds left to the target, counted from the start of this stage: target
                    // 3600 and a stage begun after 2400 s leave 1200.
                    const int64_t left = t.target - (at[k] - at[0]);
                    // Known while some past test waited longer (true, then false).
                    int64_t known_until = hi;
                    // No past test waited longer than this one already has at `lo`, so there is
                    // nothing to compare it with in this stage.
                    if (m.above(lo - at[k]) == 0)
                        continue;
                    if (m.above(hi - at[k]) == 0) {
                        const int64_t unknown = first_minute_where(lo, hi, [&](int64_t minute) {
                            return m.above(minute - at[k]) == 0;
                        });
                        // above() only falls as the wait grows and is not zero at `lo`, so
                        // stepping back one minute stays at or after `lo`.
                        known_until = unknown - MINUTE;
                    }
                    const int64_t missing_left = m.above(left);
                    // Of the past tests that lasted longer than the wait so far, the share that
                    // went past the target. Missing stays fixed while survivors fall, so the share
                    // only rises, as the bisection requires. Once the wait reaches `left`, every
                    // survivor misses.
                    flagged_at = first_minute_where(lo, known_until, [&](int64_t minute) {
                        const int64_t waited = minute - at[k];
                        const int64_t survivors = m.above(waited);
                        const int64_t missing = left <= waited ? survivors : missing_left;
                        // Multiplied out to avoid a division: at level 80 with 30 missing, 40
                        // survivors fail (3000 < 3200) and 37 pass (3000 >= 2960).
                        return missing * 100 >= int64_t(level) * survivors;
                    });
                }
            }
            // A flagged test leaves the list, so it is counted once; one whose `until` falls
            // within this hour leaves unflagged.
            if (flagged_at != NEVER)
                flag(t, flagged_at);
            else if (t.until > hour_end)
                active[kept++] = t;
        }
        active.resize(kept);
        hour = hour_end;
    }
    if (!leads.empty()) {
        // With an even count this is the upper of the two middle values: 120, 180, 300 and 600
        // give 300.
        std::nth_element(leads.begin(), leads.begin() + ptrdiff_t(leads.size() / 2), leads.end());
        f.median_lead = leads[leads.size() / 2];
        f.leads = leads.size();
    }
    return f;
}

bool risk_stamp_seconds(const char *s, size_t n, int64_t *seconds)
{
    // The length is tested before any character is read. The only form taken is that of
    // "2027-01-04 23:30:34".
    if (!s || n != 19 || s[4] != '-' || s[7] != '-' || s[10] != ' ' || s[13] != ':' || s[16] != ':')
        return false;
    const auto num = [s](int at, int len, int *out) {
        int v = 0;
        for (int i = 0; i < len; ++i) {
            const char c = s[at + i];
            if (c < '0' || c > '9')
                return false;
            v = v * 10 + (c - '0');
        }
        *out = v;
        return true;
    };
    int y, mo, d, h, mi, se;
    if (!num(0, 4, &y) || !num(5, 2, &mo) || !num(8, 2, &d) || !num(11, 2, &h) || !num(14, 2, &mi) ||
        !num(17, 2, &se))
        return false;
    if (mo < 1 || mo > 12 || d < 1 || h > 23 || mi > 59 || se > 59)
        return false;
    // Rejects days the month lacks, such as 31 April, which the range test above lets through.
    const QDate date(y, mo, d);
    if (!date.isValid())
        return false;
    *seconds = (date.toJulianDay() - QDate(1970, 1, 1).toJulianDay()) * 86400 + h * 3600 + mi * 60 + se;
    return true;
}

namespace {

struct check_rows {
    risk_check_input *input = nullptr;
    QHash<QByteArray, uint32_t> codes;
    QByteArray last_code;
    uint32_t last = 0;
    // Needed beside last_code: an empty code in the first row would equal the empty initial text
    // and take number 0 without being listed.
    bool has_last = false;
};

int take_check_row(void *user_data, int column_count, char **values)
{
    auto *rows = static_cast<check_rows *>(user_data);
    if (column_count < 10 || !values)
        return 0;
    const unsigned long *lengths = db_session().row_lengths;
    const auto length = [&](int i) {
        return !values[i] ? size_t(0) : lengths ? size_t(lengths[i]) : std::strlen(values[i]);
    };
    risk_check_record r;
    if (!risk_stamp_seconds(values[0], length(0), &r.stamp))
        return 0;
    for (int k = 0; k < 4; ++k) {
        int64_t seconds = 0;
        // A missing, unreadable or too large duration drops the whole row, while such a threshold
        // only leaves the field at its default.
        if (!values[2 + k] || !duration_seconds(values[2 + k], length(2 + k), &seconds) || seconds > INT32_MAX)
            return 0;
        r.durations[k] = int32_t(seconds);
        if (values[6 + k] && duration_seconds(values[6 + k], length(6 + k), &seconds) && seconds <= INT32_MAX)
            r.thresholds[k] = int32_t(seconds);
    }
    const QByteArrayView code(values[1] ? values[1] : "", qsizetype(length(1)));
    // Rows that repeat the code of the row before skip the hash lookup.
    if (!rows->has_last || code != QByteArrayView(rows->last_code)) {
        rows->last_code = code.toByteArray();
        auto it = rows->codes.constFind(rows->last_code);
        if (it == rows->codes.constEnd()) {
            // The new code's number is the size of the list before it is appended, so insert must
            // come before push_back.
            it = rows->codes.insert(rows->last_code, uint32_t(rows->input->codes.size()));
            rows->input->codes.push_back(rows->last_code);
        }
        rows->last = *it;
        rows->has_last = true;
    }
    r.code = rows->last;
    rows->input->records.push_back(r);
    return 0;
}

QByteArray wall_text(const QDate &date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd")).toLatin1();
}

} // namespace

bool read_risk_check_input(const QDate &first, const QDate &last, int days, risk_check_input *input, QString *reason)
{
    input->records.clear();
    input->codes.clear();
    const QDate epoch(1970, 1, 1);
    input->from = (first.toJulianDay() - epoch.toJulianDay()) * 86400;
    // Exclusive end: midnight after the last day, so all of that day is replayed.
    input->to = (last.addDays(1).toJulianDay() - epoch.toJulianDay()) * 86400;
    // The dates are the program's own texts.
    const QByteArray where = " FROM hreqtest_tat WHERE dattat0>='" + wall_text(first.addDays(-days)) +
                             " 00:00:00' AND dattat0<='" + wall_text(last) + " 23:59:59'";
    // take_check_row reads by position: 0 the stamp, 1 the code, 2 to 5 the durations, 6 to 9 the
    // thresholds. No order is asked for, as run_risk_check sorts what it needs.
    const QByteArray statement = "SELECT dattat0,codtest,timdiff01,timdiff12,timdiff23,timdiff34,timthresholdT0,"
                                 "timthresholdT1,timthresholdT2,timthresholdT3" + where + ";";
    // Room for them at once (a vector doubled as it grows would hold one
    // and a half times as much at its peak); a failed count only costs that.
    qint64 count = 0;
    db_execute_options quiet;
    quiet.explains = [](unsigned) { return true; };
    if (db_execute("SELECT COUNT(*)" + where + ";",
                   [](void *user, int n, char **values) {
                       if (n > 0 && values[0])
                           *static_cast<qint64 *>(user) = QByteArray(values[0]).toLongLong();
                       return 0;
                   },
                   &count, quiet)
            .done() &&
        count > 0)
        input->records.reserve(size_t(count));
    check_rows rows;
    rows.input = input;
    db_execute_options options;
    // Drops everything gathered so far. The hash holds positions in input->codes, so both must be
    // emptied together, and has_last reset so that no old number is reused.
    options.restart = [&] {
        input->records.clear();
        input->codes.clear();
        rows.codes.clear();
        rows.has_last = false;
    };
    const db_result result = db_execute(statement, take_check_row, &rows, options);
    // After a failure the input may be partly filled, so the return value decides whether it can
    // be used.
    if (!result.done()) {
        if (reason)
            *reason = result.reason.isEmpty()
                          ? QCoreApplication::translate("riskcheck", "the finished tests could not be read")
                          : result.reason;
        return false;
    }
    return true;
}
