// The page planner of the row cache.
#include "db/pageplan.h"

#include "db/schema.h"

#include <algorithm>
#include <limits>

paging_mode paging_mode_of(int t, int key, bool filtered, bool keys_failed)
{
    if (t != TABLE_HISTORIC || keys_failed)
        return PAGING_OFFSET;
    // The first column is the key itself, so sorting by it, either way, walks the same key order
    // as no sort; -1 walks it downwards.
    if ((key == 0 || key == 1 || key == -1) && !filtered)
        return PAGING_NEAREST_KEY;
    return PAGING_KEY_ORDER;
}

int effective_sort(int key, int column_count)
{
    // Negating the smallest int would overflow, so it is turned away before the sign is dropped.
    if (key == std::numeric_limits<int>::min())
        return 0;
    const int s = key < 0 ? -key : key;
    return s > 0 && s <= column_count ? key : 0;
}

bool page_from_top(bool count_known, int end)
{
    // The count is known when only the sort changed (a filter change reads
    // the order to count): the top rows need no order yet.
    return count_known && end - 1 <= TOP_ROWS;
}

bool near_plan::far() const
{
    // With no row known after the page skip_backward stays INT64_MAX, and the forward distance
    // alone decides.
    return std::min(skip_forward, skip_backward) > NEAR_ROWS;
}

near_plan plan_near_key(const std::map<int, int64_t> &anchors, bool count_known, bool bound_known, int count,
                        int first, int end)
{
    near_plan plan;
    // Row a lies strictly before first and b at or after end; anchors inside the page are not
    // used.
    auto below = anchors.lower_bound(first);
    if (below != anchors.begin()) {
        --below;
        plan.a = below->first;
        plan.ka = below->second;
    }
    plan.rows = end - first;
    bool have_b = false;
    if (auto above = anchors.lower_bound(end); above != anchors.end()) {
        have_b = plan.b_keyed = true;
        plan.b = above->first;
        plan.kb = above->second;
    } else if (count_known && bound_known && first <= count) {
        // With count 250 and a page 201 to 301, b is 251, rows shrinks to 50 and skip_backward is
        // 0.
        have_b = true;
        plan.b = count + 1;
        plan.rows = std::min(plan.rows, plan.b - first); // the page ends with the table
    }
    plan.skip_forward = int64_t(first) - plan.a - 1;
    if (have_b)
        plan.skip_backward = int64_t(plan.b) - (first + plan.rows);
    return plan;
}

bool consecutive_key(const near_plan &plan, bool ends_known, int64_t low, int64_t bound, int count, int first,
                     bool ascending, int64_t *key)
{
    const int64_t step = ascending ? 1 : -1;
    int64_t ka = plan.ka, kb = plan.kb;
    if (plan.a == 0) {
        if (!ends_known)
            return false;
        // The start has no key, so it gets the one just outside the table's first row; the end is
        // treated likewise below.
        ka = ascending ? low - 1 : bound + 1;
    }
    if (!plan.b_keyed) {
        if (!ends_known || plan.b != count + 1)
            return false;
        kb = ascending ? bound + 1 : low - 1;
    }
    // Distinct ordered integers leave no gap when key and row distances match: rows 100 and 20100
    // with keys 1100 and 21100 give row 10000 key 11000.
    if ((kb - ka) * step != int64_t(plan.b) - plan.a)
        return false;
    *key = ka + step * (int64_t(first) - plan.a);
    return true;
}

bool parse_key(const char *text, int64_t *key)
{
    if (!text)
        return false;
    const char *at = text;
    const bool negative = *at == '-';
    if (negative)
        ++at;
    if (!*at)
        return false;
    uint64_t value = 0;
    for (; *at; ++at) {
        if (*at < '0' || *at > '9')
            return false;
        const unsigned digit = unsigned(*at - '0');
        // Tested before multiplying, since a wrapped value could pass the limit below.
        if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10)
            return false;
        value = value * 10 + digit;
    }
    // The negative side reaches one further, so INT64_MIN is accepted.
    const uint64_t limit = uint64_t(std::numeric_limits<int64_t>::max()) + (negative ? 1 : 0);
    if (value > limit)
        return false;
    *key = negative ? int64_t(0 - value) : int64_t(value);
    return true;
}
