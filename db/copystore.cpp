// The in-memory copy's columns (first version: one held record per row, in
// chunks shared between versions).
#include "db/copystore.h"

#include "db/schema.h"
#include "kit/text.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <unordered_map>

namespace {

constexpr size_t CHUNK_RECORDS = 8192;

struct held_record {
    int64_t key = 0;
    uint32_t tube = 0, test_code = 0;
    bool null_stamp = true;
    std::string stamp;
    int32_t durations[4] = {COPY_NO_SECONDS, COPY_NO_SECONDS, COPY_NO_SECONDS, COPY_NO_SECONDS};
    int32_t thresholds[4] = {COPY_NO_SECONDS, COPY_NO_SECONDS, COPY_NO_SECONDS, COPY_NO_SECONDS};
};

using chunk = std::vector<held_record>;

// The text-to-integer rule over [p, end).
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

int64_t leading_number(const char *&p, const char *end)
{
    while (p < end && *p == ' ')
        ++p;
    int64_t value = 0;
    bool digits = false;
    for (; p < end && *p >= '0' && *p <= '9'; ++p) {
        digits = true;
        if (value < 100000)
            value = value * 10 + (*p - '0');
    }
    return digits ? value : -1;
}

int hour_of(std::string_view stamp)
{
    const char *begin = stamp.data();
    const char *end = begin + stamp.size();
    const char *blank = static_cast<const char *>(std::memchr(begin, ' ', stamp.size()));
    if (!blank)
        return -1;
    const char *field = blank + 1;
    const char *field_end = static_cast<const char *>(std::memchr(field, ' ', size_t(end - field)));
    const int64_t hour = field_integer(field, field_end ? field_end : end);
    return hour >= 0 && hour <= 23 ? int(hour) : -1;
}

int64_t day_of(std::string_view stamp)
{
    const char *blank = static_cast<const char *>(std::memchr(stamp.data(), ' ', stamp.size()));
    const std::string_view date = stamp.substr(0, blank ? size_t(blank - stamp.data()) : stamp.size());
    const char *p = date.data();
    const char *end = p + date.size();
    int64_t fields[3] = {-1, -1, -1};
    for (int k = 0; k < 3; ++k) {
        fields[k] = leading_number(p, end);
        if (fields[k] < 0 || (k < 2 && (p == end || *p++ != '-')))
            fields[k] = -1;
        if (fields[k] < 0)
            break;
    }
    if (fields[0] >= 0 && fields[1] >= 0 && fields[2] >= 0 && p == end) {
        const QDate d{int(fields[0]), int(fields[1]), int(fields[2])};
        if (d.isValid())
            return d.toJulianDay();
    }
    return INT64_MIN;
}

bool digits_at(std::string_view s, size_t from, size_t n)
{
    for (size_t i = from; i < from + n; ++i)
        if (s[i] < '0' || s[i] > '9')
            return false;
    return true;
}

int two(std::string_view s, size_t at) { return (s[at] - '0') * 10 + (s[at + 1] - '0'); }

int64_t stamp_seconds_of(std::string_view s)
{
    if (s.size() != 19 || !digits_at(s, 0, 4) || s[4] != '-' || !digits_at(s, 5, 2) || s[7] != '-' ||
        !digits_at(s, 8, 2) || s[10] != ' ' || !digits_at(s, 11, 2) || s[13] != ':' || !digits_at(s, 14, 2) ||
        s[16] != ':' || !digits_at(s, 17, 2))
        return INT64_MIN;
    const QDate d{two(s, 0) * 100 + two(s, 2), two(s, 5), two(s, 8)};
    const int h = two(s, 11), m = two(s, 14), sec = two(s, 17);
    if (!d.isValid() || h > 23 || m > 59 || sec > 59)
        return INT64_MIN;
    return (d.toJulianDay() - QDate(1970, 1, 1).toJulianDay()) * 86400 + h * 3600 + m * 60 + sec;
}

// utf8mb4_general_ci's weight of an ASCII byte (letters fold to upper case);
// other bytes by their value.
inline unsigned weight(unsigned char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; }

// The column's collation (utf8mb4_general_ci, PAD SPACE) over ASCII texts.
int collate(std::string_view a, std::string_view b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const unsigned x = weight(static_cast<unsigned char>(a[i])), y = weight(static_cast<unsigned char>(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    const std::string_view &rest = a.size() > n ? a : b;
    const int sign = a.size() > n ? 1 : -1;
    for (size_t i = n; i < rest.size(); ++i) {
        const unsigned x = weight(static_cast<unsigned char>(rest[i]));
        if (x != ' ')
            return x < ' ' ? -sign : sign;
    }
    return 0;
}

int32_t seconds_or_none(std::string_view text, bool null)
{
    int64_t s = 0;
    if (null || !text.data() || !duration_seconds(text.data(), text.size(), &s))
        return COPY_NO_SECONDS;
    return int32_t(s);
}

// Which value a column orders by: 0 dattat0, 1..4 durations, 5..8 thresholds.
int ordered_slot(int column)
{
    switch (tat_column(column)) {
    case tat_column::numhistoric: return -1;
    case tat_column::dattat0: return 0;
    case tat_column::timdiff01: return 1;
    case tat_column::timdiff12: return 2;
    case tat_column::timdiff23: return 3;
    case tat_column::timdiff34: return 4;
    case tat_column::timthresholdT0: return 5;
    case tat_column::timthresholdT1: return 6;
    case tat_column::timthresholdT2: return 7;
    case tat_column::timthresholdT3: return 8;
    default: return -2;
    }
}

int32_t seconds_at(const held_record &r, int slot)
{
    return slot <= 4 ? r.durations[slot - 1] : r.thresholds[slot - 5];
}

} // namespace

bool copy_orders_column(int column) { return ordered_slot(column) >= -1; }

struct dictionary {
    std::vector<std::string> texts;
};

class copy_store_data {
public:
    std::vector<std::shared_ptr<const chunk>> chunks;
    uint64_t records = 0;
    std::shared_ptr<const dictionary> tubes, test_codes;
    std::map<int64_t, copy_range_sum> sums;
    bool exact_stamps = true;

    const held_record &held(uint64_t i) const { return (*chunks[i / CHUNK_RECORDS])[i % CHUNK_RECORDS]; }
};

namespace {

copy_record record_of(const copy_store_data &d, const held_record &h)
{
    copy_record r;
    r.key = h.key;
    r.tube = h.tube;
    r.test_code = h.test_code;
    if (!h.null_stamp) {
        r.hour = hour_of(h.stamp);
        r.day = day_of(h.stamp);
        r.stamp_seconds = stamp_seconds_of(h.stamp);
    }
    std::copy(h.durations, h.durations + 4, r.durations);
    std::copy(h.thresholds, h.thresholds + 4, r.thresholds);
    (void)d;
    return r;
}

bool within(const held_record &h, const std::vector<copy_snapshot::range_filter> &filters)
{
    for (const auto &f : filters) {
        const int slot = ordered_slot(f.column);
        if (slot < 1)
            return false;
        const int32_t s = seconds_at(h, slot);
        if (s == COPY_NO_SECONDS || s < f.lower || s > f.upper)
            return false;
    }
    return true;
}

bool ascii(std::string_view s)
{
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

} // namespace

bool copy_snapshot::empty() const { return records() == 0; }
uint64_t copy_snapshot::records() const { return d_ ? d_->records : 0; }

int64_t copy_snapshot::largest_key() const
{
    return empty() ? INT64_MIN : d_->held(d_->records - 1).key;
}

copy_record copy_snapshot::at(uint64_t i) const { return record_of(*d_, d_->held(i)); }

void copy_snapshot::for_each(const std::function<bool(const copy_record &)> &f) const
{
    for (uint64_t i = 0; i < records(); ++i)
        if (!f(at(i)))
            return;
}

void copy_snapshot::for_each_in_stamp_range(const QByteArray &lower, const QByteArray &upper,
                                             const std::function<bool(const copy_record &)> &f) const
{
    const std::string_view lo(lower.constData(), size_t(lower.size())), up(upper.constData(), size_t(upper.size()));
    for (uint64_t i = 0; i < records(); ++i) {
        const held_record &h = d_->held(i);
        if (h.null_stamp || collate(h.stamp, lo) < 0 || collate(h.stamp, up) > 0)
            continue;
        if (!f(record_of(*d_, h)))
            return;
    }
}

bool copy_snapshot::stamp_order_exact() const { return !d_ || d_->exact_stamps; }

std::vector<int64_t> copy_snapshot::ordered_keys(int column, bool descending, const std::vector<range_filter> &filters,
                                                 const std::function<bool()> &stop) const
{
    const int slot = ordered_slot(column);
    std::vector<uint64_t> positions;
    if (slot < -1)
        return {};
    for (uint64_t i = 0; i < records(); ++i) {
        if ((i & 65535) == 0 && stop && stop())
            return {};
        if (within(d_->held(i), filters))
            positions.push_back(i);
    }
    const copy_store_data &d = *d_;
    auto less = [&](uint64_t a, uint64_t b) {
        const held_record &x = d.held(a), &y = d.held(b);
        if (slot == 0) {
            if (x.null_stamp != y.null_stamp)
                return x.null_stamp;
            if (!x.null_stamp) {
                const int c = collate(x.stamp, y.stamp);
                if (c != 0)
                    return c < 0;
            }
        } else if (slot > 0) {
            const int32_t u = seconds_at(x, slot), v = seconds_at(y, slot);
            if (u != v)
                return u < v;
        }
        return x.key < y.key;
    };
    std::stable_sort(positions.begin(), positions.end(), less);
    if (stop && stop())
        return {};
    std::vector<int64_t> keys;
    keys.reserve(positions.size());
    for (uint64_t p : positions)
        keys.push_back(d.held(p).key);
    if (descending)
        std::reverse(keys.begin(), keys.end());
    return keys;
}

std::vector<int64_t> copy_snapshot::first_keys(int column, bool descending, const std::vector<range_filter> &filters,
                                               size_t n, const std::function<bool()> &stop) const
{
    std::vector<int64_t> keys = ordered_keys(column, descending, filters, stop);
    if (keys.size() > n)
        keys.resize(n);
    return keys;
}

uint64_t copy_snapshot::count_within(const std::vector<range_filter> &filters) const
{
    uint64_t n = 0;
    for (uint64_t i = 0; i < records(); ++i)
        n += within(d_->held(i), filters);
    return n;
}

QByteArray copy_snapshot::test_code_text(uint32_t code) const
{
    if (!d_ || !d_->test_codes || code >= d_->test_codes->texts.size())
        return {};
    const std::string &t = d_->test_codes->texts[code];
    return QByteArray(t.data(), qsizetype(t.size()));
}

QByteArray copy_snapshot::tube_text(uint32_t code) const
{
    if (!d_ || !d_->tubes || code >= d_->tubes->texts.size())
        return {};
    const std::string &t = d_->tubes->texts[code];
    return QByteArray(t.data(), qsizetype(t.size()));
}

uint32_t copy_snapshot::test_codes() const { return d_ && d_->test_codes ? uint32_t(d_->test_codes->texts.size()) : 0; }
uint32_t copy_snapshot::tubes() const { return d_ && d_->tubes ? uint32_t(d_->tubes->texts.size()) : 0; }

std::vector<copy_range_sum> copy_snapshot::range_sums() const
{
    std::vector<copy_range_sum> out;
    if (d_)
        for (const auto &[range, sum] : d_->sums)
            out.push_back(sum);
    return out;
}

uint64_t copy_snapshot::bytes() const
{
    if (!d_)
        return 0;
    uint64_t n = sizeof(copy_store_data) + d_->chunks.capacity() * sizeof(std::shared_ptr<const chunk>);
    for (const auto &c : d_->chunks) {
        n += sizeof(chunk) + c->capacity() * sizeof(held_record);
        for (const held_record &h : *c)
            n += h.stamp.capacity() > 15 ? h.stamp.capacity() + 1 : 0;
    }
    for (const auto *dict : {d_->tubes.get(), d_->test_codes.get()})
        if (dict)
            for (const std::string &t : dict->texts)
                n += sizeof(std::string) + (t.capacity() > 15 ? t.capacity() + 1 : 0) + 32;
    n += d_->sums.size() * (sizeof(copy_range_sum) + 48);
    return n;
}

struct copy_store::state {
    std::shared_ptr<const copy_store_data> current = std::make_shared<copy_store_data>();
    dictionary tube_texts, code_texts;
    std::unordered_map<std::string, uint32_t> tube_codes, test_code_codes;
    QString refusal;
};

namespace {

uint32_t code_of(std::string_view text, bool null, dictionary &texts, std::unordered_map<std::string, uint32_t> &codes)
{
    const std::string t = null || !text.data() ? std::string() : std::string(text);
    const auto [it, added] = codes.emplace(t, uint32_t(texts.texts.size()));
    if (added)
        texts.texts.push_back(t);
    return it->second;
}

} // namespace

copy_store::copy_store() : s_(std::make_unique<state>()) {}
copy_store::~copy_store() = default;

namespace {

// Rebuilds the chunks of `d` from `all` (every record in key order).
void set_records(copy_store_data &d, std::vector<held_record> &&all)
{
    d.chunks.clear();
    d.records = all.size();
    d.exact_stamps = true;
    for (size_t i = 0; i < all.size(); i += CHUNK_RECORDS) {
        auto c = std::make_shared<chunk>();
        const size_t end = std::min(all.size(), i + CHUNK_RECORDS);
        for (size_t j = i; j < end; ++j) {
            if (!all[j].null_stamp && !ascii(all[j].stamp))
                d.exact_stamps = false;
            c->push_back(std::move(all[j]));
        }
        d.chunks.push_back(std::move(c));
    }
}

int64_t range_of(int64_t key)
{
    return key >= 0 ? key / COPY_RANGE_KEYS : -((-key + COPY_RANGE_KEYS - 1) / COPY_RANGE_KEYS);
}

} // namespace

static held_record copy_store_hold(const copy_source_record &r, dictionary &tubes, std::unordered_map<std::string, uint32_t> &tube_codes,
                            dictionary &codes, std::unordered_map<std::string, uint32_t> &code_codes)
{
    held_record h;
    h.key = r.key;
    h.tube = code_of(r.tube, r.null_tube, tubes, tube_codes);
    h.test_code = code_of(r.test_code, r.null_test_code, codes, code_codes);
    h.null_stamp = r.null_stamp || !r.stamp.data();
    if (!h.null_stamp)
        h.stamp.assign(r.stamp.data(), r.stamp.size());
    for (int k = 0; k < 4; ++k) {
        h.durations[k] = seconds_or_none(r.durations[k], r.null_durations[k]);
        h.thresholds[k] = seconds_or_none(r.thresholds[k], r.null_thresholds[k]);
    }
    return h;
}

bool copy_store::append(const copy_source_record *records, size_t n, const uint64_t *checksums)
{
    const copy_snapshot now = snapshot();
    int64_t last = now.largest_key();
    for (size_t i = 0; i < n; ++i) {
        if (records[i].key <= last && !(now.empty() && i == 0)) {
            s_->refusal = QStringLiteral("keys out of order");
            return false;
        }
        last = records[i].key;
    }
    std::vector<held_record> all;
    all.reserve(now.records() + n);
    for (uint64_t i = 0; i < now.records(); ++i)
        all.push_back(s_->current->held(i));
    auto d = std::make_shared<copy_store_data>();
    d->sums = s_->current->sums;
    for (size_t i = 0; i < n; ++i) {
        all.push_back(copy_store_hold(records[i], s_->tube_texts, s_->tube_codes, s_->code_texts, s_->test_code_codes));
        copy_range_sum &sum = d->sums[range_of(records[i].key)];
        sum.range = range_of(records[i].key);
        ++sum.count;
        sum.checksum += checksums ? checksums[i] : 0;
    }
    set_records(*d, std::move(all));
    d->tubes = std::make_shared<dictionary>(s_->tube_texts);
    d->test_codes = std::make_shared<dictionary>(s_->code_texts);
    s_->current = d;
    return true;
}

bool copy_store::replace_range(int64_t first, int64_t last, const copy_source_record *records, size_t n,
                               const uint64_t *checksums)
{
    for (size_t i = 0; i < n; ++i)
        if (records[i].key < first || records[i].key > last || (i > 0 && records[i].key <= records[i - 1].key)) {
            s_->refusal = QStringLiteral("keys out of order or out of the range");
            return false;
        }
    std::vector<held_record> all;
    const copy_store_data &old = *s_->current;
    auto d = std::make_shared<copy_store_data>();
    d->sums = old.sums;
    uint64_t i = 0;
    for (; i < old.records && old.held(i).key < first; ++i)
        all.push_back(old.held(i));
    // Ranges wholly inside [first, last] take the new figures; a range only
    // partly covered keeps its count right but its checksum can no longer
    // be known (the records outside were summed with what was removed).
    for (; i < old.records && old.held(i).key <= last; ++i) {
        copy_range_sum &sum = d->sums[range_of(old.held(i).key)];
        --sum.count;
    }
    for (auto it = d->sums.lower_bound(range_of(first)); it != d->sums.end() && it->first <= range_of(last); ++it) {
        const int64_t r = it->first;
        const bool whole = first <= r * COPY_RANGE_KEYS && last >= r * COPY_RANGE_KEYS + COPY_RANGE_KEYS - 1;
        if (whole) {
            it->second.checksum = 0;
            it->second.checksum_known = true;
        } else {
            it->second.checksum_known = false;
        }
    }
    for (size_t j = 0; j < n; ++j) {
        all.push_back(copy_store_hold(records[j], s_->tube_texts, s_->tube_codes, s_->code_texts, s_->test_code_codes));
        copy_range_sum &sum = d->sums[range_of(records[j].key)];
        sum.range = range_of(records[j].key);
        ++sum.count;
        sum.checksum += checksums ? checksums[j] : 0;
    }
    for (; i < old.records; ++i)
        all.push_back(old.held(i));
    for (auto it = d->sums.begin(); it != d->sums.end();)
        it = it->second.count == 0 ? d->sums.erase(it) : std::next(it);
    set_records(*d, std::move(all));
    d->tubes = std::make_shared<dictionary>(s_->tube_texts);
    d->test_codes = std::make_shared<dictionary>(s_->code_texts);
    s_->current = d;
    return true;
}

void copy_store::clear() { s_ = std::make_unique<state>(); }

copy_snapshot copy_store::snapshot() const
{
    copy_snapshot s;
    s.d_ = s_->current;
    return s;
}

QString copy_store::refusal() const { return s_->refusal; }
