#include "reports/reportengine.h"

#include "kit/text.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>

namespace {

// Distinct texts (tubes, test codes) numbered in order of arrival. The texts
// live one after another in blocks of an arena (32-bit length, bytes); an
// open-addressing table of numbers tagged with hash bits finds them without
// an allocation per text, and the last text met is answered at once (a
// tube's tests arrive together). Nothing here grows by copying everything at
// once but the table, which is kept at most three quarters full.
class text_numbers {
public:
    // The number of the text; *added tells whether it is new.
    uint32_t number(std::string_view text, bool *added)
    {
        if (last_ != NONE && text == last_text_) {
            *added = false;
            return last_;
        }
        if ((offsets_.size() + 1) * 4 > slots_.size() * 3)
            grow();
        const uint64_t h = hash(text);
        const uint64_t tag = h >> 32;
        const size_t mask = slots_.size() - 1;
        for (size_t i = size_t(h) & mask;; i = (i + 1) & mask) {
            const uint64_t slot = slots_[i];
            if (slot == 0) {
                const uint32_t n = uint32_t(offsets_.size());
                offsets_.push_back(store(text));
                slots_[i] = (tag << 32) | (uint64_t(n) + 1);
                *added = true;
                return remember(n);
            }
            const uint32_t n = uint32_t(slot & 0xFFFFFFFFu) - 1;
            if ((slot >> 32) == tag && text_of(n) == text) {
                *added = false;
                return remember(n);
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
        last_ = NONE;
        last_text_ = {};
    }

private:
    static constexpr size_t BLOCK = size_t(1) << 20;
    static constexpr uint32_t NONE = 0xFFFFFFFFu;

    uint32_t remember(uint32_t n)
    {
        last_ = n;
        last_text_ = text_of(n); // in the arena, which never moves a stored text
        return n;
    }

    // Appends a text to the arena; its place as (block << 32) | offset.
    uint64_t store(std::string_view text)
    {
        const size_t need = sizeof(uint32_t) + text.size();
        if (blocks_.empty() || blocks_.back().size() + need > blocks_.back().capacity()) {
            blocks_.emplace_back();
            blocks_.back().reserve(std::max(BLOCK, need));
        }
        std::string &block = blocks_.back();
        const uint64_t at = (uint64_t(blocks_.size() - 1) << 32) | block.size();
        const uint32_t len = uint32_t(text.size());
        block.append(reinterpret_cast<const char *>(&len), sizeof len);
        block.append(text.data(), text.size());
        return at;
    }

    // Eight bytes at a time, then the rest, each folded by a multiply.
    static uint64_t hash(std::string_view text)
    {
        const char *p = text.data();
        size_t n = text.size();
        uint64_t h = 0x9E3779B97F4A7C15ull ^ n;
        for (; n >= 8; p += 8, n -= 8) {
            uint64_t w;
            std::memcpy(&w, p, 8);
            h = (h ^ w) * 0xBF58476D1CE4E5B9ull;
            h ^= h >> 31;
        }
        if (n > 0) {
            uint64_t w = 0;
            std::memcpy(&w, p, n);
            h = (h ^ w) * 0x94D049BB133111EBull;
        }
        h = (h ^ (h >> 32)) * 0xBF58476D1CE4E5B9ull;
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
            size_t i = size_t(hash(text_of(uint32_t(slot & 0xFFFFFFFFu) - 1))) & mask;
            while (slots_[i] != 0)
                i = (i + 1) & mask;
            slots_[i] = slot;
        }
    }

    std::vector<uint64_t> slots_;
    std::deque<uint64_t> offsets_;
    std::vector<std::string> blocks_;
    uint32_t last_ = NONE;
    std::string_view last_text_;
};

// Lists of 32-bit values that grow to one per test or tube. Stored in fixed
// blocks rather than one growing array: no doubling slack and no copy of the
// whole list when it grows, which at millions of tests was most of the peak
// memory. Their figures are taken over a contiguous copy (tat_values).
using value_list = std::deque<uint32_t>;

// The slot of the tests without an hour row.
constexpr int NO_HOUR = 24;

struct duration_sums {
    uint64_t sum = 0, n = 0;
    void add(uint64_t seconds)
    {
        sum += seconds;
        n += 1;
    }
};

// The figures of one row (an hour, a test code, a day, "All tests").
struct row_sums {
    uint64_t tests = 0;
    duration_sums global, preana, chain;
    uint64_t left_out = 0, known = 0, within = 0;
    uint64_t tubes = 0; // distinct tubes counted as they come
    record_keys keys;
};

// The figures of one test code.
struct code_sums : row_sums {
    value_list global_tat;       // sound tests only
    value_list later_tubes;      // tube numbers, one per test (codes from the 65th)
};

// One calendar day of the range.
struct day_sums : row_sums {
    // The global TATs of each hour (and of no hour), made for the first one
    // (an empty deque already takes memory).
    std::unique_ptr<value_list> tat[25];
    std::unique_ptr<value_list> other_tubes; // tubes first met on another day
};

constexpr uint32_t NO_DAY = 0xFFFFFFFFu;

void append_to(tat_values &into, const value_list &list)
{
    into.insert(into.end(), list.begin(), list.end());
}

QString mean_text(const duration_sums &d)
{
    return d.n ? format_duration_seconds(d.sum / d.n) : QString("");
}

QString target_text(uint64_t within, uint64_t known)
{
    return known ? share_text(within, known) : QString("");
}

QString spread_text(const row_figures &f, uint32_t value)
{
    return f.sound ? format_duration_seconds(value) : QString("");
}

// The figures of a row whose sound global TATs are `tat` (reordered).
row_figures figures_of(const row_sums &sums, tat_values &tat)
{
    row_figures f;
    f.tests = sums.tests;
    f.within = sums.within;
    f.known = sums.known;
    spread_into(tat, f);
    return f;
}

// Columns 1 to 9 of the hourly view (and of the day view after its label).
QStringList hourly_cells(const row_sums &sums, const row_figures &f, uint64_t tubes)
{
    return {mean_text(sums.global),
            mean_text(sums.preana),
            mean_text(sums.chain),
            QString::number(sums.tests),
            QString::number(tubes),
            spread_text(f, f.median),
            spread_text(f, f.p90),
            target_text(sums.within, sums.known),
            QString::number(sums.left_out)};
}

// The number of distinct values of a list, emptied.
size_t distinct_count(value_list &list)
{
    std::sort(list.begin(), list.end());
    const size_t n = size_t(std::unique(list.begin(), list.end()) - list.begin());
    value_list().swap(list);
    return n;
}

} // namespace

void record_keys::add_run(uint64_t key)
{
    count_ += 1;
    flush();
    run_first_ = key;
    run_length_ = 1;
}

namespace {

void put_varint(std::vector<uint8_t> &bytes, uint64_t v)
{
    while (v >= 0x80) {
        bytes.push_back(uint8_t(v | 0x80));
        v >>= 7;
    }
    bytes.push_back(uint8_t(v));
}

// The code number of a record kept in a byte; this one says "look it up".
constexpr uint8_t OTHER_CODE = 0xFF;

uint64_t get_varint(const std::vector<uint8_t> &bytes, size_t &at)
{
    uint64_t v = 0;
    for (int shift = 0; at < bytes.size(); shift += 7) {
        const uint8_t b = bytes[at++];
        v |= uint64_t(b & 0x7F) << shift;
        if (!(b & 0x80))
            break;
    }
    return v;
}

} // namespace

uint64_t record_keys::get(size_t &at) const
{
    return get_varint(bytes_, at);
}

record_keys report_output::code_keys(size_t row) const
{
    record_keys keys;
    if (row >= code_of_row.size())
        return keys;
    const uint32_t code = code_of_row[row];
    size_t i = 0, other = 0;
    record_order.for_each([&](uint64_t key) {
        uint32_t c = record_codes[i];
        if (c == OTHER_CODE) {
            while (other < other_codes.size() && other_codes[other].first < i)
                ++other;
            c = other < other_codes.size() && other_codes[other].first == i ? other_codes[other].second : OTHER_CODE;
        }
        if (c == code)
            keys.add(key);
        ++i;
    });
    return keys;
}

void record_keys::flush()
{
    if (run_length_ == 0)
        return;
    // The zig-zag gap, and whether a length follows (a single key has none).
    const int64_t gap = int64_t(run_first_ - previous_end_);
    const uint64_t zigzag = (uint64_t(gap) << 1) ^ uint64_t(gap >> 63);
    put_varint(bytes_, (zigzag << 1) | (run_length_ > 1 ? 1 : 0));
    if (run_length_ > 1)
        put_varint(bytes_, run_length_ - 2);
    previous_end_ = run_first_ + run_length_;
    run_length_ = 0;
}

std::vector<std::pair<uint64_t, uint64_t>> record_keys::runs() const
{
    std::vector<std::pair<uint64_t, uint64_t>> all;
    size_t at = 0;
    uint64_t end = 0;
    while (at < bytes_.size()) {
        const uint64_t head = get_varint(bytes_, at);
        const uint64_t zigzag = head >> 1;
        const int64_t gap = int64_t(zigzag >> 1) ^ -int64_t(zigzag & 1);
        const uint64_t first = end + uint64_t(gap);
        const uint64_t length = head & 1 ? get_varint(bytes_, at) + 2 : 1;
        all.emplace_back(first, length);
        end = first + length;
    }
    if (run_length_ > 0)
        all.emplace_back(run_first_, run_length_);
    std::sort(all.begin(), all.end());
    std::vector<std::pair<uint64_t, uint64_t>> merged;
    for (const auto &[first, length] : all) {
        if (!merged.empty() && first <= merged.back().first + merged.back().second) {
            const uint64_t last = std::max(merged.back().first + merged.back().second, first + length);
            merged.back().second = last - merged.back().first;
        } else {
            merged.emplace_back(first, length);
        }
    }
    return merged;
}

int stamp_hour(std::string_view stamp)
{
    return stamp_text_hour(stamp);
}

struct report_engine::state {
    row_sums hours[24];
    row_sums no_hour; // tests without an hour row (in "All tests" only)
    row_sums all;
    value_list tat[25]; // the global TATs of sound tests without a day row, per hour (and no hour)
    text_numbers tubes;
    // Per tube, in one place: bit c of codes set once counted for code c <
    // 64, bit h of hours once counted in hour h, the day it was first met in
    // (NO_DAY: none yet).
    struct tube_state {
        uint64_t codes = 0;
        uint32_t hours = 0;
        uint32_t day = 0;
    };
    std::deque<tube_state> tube_states;
    text_numbers codes;
    std::deque<code_sums> by_code;
    QDate first;
    std::deque<day_sums> days;
    record_keys record_order;        // every record's key, and its code's number
    std::deque<uint8_t> record_codes;
    std::vector<std::pair<uint64_t, uint32_t>> other_codes;
    // The last stamp's date and its day (most rows follow one of the same day).
    std::string last_date;
    int64_t last_day = -1;
    bool has_last_date = false;
    uint64_t records = 0;
    // Records already read: the engine's number of each dictionary number
    // met (NO_NUMBER before), and the code texts.
    bool parsed = false;
    std::vector<QByteArray> code_texts;
    std::vector<uint32_t> code_map, tube_map;
    int64_t first_julian = 0;

    int64_t day_of(std::string_view stamp);
    void finish_codes(report_output &out, tat_values &scratch);
    void finish_hours(report_output &out, tat_values &scratch, tat_values &every);
    void finish_days(report_output &out, tat_values &scratch, const QStringList &every_test);
    void count_tube(uint32_t tube, bool added, int hour, uint32_t code, code_sums &code_row, int64_t day);
    template <class Durations>
    void add_test_record(uint64_t key, int hour, int64_t day, uint32_t code, bool code_added, uint32_t tube,
                         bool tube_added, const Durations &d);
};

namespace {
constexpr uint32_t NO_NUMBER = 0xFFFFFFFFu;
}

// The day row of a dattat0 text: the fields before the first blank at '-',
// -1 when they name no day of the range.
int64_t report_engine::state::day_of(std::string_view stamp)
{
    if (days.empty())
        return -1;
    const char *blank = static_cast<const char *>(std::memchr(stamp.data(), ' ', stamp.size()));
    const std::string_view date = stamp.substr(0, blank ? size_t(blank - stamp.data()) : stamp.size());
    if (has_last_date && date == last_date)
        return last_day;
    int64_t day = stamp_text_day(date);
    if (day != STAMP_NO_DAY) {
        day -= first.toJulianDay();
        if (day < 0 || day >= int64_t(days.size()))
            day = -1;
    } else {
        day = -1;
    }
    last_date.assign(date.data(), date.size());
    has_last_date = true;
    last_day = day;
    return day;
}

// A tube counts once per hour, per test code (the first 64 codes by a bit per
// tube, any later code by its list of tubes, made distinct at the end), per
// day (where first met, else in that day's list) and in "All tests".
void report_engine::state::count_tube(uint32_t tube, bool added, int hour, uint32_t code, code_sums &code_row,
                                      int64_t day)
{
    if (added) {
        tube_states.push_back(tube_state{0, 0, NO_DAY});
        all.tubes += 1;
    }
    tube_state &state = tube_states[tube];
    if (code < 64) {
        const uint64_t code_bit = uint64_t(1) << code;
        if (!(state.codes & code_bit)) {
            state.codes |= code_bit;
            code_row.tubes += 1;
        }
    } else {
        code_row.later_tubes.push_back(tube);
    }
    if (hour >= 0) {
        const uint32_t bit = uint32_t(1) << hour;
        if (!(state.hours & bit)) {
            state.hours |= bit;
            hours[hour].tubes += 1;
        }
    }
    if (day >= 0) {
        uint32_t &first_day = state.day;
        day_sums &d = days[size_t(day)];
        if (first_day == NO_DAY) {
            first_day = uint32_t(day);
            d.tubes += 1;
        } else if (first_day != uint32_t(day)) {
            if (!d.other_tubes)
                d.other_tubes = std::make_unique<value_list>();
            d.other_tubes->push_back(tube);
        }
    }
}

report_engine::report_engine() : s_(std::make_unique<state>()) {}
report_engine::~report_engine() = default;

void report_engine::begin(const QDate &first, const QDate &last)
{
    s_ = std::make_unique<state>();
    s_->first = first;
    if (first.isValid() && last.isValid() && !(last < first) && first.daysTo(last) < MAX_REPORT_DAYS)
        s_->days.resize(size_t(first.daysTo(last) + 1));
}

void report_engine::clear()
{
    s_ = std::make_unique<state>();
}

uint64_t report_engine::records() const
{
    return s_->records;
}

report_accumulators report_engine::sums() const
{
    report_accumulators a{};
    for (int h = 0; h < 24; ++h) {
        const row_sums &r = s_->hours[h];
        a.tests_per_hour[h] = r.tests;
        a.tubes_per_hour[h] = r.tubes;
        a.global_tat_sum[h] = r.global.sum;
        a.preana_tat_sum[h] = r.preana.sum;
        a.chain_tat_sum[h] = r.chain.sum;
        a.global_tests[h] = r.global.n;
        a.preana_tests[h] = r.preana.n;
        a.chain_tests[h] = r.chain.n;
        a.left_out[h] = r.left_out;
        a.target_known[h] = r.known;
        a.within_target[h] = r.within;
    }
    return a;
}

namespace {

// A test's durations as the report reads them: which are sound, the pre ana,
// chain and global TATs, and whether the global TAT is within the test's own
// target (the sum of its four thresholds, when all four are sound).
struct test_durations {
    bool preana_sound = false, chain_sound = false, all_sound = false;
    uint64_t preana = 0, chain = 0;
    uint32_t global = 0;
    bool known = false, within = false;
};

test_durations durations_of(const report_record &r)
{
    int64_t t[4];
    bool sound[4];
    for (int k = 0; k < 4; ++k)
        sound[k] = duration_seconds(r.durations[k].data(), r.durations[k].size(), &t[k]);
    test_durations d;
    d.preana_sound = sound[0];
    d.preana = sound[0] ? uint64_t(t[0]) : 0;
    d.chain_sound = sound[1] && sound[2] && sound[3];
    d.chain = d.chain_sound ? uint64_t(t[1] + t[2] + t[3]) : 0;
    d.all_sound = d.preana_sound && d.chain_sound;
    if (!d.all_sound)
        return d;
    d.global = uint32_t(t[0] + t[1] + t[2] + t[3]); // at most 4 x 360,000,000
    int64_t target = 0;
    d.known = true;
    for (int k = 0; k < 4 && d.known; ++k) {
        int64_t threshold = 0;
        d.known = duration_seconds(r.thresholds[k].data(), r.thresholds[k].size(), &threshold);
        target += threshold;
    }
    d.within = d.known && int64_t(d.global) <= target;
    return d;
}

test_durations durations_of(const report_parsed_record &r)
{
    int64_t t[4];
    bool sound[4];
    for (int k = 0; k < 4; ++k) {
        sound[k] = r.durations[k] >= 0;
        t[k] = r.durations[k];
    }
    test_durations d;
    d.preana_sound = sound[0];
    d.preana = sound[0] ? uint64_t(t[0]) : 0;
    d.chain_sound = sound[1] && sound[2] && sound[3];
    d.chain = d.chain_sound ? uint64_t(t[1] + t[2] + t[3]) : 0;
    d.all_sound = d.preana_sound && d.chain_sound;
    if (!d.all_sound)
        return d;
    d.global = uint32_t(t[0] + t[1] + t[2] + t[3]);
    int64_t target = 0;
    d.known = true;
    for (int k = 0; k < 4 && d.known; ++k) {
        d.known = r.thresholds[k] >= 0;
        target += r.thresholds[k];
    }
    d.within = d.known && int64_t(d.global) <= target;
    return d;
}

void add_test(row_sums &row, const test_durations &d)
{
    row.tests += 1;
    if (d.preana_sound)
        row.preana.add(d.preana);
    if (d.chain_sound)
        row.chain.add(d.chain);
    if (d.all_sound) {
        row.global.add(d.global);
        row.known += d.known;
        row.within += d.within;
    } else {
        row.left_out += 1;
    }
}

} // namespace

// One record placed (hour -1: none; day -1: none): every row it is a test of,
// its key, its global TAT where sound, its tube.
template <class Durations>
void report_engine::state::add_test_record(uint64_t key, int hour, int64_t day, uint32_t code, bool code_added,
                                           uint32_t tube, bool tube_added, const Durations &d)
{
    records += 1;
    if (code_added)
        by_code.emplace_back();
    code_sums &code_row = by_code[code];
    row_sums &hour_row = hour >= 0 ? hours[hour] : no_hour;
    day_sums *day_row = day >= 0 ? &days[size_t(day)] : nullptr;
    add_test(hour_row, d);
    add_test(code_row, d);
    add_test(all, d);
    if (day_row)
        add_test(*day_row, d);
    hour_row.keys.add(key);
    record_order.add(key);
    if (code < OTHER_CODE) {
        record_codes.push_back(uint8_t(code));
    } else {
        record_codes.push_back(OTHER_CODE);
        other_codes.emplace_back(records - 1, code);
    }
    if (day_row)
        day_row->keys.add(key);
    if (d.all_sound) {
        // Kept once, by day and hour: the hour's, the day's and every test's
        // figures read the same lists.
        const int slot = hour >= 0 ? hour : NO_HOUR;
        if (day_row) {
            std::unique_ptr<value_list> &list = day_row->tat[slot];
            if (!list)
                list = std::make_unique<value_list>();
            list->push_back(d.global);
        } else {
            tat[slot].push_back(d.global);
        }
        code_row.global_tat.push_back(d.global);
    }
    count_tube(tube, tube_added, hour, code, code_row, day);
}

void report_engine::add(const report_record &r)
{
    state &s = *s_;
    if (s.parsed)
        return; // a reading of records already read
    const int hour = stamp_hour(r.stamp);
    const int64_t day = s.day_of(r.stamp);
    bool code_added = false, tube_added = false;
    const uint32_t code = s.codes.number(r.test_code, &code_added);
    const uint32_t tube = s.tubes.number(r.tube, &tube_added);
    s.add_test_record(r.key, hour, day, code, code_added, tube, tube_added, durations_of(r));
}

void report_engine::begin_parsed(const QDate &first, const QDate &last, std::vector<QByteArray> test_codes,
                                 uint32_t tubes)
{
    begin(first, last);
    state &s = *s_;
    s.parsed = true;
    s.first_julian = first.isValid() ? first.toJulianDay() : 0;
    s.code_map.assign(test_codes.size(), NO_NUMBER);
    s.code_texts = std::move(test_codes);
    s.tube_map.assign(tubes, NO_NUMBER);
}

void report_engine::add(const report_parsed_record &r)
{
    state &s = *s_;
    if (!s.parsed || r.test_code >= s.code_map.size() || r.tube >= s.tube_map.size())
        return;
    // The engine numbers codes and tubes in order of arrival, as from texts.
    uint32_t &code = s.code_map[r.test_code];
    bool code_added = false;
    if (code == NO_NUMBER) {
        const QByteArray &text = s.code_texts[r.test_code];
        code = s.codes.number(std::string_view(text.constData(), size_t(text.size())), &code_added);
    }
    uint32_t &tube = s.tube_map[r.tube];
    const bool tube_added = tube == NO_NUMBER;
    if (tube_added)
        tube = uint32_t(s.tube_states.size()); // count_tube adds its state
    int64_t day = -1;
    if (r.day != REPORT_NO_DAY && !s.days.empty()) {
        day = r.day - s.first_julian;
        if (day < 0 || day >= int64_t(s.days.size()))
            day = -1;
    }
    const int hour = r.hour >= 0 && r.hour <= 23 ? r.hour : -1;
    s.add_test_record(r.key, hour, day, code, code_added, tube, tube_added, durations_of(r));
}

// Per test code, sorted by the number of tests (most first), then by code.
void report_engine::state::finish_codes(report_output &out, tat_values &scratch)
{
    std::vector<uint32_t> order(by_code.size());
    for (uint32_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        if (by_code[a].tests != by_code[b].tests)
            return by_code[a].tests > by_code[b].tests;
        return codes.text_of(a) < codes.text_of(b);
    });
    for (uint32_t i : order) {
        code_sums &c = by_code[i];
        scratch.assign(c.global_tat.begin(), c.global_tat.end());
        value_list().swap(c.global_tat);
        const row_figures f = figures_of(c, scratch);
        const size_t tube_count = size_t(c.tubes) + distinct_count(c.later_tubes);
        const std::string_view code = codes.text_of(i);
        out.codes.append(QByteArray(code.data(), qsizetype(code.size())));
        out.by_test.append(QStringList{QString::fromUtf8(code.data(), qsizetype(code.size())),
                                       QString::number(c.tests), QString::number(tube_count), mean_text(c.global),
                                       spread_text(f, f.median), spread_text(f, f.p90),
                                       target_text(c.within, c.known), QString::number(c.left_out)});
        out.figures.codes.push_back(f);
        out.code_of_row.push_back(i);
    }
}

// Per hour: the designed cells, then the new ones; then the designed summary
// (the mean of the hourly means, the sums of the hourly counts). Every sound
// test's global TAT is gathered into `every` hour by hour (those without an
// hour last).
void report_engine::state::finish_hours(report_output &out, tat_values &scratch, tat_values &every)
{
    out.figures.hours.assign(24, row_figures{});
    every.reserve(size_t(all.global.n));
    const auto gather = [&](int slot) {
        scratch.clear();
        for (const day_sums &d : days)
            if (d.tat[slot])
                append_to(scratch, *d.tat[slot]);
        append_to(scratch, tat[slot]);
        every.insert(every.end(), scratch.begin(), scratch.end());
    };
    for (int h = 0; h < 24; ++h) {
        gather(h);
        row_figures &f = out.figures.hours[size_t(h)];
        f = figures_of(hours[h], scratch);
        out.hourly.append(hourly_cells(hours[h], f, hours[h].tubes));
        out.hour_keys.push_back(std::move(hours[h].keys));
    }
    gather(NO_HOUR);
    QStringList summary(9, QString(""));
    duration_sums row_sums::*const columns[3] = {&row_sums::global, &row_sums::preana, &row_sums::chain};
    for (int d = 0; d < 3; ++d) {
        uint64_t sum_of_means = 0, counted = 0;
        for (const row_sums &h : hours) {
            const duration_sums &m = h.*columns[d];
            if (m.n == 0)
                continue;
            sum_of_means += m.sum / m.n;
            counted += 1;
        }
        if (counted > 0)
            summary[d] = QStringLiteral("Mean: ") + format_duration_seconds(sum_of_means / counted);
    }
    uint64_t test_total = 0, tube_total = 0;
    for (const row_sums &h : hours) {
        test_total += h.tests;
        tube_total += h.tubes;
    }
    summary[3] = QStringLiteral("Total: ") + QString::number(test_total);
    summary[4] = QStringLiteral("Total: ") + QString::number(tube_total);
    uint64_t left_out_total = 0;
    for (const row_sums &h : hours)
        left_out_total += h.left_out;
    summary[8] = QStringLiteral("Total: ") + QString::number(left_out_total); // "Left out"
    out.hourly.append(summary);
}

// Per day of the range, then "All tests" (its cells given).
void report_engine::state::finish_days(report_output &out, tat_values &scratch, const QStringList &every_test)
{
    out.figures.first_day = first;
    out.figures.days.assign(days.size(), row_figures{});
    std::deque<tube_state>().swap(tube_states);
    for (size_t i = 0; i < days.size(); ++i) {
        day_sums &d = days[i];
        scratch.clear();
        for (std::unique_ptr<value_list> &hour : d.tat)
            if (hour) {
                append_to(scratch, *hour);
                hour.reset();
            }
        row_figures &f = out.figures.days[i];
        f = figures_of(d, scratch);
        size_t tube_count = size_t(d.tubes);
        if (d.other_tubes) {
            std::sort(d.other_tubes->begin(), d.other_tubes->end());
            tube_count += size_t(std::unique(d.other_tubes->begin(), d.other_tubes->end()) - d.other_tubes->begin());
            d.other_tubes.reset();
        }
        out.by_day.append(QStringList{first.addDays(qint64(i)).toString(QStringLiteral("dd/MM/yyyy"))} +
                          hourly_cells(d, f, tube_count));
        out.day_keys.push_back(std::move(d.keys));
    }
    out.by_day.append(QStringList{QStringLiteral("All tests")} + every_test);
}

report_output report_engine::finish(const distribution_figures *edges)
{
    state &s = *s_;
    report_output out;
    out.sums = sums();
    tat_values scratch, every;
    s.finish_codes(out, scratch);
    s.finish_hours(out, scratch, every);
    // Every test of the range: means over the tests, distinct tubes.
    out.figures.all = figures_of(s.all, every);
    out.figures.distribution = distribution_of(every, edges);
    tat_values().swap(every);
    const QStringList all = hourly_cells(s.all, out.figures.all, s.all.tubes);
    out.hourly.append(all);
    out.by_test.append(QStringList{QStringLiteral("All tests"), all[3], all[4], all[0], all[5], all[6], all[7],
                                   all[8]});
    s.finish_days(out, scratch, all);
    out.record_order = std::move(s.record_order);
    out.record_codes = std::move(s.record_codes);
    out.other_codes = std::move(s.other_codes);
    out.figures.code_texts = out.codes;
    out.figures.present = true;
    out.present = true;
    s_ = std::make_unique<state>();
    return out;
}

uint32_t nearest_rank(uint32_t *values, size_t n, unsigned p)
{
    if (!values || n == 0)
        return 0;
    p = std::clamp(p, 1u, 100u);
    const size_t k = (size_t(p) * n + 99) / 100;
    std::nth_element(values, values + ptrdiff_t(k - 1), values + n);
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
