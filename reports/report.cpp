#include "reports/report.h"

#include "db/session.h"
#include "draw/elements.h"
#include "draw/surface.h"
#include "gridview/gridctrl.h"
#include "kit/text.h"
#include "reports/progress.h"
#include "reports/resultgrid.h"

#include <QByteArray>

#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr int REPORT_GRID_ID = GRID_ID_BASE + REPORT_PANE_ID;
constexpr int REPORT_VALUES = 17; // columns of hreqtest_tat
constexpr int SUMMARY_ROW = 25;

// The (tube, hour) pairs counted in the current run. A tube is its codsid text
// exactly as the table holds it. The texts live one after another in an arena
// (hour byte, 32-bit length, bytes); an open-addressing table of arena offsets
// tagged with hash bits finds them without an allocation per pair.
class tube_pairs {
public:
    // True when the pair was not there (and is now).
    bool insert(int hour, const char *tube, size_t length)
    {
        if ((count_ + 1) * 2 > slots_.size())
            grow();
        const uint64_t h = hash(hour, tube, length);
        const uint64_t tag = h >> TAG_SHIFT;
        size_t mask = slots_.size() - 1;
        for (size_t i = size_t(h) & mask;; i = (i + 1) & mask) {
            const uint64_t slot = slots_[i];
            if (slot == 0) {
                const size_t offset = arena_.size();
                const uint32_t n = uint32_t(length);
                arena_.push_back(char(hour));
                arena_.append(reinterpret_cast<const char *>(&n), sizeof n);
                arena_.append(tube, length);
                slots_[i] = (tag << TAG_SHIFT) | (uint64_t(offset) + 1);
                ++count_;
                return true;
            }
            if ((slot >> TAG_SHIFT) == tag && equal(size_t(slot & OFFSET_MASK) - 1, hour, tube, length))
                return false;
        }
    }

    void clear()
    {
        std::vector<uint64_t>().swap(slots_);
        std::string().swap(arena_);
        count_ = 0;
    }

private:
    static constexpr int TAG_SHIFT = 44; // offsets below 16 TiB, 20 hash bits beside
    static constexpr uint64_t OFFSET_MASK = (uint64_t(1) << TAG_SHIFT) - 1;

    static uint64_t hash(int hour, const char *p, size_t n)
    {
        uint64_t h = 14695981039346656037ull ^ uint64_t(hour);
        for (size_t i = 0; i < n; ++i)
            h = (h ^ uint8_t(p[i])) * 1099511628211ull;
        return h ^ (h >> 29);
    }

    bool equal(size_t offset, int hour, const char *tube, size_t length) const
    {
        if (arena_[offset] != char(hour))
            return false;
        uint32_t n;
        std::memcpy(&n, arena_.data() + offset + 1, sizeof n);
        return n == length && std::memcmp(arena_.data() + offset + 1 + sizeof n, tube, length) == 0;
    }

    void grow()
    {
        std::vector<uint64_t> old(slots_.empty() ? 1024 : slots_.size() * 2, 0);
        old.swap(slots_);
        const size_t mask = slots_.size() - 1;
        for (uint64_t slot : old) {
            if (slot == 0)
                continue;
            const size_t offset = size_t(slot & OFFSET_MASK) - 1;
            uint32_t n;
            std::memcpy(&n, arena_.data() + offset + 1, sizeof n);
            const uint64_t h = hash(uint8_t(arena_[offset]), arena_.data() + offset + 1 + sizeof n, n);
            size_t i = size_t(h) & mask;
            while (slots_[i] != 0)
                i = (i + 1) & mask;
            slots_[i] = slot;
        }
    }

    std::vector<uint64_t> slots_;
    std::string arena_;
    size_t count_ = 0;
};

tube_pairs &counted_tubes()
{
    static tube_pairs pairs;
    return pairs;
}

void forget_counted_tubes()
{
    counted_tubes().clear();
}

// The text-to-integer rule over [p, end): optional leading blanks and sign,
// then decimal digits up to the first other character; no digits give 0.
// Computed modulo 2^64, like the sums it feeds.
uint64_t field_integer(const char *p, const char *end)
{
    while (p < end && (*p == ' ' || *p == '\t'))
        ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    uint64_t value = 0;
    bool saturated = false;
    for (; p < end && *p >= '0' && *p <= '9'; ++p) {
        const uint64_t digit = uint64_t(*p - '0');
        if (value > (uint64_t(std::numeric_limits<int64_t>::max()) - digit) / 10)
            saturated = true;
        else if (!saturated)
            value = value * 10 + digit;
    }
    if (saturated)
        value = negative ? uint64_t(std::numeric_limits<int64_t>::max()) + 1
                         : uint64_t(std::numeric_limits<int64_t>::max());
    return negative ? uint64_t(0) - value : value;
}

// Seconds of a duration value from its fields 0, 1 and 2 at ':' (further
// fields are ignored). False when the text has fewer than three fields.
bool value_seconds(const char *text, uint64_t *seconds)
{
    const char *first = std::strchr(text, ':');
    if (!first)
        return false;
    const char *second = std::strchr(first + 1, ':');
    if (!second)
        return false;
    const char *third = std::strchr(second + 1, ':');
    const char *end = third ? third : second + 1 + std::strlen(second + 1);
    *seconds = field_integer(text, first) * 3600u + field_integer(first + 1, second) * 60u
               + field_integer(second + 1, end);
    return true;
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

} // namespace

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
    show_progress(result_progress_percent());
    if (column_count < REPORT_VALUES || !values)
        return 0; // not a row of hreqtest_tat

    // Hour: field 1 of dattat0 at ' ', read by the integer rule.
    const char *stamp = values[4];
    const char *blank = std::strchr(stamp, ' ');
    if (!blank)
        return 0;
    const char *field = blank + 1;
    const char *field_end = std::strchr(field, ' ');
    if (!field_end)
        field_end = field + std::strlen(field);
    const int64_t hour = int64_t(field_integer(field, field_end));
    if (hour < 0 || hour > 23)
        return 0;

    report_accumulators &sums = report_sums();
    uint64_t t01, t12, t23, t34;
    if (value_seconds(values[5], &t01) && value_seconds(values[7], &t12) && value_seconds(values[9], &t23)
        && value_seconds(values[11], &t34)) {
        const uint64_t chain = t12 + t23 + t34;
        sums.preana_tat_sum[hour] += t01;
        sums.global_tat_sum[hour] += t01 + chain;
        sums.chain_tat_sum[hour] += chain;
    }
    sums.tests_per_hour[hour] += 1;

    if (counted_tubes().insert(int(hour), values[2], std::strlen(values[2])))
        sums.tubes_per_hour[hour] += 1;
    return 0;
}

QByteArray report_statement()
{
    const QString &from = report_from_text();
    const QString &to = report_to_text();
    if (count_fields(QChar('/'), from) != 3 || count_fields(QChar('/'), to) != 3)
        return QByteArray();
    // The date fields, as the unsigned 32-bit numbers the statement prints.
    auto date_field = [](const QString &date, int n) {
        return unsigned(uint32_t(uint64_t(text_to_integer(wide_text_field(QChar('/'), date, n)))));
    };
    char statement[512];
    std::snprintf(statement, sizeof statement,
                  "SELECT * FROM hreqtest_tat WHERE timdiff01<>'' AND timdiff12<>'' AND timdiff23<>'' "
                  "AND timdiff34<>'' AND dattat0>='%4.4u-%2.2u-%2.2u 00:00:00' AND "
                  "dattat0<='%4.4u-%2.2u-%2.2u 23:59:59'",
                  date_field(from, 2), date_field(from, 1), date_field(from, 0), date_field(to, 2),
                  date_field(to, 1), date_field(to, 0));
    return QByteArray(statement);
}

int run_date_range_report()
{
    report_sums() = report_accumulators{};
    forget_counted_tubes();

    CGridCtrl *grid = report_grid();
    if (grid) {
        for (int r = 1; r <= SUMMARY_ROW; ++r)
            for (int c = 1; c <= 5; ++c)
                grid->SetItemText(r, c, QString(""));
    }

    const QString &from = report_from_text();
    const QString &to = report_to_text();
    if (count_fields(QChar('/'), from) != 3)
        return -1;
    if (count_fields(QChar('/'), to) != 3)
        return -2;

    const QByteArray statement = report_statement();
    show_progress(0);
    const int rc = db_execute(statement, report_row_callback, nullptr);
    if (rc != 0) {
        forget_counted_tubes();
        return -3;
    }
    show_progress(100);

    const report_accumulators &sums = report_sums();
    grid = report_grid();
    uint64_t test_total = 0;
    uint64_t tube_total = 0;
    for (int h = 0; h < 24; ++h) {
        if (grid)
            grid->SetItemText(h + 1, 4, count_text(sums.tests_per_hour[h]));
        test_total += sums.tests_per_hour[h];
    }
    for (int h = 0; h < 24; ++h) {
        if (grid)
            grid->SetItemText(h + 1, 5, count_text(sums.tubes_per_hour[h]));
        tube_total += sums.tubes_per_hour[h];
    }
    const uint64_t *const duration_sums[3] = {sums.global_tat_sum, sums.preana_tat_sum, sums.chain_tat_sum};
    for (int d = 0; d < 3; ++d) {
        uint64_t sum_of_means = 0;
        uint64_t hours = 0;
        for (int h = 0; h < 24; ++h) {
            if (sums.tests_per_hour[h] == 0)
                continue;
            const uint64_t mean = duration_sums[d][h] / sums.tests_per_hour[h];
            if (grid)
                grid->SetItemText(h + 1, d + 1, format_duration_seconds(mean));
            sum_of_means += mean;
            hours += 1;
        }
        if (hours > 0 && grid)
            grid->SetItemText(SUMMARY_ROW, d + 1,
                              QStringLiteral("Mean: ") + format_duration_seconds(sum_of_means / hours));
    }
    if (grid) {
        grid->SetItemText(SUMMARY_ROW, 4, QStringLiteral("Total: ") + count_text(test_total));
        grid->SetItemText(SUMMARY_ROW, 5, QStringLiteral("Total: ") + count_text(tube_total));
    }
    forget_counted_tubes();
    if (grid)
        grid->AutoSize();
    return 0;
}

QString from_label()
{
    return QStringLiteral("From: ") + report_from_text();
}

QString to_label()
{
    return QStringLiteral("to: ") + report_to_text();
}
