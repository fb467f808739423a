// The in-memory copy's columns. Records are held column by column in chunks
// of up to CHUNK_RECORDS (32 bytes a record: key, four durations, stamp,
// profile, tube); texts that repeat are held once in append-only
// dictionaries. A version is a list of chunk references and dictionary pages:
// appending writes only slots past every published version's end, and a
// range read again gets new chunks, so a published version never changes.
#include "db/copystore.h"

#include "db/schema.h"
#include "kit/text.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <sys/mman.h>
#include <unordered_map>
#include <utility>

namespace {

constexpr uint32_t CHUNK_RECORDS = 65536;
constexpr uint32_t FIRST_CHUNK_RECORDS = 1024;
constexpr int COLUMNS = 8; // key, 4 durations, stamp, profile, tube

// A stamp below ODD_BASE is a sound stamp's seconds since 1970-01-01 00:00:00
// (years 1970 to 2099); ODD_BASE + n is odd stamp n (0: NULL), its text held
// in the odd stamps' dictionary.
constexpr uint32_t ODD_BASE = 4102444800u; // 2100-01-01 00:00:00
constexpr uint32_t MAX_ODD = 0xFFFFFFFFu - ODD_BASE;
constexpr int64_t JULIAN_1970 = 2440588;

// ---- Texts and the column's collation ---------------------------------------

// utf8mb4_general_ci's weight of an ASCII character (letters fold to upper
// case); other bytes by their value (inexact: stamp_order_exact).
inline unsigned weight(unsigned char c) { return c >= 'a' && c <= 'z' ? c - 32u : c; }

// Compares as the column's collation does (PAD SPACE: the shorter text goes
// on as blanks).
int collate(std::string_view a, std::string_view b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const unsigned x = weight(static_cast<unsigned char>(a[i])), y = weight(static_cast<unsigned char>(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    const std::string_view rest = a.size() > n ? a.substr(n) : b.substr(n);
    const int sign = a.size() > n ? 1 : -1;
    for (char ch : rest) {
        const unsigned x = weight(static_cast<unsigned char>(ch));
        if (x != ' ')
            return x < ' ' ? -sign : sign;
    }
    return 0;
}

bool ascii(std::string_view s)
{
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// The text of a sound stamp's seconds: YYYY-MM-DD hh:mm:ss.
void stamp_text(uint32_t seconds, char out[19])
{
    int y;
    unsigned m, d;
    civil_from_days(int64_t(seconds / 86400), y, m, d);
    const unsigned t = seconds % 86400;
    auto two = [](char *p, unsigned v) {
        p[0] = char('0' + v / 10);
        p[1] = char('0' + v % 10);
    };
    two(out, unsigned(y) / 100);
    two(out + 2, unsigned(y) % 100);
    out[4] = '-';
    two(out + 5, m);
    out[7] = '-';
    two(out + 8, d);
    out[10] = ' ';
    two(out + 11, t / 3600);
    out[13] = ':';
    two(out + 14, t / 60 % 60);
    out[16] = ':';
    two(out + 17, t % 60);
}

int collate_with_sound(uint32_t seconds, std::string_view text)
{
    char buffer[19];
    stamp_text(seconds, buffer);
    return collate(std::string_view(buffer, 19), text);
}

// The first sound value whose text is not below `text` (ODD_BASE when none):
// sound texts rise with their seconds.
uint32_t first_sound_not_below(std::string_view text)
{
    uint32_t lo = 0, hi = ODD_BASE;
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (collate_with_sound(mid, text) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// The first sound value whose text is above `text` (ODD_BASE when none).
uint32_t first_sound_above(std::string_view text)
{
    uint32_t lo = 0, hi = ODD_BASE;
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (collate_with_sound(mid, text) <= 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

int two_digits(const char *p) { return (p[0] - '0') * 10 + (p[1] - '0'); }

bool digits(const char *p, int n)
{
    for (int i = 0; i < n; ++i)
        if (p[i] < '0' || p[i] > '9')
            return false;
    return true;
}

// The seconds since 1970-01-01 00:00:00 of a YYYY-MM-DD hh:mm:ss text of a
// real date and time (INT64_MIN otherwise).
int64_t stamp_seconds_of(std::string_view s)
{
    const char *p = s.data();
    if (s.size() != 19 || !digits(p, 4) || p[4] != '-' || !digits(p + 5, 2) || p[7] != '-' || !digits(p + 8, 2) ||
        p[10] != ' ' || !digits(p + 11, 2) || p[13] != ':' || !digits(p + 14, 2) || p[16] != ':' ||
        !digits(p + 17, 2))
        return INT64_MIN;
    const int y = two_digits(p) * 100 + two_digits(p + 2);
    const unsigned mo = unsigned(two_digits(p + 5)), day = unsigned(two_digits(p + 8));
    const int h = two_digits(p + 11), m = two_digits(p + 14), sec = two_digits(p + 17);
    static constexpr unsigned month_days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (y == 0 || mo < 1 || mo > 12 || day < 1 || h > 23 || m > 59 || sec > 59)
        return INT64_MIN;
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (day > month_days[mo - 1] + (mo == 2 && leap))
        return INT64_MIN;
    return days_from_civil(y, mo, day) * 86400 + h * 3600 + m * 60 + sec;
}

int32_t seconds_or_none(std::string_view text, bool null)
{
    if (null || !text.data())
        return COPY_NO_SECONDS;
    // The common form, digits:DD:DD (hours up to six digits), read at once;
    // anything else by the rule itself.
    const size_t n = text.size();
    const char *p = text.data();
    if (n >= 7 && n <= 12 && p[n - 3] == ':' && p[n - 6] == ':' && digits(p + n - 5, 2) && digits(p + n - 2, 2) &&
        digits(p, int(n - 6))) {
        int64_t h = 0;
        for (size_t i = 0; i + 6 < n; ++i)
            h = h * 10 + (p[i] - '0');
        const int64_t total = h * 3600 + two_digits(p + n - 5) * 60 + two_digits(p + n - 2);
        return total <= DURATION_MAX_SECONDS ? int32_t(total) : COPY_NO_SECONDS;
    }
    int64_t s = 0;
    if (!duration_seconds(p, n, &s))
        return COPY_NO_SECONDS;
    return int32_t(s);
}

uint64_t text_hash(std::string_view s)
{
    uint64_t h = 0x9E3779B97F4A7C15ull ^ s.size();
    size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) {
        uint64_t w;
        std::memcpy(&w, s.data() + i, 8);
        h = (h ^ w) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 32;
    }
    uint64_t w = 0;
    std::memcpy(&w, s.data() + i, s.size() - i);
    h = (h ^ w) * 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 29;
    h *= 0xFF51AFD7ED558CCDull;
    return h ^ (h >> 32);
}

// A zeroed array of its own pages (mmap), given back to the system when
// freed: the large blocks that are replaced (lookups that grow, chunks
// copied) leave no freed heap behind.
template <typename T> class mapped {
public:
    mapped() = default;
    // populate: its pages made at once (a block filled from start to end).
    explicit mapped(size_t n, bool populate = false) : n_(n)
    {
        if (n == 0)
            return;
        void *p = mmap(nullptr, n * sizeof(T), PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | (populate ? MAP_POPULATE : 0), -1, 0);
        if (p == MAP_FAILED)
            throw std::bad_alloc();
        p_ = static_cast<T *>(p);
    }
    mapped(const mapped &) = delete;
    mapped &operator=(const mapped &) = delete;
    mapped(mapped &&o) noexcept : p_(std::exchange(o.p_, nullptr)), n_(std::exchange(o.n_, 0)) {}
    mapped &operator=(mapped &&o) noexcept
    {
        if (this != &o) {
            release();
            p_ = std::exchange(o.p_, nullptr);
            n_ = std::exchange(o.n_, 0);
        }
        return *this;
    }
    ~mapped() { release(); }
    T *data() const { return p_; }
    T &operator[](size_t i) const { return p_[i]; }
    size_t size() const { return n_; }
    bool empty() const { return n_ == 0; }
    // Whole pages, as the system counts them.
    uint64_t bytes() const { return (uint64_t(n_) * sizeof(T) + 4095) / 4096 * 4096; }

private:
    void release()
    {
        if (p_)
            munmap(p_, n_ * sizeof(T));
        p_ = nullptr;
    }
    T *p_ = nullptr;
    size_t n_ = 0;
};

// ---- Append-only pages shared between versions --------------------------------

template <typename T, uint32_t PAGE> struct paged {
    std::vector<std::shared_ptr<T[]>> pages;
    uint32_t size = 0;

    const T &operator[](uint32_t i) const { return pages[i / PAGE][i % PAGE]; }
    void push_back(const T &v)
    {
        if (size % PAGE == 0)
            pages.push_back(std::shared_ptr<T[]>(new T[PAGE]));
        pages[size / PAGE][size % PAGE] = v;
        ++size;
    }
    uint64_t bytes() const { return pages.size() * (sizeof(T) * PAGE + 32) + pages.capacity() * 16; }
};

// Texts by dense code: each text held once, behind a length, in pages that
// grow to 1 MiB; a text's place is (page << 20) + offset.
struct text_pages {
    static constexpr uint32_t PAGE_BITS = 20;
    std::vector<std::shared_ptr<char[]>> pages;
    std::vector<uint32_t> page_sizes;
    paged<uint32_t, 4096> places;
    uint32_t used = 0; // bytes used in the last page
    uint64_t text_bytes = 0;

    uint32_t count() const { return places.size; }
    std::string_view text(uint32_t code) const
    {
        const uint32_t place = places[code];
        const unsigned char *p =
            reinterpret_cast<const unsigned char *>(pages[place >> PAGE_BITS].get()) + (place & ((1u << PAGE_BITS) - 1));
        uint32_t length = p[0];
        size_t head = 1;
        if (length >= 0x80) {
            length = (length & 0x7F) | uint32_t(p[1]) << 7 | uint32_t(p[2]) << 15;
            head = 3;
        }
        return {reinterpret_cast<const char *>(p + head), length};
    }
    // False when the text is too long (8 MiB) or the pages are full.
    bool add(std::string_view t)
    {
        if (t.size() >= (1u << 23) - 8)
            return false;
        const uint32_t need = uint32_t(t.size()) + (t.size() >= 0x80 ? 3 : 1);
        if (pages.empty() || used + need > page_sizes.back()) {
            if (pages.size() >= (1u << (32 - PAGE_BITS)))
                return false;
            uint32_t size = pages.empty() ? 4096 : std::min(page_sizes.back() * 2, 1u << PAGE_BITS);
            if (need > size) // one text alone, larger than any page
                size = need;
            if (size > (1u << PAGE_BITS) && need <= (1u << PAGE_BITS))
                size = 1u << PAGE_BITS;
            pages.push_back(std::shared_ptr<char[]>(new char[size]));
            page_sizes.push_back(size);
            text_bytes += size;
            used = 0;
        }
        unsigned char *p = reinterpret_cast<unsigned char *>(pages.back().get()) + used;
        if (t.size() >= 0x80) {
            p[0] = uint8_t(0x80 | (t.size() & 0x7F));
            p[1] = uint8_t(t.size() >> 7);
            p[2] = uint8_t(t.size() >> 15);
            std::memcpy(p + 3, t.data(), t.size());
        } else {
            p[0] = uint8_t(t.size());
            if (!t.empty())
                std::memcpy(p + 1, t.data(), t.size());
        }
        places.push_back(uint32_t(pages.size() - 1) << PAGE_BITS | used);
        used += need;
        return true;
    }
    uint64_t bytes() const { return text_bytes + pages.capacity() * 20 + places.bytes(); }
};

// The writer's lookup of a text dictionary: open addressing, each cell the
// code + 1 and the high 32 bits of the text's hash, which also place it (a
// table that grows needs no text again).
struct text_lookup {
    mapped<uint64_t> cells;
    uint32_t count = 0;

    // The code of `t`, added (as pages.count()) when new; UINT32_MAX when it
    // cannot be added.
    uint32_t code(text_pages &pages, std::string_view t)
    {
        if (cells.empty() || uint64_t(count + 1) * 10 > cells.size() * 7)
            grow();
        const uint32_t tag = uint32_t(text_hash(t) >> 32);
        const size_t mask = cells.size() - 1;
        for (size_t i = tag & mask;; i = (i + 1) & mask) {
            const uint64_t s = cells[i];
            if (s == 0) {
                const uint32_t c = pages.count();
                if (c == UINT32_MAX - 1 || !pages.add(t))
                    return UINT32_MAX;
                cells[i] = uint64_t(tag) << 32 | (c + 1);
                ++count;
                return c;
            }
            if (uint32_t(s >> 32) == tag && pages.text(uint32_t(s) - 1) == t)
                return uint32_t(s) - 1;
        }
    }
    void grow()
    {
        mapped<uint64_t> old = std::move(cells);
        cells = mapped<uint64_t>(std::max<size_t>(512, old.size() * 2));
        const size_t mask = cells.size() - 1;
        for (size_t k = 0; k < old.size(); ++k) {
            const uint64_t s = old[k];
            if (!s)
                continue;
            size_t i = size_t(s >> 32) & mask;
            while (cells[i])
                i = (i + 1) & mask;
            cells[i] = s;
        }
    }
    uint64_t bytes() const { return cells.bytes(); }
};

// A test code with its four thresholds (they mostly repeat per code).
struct profile {
    uint32_t test_code = 0;
    int32_t thresholds[4] = {COPY_NO_SECONDS, COPY_NO_SECONDS, COPY_NO_SECONDS, COPY_NO_SECONDS};
    bool operator==(const profile &o) const
    {
        return test_code == o.test_code && std::equal(thresholds, thresholds + 4, o.thresholds);
    }
};
struct profile_hash {
    size_t operator()(const profile &p) const
    {
        uint64_t h = p.test_code;
        for (int32_t t : p.thresholds)
            h = (h ^ uint32_t(t)) * 0x9E3779B97F4A7C15ull;
        return size_t(h ^ (h >> 29));
    }
};

// What an odd stamp's text gives.
struct odd_stamp {
    int64_t seconds = INT64_MIN;
    int64_t day = INT64_MIN;
    uint32_t sound_below = 0; // sound values whose text is below it
    int8_t hour = -1;
    bool equals_sound = false; // collates equal to sound value sound_below
    bool null = false;
};

// One chunk's columns, allocated at its capacity.
struct chunk {
    explicit chunk(uint32_t capacity) : capacity(capacity), block(size_t(capacity) * COLUMNS, true) {}
    uint32_t capacity;
    mapped<uint32_t> block;
    uint32_t *base() const { return block.data(); }
    int32_t *keys() const { return reinterpret_cast<int32_t *>(base()); }
    int32_t *durations(int k) const { return reinterpret_cast<int32_t *>(base() + size_t(capacity) * (1 + k)); }
    uint32_t *stamps() const { return base() + size_t(capacity) * 5; }
    uint32_t *profiles() const { return base() + size_t(capacity) * 6; }
    uint32_t *tubes() const { return base() + size_t(capacity) * 7; }
};

struct chunk_ref {
    std::shared_ptr<chunk> c;
    uint32_t count = 0;
    uint64_t first = 0; // position of its first record
    // Its sound stamps' least and greatest, whether it holds an odd one (or
    // NULL): a stamp range passes over chunks wholly outside.
    uint32_t least_stamp = UINT32_MAX, greatest_stamp = 0;
    bool odd_stamps = false;
    void count_stamp(uint32_t s)
    {
        if (s >= ODD_BASE) {
            odd_stamps = true;
        } else {
            least_stamp = std::min(least_stamp, s);
            greatest_stamp = std::max(greatest_stamp, s);
        }
    }
};

// One record in held form.
struct held {
    int32_t key;
    int32_t durations[4];
    uint32_t stamp, profile, tube;
};

void put(const chunk &c, uint32_t i, const held &h)
{
    c.keys()[i] = h.key;
    for (int k = 0; k < 4; ++k)
        c.durations(k)[i] = h.durations[k];
    c.stamps()[i] = h.stamp;
    c.profiles()[i] = h.profile;
    c.tubes()[i] = h.tube;
}

held get(const chunk &c, uint32_t i)
{
    held h;
    h.key = c.keys()[i];
    for (int k = 0; k < 4; ++k)
        h.durations[k] = c.durations(k)[i];
    h.stamp = c.stamps()[i];
    h.profile = c.profiles()[i];
    h.tube = c.tubes()[i];
    return h;
}

// numhistoric DIV COPY_RANGE_KEYS: the server's DIV truncates toward zero,
// so range 0 holds -(COPY_RANGE_KEYS - 1) .. COPY_RANGE_KEYS - 1.
int64_t range_of(int64_t key) { return key / COPY_RANGE_KEYS; }
int64_t range_first(int64_t r) { return r > 0 ? r * COPY_RANGE_KEYS : r * COPY_RANGE_KEYS - (COPY_RANGE_KEYS - 1); }
int64_t range_last(int64_t r) { return r < 0 ? r * COPY_RANGE_KEYS : r * COPY_RANGE_KEYS + (COPY_RANGE_KEYS - 1); }

// Which value a column orders by: 0 dattat0, 1..4 durations, 5..8
// thresholds, -1 the key; -2 none.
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

} // namespace

bool copy_orders_column(int column) { return ordered_slot(column) >= -1; }

class copy_store_data {
public:
    std::vector<chunk_ref> chunks;
    uint64_t records = 0;
    text_pages tubes, test_codes, odd_texts;
    paged<profile, 1024> profiles;
    paged<odd_stamp, 1024> odd; // odd stamp n (0: NULL)
    std::vector<copy_range_sum> sums; // by range
    uint64_t lookup_bytes = 0;       // the writer's lookups, counted in every version
    bool exact_stamps = true;        // no held odd text outside ASCII
    bool only_empty_odd = true;      // no held odd text but the empty one
    bool collation_emulated = true;  // the column's collation is the one emulated
    uint32_t chunk_records = CHUNK_RECORDS;

    size_t chunk_of(uint64_t position) const
    {
        size_t lo = 0, hi = chunks.size();
        while (hi - lo > 1) {
            const size_t mid = (lo + hi) / 2;
            if (chunks[mid].first <= position)
                lo = mid;
            else
                hi = mid;
        }
        return lo;
    }
    int64_t last_key() const { return records ? chunks.back().c->keys()[chunks.back().count - 1] : INT64_MIN; }
};

namespace {

void fill(const copy_store_data &d, const chunk &c, uint32_t i, copy_record &r)
{
    r.key = c.keys()[i];
    r.tube = c.tubes()[i];
    const profile &p = d.profiles[c.profiles()[i]];
    r.test_code = p.test_code;
    for (int k = 0; k < 4; ++k) {
        r.durations[k] = c.durations(k)[i];
        r.thresholds[k] = p.thresholds[k];
    }
    const uint32_t s = c.stamps()[i];
    if (s < ODD_BASE) {
        r.hour = int(s % 86400 / 3600);
        r.day = int64_t(s / 86400) + JULIAN_1970;
        r.stamp_seconds = s;
    } else {
        const odd_stamp &o = d.odd[s - ODD_BASE];
        r.hour = o.hour;
        r.day = o.day;
        r.stamp_seconds = o.seconds;
    }
}

// The filters made ready for one version: durations by their column,
// thresholds through the profile's verdict.
struct compiled_filters {
    struct duration_bound {
        int k;
        uint32_t lower, span; // value - lower <= span (unsigned)
    };
    std::vector<duration_bound> durations;
    std::vector<uint8_t> profile_ok; // empty: no threshold filter
    bool none_pass = false;

    compiled_filters(const copy_store_data &d, const std::vector<copy_snapshot::range_filter> &filters)
    {
        std::vector<std::pair<int, std::pair<int64_t, int64_t>>> thresholds;
        for (const auto &f : filters) {
            const int slot = ordered_slot(f.column);
            const int64_t lower = std::max<int64_t>(f.lower, 0), upper = std::min<int64_t>(f.upper, INT32_MAX);
            if (slot < 1 || lower > upper) {
                none_pass = true;
                continue;
            }
            if (slot <= 4)
                durations.push_back({slot - 1, uint32_t(lower), uint32_t(upper - lower)});
            else
                thresholds.push_back({slot - 5, {lower, upper}});
        }
        if (!thresholds.empty()) {
            profile_ok.assign(d.profiles.size, 1);
            for (uint32_t p = 0; p < d.profiles.size; ++p)
                for (const auto &[k, b] : thresholds) {
                    const int32_t t = d.profiles[p].thresholds[k];
                    if (t < 0 || t < b.first || t > b.second)
                        profile_ok[p] = 0;
                }
        }
    }
    bool empty() const { return durations.empty() && profile_ok.empty() && !none_pass; }
    // m[i]: 1 when record i of the chunk passes (column by column).
    void mask(const chunk &c, uint32_t count, uint8_t *m) const
    {
        std::memset(m, 1, count);
        for (const duration_bound &b : durations) {
            const int32_t *v = c.durations(b.k);
            const uint32_t lower = b.lower, span = b.span;
            for (uint32_t i = 0; i < count; ++i)
                m[i] &= uint8_t(uint32_t(v[i]) - lower <= span);
        }
        if (!profile_ok.empty()) {
            const uint32_t *p = c.profiles();
            for (uint32_t i = 0; i < count; ++i)
                m[i] &= profile_ok[p[i]];
        }
    }
};

inline uint32_t biased(int32_t key) { return uint32_t(key) ^ 0x80000000u; }
inline int64_t unbiased(uint64_t item) { return int32_t(uint32_t(item) ^ 0x80000000u); }

// Sorts items by their high 32 bits, stably (11 bits a pass, passes whose
// digit is the same for every item skipped). False when stopped.
bool radix_sort_high(std::vector<uint64_t> &items, const std::function<bool()> &stop)
{
    const size_t n = items.size();
    if (n < 2)
        return true;
    constexpr int BITS = 11, BUCKETS = 1 << BITS;
    std::vector<uint32_t> counts(size_t(3) * BUCKETS, 0);
    for (uint64_t v : items) {
        const uint32_t h = uint32_t(v >> 32);
        ++counts[h & (BUCKETS - 1)];
        ++counts[BUCKETS + (h >> BITS & (BUCKETS - 1))];
        ++counts[2 * BUCKETS + (h >> (2 * BITS))];
    }
    std::vector<uint64_t> other(n);
    for (int pass = 0; pass < 3; ++pass) {
        uint32_t *c = counts.data() + size_t(pass) * BUCKETS;
        if (std::any_of(c, c + BUCKETS, [n](uint32_t x) { return x == n; }))
            continue;
        if (stop && stop())
            return false;
        uint32_t sum = 0;
        for (int b = 0; b < BUCKETS; ++b) {
            const uint32_t x = c[b];
            c[b] = sum;
            sum += x;
        }
        const int shift = 32 + pass * BITS;
        for (uint64_t v : items)
            other[c[(v >> shift) & (BUCKETS - 1)]++] = v;
        items.swap(other);
    }
    return true;
}

// The ordering values of a version: per record a 32-bit value that orders
// as the server does (ties by key), for durations and thresholds; dattat0's
// sound stamps by their seconds, odd ones apart (odd_rank).
struct order_values {
    int slot;
    std::vector<uint32_t> profile_value; // thresholds: value + 1 per profile
    // dattat0: each odd stamp's rank among the odd texts in the collation
    // (equal texts, equal ranks; NULL 0).
    std::vector<uint32_t> odd_rank;

    order_values(const copy_store_data &d, int slot) : slot(slot)
    {
        if (slot >= 5) {
            profile_value.resize(d.profiles.size);
            for (uint32_t p = 0; p < d.profiles.size; ++p)
                profile_value[p] = uint32_t(d.profiles[p].thresholds[slot - 5] + 1);
        } else if (slot == 0) {
            std::vector<uint32_t> ids(d.odd.size);
            for (uint32_t i = 0; i < d.odd.size; ++i)
                ids[i] = i;
            auto text = [&](uint32_t id) { return d.odd_texts.text(id - 1); };
            std::sort(ids.begin(), ids.end(), [&](uint32_t a, uint32_t b) {
                if (a == 0 || b == 0)
                    return a == 0 && b != 0;
                return collate(text(a), text(b)) < 0;
            });
            odd_rank.resize(d.odd.size);
            uint32_t rank = 0;
            for (size_t i = 0; i < ids.size(); ++i) {
                if (i > 0 && (ids[i - 1] == 0 || collate(text(ids[i - 1]), text(ids[i])) != 0))
                    ++rank;
                odd_rank[ids[i]] = rank;
            }
        }
    }
    // Durations and thresholds.
    uint32_t value(const chunk &c, uint32_t i) const
    {
        if (slot <= 4)
            return uint32_t(c.durations(slot - 1)[i] + 1);
        return profile_value[c.profiles()[i]];
    }
};

// Merges the sorted sound stamps' items (seconds, key) with the sorted odd
// ones' (rank, key) into keys in the column's order, ascending.
void merge_stamps(const copy_store_data &d, const std::vector<uint32_t> &odd_of_rank,
                  const std::vector<uint64_t> &sound, const std::vector<uint64_t> &odd, std::vector<int64_t> &out,
                  size_t limit)
{
    size_t i = 0, j = 0;
    out.reserve(std::min(limit, sound.size() + odd.size()));
    while (out.size() < limit && (i < sound.size() || j < odd.size())) {
        bool take_odd;
        if (j == odd.size()) {
            take_odd = false;
        } else if (i == sound.size()) {
            take_odd = true;
        } else {
            const odd_stamp &o = d.odd[odd_of_rank[uint32_t(odd[j] >> 32)]];
            const uint32_t s = uint32_t(sound[i] >> 32);
            if (o.null || o.sound_below < s)
                take_odd = true;
            else if (o.sound_below > s)
                take_odd = false;
            else if (o.equals_sound)
                take_odd = uint32_t(odd[j]) < uint32_t(sound[i]);
            else
                take_odd = true;
        }
        out.push_back(unbiased(take_odd ? odd[j++] : sound[i++]));
    }
}

} // namespace

// ---- Reading a version -------------------------------------------------------

bool copy_snapshot::empty() const { return records() == 0; }
uint64_t copy_snapshot::records() const { return d_ ? d_->records : 0; }

int64_t copy_snapshot::largest_key() const
{
    return d_ ? d_->last_key() : INT64_MIN;
}

copy_record copy_snapshot::at(uint64_t i) const
{
    copy_record r;
    if (i >= records())
        return r;
    const chunk_ref &c = d_->chunks[d_->chunk_of(i)];
    fill(*d_, *c.c, uint32_t(i - c.first), r);
    return r;
}

void copy_snapshot::for_each_block(const std::function<bool(const copy_record *, size_t)> &f) const
{
    if (!d_)
        return;
    copy_record buffer[COPY_BLOCK_RECORDS];
    size_t n = 0;
    for (const chunk_ref &r : d_->chunks)
        for (uint32_t i = 0; i < r.count; ++i) {
            fill(*d_, *r.c, i, buffer[n++]);
            if (n == COPY_BLOCK_RECORDS) {
                if (!f(buffer, n))
                    return;
                n = 0;
            }
        }
    if (n)
        f(buffer, n);
}

void copy_snapshot::for_each(const std::function<bool(const copy_record &)> &f) const
{
    for_each_block([&](const copy_record *r, size_t n) {
        for (size_t i = 0; i < n; ++i)
            if (!f(r[i]))
                return false;
        return true;
    });
}

void copy_snapshot::for_each_block_in_stamp_range(
    const QByteArray &lower, const QByteArray &upper,
    const std::function<bool(const copy_record *, size_t)> &f) const
{
    if (!d_ || d_->records == 0)
        return;
    const std::string_view lo(lower.constData(), size_t(lower.size())), up(upper.constData(), size_t(upper.size()));
    // Sound stamps within: first..last (by their seconds); odd ones by their text.
    const uint32_t first = first_sound_not_below(lo);
    const uint32_t end = first_sound_above(up);
    const uint32_t span = end > first ? end - first - 1 : 0;
    const bool any_sound = end > first;
    std::vector<uint8_t> odd_in(d_->odd.size, 0);
    for (uint32_t o = 1; o < d_->odd.size; ++o) {
        const std::string_view t = d_->odd_texts.text(o - 1);
        odd_in[o] = collate(t, lo) >= 0 && collate(t, up) <= 0;
    }
    copy_record buffer[COPY_BLOCK_RECORDS];
    size_t n = 0;
    const bool any_odd = std::find(odd_in.begin(), odd_in.end(), 1) != odd_in.end();
    for (const chunk_ref &r : d_->chunks) {
        if ((!r.odd_stamps || !any_odd) &&
            (!any_sound || r.least_stamp > r.greatest_stamp || r.greatest_stamp < first || r.least_stamp >= end))
            continue; // nothing of it within
        const uint32_t *stamps = r.c->stamps();
        for (uint32_t i = 0; i < r.count; ++i) {
            const uint32_t s = stamps[i];
            if (s < ODD_BASE ? !(any_sound && s - first <= span) : !odd_in[s - ODD_BASE])
                continue;
            fill(*d_, *r.c, i, buffer[n++]);
            if (n == COPY_BLOCK_RECORDS) {
                if (!f(buffer, n))
                    return;
                n = 0;
            }
        }
    }
    if (n)
        f(buffer, n);
}

void copy_snapshot::for_each_in_stamp_range(const QByteArray &lower, const QByteArray &upper,
                                             const std::function<bool(const copy_record &)> &f) const
{
    for_each_block_in_stamp_range(lower, upper, [&](const copy_record *r, size_t n) {
        for (size_t i = 0; i < n; ++i)
            if (!f(r[i]))
                return false;
        return true;
    });
}

// Under another collation sound stamps still order by their seconds (one
// form, digits at the same places), NULL first and the empty text before
// every other: only other odd texts are then out of reach.
bool copy_snapshot::stamp_order_exact() const
{
    return !d_ || (d_->collation_emulated ? d_->exact_stamps : d_->only_empty_odd);
}

bool copy_snapshot::stamp_range_exact(const QByteArray &lower, const QByteArray &upper) const
{
    const std::string_view lo(lower.constData(), size_t(lower.size())), up(upper.constData(), size_t(upper.size()));
    if (!d_ || d_->collation_emulated)
        return stamp_order_exact() && ascii(lo) && ascii(up);
    const int64_t a = stamp_seconds_of(lo), b = stamp_seconds_of(up);
    return d_->only_empty_odd && a >= 0 && a < ODD_BASE && b >= 0 && b < ODD_BASE;
}

namespace {

// The keys of the records within the filters, in key order.
// The count of records within the filters.
uint64_t count_passing(const copy_store_data &d, const compiled_filters &cf)
{
    if (cf.none_pass)
        return 0;
    if (cf.empty())
        return d.records;
    std::vector<uint8_t> m(d.chunk_records);
    uint64_t n = 0;
    for (const chunk_ref &r : d.chunks) {
        cf.mask(*r.c, r.count, m.data());
        uint32_t k = 0;
        for (uint32_t i = 0; i < r.count; ++i)
            k += m[i];
        n += k;
    }
    return n;
}

bool filtered_keys(const copy_store_data &d, const compiled_filters &cf, const std::function<bool()> &stop,
                   std::vector<int64_t> &out)
{
    if (cf.none_pass)
        return true;
    if (cf.empty()) {
        out.resize(d.records);
        size_t n = 0;
        for (const chunk_ref &r : d.chunks) {
            if (stop && stop())
                return false;
            const int32_t *keys = r.c->keys();
            for (uint32_t i = 0; i < r.count; ++i)
                out[n + i] = keys[i];
            n += r.count;
        }
        return true;
    }
    // The count first (a mask is cheap), so that the keys are written once
    // into a vector of their size.
    const size_t total = count_passing(d, cf);
    if (stop && stop())
        return false;
    std::vector<uint8_t> m(d.chunk_records);
    out.resize(total + 1); // one more: the last record's key is written before it is counted
    int64_t *o = out.data();
    size_t n = 0;
    for (const chunk_ref &r : d.chunks) {
        if (stop && stop())
            return false;
        const int32_t *keys = r.c->keys();
        cf.mask(*r.c, r.count, m.data());
        for (uint32_t i = 0; i < r.count; ++i) {
            o[n] = keys[i];
            n += m[i];
        }
    }
    out.resize(total);
    return true;
}

// Backwards (last key first) when `backwards`.
template <typename Value>
bool collect(const copy_store_data &d, const compiled_filters &cf, const std::function<bool()> &stop, Value value,
             bool backwards = false)
{
    if (cf.none_pass)
        return true;
    std::vector<uint8_t> m(cf.empty() ? 0 : d.chunk_records);
    for (size_t k = 0; k < d.chunks.size(); ++k) {
        if (stop && stop())
            return false;
        const chunk_ref &r = d.chunks[backwards ? d.chunks.size() - 1 - k : k];
        const chunk &c = *r.c;
        const int32_t *keys = c.keys();
        if (!cf.empty())
            cf.mask(c, r.count, m.data());
        for (uint32_t j = 0; j < r.count; ++j) {
            const uint32_t i = backwards ? r.count - 1 - j : j;
            if (cf.empty() || m[i])
                value(c, i, keys[i]);
        }
    }
    return true;
}

} // namespace

std::vector<int64_t> copy_snapshot::ordered_keys(int column, bool descending, const std::vector<range_filter> &filters,
                                                 const std::function<bool()> &stop) const
{
    return first_keys(column, descending, filters, SIZE_MAX, stop);
}

std::vector<int64_t> copy_snapshot::first_keys(int column, bool descending, const std::vector<range_filter> &filters,
                                               size_t n, const std::function<bool()> &stop) const
{
    std::vector<int64_t> keys;
    const int slot = ordered_slot(column);
    if (!d_ || slot < -1 || n == 0)
        return keys;
    const copy_store_data &d = *d_;
    const compiled_filters cf(d, filters);
    // A first page by a bounded heap; more by the whole order.
    const bool whole = n >= d.records || n > 65536;
    if (slot == -1) {
        if (n >= d.records) {
            if (!filtered_keys(d, cf, stop, keys))
                return {};
            if (descending)
                std::reverse(keys.begin(), keys.end());
            return keys;
        }
        // The first n keys within: from the first key, or from the last.
        keys.reserve(std::min<size_t>(n, 65536));
        std::vector<uint8_t> m(cf.empty() ? 0 : d.chunk_records);
        for (size_t k = 0; k < d.chunks.size() && keys.size() < n && !cf.none_pass; ++k) {
            if (stop && stop())
                return {};
            const chunk_ref &r = d.chunks[descending ? d.chunks.size() - 1 - k : k];
            if (!cf.empty())
                cf.mask(*r.c, r.count, m.data());
            for (uint32_t j = 0; j < r.count && keys.size() < n; ++j) {
                const uint32_t i = descending ? r.count - 1 - j : j;
                if (cf.empty() || m[i])
                    keys.push_back(r.c->keys()[i]);
            }
        }
        return keys;
    }
    const order_values ov(d, slot);
    std::vector<uint64_t> sound, odd;
    if (!whole) {
        // A first page: the records up to the n-th value only.
        return keys = [&] {
            std::vector<int64_t> page;
            // Values are mapped so that the page is always the smallest: a
            // descending order takes the complements.
            const uint32_t flip = descending ? 0xFFFFFFFFu : 0;
            auto item_of = [&](uint32_t v, int32_t key) {
                return uint64_t(v ^ flip) << 32 | (biased(key) ^ flip);
            };
            auto smallest = [&](std::vector<uint64_t> &items) {
                if (items.size() > n) {
                    std::nth_element(items.begin(), items.begin() + std::ptrdiff_t(n - 1), items.end());
                    items.resize(n);
                }
                std::sort(items.begin(), items.end());
                for (uint64_t &v : items)
                    v ^= uint64_t(flip) << 32 | flip;
            };
            // One pass keeping the n smallest items in a heap (its top the
            // greatest); a descending order goes from the last key, where
            // stamps are mostly the latest, so that few enter the heap.
            sound.reserve(n);
            const bool stopped = !collect(d, cf, stop, [&](const chunk &c, uint32_t i, int32_t key) {
                uint32_t v;
                if (slot == 0) {
                    v = c.stamps()[i];
                    if (v >= ODD_BASE) {
                        odd.push_back(item_of(ov.odd_rank[v - ODD_BASE], key));
                        return;
                    }
                } else {
                    v = ov.value(c, i);
                }
                const uint64_t item = item_of(v, key);
                if (sound.size() < n) {
                    sound.push_back(item);
                    std::push_heap(sound.begin(), sound.end());
                } else if (item < sound.front()) {
                    std::pop_heap(sound.begin(), sound.end());
                    sound.back() = item;
                    std::push_heap(sound.begin(), sound.end());
                }
            }, descending);
            if (stopped)
                return std::vector<int64_t>();
            smallest(sound);
            if (slot != 0) {
                for (uint64_t v : sound)
                    page.push_back(unbiased(v));
                return page;
            }
            smallest(odd);
            std::vector<uint32_t> odd_of_rank(d.odd.size);
            for (uint32_t o = 0; o < d.odd.size; ++o)
                odd_of_rank[ov.odd_rank[o]] = o;
            if (!descending) {
                merge_stamps(d, odd_of_rank, sound, odd, page, n);
            } else {
                // The largest n of both, merged ascending, then the last n reversed.
                std::reverse(sound.begin(), sound.end());
                std::reverse(odd.begin(), odd.end());
                merge_stamps(d, odd_of_rank, sound, odd, page, SIZE_MAX);
                std::reverse(page.begin(), page.end());
                if (page.size() > n)
                    page.resize(n);
            }
            return page;
        }();
    }
    bool done;
    sound.reserve(cf.empty() ? d.records : count_passing(d, cf));
    if (slot == 0) {
        done = collect(d, cf, stop, [&](const chunk &c, uint32_t i, int32_t key) {
            const uint32_t s = c.stamps()[i];
            if (s < ODD_BASE)
                sound.push_back(uint64_t(s) << 32 | biased(key));
            else
                odd.push_back(uint64_t(ov.odd_rank[s - ODD_BASE]) << 32 | biased(key));
        });
    } else {
        done = collect(d, cf, stop, [&](const chunk &c, uint32_t i, int32_t key) {
            sound.push_back(uint64_t(ov.value(c, i)) << 32 | biased(key));
        });
    }
    if (!done || !radix_sort_high(sound, stop) || !radix_sort_high(odd, stop))
        return {};
    if (slot == 0) {
        std::vector<uint32_t> odd_of_rank(d.odd.size);
        for (uint32_t o = 0; o < d.odd.size; ++o)
            odd_of_rank[ov.odd_rank[o]] = o;
        merge_stamps(d, odd_of_rank, sound, odd, keys, SIZE_MAX);
    } else {
        keys.resize(sound.size());
        for (size_t i = 0; i < sound.size(); ++i)
            keys[i] = unbiased(sound[i]);
    }
    if (stop && stop())
        return {};
    if (descending)
        std::reverse(keys.begin(), keys.end());
    if (keys.size() > n)
        keys.resize(n);
    return keys;
}

uint64_t copy_snapshot::count_within(const std::vector<range_filter> &filters) const
{
    if (!d_)
        return 0;
    return count_passing(*d_, compiled_filters(*d_, filters));
}

QByteArray copy_snapshot::test_code_text(uint32_t code) const
{
    if (!d_ || code >= d_->test_codes.count())
        return {};
    const std::string_view t = d_->test_codes.text(code);
    return QByteArray(t.data(), qsizetype(t.size()));
}

QByteArray copy_snapshot::tube_text(uint32_t code) const
{
    if (!d_ || code >= d_->tubes.count())
        return {};
    const std::string_view t = d_->tubes.text(code);
    return QByteArray(t.data(), qsizetype(t.size()));
}

uint32_t copy_snapshot::test_codes() const { return d_ ? d_->test_codes.count() : 0; }
uint32_t copy_snapshot::tubes() const { return d_ ? d_->tubes.count() : 0; }
std::vector<copy_range_sum> copy_snapshot::range_sums() const { return d_ ? d_->sums : std::vector<copy_range_sum>(); }

uint64_t copy_snapshot::bytes() const
{
    if (!d_)
        return 0;
    const copy_store_data &d = *d_;
    uint64_t n = sizeof(copy_store_data) + d.chunks.capacity() * sizeof(chunk_ref) +
                 d.sums.capacity() * sizeof(copy_range_sum) + d.lookup_bytes;
    for (const chunk_ref &r : d.chunks)
        n += sizeof(chunk) + 32 + r.c->block.bytes();
    n += d.tubes.bytes() + d.test_codes.bytes() + d.odd_texts.bytes() + d.profiles.bytes() + d.odd.bytes();
    return n;
}

// ---- Writing -----------------------------------------------------------------

struct copy_store::state {
    std::shared_ptr<copy_store_data> work = std::make_shared<copy_store_data>();
    mutable std::shared_ptr<const copy_store_data> published;
    text_lookup tube_lookup, code_lookup, odd_lookup;
    std::unordered_map<profile, uint32_t, profile_hash> profile_lookup;
    uint32_t last_tube = UINT32_MAX; // the last record's
    // Per test code, the threshold texts of its last record (up to 15 bytes
    // each) and their profile.
    struct code_thresholds {
        char texts[4][15];
        int8_t lengths[4] = {-1, -1, -1, -1}; // -1: NULL or too long to keep
        bool kept = false;
        uint32_t profile = UINT32_MAX;
        bool same_texts(const copy_source_record &r) const
        {
            if (!kept)
                return false;
            for (int k = 0; k < 4; ++k) {
                const bool null = r.null_thresholds[k] || !r.thresholds[k].data();
                if (null ? lengths[k] != -2
                         : (lengths[k] != int(r.thresholds[k].size()) ||
                            std::memcmp(texts[k], r.thresholds[k].data(), r.thresholds[k].size()) != 0))
                    return false;
            }
            return true;
        }
        void keep(const copy_source_record &r, uint32_t p)
        {
            kept = true;
            profile = p;
            for (int k = 0; k < 4; ++k) {
                const bool null = r.null_thresholds[k] || !r.thresholds[k].data();
                if (null) {
                    lengths[k] = -2;
                } else if (r.thresholds[k].size() <= sizeof texts[k]) {
                    lengths[k] = int8_t(r.thresholds[k].size());
                    std::memcpy(texts[k], r.thresholds[k].data(), r.thresholds[k].size());
                } else {
                    kept = false; // too long to keep: read each time
                }
            }
        }
    };
    std::vector<code_thresholds> last_of_code;
    // Test codes of up to 7 bytes by their bytes and length, before the lookup.
    uint64_t short_keys[256] = {};
    uint32_t short_codes[256] = {};
    uint32_t short_code(text_pages &pages, std::string_view t)
    {
        if (t.size() > 7)
            return code_lookup.code(pages, t);
        uint64_t key = uint64_t(t.size() + 1) << 56;
        std::memcpy(&key, t.data(), t.size());
        key |= uint64_t(t.size() + 1) << 56;
        const size_t i = size_t((key * 0x9E3779B97F4A7C15ull) >> 56);
        if (short_keys[i] == key)
            return short_codes[i];
        const uint32_t c = code_lookup.code(pages, t);
        if (c != UINT32_MAX) {
            short_keys[i] = key;
            short_codes[i] = c;
        }
        return c;
    }
    QString refusal;

    state() { work->odd.push_back(odd_stamp{INT64_MIN, INT64_MIN, 0, -1, false, true}); }
    void changed()
    {
        published.reset();
        work->lookup_bytes = tube_lookup.bytes() + code_lookup.bytes() + odd_lookup.bytes() +
                             last_of_code.capacity() * sizeof(code_thresholds) +
                             profile_lookup.size() * (sizeof(profile) + 24) +
                             profile_lookup.bucket_count() * sizeof(void *);
    }
    bool hold(const copy_source_record &r, held &h);
    bool check_keys(const copy_source_record *records, size_t n, int64_t above);
};

bool copy_store::state::check_keys(const copy_source_record *records, size_t n, int64_t above)
{
    for (size_t i = 0; i < n; ++i) {
        if (records[i].key < INT32_MIN || records[i].key > INT32_MAX) {
            refusal = QStringLiteral("a key does not fit 32 bits: %1").arg(records[i].key);
            return false;
        }
        if (records[i].key <= above) {
            refusal = QStringLiteral("keys out of order at %1").arg(records[i].key);
            return false;
        }
        above = records[i].key;
    }
    return true;
}

bool copy_store::state::hold(const copy_source_record &r, held &h)
{
    copy_store_data &d = *work;
    auto view = [](std::string_view t, bool null) { return null || !t.data() ? std::string_view("", 0) : t; };
    h.key = int32_t(r.key);
    for (int k = 0; k < 4; ++k)
        h.durations[k] = seconds_or_none(r.durations[k], r.null_durations[k]);
    // Records of one tube mostly come together.
    const std::string_view tube = view(r.tube, r.null_tube);
    if (last_tube != UINT32_MAX && d.tubes.text(last_tube) == tube)
        h.tube = last_tube;
    else
        h.tube = last_tube = tube_lookup.code(d.tubes, tube);
    profile p;
    p.test_code = short_code(d.test_codes, view(r.test_code, r.null_test_code));
    if (h.tube == UINT32_MAX || p.test_code == UINT32_MAX) {
        refusal = QStringLiteral("the dictionaries are full");
        return false;
    }
    // Thresholds mostly repeat per test code: the texts of its last
    // profile first, then its value.
    if (last_of_code.size() <= p.test_code)
        last_of_code.resize(size_t(p.test_code) + 1);
    code_thresholds &last = last_of_code[p.test_code];
    if (last.same_texts(r)) {
        h.profile = last.profile;
    } else {
        for (int k = 0; k < 4; ++k)
            p.thresholds[k] = seconds_or_none(r.thresholds[k], r.null_thresholds[k]);
        if (last.profile != UINT32_MAX && d.profiles[last.profile] == p) {
            h.profile = last.profile;
        } else {
            const auto [it, added] = profile_lookup.emplace(p, d.profiles.size);
            if (added)
                d.profiles.push_back(p);
            h.profile = it->second;
        }
        last.keep(r, h.profile);
    }
    if (r.null_stamp || !r.stamp.data()) {
        h.stamp = ODD_BASE;
        return true;
    }
    const int64_t seconds = stamp_seconds_of(r.stamp);
    if (seconds >= 0 && seconds < ODD_BASE) {
        h.stamp = uint32_t(seconds);
        return true;
    }
    const uint32_t before = d.odd_texts.count();
    const uint32_t code = odd_lookup.code(d.odd_texts, r.stamp);
    if (code == UINT32_MAX || code + 1 > MAX_ODD) {
        refusal = QStringLiteral("too many odd stamps");
        return false;
    }
    if (code == before) {
        odd_stamp o;
        o.seconds = seconds;
        o.day = stamp_text_day(r.stamp);
        o.hour = int8_t(stamp_text_hour(r.stamp));
        o.sound_below = first_sound_not_below(r.stamp);
        o.equals_sound = o.sound_below < ODD_BASE && collate_with_sound(o.sound_below, r.stamp) == 0;
        d.odd.push_back(o);
        if (!ascii(r.stamp))
            d.exact_stamps = false;
        if (!r.stamp.empty())
            d.only_empty_odd = false;
    }
    h.stamp = ODD_BASE + code + 1;
    return true;
}

copy_store::copy_store(uint32_t chunk_records) : s_(std::make_unique<state>())
{
    if (chunk_records)
        s_->work->chunk_records = std::min(chunk_records, CHUNK_RECORDS);
}
copy_store::~copy_store() = default;

namespace {

void add_to_sums(std::vector<copy_range_sum> &sums, int64_t key, uint64_t checksum)
{
    const int64_t range = range_of(key);
    if (!sums.empty() && sums.back().range == range) {
        ++sums.back().count;
        sums.back().checksum += checksum;
        return;
    }
    auto it = std::lower_bound(sums.begin(), sums.end(), range,
                               [](const copy_range_sum &s, int64_t r) { return s.range < r; });
    if (it == sums.end() || it->range != range)
        it = sums.insert(it, copy_range_sum{range, 0, 0, true});
    ++it->count;
    it->checksum += checksum;
}

// Appends held records to the version's last chunk (in place, past every
// published end) or to new ones.
void append_held(copy_store_data &d, const held *h, size_t n)
{
    while (n > 0) {
        if (d.chunks.empty() || d.chunks.back().count == d.chunk_records)
            d.chunks.push_back(chunk_ref{std::make_shared<chunk>(std::min(FIRST_CHUNK_RECORDS, d.chunk_records)), 0,
                                         d.records});
        chunk_ref &last = d.chunks.back();
        if (last.count == last.c->capacity) {
            // Grown by a copy: versions published keep the old one.
            auto bigger = std::make_shared<chunk>(std::min(d.chunk_records, last.c->capacity * 2));
            for (int col = 0; col < COLUMNS; ++col)
                std::memcpy(bigger->base() + size_t(bigger->capacity) * col,
                            last.c->base() + size_t(last.c->capacity) * col, size_t(last.count) * 4);
            last.c = bigger;
        }
        const uint32_t room = std::min<uint64_t>(last.c->capacity - last.count, n);
        for (uint32_t i = 0; i < room; ++i) {
            put(*last.c, last.count + i, h[i]);
            last.count_stamp(h[i].stamp);
        }
        last.count += room;
        d.records += room;
        h += room;
        n -= room;
    }
}

} // namespace

bool copy_store::append(const copy_source_record *records, size_t n, const uint64_t *checksums)
{
    copy_store_data &d = *s_->work;
    int64_t above = d.records ? d.last_key() : int64_t(INT32_MIN) - 1;
    std::vector<held> h(n);
    // One pass over what was given; on a refusal, dictionary entries added
    // stay (harmless), nothing else changed.
    for (size_t i = 0; i < n; ++i) {
        if (!s_->check_keys(records + i, 1, above) || !s_->hold(records[i], h[i])) {
            s_->changed();
            return false;
        }
        above = records[i].key;
    }
    for (size_t i = 0; i < n; ++i)
        add_to_sums(d.sums, h[i].key, checksums ? checksums[i] : 0);
    append_held(d, h.data(), n);
    s_->changed();
    return true;
}

bool copy_store::replace_range(int64_t first, int64_t last, const copy_source_record *records, size_t n,
                               const uint64_t *checksums)
{
    first = std::max<int64_t>(first, INT32_MIN);
    last = std::min<int64_t>(last, INT32_MAX);
    if (first > last) {
        s_->refusal = QStringLiteral("an empty range");
        return false;
    }
    if (!s_->check_keys(records, n, first - 1))
        return false;
    if (n && records[n - 1].key > last) {
        s_->refusal = QStringLiteral("a key beyond the range: %1").arg(records[n - 1].key);
        return false;
    }
    std::vector<held> fresh(n);
    for (size_t i = 0; i < n; ++i)
        if (!s_->hold(records[i], fresh[i])) {
            s_->changed();
            return false;
        }
    copy_store_data &d = *s_->work;
    // The chunks that hold keys of the range, or where its records go.
    size_t a = 0;
    while (a < d.chunks.size() && d.chunks[a].c->keys()[d.chunks[a].count - 1] < first)
        ++a;
    size_t b = a;
    while (b < d.chunks.size() && d.chunks[b].c->keys()[0] <= last)
        ++b;
    if (a == b) { // none holds a key of the range: the chunk before it takes them
        if (a > 0)
            --a;
        else if (b < d.chunks.size())
            ++b;
    }
    std::vector<held> rows;
    std::vector<uint64_t> removed_per_sum(d.sums.size(), 0);
    auto sum_index = [&](int64_t key) {
        return size_t(std::lower_bound(d.sums.begin(), d.sums.end(), range_of(key),
                                       [](const copy_range_sum &s, int64_t r) { return s.range < r; }) -
                      d.sums.begin());
    };
    bool inserted = false;
    for (size_t c = a; c < b; ++c) {
        const chunk &ch = *d.chunks[c].c;
        for (uint32_t i = 0; i < d.chunks[c].count; ++i) {
            const int32_t key = ch.keys()[i];
            if (key < first) {
                rows.push_back(get(ch, i));
                continue;
            }
            if (!inserted) {
                rows.insert(rows.end(), fresh.begin(), fresh.end());
                inserted = true;
            }
            if (key <= last)
                ++removed_per_sum[sum_index(key)];
            else
                rows.push_back(get(ch, i));
        }
    }
    if (!inserted)
        rows.insert(rows.end(), fresh.begin(), fresh.end());
    // The figures: a range wholly inside takes the new ones; one partly
    // covered keeps a known checksum only when nothing of it was removed.
    for (size_t i = 0; i < d.sums.size(); ++i) {
        copy_range_sum &s = d.sums[i];
        const int64_t lo = range_first(s.range), hi = range_last(s.range);
        if (hi < first || lo > last)
            continue;
        if (first <= lo && last >= hi) {
            s.count = 0;
            s.checksum = 0;
            s.checksum_known = true;
        } else {
            s.count -= removed_per_sum[i];
            if (removed_per_sum[i])
                s.checksum_known = false;
        }
    }
    for (size_t i = 0; i < n; ++i)
        add_to_sums(d.sums, records[i].key, checksums ? checksums[i] : 0);
    d.sums.erase(std::remove_if(d.sums.begin(), d.sums.end(), [](const copy_range_sum &s) { return s.count == 0; }),
                 d.sums.end());
    // New chunks for [a, b): full ones, the last (when it ends the version)
    // at full capacity to take appends.
    std::vector<chunk_ref> made;
    uint64_t position = a < d.chunks.size() ? d.chunks[a].first : d.records;
    const bool at_end = b == d.chunks.size();
    for (size_t i = 0; i < rows.size(); i += d.chunk_records) {
        const uint32_t count = uint32_t(std::min<size_t>(d.chunk_records, rows.size() - i));
        const bool last_chunk = at_end && i + d.chunk_records >= rows.size();
        auto c = std::make_shared<chunk>(last_chunk ? d.chunk_records : count);
        for (uint32_t j = 0; j < count; ++j)
            put(*c, j, rows[i + j]);
        chunk_ref r{c, count, position};
        for (uint32_t j = 0; j < count; ++j)
            r.count_stamp(rows[i + j].stamp);
        made.push_back(r);
        position += count;
    }
    d.chunks.erase(d.chunks.begin() + std::ptrdiff_t(a), d.chunks.begin() + std::ptrdiff_t(b));
    d.chunks.insert(d.chunks.begin() + std::ptrdiff_t(a), made.begin(), made.end());
    for (size_t c = a + made.size(); c < d.chunks.size(); ++c) {
        d.chunks[c].first = position;
        position += d.chunks[c].count;
    }
    d.records = position;
    s_->changed();
    return true;
}

void copy_store::clear()
{
    const uint32_t chunk_records = s_->work->chunk_records;
    s_ = std::make_unique<state>();
    s_->work->chunk_records = chunk_records;
}

copy_snapshot copy_store::snapshot() const
{
    if (!s_->published)
        s_->published = std::make_shared<const copy_store_data>(*s_->work);
    copy_snapshot s;
    s.d_ = s_->published;
    return s;
}

QString copy_store::refusal() const { return s_->refusal; }

void copy_store::set_stamp_collation(const QByteArray &name)
{
    static const char *const emulated[] = {"utf8mb4_general_ci", "utf8mb3_general_ci", "utf8_general_ci"};
    s_->work->collation_emulated =
        std::any_of(std::begin(emulated), std::end(emulated), [&](const char *e) { return name == e; });
    s_->changed();
}
