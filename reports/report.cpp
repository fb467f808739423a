#include "reports/report.h"
#include "kit/translation.h"

#include "db/columns.h"
#include "db/rowcache.h"
#include "db/session.h"
#include "draw/elements.h"
#include "draw/surface.h"
#include "gridview/gridctrl.h"
#include "kit/text.h"
#include "reports/progress.h"
#include "reports/reportchart.h"
#include "reports/reportdays.h"
#include "reports/reportfigures.h"
#include "reports/resultgrid.h"
#include "res/strings.h"

#include <QByteArray>
#include <QDate>
#include <QHash>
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
#include <QCoreApplication>

namespace {

// A cell as the run keeps it (its labels in English) in the user's language:
// "All tests", "Mean: 1:02:03", "Total: 12".
QString shown_text(const QString &kept)
{
    if (kept == QLatin1String("All tests"))
        return QCoreApplication::translate("report", "All tests");
    for (const char *prefix : {QT_TRANSLATE_NOOP("report", "Mean: "), QT_TRANSLATE_NOOP("report", "Total: ")})
        if (kept.startsWith(QLatin1String(prefix)))
            return QCoreApplication::translate("report", prefix) + kept.mid(qsizetype(std::strlen(prefix)));
    return kept;
}

constexpr int REPORT_GRID_ID = GRID_ID_BASE + REPORT_PANE_ID;
// The columns the report reads, in the order of its statement (no more: on
// a laboratory network the year's rows are mostly transfer).
constexpr tat_column REPORT_READS[] = {
    tat_column::codsid,         tat_column::codtest,        tat_column::dattat0,        tat_column::timdiff01,
    tat_column::timdiff12,      tat_column::timdiff23,      tat_column::timdiff34,      tat_column::timthresholdT0,
    tat_column::timthresholdT1, tat_column::timthresholdT2, tat_column::timthresholdT3};
constexpr int REPORT_VALUES = int(sizeof REPORT_READS / sizeof REPORT_READS[0]);
// Index of a column in a row of the report's statement.
constexpr int value_of(tat_column c)
{
    for (int i = 0; i < REPORT_VALUES; ++i)
        if (REPORT_READS[i] == c)
            return i;
    return -1;
}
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

// The statement the last reading of a range sent.
QByteArray &last_read_statement()
{
    static QByteArray statement;
    return statement;
}

// The texts of the last run's two views: rows of cells, columns from 1 (hour
// view) or 0 (test view).
struct report_result {
    bool present = false;
    QList<QStringList> hourly; // rows 1 to REPORT_ALL_ROW, columns 1 to 9
    QList<QStringList> by_test; // one row per code, then "All tests"
    QList<QByteArray> codes;    // the code of each by_test row but the last
    QList<QStringList> by_day;  // one row per day of the range, columns 0 to 9
    report_figures figures;     // the same as numbers
    report_figures previous;    // of the period before, when compared
    int view = REPORT_BY_HOUR;
    bool compare = false;       // the option: read the previous period too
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

// The report's own condition for the days of a run: every test of those days,
// whatever its durations hold (a malformed one is left out of the means only).
QByteArray range_condition(const QByteArray &from_day, const QByteArray &to_day)
{
    return "dattat0>='" + from_day + " 00:00:00' AND dattat0<='" + to_day + " 23:59:59'";
}

// The report's reading of the days from_day to to_day (yyyy-MM-dd).
QByteArray range_statement(const QByteArray &from_day, const QByteArray &to_day)
{
    // Each column by its name: one the table lacks fails the reading, which
    // says so (no figure computed without it).
    QByteArray columns;
    for (tat_column c : REPORT_READS)
        columns += QByteArray(columns.isEmpty() ? "" : ",") + column_name(c);
    return "SELECT " + columns + " FROM hreqtest_tat WHERE " + range_condition(from_day, to_day);
}

// The server's plan of a statement (EXPLAIN): its estimate of the rows (0
// when it gives none), the total of the percentage display; whether it reads
// the whole table and the one index it could use instead (empty when none or
// several).
struct read_plan {
    uint64_t rows = 0;
    bool whole_table = false;
    bool range = false;
    QByteArray index;
};

// The plan of the statement into *plan. The result of db_execute; with
// quiet, every server error ends it without a prompt.
db_result explain_read(const QByteArray &statement, read_plan *plan, bool quiet = false)
{
    *plan = read_plan{};
    const auto keep = [](void *user, int count, char **values) {
        // EXPLAIN: id, select_type, table, type, possible_keys, key, key_len,
        // ref, rows, Extra.
        auto *p = static_cast<read_plan *>(user);
        if (count < 9)
            return 0;
        p->rows += uint64_t(std::max<int64_t>(0, text_to_integer(values[8])));
        const QByteArray type = values[3] ? QByteArray(values[3]) : QByteArray();
        p->whole_table = type == "ALL";
        p->range = type == "range";
        const QByteArray keys = values[4] ? QByteArray(values[4]) : QByteArray();
        p->index = keys.contains(',') ? QByteArray() : keys;
        return 0;
    };
    db_execute_options options{{}, shape_error};
    if (quiet)
        options.explains = [](unsigned) { return true; };
    return db_execute("EXPLAIN " + statement, keep, plan, options);
}

// A range the index on dattat0 narrows to at most 1 / n of the table's rows
// (by the server's estimates) is read through that index rather than by a
// whole scan. Measured at 5M records (the report's columns, the mariadb
// client on the private server): a month (8 %) 0.49 s by the index against
// 2.38 s scanned, a quarter 1.80 s against 2.36 s, half the table 3.72 s
// against 2.54 s (about even at a third); the server's estimates of a large
// range ran up to twice its rows, and it chose the scan from about 16 % on.
constexpr uint64_t INDEX_READ_SHARE = 3;

// The statement as the report sends it: the server's own plan, unless that
// scans the whole table for a range that its one index on dattat0 narrows to
// at most 1 / INDEX_READ_SHARE of the rows (the server's cost model takes such
// a range for a scan on some statistics: five times the time for a month).
// The index names the same rows, so the figures are the same either way.
// *rows is the plan's estimate. The result of the first EXPLAIN.
db_result planned_statement(const QByteArray &statement, QByteArray *sent, uint64_t *rows)
{
    *sent = statement;
    read_plan plan;
    const db_result result = explain_read(statement, &plan);
    *rows = plan.rows;
    if (!result.done() || !plan.whole_table || plan.index.isEmpty() || plan.rows == 0)
        return result;
    const QByteArray from = " FROM hreqtest_tat ";
    const int at = statement.indexOf(from);
    if (at < 0)
        return result;
    QByteArray quoted = plan.index;
    const QByteArray forced = statement.left(at + from.size()) + "FORCE INDEX (`" + quoted.replace('`', "``") + "`) " +
                              statement.mid(at + from.size());
    read_plan narrowed;
    if (explain_read(forced, &narrowed, true).done() && narrowed.range &&
        narrowed.rows * INDEX_READ_SHARE <= plan.rows) {
        *sent = forced;
        *rows = narrowed.rows;
    }
    return result;
}

QString duration_text(uint64_t seconds)
{
    return format_duration_seconds(seconds);
}

// Median, 90th percentile and the share within target of a set of tests.
struct spread {
    QString median, p90;
};

// The nearest-rank rule of nearest_rank over [first, last), which it reorders.
template <class Iterator>
uint32_t nearest_rank_of(Iterator first, Iterator last, unsigned p)
{
    const size_t n = size_t(last - first);
    if (n == 0)
        return 0;
    p = std::clamp(p, 1u, 100u);
    const size_t k = (size_t(p) * n + 99) / 100;
    std::nth_element(first, first + ptrdiff_t(k - 1), last);
    return first[ptrdiff_t(k - 1)];
}

// The list is reordered in place, its values kept; its figures into *row.
spread spread_of(value_list &tat, row_figures *row)
{
    spread s;
    spread_into(tat, *row);
    if (tat.empty())
        return s;
    s.median = duration_text(row->median);
    s.p90 = duration_text(row->p90);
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

// Every figure of the run into the views' texts and figures; the run's
// arrays are consumed. The distribution takes the bins of `edges` when given.
void build_result(const report_accumulators &sums, run_state &state, report_result &out,
                  const distribution_figures *edges = nullptr)
{
    out.hourly.clear();
    out.by_test.clear();
    out.codes.clear();
    report_figures &figures = out.figures;
    figures = report_figures{};
    figures.hours.assign(24, row_figures{});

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
        row_figures numbers;
        numbers.tests = f.tests;
        numbers.within = f.within_target;
        numbers.known = f.target_known;
        const spread s = spread_of(f.global_tat, &numbers);
        figures.codes.push_back(numbers);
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
    value_list every; // every sound test's global TAT, gathered hour by hour
    for (int h = 0; h < 24; ++h) {
        days_hour_values(h, state.hour_tat[h]);
        QStringList row(REPORT_COLUMNS - 1, QString(""));
        for (int d = 0; d < 3; ++d)
            row[d] = mean_text(duration_sums[d][h], duration_tests[d][h]);
        row[3] = count_text(sums.tests_per_hour[h]);
        row[4] = count_text(sums.tubes_per_hour[h]);
        row_figures &numbers = figures.hours[size_t(h)];
        numbers.tests = sums.tests_per_hour[h];
        numbers.within = sums.within_target[h];
        numbers.known = sums.target_known[h];
        const spread s = spread_of(state.hour_tat[h], &numbers);
        every.insert(every.end(), state.hour_tat[h].begin(), state.hour_tat[h].end());
        value_list().swap(state.hour_tat[h]);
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
            summary[d] = QStringLiteral(QT_TRANSLATE_NOOP("report", "Mean: ")) + duration_text(sum_of_means / hours);
    }
    uint64_t test_total = 0, tube_total = 0;
    for (int h = 0; h < 24; ++h) {
        test_total += sums.tests_per_hour[h];
        tube_total += sums.tubes_per_hour[h];
    }
    summary[3] = QStringLiteral(QT_TRANSLATE_NOOP("report", "Total: ")) + count_text(test_total);
    summary[4] = QStringLiteral(QT_TRANSLATE_NOOP("report", "Total: ")) + count_text(tube_total);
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
    figures.all.tests = test_total;
    figures.all.within = within;
    figures.all.known = known;
    const spread s = spread_of(every, &figures.all);
    figures.distribution = distribution_of(every, edges);
    value_list().swap(every);
    all[3] = count_text(test_total);
    all[4] = count_text(state.tubes.size());
    all[REPORT_MEDIAN_COLUMN - 1] = s.median;
    all[REPORT_P90_COLUMN - 1] = s.p90;
    all[REPORT_TARGET_COLUMN - 1] = target_text(within, known);
    all[REPORT_LEFT_OUT_COLUMN - 1] = count_text(left_out);
    out.hourly.append(all);

    out.by_test.append(QStringList{QStringLiteral(QT_TRANSLATE_NOOP("report", "All tests")), all[3], all[4], mean_text(global_sum, global_n),
                                   s.median, s.p90, all[REPORT_TARGET_COLUMN - 1], all[REPORT_LEFT_OUT_COLUMN - 1]});
    days_finish(out.by_day, figures.days, &figures.first_day);
    out.by_day.append(QStringList{QStringLiteral(QT_TRANSLATE_NOOP("report", "All tests"))} + all);
    figures.code_texts = out.codes;
    figures.present = true;
    out.present = true;
}

void clear_hourly_cells(CGridCtrl *grid)
{
    for (int r = 1; r <= REPORT_ALL_ROW; ++r)
        for (int c = 1; c < REPORT_COLUMNS; ++c)
            grid->SetItemText(r, c, QString(""));
}

const char *const HOURLY_HEADERS[REPORT_COLUMNS] = {
    QT_TRANSLATE_NOOP("report", "Hours"),           QT_TRANSLATE_NOOP("report", "Global TAT"), QT_TRANSLATE_NOOP("report", "Pre ana TAT"),  QT_TRANSLATE_NOOP("report", "Chain TAT"),     QT_TRANSLATE_NOOP("report", "Number of tests"),
    QT_TRANSLATE_NOOP("report", "Number of tubes"), QT_TRANSLATE_NOOP("report", "Median TAT"), QT_TRANSLATE_NOOP("report", "90th pct TAT"), QT_TRANSLATE_NOOP("report", "Within target"), QT_TRANSLATE_NOOP("report", "Left out")};
const char *const BY_TEST_HEADERS[BY_TEST_COLUMNS] = {
    QT_TRANSLATE_NOOP("report", "Test"), QT_TRANSLATE_NOOP("report", "Number of tests"), QT_TRANSLATE_NOOP("report", "Number of tubes"), QT_TRANSLATE_NOOP("report", "Global TAT"), QT_TRANSLATE_NOOP("report", "Median TAT"), QT_TRANSLATE_NOOP("report", "90th pct TAT"),
    QT_TRANSLATE_NOOP("report", "Within target"), QT_TRANSLATE_NOOP("report", "Left out")};

const char *const DELTA_HEADERS[3] = {QT_TRANSLATE_NOOP("report", "\u0394 Median"), QT_TRANSLATE_NOOP("report", "\u0394 90th pct"), QT_TRANSLATE_NOOP("report", "\u0394 Within target")};

// Whether the views show the comparison with the previous period.
bool deltas_shown()
{
    const report_result &r = result();
    return r.present && r.compare && r.previous.present;
}

// Writes the chosen view of the last run (or the empty hourly view).
void show_view(CGridCtrl *grid)
{
    if (!grid)
        return;
    const report_result &r = result();
    if (r.view != REPORT_BY_HOUR) {
        const QList<QStringList> rows = report_rows(r.view);
        grid->SetRowCount(int(rows.size()));
        grid->SetColumnCount(int(rows.front().size()));
        for (int i = 0; i < rows.size(); ++i)
            for (int c = 0; c < rows[i].size(); ++c)
                grid->SetItemText(i, c, rows[i][c]);
    } else {
        const bool deltas = deltas_shown();
        grid->SetRowCount(REPORT_ROWS);
        grid->SetColumnCount(REPORT_COLUMNS + (deltas ? 3 : 0));
        write_report_layout(grid);
        clear_hourly_cells(grid);
        if (r.present)
            for (int i = 0; i < r.hourly.size(); ++i)
                for (int c = 1; c < REPORT_COLUMNS; ++c)
                    grid->SetItemText(i + 1, c, shown_text(r.hourly[i][c - 1]));
        if (deltas) {
            const QList<QStringList> rows = report_rows(REPORT_BY_HOUR);
            for (int i = 0; i < rows.size(); ++i)
                for (int c = REPORT_COLUMNS; c < rows[i].size(); ++c)
                    grid->SetItemText(i, c, rows[i][c]);
        }
    }
    grid->AutoSize();
    report_chart_update(grid);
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
        grid->SetItemText(0, c, QCoreApplication::translate("report", HOURLY_HEADERS[c]));
    for (int h = 0; h < 24; ++h)
        grid->SetItemText(h + 1, 0, QStringLiteral("%1").arg(h, 2, 10, QLatin1Char('0')));
    grid->SetItemText(REPORT_SUMMARY_ROW, 0, QString(""));
    grid->SetItemText(REPORT_ALL_ROW, 0, QCoreApplication::translate("report", "All tests"));
}

uint32_t nearest_rank(uint32_t *values, size_t n, unsigned p)
{
    return values ? nearest_rank_of(values, values + n, p) : 0;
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
        return 0; // not a row of the report's statement
    const db_session_t &session = db_session();

    // Hour: field 1 of dattat0 at ' ', read by the integer rule.
    const char *stamp = values[value_of(tat_column::dattat0)];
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
        const int i = value_of(stage_duration(k));
        sound[k] = duration_seconds(values[i], value_length(session, values, i), &t[k]);
    }
    const bool all_sound = sound[0] && sound[1] && sound[2] && sound[3];
    const int64_t day_row = days_day_of(stamp, value_length(session, values, value_of(tat_column::dattat0)));
    day_test day;
    day.preana_sound = sound[0];
    day.preana = sound[0] ? uint64_t(t[0]) : 0;
    day.chain_sound = sound[1] && sound[2] && sound[3];
    day.chain = day.chain_sound ? uint64_t(t[1] + t[2] + t[3]) : 0;
    day.all_sound = all_sound;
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
    const int code_value = value_of(tat_column::codtest);
    const uint32_t code = state.codes.number(values[code_value], value_length(session, values, code_value), &added);
    if (added)
        state.by_code.emplace_back();
    code_figures &figures = state.by_code[code];
    figures.tests += 1;

    if (all_sound) {
        const uint64_t global = uint64_t(t[0] + t[1] + t[2] + t[3]); // at most 4 x 360,000,000
        sums.global_tat_sum[hour] += global;
        sums.global_tests[hour] += 1;
        // Kept once: by day and hour when the test has a day row.
        if (day_row >= 0)
            days_add_tat(day_row, int(hour), uint32_t(global));
        else
            state.hour_tat[hour].push_back(uint32_t(global));
        figures.global_tat.push_back(uint32_t(global));
        figures.global_sum += global;
        // The test's own target: the sum of its four thresholds.
        int64_t target = 0;
        bool known = true;
        for (int k = 0; k < 4 && known; ++k) {
            int64_t threshold = 0;
            const int i = value_of(stage_threshold(k));
            known = duration_seconds(values[i], value_length(session, values, i), &threshold);
            target += threshold;
        }
        day.global = uint32_t(global);
        if (known) {
            const bool within = int64_t(global) <= target;
            day.target_known = true;
            day.within = within;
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
    const int tube_value = value_of(tat_column::codsid);
    const uint32_t tube = state.tubes.number(values[tube_value], value_length(session, values, tube_value), &added);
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
    day.tube = tube;
    if (day_row >= 0)
        days_add(day_row, day);
    return 0;
}

QByteArray report_read_statement()
{
    return last_read_statement();
}

QByteArray report_statement()
{
    const QString &from = report_from_text();
    const QString &to = report_to_text();
    if (count_fields(QChar('/'), from) != 3 || count_fields(QChar('/'), to) != 3)
        return QByteArray();
    return range_statement(day_text(from), day_text(to));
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

namespace {

// The date of a report date text (invalid when its fields make none).
QDate calendar_date(const QString &date)
{
    return QDate(int(date_field(date, 2)), int(date_field(date, 1)), int(date_field(date, 0)));
}

QByteArray iso_day(const QDate &date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd")).toLatin1();
}

// Reads one range's rows (the days first to last) into the run's collection:
// the plan (planned_statement), whose EXPLAIN stands for the statement (when the server refuses it,
// its prompt is the reading's one prompt), then the statement. A missing
// table or column fails without a prompt (explained_by_shape).
db_result read_range(const QByteArray &range, const QDate &first, const QDate &last)
{
    QByteArray statement;
    db_result result = planned_statement(range, &statement, &run().rows_expected);
    last_read_statement() = statement;
    if (result.done()) {
        progress_start();
        db_execute_options options = shape_explained();
        // Retry after rows had arrived reads the range again from the start.
        options.restart = [&] {
            report_sums() = report_accumulators{};
            const uint64_t expected = run().rows_expected;
            run().clear();
            run().rows_expected = expected;
            days_begin(first, last);
        };
        result = db_execute(statement, report_row_callback, nullptr, options);
        progress_finish();
    }
    return result;
}

// The previous period of equal length, just before the range, into
// r.previous (its distribution in the bins of the range's). The sums of the
// range are kept. False when its reading did not complete.
bool read_previous_period(report_result &r, const QString &from, const QString &to)
{
    r.previous = report_figures{};
    const QDate first = calendar_date(from), last = calendar_date(to);
    if (!first.isValid() || !last.isValid() || last < first)
        return true; // no period to compare with
    const qint64 length = first.daysTo(last) + 1;
    const QDate previous_first = first.addDays(-length), previous_last = first.addDays(-1);
    if (!previous_first.isValid())
        return true;
    const report_accumulators kept = report_sums();
    report_sums() = report_accumulators{};
    run().clear();
    days_begin(previous_first, previous_last);
    const db_result rc =
        read_range(range_statement(iso_day(previous_first), iso_day(previous_last)), previous_first, previous_last);
    if (rc.done()) {
        report_result previous;
        build_result(report_sums(), run(), previous, &r.figures.distribution);
        r.previous = std::move(previous.figures);
    } else {
        days_clear();
        report_status() = QCoreApplication::translate("report", "Previous period: ") +
                          (rc.outcome == db_outcome::cancelled ? resource_text(STR_CANCELLED) : resource_text_arg(STR_NOT_COMPLETED, rc.reason));
    }
    run().clear();
    report_sums() = kept;
    return rc.done();
}

} // namespace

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
    days_begin(calendar_date(from), calendar_date(to));

    const db_result result = read_range(report_statement(), calendar_date(from), calendar_date(to));
    if (!result.done()) {
        // The previous result stays on the screen: greyed after a failure,
        // which says why beside it.
        const bool cancelled = result.outcome == db_outcome::cancelled;
        report_sums() = previous_sums;
        run().clear();
        days_clear();
        const table_descriptor &d = table(TABLE_HISTORIC);
        const QString why = explained_by_shape(result) ? shape_failure_text(d.name, d.column_names, d.column_count)
                                                       : result.reason;
        report_status() = cancelled ? resource_text(STR_CANCELLED) : resource_text_arg(STR_NOT_COMPLETED, why);
        shown().failed = !cancelled;
        show_view(report_grid());
        report_dates_changed();
        return -3;
    }
    r.from_day = day_text(from);
    r.to_day = day_text(to);
    build_result(report_sums(), run(), r);
    run().clear();
    r.previous = report_figures{};
    const bool compared = !r.compare || read_previous_period(r, from, to);
    CGridCtrl *grid = report_grid();
    show_view(grid);
    if (grid) {
        grey_figures(grid, false);
        shown() = shown_figures{grid, from, to, QString::fromUtf8(db_session().server), false};
    }
    return compared ? 0 : -3;
}

int report_view()
{
    return result().view;
}

void set_report_view(int view)
{
    result().view = view >= REPORT_BY_HOUR && view <= REPORT_DISTRIBUTION ? view : REPORT_BY_HOUR;
    show_view(report_grid());
    report_dates_changed();
}

QString report_view_label()
{
    return result().view == REPORT_BY_HOUR ? QCoreApplication::translate("report", "By test") : QCoreApplication::translate("report", "By hour");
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
        // The kept figures, with their range, on the new grid.
        shown().grid = grid;
        grey_figures(grid, report_figures_stale());
    } else {
        // A fresh pane: no figures, the hourly view; the comparison option stays.
        report_result &r = result();
        const bool compare = r.compare;
        r = report_result{};
        r.compare = compare;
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
    } else if (r.view == REPORT_BY_DAY) {
        if (row < 1 || size_t(row) > r.figures.days.size())
            return false;
        s.day = r.figures.first_day.addDays(row - 1);
        const QByteArray day = iso_day(s.day);
        s.condition = range + " AND dattat0>='" + day + " 00:00:00' AND dattat0<='" + day + " 23:59:59'";
    } else if (r.view == REPORT_DISTRIBUTION) {
        return false;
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
    return QCoreApplication::translate("report", "Press GO for ") + report_from_text() + QStringLiteral(" - ") + report_to_text();
}

QString from_label()
{
    return QCoreApplication::translate("report", "From: ") + report_from_text();
}

QString to_label()
{
    return QCoreApplication::translate("report", "to: ") + report_to_text();
}

namespace {

QStringList header_of(const char *const *texts, int count, bool deltas)
{
    QStringList header;
    for (int c = 0; c < count; ++c)
        header.append(QCoreApplication::translate("report", texts[c]));
    if (deltas)
        for (const char *text : DELTA_HEADERS)
            header.append(QCoreApplication::translate("report", text));
    return header;
}

const char *const BY_DAY_HEADERS[REPORT_COLUMNS] = {
    QT_TRANSLATE_NOOP("report", "Day"),             QT_TRANSLATE_NOOP("report", "Global TAT"), QT_TRANSLATE_NOOP("report", "Pre ana TAT"),  QT_TRANSLATE_NOOP("report", "Chain TAT"),     QT_TRANSLATE_NOOP("report", "Number of tests"),
    QT_TRANSLATE_NOOP("report", "Number of tubes"), QT_TRANSLATE_NOOP("report", "Median TAT"), QT_TRANSLATE_NOOP("report", "90th pct TAT"), QT_TRANSLATE_NOOP("report", "Within target"), QT_TRANSLATE_NOOP("report", "Left out")};
const char *const DISTRIBUTION_HEADERS[4] = {QT_TRANSLATE_NOOP("report", "Global TAT"), QT_TRANSLATE_NOOP("report", "Number of tests"), QT_TRANSLATE_NOOP("report", "Share"), QT_TRANSLATE_NOOP("report", "Cumulative share")};

// The histogram's rows: one per bin (its first and last second), then every
// sound test; with the previous period, its cumulative share at the same edges.
QList<QStringList> distribution_rows(const report_result &r, bool deltas)
{
    QStringList header = header_of(DISTRIBUTION_HEADERS, 4, false);
    if (deltas)
        header.append(QCoreApplication::translate("report", "Cumulative share, previous period"));
    QList<QStringList> rows{header};
    if (!r.present)
        return rows;
    const distribution_figures &d = r.figures.distribution;
    const distribution_figures &before = r.previous.distribution;
    uint64_t cumulative = 0, cumulative_before = 0;
    for (size_t bin = 0; bin < d.bins(); ++bin) {
        const bool overflow = bin == d.counts.size();
        const QString label = overflow ? QStringLiteral("\u2265 ") + duration_text(d.edge(bin))
                                       : duration_text(d.edge(bin)) + QStringLiteral(" - ") +
                                             duration_text(d.edge(bin + 1) - 1);
        cumulative += d.count(bin);
        QStringList row{label, count_text(d.count(bin)), share_text(d.count(bin), d.total),
                        share_text(cumulative, d.total)};
        if (deltas) {
            // Past the last edge: every test of the previous period.
            cumulative_before = overflow ? before.total
                                         : cumulative_before + (bin < before.counts.size() ? before.counts[bin] : 0);
            row.append(share_text(cumulative_before, before.total));
        }
        rows.append(row);
    }
    QStringList all{QCoreApplication::translate("report", "All tests"), count_text(d.total), share_text(d.total, d.total), QString("")};
    if (deltas)
        all.append(QString(""));
    rows.append(all);
    return rows;
}

} // namespace

QList<QStringList> report_rows(int view)
{
    const report_result &r = result();
    const bool deltas = deltas_shown();
    const report_figures &now = r.figures;
    const report_figures &before = r.previous;
    QList<QStringList> rows;
    if (view == REPORT_DISTRIBUTION)
        return distribution_rows(r, deltas);
    if (view == REPORT_BY_TEST) {
        rows.append(header_of(BY_TEST_HEADERS, BY_TEST_COLUMNS, deltas));
        if (!r.present)
            return rows;
        QHash<QByteArray, size_t> before_code;
        if (deltas)
            for (qsizetype i = 0; i < before.code_texts.size(); ++i)
                before_code.insert(before.code_texts[i], size_t(i));
        for (qsizetype i = 0; i < r.by_test.size(); ++i) {
            QStringList row = r.by_test[i];
            row.front() = shown_text(row.front());
            if (deltas) {
                const bool all = i == r.by_test.size() - 1;
                const auto found = all ? before_code.cend() : before_code.constFind(r.codes[i]);
                const row_figures none;
                row += delta_cells(all ? now.all : now.codes[size_t(i)],
                                   all ? before.all : found == before_code.cend() ? none : before.codes[*found]);
            }
            rows.append(row);
        }
        return rows;
    }
    if (view == REPORT_BY_DAY) {
        rows.append(header_of(BY_DAY_HEADERS, REPORT_COLUMNS, deltas));
        if (!r.present)
            return rows;
        for (qsizetype i = 0; i < r.by_day.size(); ++i) {
            QStringList row = r.by_day[i];
            row.front() = shown_text(row.front());
            if (deltas) {
                const bool all = i == r.by_day.size() - 1;
                const row_figures none;
                row += delta_cells(all ? now.all : now.days[size_t(i)],
                                   all ? before.all : size_t(i) < before.days.size() ? before.days[size_t(i)] : none);
            }
            rows.append(row);
        }
        return rows;
    }
    rows.append(header_of(HOURLY_HEADERS, REPORT_COLUMNS, deltas));
    if (!r.present)
        return rows;
    for (int i = 0; i < r.hourly.size(); ++i) {
        const QString label = i < 24                         ? QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'))
                              : i + 1 == REPORT_SUMMARY_ROW ? QString("")
                                                            : QCoreApplication::translate("report", "All tests");
        QStringList row{label};
        for (const QString &kept : r.hourly[i])
            row.append(shown_text(kept));
        if (deltas) {
            if (i < 24)
                row += delta_cells(now.hours[size_t(i)], before.hours[size_t(i)]);
            else if (i + 1 == REPORT_SUMMARY_ROW)
                row += QStringList{QString(""), QString(""), QString("")};
            else
                row += delta_cells(now.all, before.all);
        }
        rows.append(row);
    }
    return rows;
}

const report_figures &report_current_figures()
{
    static const report_figures none;
    return result().present ? result().figures : none;
}

const report_figures &report_previous_figures()
{
    static const report_figures none;
    return deltas_shown() ? result().previous : none;
}

bool report_compare()
{
    return result().compare;
}

void set_report_compare(bool on)
{
    result().compare = on;
    show_view(report_grid());
    report_dates_changed();
}

QString report_compare_label()
{
    return (result().compare ? QStringLiteral("\u2611 ") : QStringLiteral("\u2610 ")) +
           QCoreApplication::translate("report", "Compare with the previous period");
}

QString report_view_choice_label(int view)
{
    const QString name = view == REPORT_BY_DAY ? QCoreApplication::translate("report", "By day") : QCoreApplication::translate("report", "Distribution");
    return result().view == view ? QStringLiteral("\u25cf ") + name : name;
}

QString report_hour_note()
{
    return result().view == REPORT_BY_HOUR ? QCoreApplication::translate("report", "The hour of a row is the hour of stage 0 (dattat0)")
                                           : QString();
}

QList<QStringList> report_machine_rows(int view)
{
    const source_texts_scope english;
    QList<QStringList> rows = report_rows(view);
    // The days in ISO 8601.
    if (view == REPORT_BY_DAY)
        for (qsizetype i = 1; i < rows.size(); ++i) {
            const QDate day = QDate::fromString(rows[i].front(), QStringLiteral("dd/MM/yyyy"));
            if (day.isValid())
                rows[i].front() = day.toString(Qt::ISODate);
        }
    return rows;
}
