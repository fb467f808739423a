#pragma once
// The report's engine: records in (the values of the report's columns, from
// any source), every figure and the texts of every view out. It computes
// incrementally as records arrive and knows which records each row stands
// for. No server, grid or drawing: Qt Core and kit/ only.
#include "reports/reportfigures.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QStringList>

#include <cstdint>
#include <deque>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

// One record as the report reads it: its key and the texts of its columns as
// the table holds them (any bytes, NUL included; the views need not end in one).
struct report_record {
    uint64_t key = 0;           // numhistoric
    std::string_view tube;      // codsid
    std::string_view test_code; // codtest
    std::string_view stamp;     // dattat0
    std::string_view durations[4];  // timdiff01, timdiff12, timdiff23, timdiff34
    std::string_view thresholds[4]; // timthresholdT0 .. timthresholdT3
};

// A duration or threshold of a record already read that is not sound by the
// program's rule (duration_seconds, kit/text.h), or NULL.
inline constexpr int32_t REPORT_NO_SECONDS = -1;
// A record whose stamp names no calendar day.
inline constexpr int64_t REPORT_NO_DAY = INT64_MIN;

// One record already read (a copy of the table held in memory): the values
// the engine would compute from report_record's texts, by the same rules.
// Tubes and test codes come as numbers of a dictionary (equal texts, equal
// numbers); the test codes' texts are given to begin_parsed.
struct report_parsed_record {
    uint64_t key = 0;
    uint32_t tube = 0;      // below begin_parsed's tube count
    uint32_t test_code = 0; // an index of begin_parsed's test code texts
    int hour = -1;          // stamp_hour of dattat0: 0 to 23, -1 none
    int64_t day = REPORT_NO_DAY; // Julian day of the calendar day dattat0 names
    int32_t durations[4] = {REPORT_NO_SECONDS, REPORT_NO_SECONDS, REPORT_NO_SECONDS, REPORT_NO_SECONDS};
    int32_t thresholds[4] = {REPORT_NO_SECONDS, REPORT_NO_SECONDS, REPORT_NO_SECONDS, REPORT_NO_SECONDS};
};

// The keys of the records behind one row, kept compactly as runs of
// consecutive keys in order of arrival (records read in key order take a few
// bytes per run).
class record_keys {
public:
    void add(uint64_t key)
    {
        if (run_length_ > 0 && key == run_first_ + run_length_ && key != 0) { // (0 after the largest key)
            count_ += 1;
            run_length_ += 1;
            return;
        }
        add_run(key);
    }
    uint64_t count() const { return count_; }
    // Ascending runs (first key, number of keys), merged and without overlaps.
    std::vector<std::pair<uint64_t, uint64_t>> runs() const;
    // Each key in the order added.
    template <class F>
    void for_each(F f) const
    {
        size_t at = 0;
        uint64_t end = 0;
        while (at < bytes_.size()) {
            const uint64_t head = get(at);
            const uint64_t zigzag = head >> 1;
            const uint64_t first = end + uint64_t(int64_t(zigzag >> 1) ^ -int64_t(zigzag & 1));
            const uint64_t length = head & 1 ? get(at) + 2 : 1;
            for (uint64_t k = first; k < first + length; ++k)
                f(k);
            end = first + length;
        }
        for (uint64_t k = run_first_; k < run_first_ + run_length_; ++k)
            f(k);
    }

private:
    void add_run(uint64_t key); // a key that begins a run
    void flush();
    uint64_t get(size_t &at) const;
    // Per run, as varints: the zig-zag gap from the last run's end shifted by
    // one, its low bit set when length - 2 follows (a single key has none).
    std::vector<uint8_t> bytes_;
    uint64_t count_ = 0;
    uint64_t previous_end_ = 0;  // one past the last flushed run
    uint64_t run_first_ = 0, run_length_ = 0;
};

// Per hour of dattat0. A test whose durations are not all sound (kit/text.h)
// is still a test and a tube; it is left out of the mean of every column that
// needs a malformed duration, and out of the median, percentile and share.
struct report_accumulators {
    uint64_t tests_per_hour[24];
    uint64_t tubes_per_hour[24];
    uint64_t global_tat_sum[24];
    uint64_t preana_tat_sum[24];
    uint64_t chain_tat_sum[24];
    uint64_t global_tests[24]; // tests in each sum
    uint64_t preana_tests[24];
    uint64_t chain_tests[24];
    uint64_t left_out[24];      // tests with a malformed duration
    uint64_t target_known[24];  // sound durations and four sound thresholds
    uint64_t within_target[24]; // of those, global TAT <= the thresholds' sum
};

// The longest range with day rows; a longer one shows only "All tests".
inline constexpr int64_t MAX_REPORT_DAYS = 36600;

// What one finished run yields: the texts of the views (without the
// comparison), the figures, and the records behind each row.
struct report_output {
    bool present = false;
    QList<QStringList> hourly;  // rows 1 to 26 of the hourly grid, columns 1 to 9
    QList<QStringList> by_test; // one row per code, then "All tests"
    QList<QByteArray> codes;    // the code of each by_test row but the last
    QList<QStringList> by_day;  // one row per day of the range, columns 0 to 9, then "All tests"
    report_figures figures;
    report_accumulators sums{};
    std::vector<record_keys> hour_keys; // 24
    std::vector<record_keys> day_keys;  // as figures.days
    // The records of by_test row `row` (from 0; as codes).
    record_keys code_keys(size_t row) const;

    // Every record's key and test code's number, in the order of arrival (a
    // code's keys are picked out when asked for: one byte per record).
    record_keys record_order;
    std::deque<uint8_t> record_codes;                  // OTHER_CODE: in other_codes
    std::vector<std::pair<uint64_t, uint32_t>> other_codes; // (record, code) from the 255th code
    std::vector<uint32_t> code_of_row;                 // as codes
};

// The engine of one range's reading. Records are placed by the designed rule:
// every record fed is a test of "All tests", of its test code and tube; its
// hour is the field after the first blank of dattat0 read by the integer rule
// (no hour row unless 0 to 23); its day the calendar day the text before the
// first blank names (no day row unless a day of the range).
class report_engine {
public:
    report_engine();
    ~report_engine();
    report_engine(const report_engine &) = delete;
    report_engine &operator=(const report_engine &) = delete;

    // A new reading of the days first..last (no day rows when either is
    // invalid, last is before first, or the range is longer than
    // MAX_REPORT_DAYS); what was fed before is dropped.
    void begin(const QDate &first, const QDate &last);
    void add(const report_record &record);
    // The same reading fed with records already read: test codes and tubes
    // by their dictionary numbers (`test_codes` holds the code texts by
    // number, `tubes` bounds the tube numbers). The figures and rows are
    // those of add() over the records' texts, cell for cell. A record whose
    // numbers lie outside the dictionaries is left out.
    void begin_parsed(const QDate &first, const QDate &last, std::vector<QByteArray> test_codes, uint32_t tubes);
    void add(const report_parsed_record &record);
    uint64_t records() const;
    // The hour rows' sums of what was fed so far.
    report_accumulators sums() const;
    // Every figure of what was fed; the engine is emptied. The distribution
    // takes the bins of `edges` when given (the previous period beside a range).
    report_output finish(const distribution_figures *edges = nullptr);
    // Drops what was fed (a cancelled or failed reading).
    void clear();

private:
    struct state;
    std::unique_ptr<state> s_;
};

// The hour row of a dattat0 text (0 to 23), -1 when it has none: the field
// after the first blank, up to the next blank, by the text-to-integer rule.
int stamp_hour(std::string_view stamp);

// Nearest-rank percentile p (1 to 100) of n values: the value at rank
// ceil(p / 100 x n) in ascending order. Reorders the values; 0 when n is 0.
uint32_t nearest_rank(uint32_t *values, size_t n, unsigned p);
// "92.7 %": part of whole, one decimal, rounded (never 100.0 % unless all,
// never 0.0 % unless none).
QString share_text(uint64_t part, uint64_t whole);
