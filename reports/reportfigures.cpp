#include "reports/reportfigures.h"

#include <QCoreApplication>

#include "kit/text.h"

#include <algorithm>
#include <cstdlib>

void spread_into(tat_values &values, row_figures &row)
{
    row.sound = values.size();
    if (values.empty())
        return;
    // Nearest rank: the median first, the 90th percentile at or above it.
    const size_t n = values.size();
    const size_t k50 = (50 * n + 99) / 100;
    const size_t k90 = (90 * n + 99) / 100;
    std::nth_element(values.begin(), values.begin() + ptrdiff_t(k50 - 1), values.end());
    row.median = values[k50 - 1];
    std::nth_element(values.begin() + ptrdiff_t(k50 - 1), values.begin() + ptrdiff_t(k90 - 1), values.end());
    row.p90 = values[k90 - 1];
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
    row_figures spread;
    spread_into(values, spread);
    d.median = spread.median;
    d.p90 = spread.p90;
    const size_t k99 = (99 * values.size() + 99) / 100;
    std::nth_element(values.begin() + ptrdiff_t((90 * values.size() + 99) / 100 - 1),
                     values.begin() + ptrdiff_t(k99 - 1), values.end());
    d.p99 = values[k99 - 1];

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
    return QStringLiteral("%1:%2").arg(seconds / 3600).arg((seconds % 3600) / 60, 2, 10, QLatin1Char('0'));
}

QString delta_duration_text(bool has_now, uint32_t now, bool has_before, uint32_t before)
{
    if (!has_now || !has_before)
        return QString("");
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
