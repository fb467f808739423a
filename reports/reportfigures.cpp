#include "reports/reportfigures.h"

#include <QCoreApplication>

#include "kit/text.h"

#include <algorithm>
#include <cstdlib>

namespace {

// The values at ranks ks[0] <= ks[1] <= ... (0-based, each < n; at most
// three) of v[0..n), as the k-th smallest: a count of the values by 256
// seconds (those of 194 days and more together), then, for each bucket that
// holds a rank, a count of its values by second (the last bucket's gathered
// and partitioned): two passes over the values, none moved. Small sets are
// partitioned (nth_element).
void select_ranks(const uint32_t *v, size_t n, const size_t *ks, int m, uint32_t *out)
{
    if (n <= 4096) {
        tat_values t(v, v + n);
        size_t from = 0;
        for (int j = 0; j < m; ++j) {
            std::nth_element(t.begin() + ptrdiff_t(from), t.begin() + ptrdiff_t(ks[j]), t.end());
            out[j] = t[ks[j]];
            from = ks[j];
        }
        return;
    }
    constexpr uint32_t LAST = 65535; // the bucket of every value from LAST * 256 on
    std::vector<size_t> count(size_t(LAST) + 1, 0);
    for (size_t i = 0; i < n; ++i)
        count[std::min(v[i] >> 8, LAST)] += 1;
    uint32_t bucket[3];
    size_t within[3], before = 0, b = 0;
    for (int j = 0; j < m; ++j) {
        while (before + count[b] <= ks[j])
            before += count[b++];
        bucket[j] = uint32_t(b);
        within[j] = ks[j] - before;
    }
    // Per bucket holding a rank (below the last): its values by second.
    size_t fine[3][256] = {};
    uint32_t fine_bucket[3] = {LAST, LAST, LAST};
    bool last_needed = false;
    for (int j = 0; j < m; ++j) {
        if (bucket[j] == LAST)
            last_needed = true;
        else
            fine_bucket[j] = bucket[j];
    }
    tat_values last;
    if (last_needed)
        last.reserve(count[LAST]);
    for (size_t i = 0; i < n; ++i) {
        const uint32_t x = v[i];
        const uint32_t high = x >> 8;
        if (high == fine_bucket[0])
            fine[0][x & 255] += 1;
        else if (high == fine_bucket[1])
            fine[1][x & 255] += 1;
        else if (high == fine_bucket[2])
            fine[2][x & 255] += 1;
        else if (last_needed && high >= LAST)
            last.push_back(x);
    }
    size_t from = 0;
    for (int j = 0; j < m; ++j) {
        if (bucket[j] == LAST) {
            std::nth_element(last.begin() + ptrdiff_t(from), last.begin() + ptrdiff_t(within[j]), last.end());
            out[j] = last[within[j]];
            from = within[j];
            continue;
        }
        // The first of the ranks in this bucket counted it (equal buckets
        // keep only the first's counts).
        int k = j;
        while (k > 0 && bucket[k - 1] == bucket[j])
            --k;
        size_t seen = 0;
        uint32_t low = 0;
        while (seen + fine[k][low] <= within[j])
            seen += fine[k][low++];
        out[j] = (bucket[j] << 8) | low;
    }
}

// Nearest rank p of n values, 0-based.
size_t rank_of(unsigned p, size_t n)
{
    return (size_t(p) * n + 99) / 100 - 1;
}

} // namespace

void spread_into(tat_values &values, row_figures &row)
{
    row.sound = values.size();
    if (values.empty())
        return;
    // Nearest rank: the median and the 90th percentile.
    const size_t n = values.size();
    const size_t ks[2] = {rank_of(50, n), rank_of(90, n)};
    uint32_t got[2];
    select_ranks(values.data(), n, ks, 2, got);
    row.median = got[0];
    row.p90 = got[1];
}

distribution_figures distribution_of(tat_values &values, const distribution_figures *edges)
{
    distribution_figures d;
    if (edges) {
        d.first = edges->first;
        d.width = edges->width;
        d.counts.assign(edges->counts.size(), 0);
    }
    d.total = values.size();
    if (values.empty())
        return d;
    const size_t n = values.size();
    const size_t ks[3] = {rank_of(50, n), rank_of(90, n), rank_of(99, n)};
    uint32_t got[3];
    select_ranks(values.data(), n, ks, 3, got);
    d.median = got[0];
    d.p90 = got[1];
    d.p99 = got[2];

    if (!edges) {
        const uint32_t low = *std::min_element(values.begin(), values.end());
        static const uint32_t ROUND[] = {60, 120, 300, 600, 900, 1800, 3600, 7200, 10800, 21600, 43200};
        constexpr uint32_t MAX_BINS = 30;
        uint32_t width = 0;
        for (uint32_t w : ROUND)
            if (d.p99 / w - low / w + 1 <= MAX_BINS) {
                width = w;
                break;
            }
        for (uint32_t days = 1; width == 0; days = days < 2 ? 2 : days < 5 ? 5 : days * 2)
            if (d.p99 / (days * 86400u) - low / (days * 86400u) + 1 <= MAX_BINS)
                width = days * 86400u;
        d.width = width;
        d.first = low / width * width;
        d.counts.assign(size_t(d.p99 / width - low / width + 1), 0);
    }
    if (d.width == 0) { // edges of a period without sound tests
        d.overflow = d.total;
        return d;
    }
    for (uint32_t v : values) {
        // Below the first edge (only with given edges): the first bin.
        const size_t bin = v < d.first ? 0 : size_t((v - d.first) / d.width);
        if (bin < d.counts.size())
            d.counts[bin] += 1;
        else
            d.overflow += 1;
    }
    return d;
}

QString hours_minutes_text(uint64_t seconds)
{
    // Seconds are cut off, not rounded: 3725 gives "1:02".
    return QStringLiteral("%1:%2").arg(seconds / 3600).arg((seconds % 3600) / 60, 2, 10, QLatin1Char('0'));
}

QString delta_duration_text(bool has_now, uint32_t now, bool has_before, uint32_t before)
{
    if (!has_now || !has_before)
        return QString("");
    // Widened before subtracting, as unsigned values would wrap when the duration got shorter.
    const int64_t diff = int64_t(now) - int64_t(before);
    const QString sign = diff > 0 ? QStringLiteral("+") : diff < 0 ? QStringLiteral("-") : QString();
    return sign + format_duration_seconds(uint64_t(std::llabs(diff)));
}

QString delta_share_text(const row_figures &now, const row_figures &before)
{
    if (now.known == 0 || before.known == 0)
        return QString("");
    // now.within / now.known - before.within / before.known, in tenths of a
    // point, rounded half away from zero.
    const __int128 numerator = (__int128(now.within) * before.known - __int128(before.within) * now.known) * 1000;
    const __int128 denominator = __int128(now.known) * before.known;
    const __int128 magnitude = ((numerator < 0 ? -numerator : numerator) * 2 + denominator) / (denominator * 2);
    const int64_t tenths = int64_t(magnitude);
    const QString sign = tenths == 0 ? QString() : numerator > 0 ? QStringLiteral("+") : QStringLiteral("-");
    return sign + QCoreApplication::translate("reportfigures", "%1.%2 pp").arg(tenths / 10).arg(tenths % 10);
}

QStringList delta_cells(const row_figures &now, const row_figures &before)
{
    return {delta_duration_text(now.sound > 0, now.median, before.sound > 0, before.median),
            delta_duration_text(now.sound > 0, now.p90, before.sound > 0, before.p90), delta_share_text(now, before)};
}
