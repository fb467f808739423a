#include "reports/report.h"

#include "db/columns.h"
#include "db/rowcache.h"
#include "db/session.h"
#include "draw/elements.h"
#include "draw/surface.h"
#include "gridview/gridctrl.h"
#include "kit/text.h"
#include "reports/progress.h"
#include "reports/resultgrid.h"
#include "res/strings.h"

#include <QByteArray>
#include <QStringList>
#include <QPointer>

#include <algorithm>
#include <deque>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

constexpr int REPORT_GRID_ID = GRID_ID_BASE + REPORT_PANE_ID;
constexpr int REPORT_VALUES = 17; // columns of hreqtest_tat
constexpr int BY_TEST_COLUMNS = 8;

// Distinct texts (tubes, test codes) numbered in order of arrival. The texts
// live one after another in blocks of an arena (32-bit length, bytes); an
// open-addressing table of numbers tagged with hash bits finds them without
// an allocation per text. Nothing here grows by copying everything at once
// but the table, which is kept at most three quarters full.
class text_numbers {
public:
    // The number of the text; *added tells whether it is new.
    uint32_t number(const char *text, size_t length, bool *added)
    {
        if ((offsets_.size() + 1) * 4 > slots_.size() * 3)
            grow();
        const uint64_t h = hash(text, length);
        const uint64_t tag = h >> 32;
        const size_t mask = slots_.size() - 1;
        for (size_t i = size_t(h) & mask;; i = (i + 1) & mask) {
            const uint64_t slot = slots_[i];
            if (slot == 0) {
                const uint32_t n = uint32_t(offsets_.size());
                offsets_.push_back(store(text, length));
                slots_[i] = (tag << 32) | (uint64_t(n) + 1);
                *added = true;
                return n;
            }
            const uint32_t n = uint32_t(slot & 0xFFFFFFFFu) - 1;
            if ((slot >> 32) == tag && text_of(n) == std::string_view(text, length)) {
                *added = false;
                return n;
            }
        }
    }

    std::string_view text_of(uint32_t n) const
    {
        const uint64_t at = offsets_[n];
        const char *p = blocks_[size_t(at >> 32)].data() + (at & 0xFFFFFFFFu);
        uint32_t len;
        std::memcpy(&len, p, sizeof len);
        return std::string_view(p + sizeof len, len);
    }

    size_t size() const { return offsets_.size(); }

    void clear()
    {
        std::vector<uint64_t>().swap(slots_);
        std::deque<uint64_t>().swap(offsets_);
        std::vector<std::string>().swap(blocks_);
    }

private:
    static constexpr size_t BLOCK = size_t(1) << 20;

    // Appends a text to the arena; its place as (block << 32) | offset.
    uint64_t store(const char *text, size_t length)
    {
        const size_t need = sizeof(uint32_t) + length;
        if (blocks_.empty() || blocks_.back().size() + need > blocks_.back().capacity()) {
            blocks_.emplace_back();
            blocks_.back().reserve(std::max(BLOCK, need));
        }
        std::string &block = blocks_.back();
        const uint64_t at = (uint64_t(blocks_.size() - 1) << 32) | block.size();
        const uint32_t len = uint32_t(length);
        block.append(reinterpret_cast<const char *>(&len), sizeof len);
        block.append(text, length);
        return at;
    }

    static uint64_t hash(const char *p, size_t n)
    {
        uint64_t h = 14695981039346656037ull;
        for (size_t i = 0; i < n; ++i)
            h = (h ^ uint8_t(p[i])) * 1099511628211ull;
        return h ^ (h >> 29);
    }

    void grow()
    {
        std::vector<uint64_t> old(slots_.empty() ? 1024 : slots_.size() * 2, 0);
        old.swap(slots_);
        const size_t mask = slots_.size() - 1;
        for (uint64_t slot : old) {
            if (slot == 0)
                continue;
            const std::string_view t = text_of(uint32_t(slot & 0xFFFFFFFFu) - 1);
            size_t i = size_t(hash(t.data(), t.size())) & mask;
            while (slots_[i] != 0)
                i = (i + 1) & mask;
            slots_[i] = slot;
        }
    }

    std::vector<uint64_t> slots_;
    std::deque<uint64_t> offsets_;
    std::vector<std::string> blocks_;
};

// Lists of 32-bit values that grow to one per test or tube. Stored in fixed
// blocks rather than one growing array: no doubling slack and no copy of the
// whole list when it grows, which at millions of tests was most of the peak
// memory.
using value_list = std::deque<uint32_t>;

// The figures of one test code.
struct code_figures {
    uint64_t tests = 0;
    uint64_t left_out = 0;
    uint64_t target_known = 0;
    uint64_t within_target = 0;
    uint64_t global_sum = 0;
    value_list global_tat; // sound tests only
    uint64_t distinct_tubes = 0; // counted as they come (the first 64 codes)
    value_list tubes;            // tube numbers, one per test (later codes)
};

// Everything one run collects beside the accumulators; emptied at its end.
struct run_state {
    text_numbers tubes;
    value_list tube_hours; // per tube: bit h set once counted in hour h
    std::deque<uint64_t> tube_codes; // per tube: bit c set once counted for code c < 64
    text_numbers codes;
    std::vector<code_figures> by_code;
    value_list hour_tat[24]; // global TAT of the sound tests, per hour
    uint64_t rows_read = 0;
    uint64_t rows_expected = 0;

    void clear()
    {
        tubes.clear();
        value_list().swap(tube_hours);
        std::deque<uint64_t>().swap(tube_codes);
        codes.clear();
        std::vector<code_figures>().swap(by_code);
        for (auto &v : hour_tat)
            value_list().swap(v);
        rows_read = 0;
        rows_expected = 0;
    }
};

run_state &run()
{
    static run_state state;
    return state;
}

// The texts of the last run's two views: rows of cells, columns from 1 (hour
// view) or 0 (test view).
struct report_result {
    bool present = false;
    QList<QStringList> hourly; // rows 1 to REPORT_ALL_ROW, columns 1 to 9
    QList<QStringList> by_test; // one row per code, then "All tests"
    QList<QByteArray> codes;    // the code of each by_test row but the last
    int view = REPORT_BY_HOUR;
    QByteArray from_day, to_day; // 'YYYY-MM-DD' of the run
};

report_result &result()
{
    static report_result r;
    return r;
}

// The text-to-integer rule over [p, end): optional leading blanks and sign,
// then decimal digits up to the first other character; no digits give 0.
int64_t field_integer(const char *p, const char *end)
{
    while (p < end && (*p == ' ' || *p == '\t'))
        ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    int64_t value = 0;
    for (; p < end && *p >= '0' && *p <= '9'; ++p)
        if (value < 1000000)
            value = value * 10 + (*p - '0');
    return negative ? -value : value;
}

CGridCtrl *report_grid()
{
    CGridCtrl *grid = panes().current_grid;
    return grid && grid->GetDlgCtrlID() == REPORT_GRID_ID ? grid : nullptr;
}

QString count_text(uint64_t n)
{
    return QString::number(n);
}

size_t value_length(const db_session_t &s, char **values, int i)
{
    return s.row_lengths ? size_t(s.row_lengths[i]) : std::strlen(values[i]);
}

// The date fields, as the unsigned 32-bit numbers the statement prints.
unsigned date_field(const QString &date, int n)
{
    return unsigned(uint32_t(uint64_t(text_to_integer(wide_text_field(QChar('/'), date, n)))));
}

QByteArray day_text(const QString &date)
{
    char text[64];
    std::snprintf(text, sizeof text, "%4.4u-%2.2u-%2.2u", date_field(date, 2), date_field(date, 1),
                  date_field(date, 0));
    return QByteArray(text);
}

// The report's own condition for the days of a run.
QByteArray range_condition(const QByteArray &from_day, const QByteArray &to_day)
{
    return "timdiff01<>'' AND timdiff12<>'' AND timdiff23<>'' AND timdiff34<>'' AND dattat0>='" + from_day +
           " 00:00:00' AND dattat0<='" + to_day + " 23:59:59'";
}

// The server's estimate of the rows of the statement (0 when it gives none),
// the total of the percentage display. The result of db_execute.
int estimate_rows(const QByteArray &statement, uint64_t *rows)
{
    *rows = 0;
    const auto keep = [](void *user, int count, char **values) {
        // EXPLAIN: id, select_type, table, type, possible_keys, key, key_len,
        // ref, rows, Extra.
        if (count >= 9)
            *static_cast<uint64_t *>(user) += uint64_t(std::max<int64_t>(0, text_to_integer(values[8])));
        return 0;
    };
    return db_execute("EXPLAIN " + statement, keep, rows, db_execute_options{{}, shape_error});
}

QString duration_text(uint64_t seconds)
{
    return format_duration_seconds(seconds);
}

// Median, 90th percentile and the share within target of a set of tests.
struct spread {
    QString median, p90;
};

spread spread_of(value_list &tat)
{
    spread s;
    if (tat.empty())
        return s;
    // The median first; the 90th percentile lies at or above it. The list is
    // reordered in place, its values kept.
    const size_t n = tat.size();
    const size_t k50 = (50 * n + 99) / 100;
    const size_t k90 = (90 * n + 99) / 100;
    std::nth_element(tat.begin(), tat.begin() + ptrdiff_t(k50 - 1), tat.end());
    s.median = duration_text(tat[k50 - 1]);
    std::nth_element(tat.begin() + ptrdiff_t(k50 - 1), tat.begin() + ptrdiff_t(k90 - 1), tat.end());
    s.p90 = duration_text(tat[k90 - 1]);
    return s;
}

// The number of distinct values of a list, emptied.
size_t distinct_count(value_list &list)
{
    std::sort(list.begin(), list.end());
    const size_t n = size_t(std::unique(list.begin(), list.end()) - list.begin());
    value_list().swap(list);
    return n;
}

QString mean_text(uint64_t sum, uint64_t n)
{
    return n ? duration_text(sum / n) : QString("");
}

QString target_text(uint64_t within, uint64_t known)
{
    return known ? share_text(within, known) : QString("");
}

// Every figure of the run into the two views' texts; the run's arrays are
// consumed.
void build_result(const report_accumulators &sums, run_state &state, report_result &out)
{
    out.hourly.clear();
    out.by_test.clear();
    out.codes.clear();

    // Per test code, sorted by the number of tests (most first), then by code.
    std::vector<uint32_t> order(state.by_code.size());
    for (uint32_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        if (state.by_code[a].tests != state.by_code[b].tests)
            return state.by_code[a].tests > state.by_code[b].tests;
        return state.codes.text_of(a) < state.codes.text_of(b);
    });
    for (uint32_t i : order) {
        code_figures &f = state.by_code[i];
        const size_t tubes = size_t(f.distinct_tubes) + distinct_count(f.tubes);
        const uint64_t sound = f.global_tat.size();
        const spread s = spread_of(f.global_tat);
        value_list().swap(f.global_tat);
        const std::string_view code = state.codes.text_of(i);
        out.codes.append(QByteArray(code.data(), qsizetype(code.size())));
        out.by_test.append(QStringList{QString::fromUtf8(code.data(), qsizetype(code.size())), count_text(f.tests),
                                       count_text(tubes), mean_text(f.global_sum, sound), s.median, s.p90,
                                       target_text(f.within_target, f.target_known), count_text(f.left_out)});
    }

    // Per hour: the designed cells, then the new ones.
    const uint64_t *const duration_sums[3] = {sums.global_tat_sum, sums.preana_tat_sum, sums.chain_tat_sum};
    const uint64_t *const duration_tests[3] = {sums.global_tests, sums.preana_tests, sums.chain_tests};
    QStringList summary(REPORT_COLUMNS - 1, QString(""));
    QStringList all(REPORT_COLUMNS - 1, QString(""));
    for (int h = 0; h < 24; ++h) {
        QStringList row(REPORT_COLUMNS - 1, QString(""));
        for (int d = 0; d < 3; ++d)
            row[d] = mean_text(duration_sums[d][h], duration_tests[d][h]);
        row[3] = count_text(sums.tests_per_hour[h]);
        row[4] = count_text(sums.tubes_per_hour[h]);
        const spread s = spread_of(state.hour_tat[h]);
        row[REPORT_MEDIAN_COLUMN - 1] = s.median;
        row[REPORT_P90_COLUMN - 1] = s.p90;
        row[REPORT_TARGET_COLUMN - 1] = target_text(sums.within_target[h], sums.target_known[h]);
        row[REPORT_LEFT_OUT_COLUMN - 1] = count_text(sums.left_out[h]);
        out.hourly.append(row);
    }
    // The designed summary: the mean of the hourly means, the sums of the
    // hourly counts.
    for (int d = 0; d < 3; ++d) {
        uint64_t sum_of_means = 0, hours = 0;
        for (int h = 0; h < 24; ++h) {
            if (duration_tests[d][h] == 0)
                continue;
            sum_of_means += duration_sums[d][h] / duration_tests[d][h];
            hours += 1;
        }
        if (hours > 0)
            summary[d] = QStringLiteral("Mean: ") + duration_text(sum_of_means / hours);
    }
    uint64_t test_total = 0, tube_total = 0;
    for (int h = 0; h < 24; ++h) {
        test_total += sums.tests_per_hour[h];
        tube_total += sums.tubes_per_hour[h];
    }
    summary[3] = QStringLiteral("Total: ") + count_text(test_total);
    summary[4] = QStringLiteral("Total: ") + count_text(tube_total);
    out.hourly.append(summary);

    // Every test of the range: means over the tests, distinct tubes.
    uint64_t known = 0, within = 0, left_out = 0, global_sum = 0, global_n = 0;
    for (int d = 0; d < 3; ++d) {
        uint64_t sum = 0, n = 0;
        for (int h = 0; h < 24; ++h) {
            sum += duration_sums[d][h];
            n += duration_tests[d][h];
        }
        all[d] = mean_text(sum, n);
        if (d == 0) {
            global_sum = sum;
            global_n = n;
        }
    }
    for (int h = 0; h < 24; ++h) {
        known += sums.target_known[h];
        within += sums.within_target[h];
        left_out += sums.left_out[h];
    }
    value_list every;
    for (auto &v : state.hour_tat) {
        every.insert(every.end(), v.begin(), v.end());
        value_list().swap(v);
    }
    const spread s = spread_of(every);
    all[3] = count_text(test_total);
    all[4] = count_text(state.tubes.size());
    all[REPORT_MEDIAN_COLUMN - 1] = s.median;
    all[REPORT_P90_COLUMN - 1] = s.p90;
    all[REPORT_TARGET_COLUMN - 1] = target_text(within, known);
    all[REPORT_LEFT_OUT_COLUMN - 1] = count_text(left_out);
    out.hourly.append(all);

    out.by_test.append(QStringList{QStringLiteral("All tests"), all[3], all[4], mean_text(global_sum, global_n),
                                   s.median, s.p90, all[REPORT_TARGET_COLUMN - 1], all[REPORT_LEFT_OUT_COLUMN - 1]});
    out.present = true;
}

void clear_hourly_cells(CGridCtrl *grid)
{
    for (int r = 1; r <= REPORT_ALL_ROW; ++r)
        for (int c = 1; c < REPORT_COLUMNS; ++c)
            grid->SetItemText(r, c, QString(""));
}

const char *const HOURLY_HEADERS[REPORT_COLUMNS] = {
    "Hours",           "Global TAT", "Pre ana TAT",  "Chain TAT",     "Number of tests",
    "Number of tubes", "Median TAT", "90th pct TAT", "Within target", "Left out"};
const char *const BY_TEST_HEADERS[BY_TEST_COLUMNS] = {
    "Test", "Number of tests", "Number of tubes", "Global TAT", "Median TAT", "90th pct TAT",
    "Within target", "Left out"};

// Writes the chosen view of the last run (or the empty hourly view).
void show_view(CGridCtrl *grid)
{
    if (!grid)
        return;
    const report_result &r = result();
    if (r.view == REPORT_BY_TEST) {
        grid->SetRowCount(r.present ? int(r.by_test.size()) + 1 : 1);
        grid->SetColumnCount(BY_TEST_COLUMNS);
        for (int c = 0; c < BY_TEST_COLUMNS; ++c)
            grid->SetItemText(0, c, QString::fromLatin1(BY_TEST_HEADERS[c]));
        for (int i = 0; i < r.by_test.size(); ++i)
            for (int c = 0; c < BY_TEST_COLUMNS; ++c)
                grid->SetItemText(i + 1, c, r.by_test[i][c]);
    } else {
        grid->SetRowCount(REPORT_ROWS);
        grid->SetColumnCount(REPORT_COLUMNS);
        write_report_layout(grid);
        clear_hourly_cells(grid);
        if (r.present)
            for (int i = 0; i < r.hourly.size(); ++i)
                for (int c = 1; c < REPORT_COLUMNS; ++c)
                    grid->SetItemText(i + 1, c, r.hourly[i][c - 1]);
    }
    grid->AutoSize();
}

// The range whose figures the grid shows, and the grid they were written to (a
// new grid shows none).
struct shown_figures {
    QPointer<CGridCtrl> grid;
    QString from, to;
    QString server; // of the connection the figures came from
    bool failed = false; // the last run failed: they are not its figures
};
shown_figures &shown()
{
    static shown_figures figures;
    return figures;
}

constexpr COLORREF STALE_FG = 0xA0A0A0; // grey

// Greys the figure cells (every row and column but the labels) or gives them
// their normal colour back.
void grey_figures(CGridCtrl *grid, bool grey)
{
    for (int r = 1; r < grid->GetRowCount(); ++r)
        for (int c = 1; c < grid->GetColumnCount(); ++c)
            grid->SetItemFgColour(r, c, grey ? STALE_FG : CLR_DEFAULT);
}

// No figures shown: the grid is cleared, nothing to mark.
void forget_shown_figures()
{
    if (CGridCtrl *grid = shown().grid)
        grey_figures(grid, false);
    shown() = shown_figures{};
}

} // namespace

void write_report_layout(CGridCtrl *grid)
{
    for (int c = 0; c < REPORT_COLUMNS; ++c)
        grid->SetItemText(0, c, QString::fromLatin1(HOURLY_HEADERS[c]));
    for (int h = 0; h < 24; ++h)
        grid->SetItemText(h + 1, 0, QStringLiteral("%1").arg(h, 2, 10, QLatin1Char('0')));
    grid->SetItemText(REPORT_SUMMARY_ROW, 0, QString(""));
    grid->SetItemText(REPORT_ALL_ROW, 0, QStringLiteral("All tests"));
}

uint32_t nearest_rank(uint32_t *values, size_t n, unsigned p)
{
    if (n == 0 || !values)
        return 0;
    p = std::clamp(p, 1u, 100u);
    const size_t k = (size_t(p) * n + 99) / 100;
    std::nth_element(values, values + (k - 1), values + n);
    return values[k - 1];
}

QString share_text(uint64_t part, uint64_t whole)
{
    if (whole == 0)
        return QString("");
    uint64_t permille = (part * 2000 + whole) / (whole * 2);
    if (permille == 1000 && part < whole)
        permille = 999;
    if (permille == 0 && part > 0)
        permille = 1;
    return QStringLiteral("%1.%2 %").arg(permille / 10).arg(permille % 10);
}

QString &report_from_text()
{
    static QString text;
    return text;
}

QString &report_to_text()
{
    static QString text;
    return text;
}

report_accumulators &report_sums()
{
    static report_accumulators sums{};
    return sums;
}

int report_row_callback(void *, int column_count, char **values)
{
    run_state &state = run();
    progress_rows(state.rows_read++, state.rows_expected);
    if (column_count < REPORT_VALUES || !values)
        return 0; // not a row of hreqtest_tat
    const db_session_t &session = db_session();

    // Hour: field 1 of dattat0 at ' ', read by the integer rule.
    const char *stamp = values[4];
    const char *blank = std::strchr(stamp, ' ');
    if (!blank)
        return 0;
    const char *field = blank + 1;
    const char *field_end = std::strchr(field, ' ');
    if (!field_end)
        field_end = field + std::strlen(field);
    const int64_t hour = field_integer(field, field_end);
    if (hour < 0 || hour > 23)
        return 0;

    report_accumulators &sums = report_sums();
    int64_t t[4];
    bool sound[4];
    for (int k = 0; k < 4; ++k) {
        const int i = 5 + 2 * k;
        sound[k] = duration_seconds(values[i], value_length(session, values, i), &t[k]);
    }
    const bool all_sound = sound[0] && sound[1] && sound[2] && sound[3];
    if (sound[0]) {
        sums.preana_tat_sum[hour] += uint64_t(t[0]);
        sums.preana_tests[hour] += 1;
    }
    if (sound[1] && sound[2] && sound[3]) {
        sums.chain_tat_sum[hour] += uint64_t(t[1] + t[2] + t[3]);
        sums.chain_tests[hour] += 1;
    }
    sums.tests_per_hour[hour] += 1;

    // The test code's figures.
    bool added = false;
    const uint32_t code = state.codes.number(values[3], value_length(session, values, 3), &added);
    if (added)
        state.by_code.emplace_back();
    code_figures &figures = state.by_code[code];
    figures.tests += 1;

    if (all_sound) {
        const uint64_t global = uint64_t(t[0] + t[1] + t[2] + t[3]); // at most 4 x 360,000,000
        sums.global_tat_sum[hour] += global;
        sums.global_tests[hour] += 1;
        state.hour_tat[hour].push_back(uint32_t(global));
        figures.global_tat.push_back(uint32_t(global));
        figures.global_sum += global;
        // The test's own target: the sum of its four thresholds.
        int64_t target = 0;
        bool known = true;
        for (int k = 0; k < 4 && known; ++k) {
            int64_t threshold = 0;
            known = duration_seconds(values[13 + k], value_length(session, values, 13 + k), &threshold);
            target += threshold;
        }
        if (known) {
            const bool within = int64_t(global) <= target;
            sums.target_known[hour] += 1;
            figures.target_known += 1;
            sums.within_target[hour] += within;
            figures.within_target += within;
        }
    } else {
        sums.left_out[hour] += 1;
        figures.left_out += 1;
    }

    // Tube: its codsid text exactly as the table holds it.
    const uint32_t tube = state.tubes.number(values[2], value_length(session, values, 2), &added);
    if (added) {
        state.tube_hours.push_back(0);
        state.tube_codes.push_back(0);
    }
    // A tube counts once per test code: the first 64 codes by a bit per
    // tube, any later code by its list of tubes (made distinct at the end).
    if (code < 64) {
        const uint64_t code_bit = uint64_t(1) << code;
        if (!(state.tube_codes[tube] & code_bit)) {
            state.tube_codes[tube] |= code_bit;
            figures.distinct_tubes += 1;
        }
    } else {
        figures.tubes.push_back(tube);
    }
    const uint32_t bit = uint32_t(1) << hour;
    if (!(state.tube_hours[tube] & bit)) {
        state.tube_hours[tube] |= bit;
        sums.tubes_per_hour[hour] += 1;
    }
    return 0;
}

QByteArray report_statement()
{
    const QString &from = report_from_text();
    const QString &to = report_to_text();
    if (count_fields(QChar('/'), from) != 3 || count_fields(QChar('/'), to) != 3)
        return QByteArray();
    const table_descriptor &d = table(TABLE_HISTORIC);
    return "SELECT " + select_list(d.name, d.column_names, d.column_count) + " FROM hreqtest_tat WHERE " +
           range_condition(day_text(from), day_text(to));
}

namespace {

// What the report screen says about the last run: empty after a run that
// completed, "Cancelled", or "Not completed: <reason>".
QString &report_status()
{
    static QString text;
    return text;
}

} // namespace

QString report_status_text()
{
    return report_status();
}

int run_date_range_report()
{
    const report_accumulators previous_sums = report_sums();
    report_status().clear();
    report_result &r = result();

    const QString &from = report_from_text();
    const QString &to = report_to_text();
    if (count_fields(QChar('/'), from) != 3 || count_fields(QChar('/'), to) != 3) {
        report_sums() = report_accumulators{};
        run().clear();
        r.present = false;
        forget_shown_figures();
        if (CGridCtrl *grid = report_grid())
            show_view(grid);
        return count_fields(QChar('/'), from) != 3 ? -1 : -2;
    }
    report_sums() = report_accumulators{};
    run().clear();

    // The estimate goes first and stands for the statement: when the server
    // refuses it, its prompt is the run's one prompt.
    const QByteArray statement = report_statement();
    const uint32_t ignored = db_session().statements_ignored;
    int rc = estimate_rows(statement, &run().rows_expected);
    if (rc == 0 && db_session().statements_ignored == ignored) {
        progress_start();
        // Retry after rows had arrived reads the range again from the start.
        rc = db_execute(statement, report_row_callback, nullptr, db_execute_options{[] {
            report_sums() = report_accumulators{};
            const uint64_t expected = run().rows_expected;
            run().clear();
            run().rows_expected = expected;
        }, shape_error});
        progress_finish();
    }
    if (rc != 0 || db_session().statements_ignored != ignored) {
        // The previous result stays on the screen: greyed after a failure,
        // which says why beside it.
        const bool cancelled = rc == DB_CANCELLED;
        report_sums() = previous_sums;
        run().clear();
        const table_descriptor &d = table(TABLE_HISTORIC);
        const QString why = rc == DB_EXPLAINED ? shape_failure_text(d.name, d.column_names, d.column_count)
                                               : db_failure_text(rc);
        report_status() = cancelled ? resource_text(193) : resource_text_arg(195, why);
        shown().failed = !cancelled;
        show_view(report_grid());
        report_dates_changed();
        return -3;
    }
    r.from_day = day_text(from);
    r.to_day = day_text(to);
    build_result(report_sums(), run(), r);
    run().clear();
    CGridCtrl *grid = report_grid();
    show_view(grid);
    if (grid) {
        grey_figures(grid, false);
        shown() = shown_figures{grid, from, to, QString::fromUtf8(db_session().server), false};
    }
    return 0;
}

int report_view()
{
    return result().view;
}

void set_report_view(int view)
{
    result().view = view == REPORT_BY_TEST ? REPORT_BY_TEST : REPORT_BY_HOUR;
    show_view(report_grid());
    report_dates_changed();
}

QString report_view_label()
{
    return result().view == REPORT_BY_TEST ? QStringLiteral("By hour") : QStringLiteral("By test");
}

namespace {
bool resume_next_pane = false;
} // namespace

void report_pane_created(CGridCtrl *grid)
{
    if (!grid)
        return;
    write_report_layout(grid);
    if (resume_next_pane && result().present) {
        show_view(grid);
    } else {
        report_result &r = result();
        r = report_result{};
    }
    resume_next_pane = false;
}

void resume_report_on_next_pane()
{
    resume_next_pane = true;
}

QByteArray global_tat_expression()
{
    return "(" + sql_duration_seconds("timdiff01") + "+" + sql_duration_seconds("timdiff12") + "+" +
           sql_duration_seconds("timdiff23") + "+" + sql_duration_seconds("timdiff34") + ")";
}

bool report_row_selection(int row, report_selection *selection)
{
    const report_result &r = result();
    if (!r.present || !selection)
        return false;
    report_selection s;
    const QByteArray range = range_condition(r.from_day, r.to_day);
    if (r.view == REPORT_BY_TEST) {
        if (row < 1 || row > r.codes.size())
            return false;
        s.test_code = r.codes[row - 1];
        // Byte for byte, as the report groups the codes.
        s.condition = range + " AND BINARY codtest='" + db_escape(s.test_code) + "'";
    } else {
        if (row < 1 || row > 24)
            return false;
        s.hour = row - 1;
        // The hour as the report reads it: the field after the first blank,
        // by the text-to-integer rule.
        s.condition = range + " AND LOCATE(' ',dattat0)>0 AND CAST(SUBSTRING_INDEX(SUBSTRING_INDEX(dattat0,' ',2),' ',-1) "
                              "AS SIGNED)=" + QByteArray::number(s.hour);
    }
    *selection = s;
    return true;
}

bool report_figures_stale()
{
    const shown_figures &figures = shown();
    return figures.grid && figures.grid == report_grid() &&
           (figures.from != report_from_text() || figures.to != report_to_text());
}

report_origin report_shown_origin()
{
    const shown_figures &figures = shown();
    if (figures.grid && figures.grid == report_grid())
        return {figures.from + QStringLiteral(" - ") + figures.to, figures.server};
    return {report_from_text() + QStringLiteral(" - ") + report_to_text(),
            db_is_open() ? QString::fromUtf8(db_session().server) : QString()};
}

void report_dates_changed()
{
    if (CGridCtrl *grid = shown().grid; grid && grid == report_grid())
        grey_figures(grid, report_figures_stale() || shown().failed);
}

QString report_stale_note()
{
    if (!report_figures_stale())
        return QString();
    return QStringLiteral("Press GO for ") + report_from_text() + QStringLiteral(" - ") + report_to_text();
}

QString from_label()
{
    return QStringLiteral("From: ") + report_from_text();
}

QString to_label()
{
    return QStringLiteral("to: ") + report_to_text();
}

QList<QStringList> report_rows(int view)
{
    const report_result &r = result();
    QList<QStringList> rows;
    if (view == REPORT_BY_TEST) {
        QStringList header;
        for (const char *text : BY_TEST_HEADERS)
            header.append(QString::fromLatin1(text));
        rows.append(header);
        if (r.present)
            rows.append(r.by_test);
        return rows;
    }
    QStringList header;
    for (const char *text : HOURLY_HEADERS)
        header.append(QString::fromLatin1(text));
    rows.append(header);
    if (!r.present)
        return rows;
    for (int i = 0; i < r.hourly.size(); ++i) {
        const QString label = i < 24                         ? QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'))
                              : i + 1 == REPORT_SUMMARY_ROW ? QString("")
                                                            : QStringLiteral("All tests");
        rows.append(QStringList{label} + r.hourly[i]);
    }
    return rows;
}
