#pragma once
// The in-memory copy of hreqtest_tat's sorting, filtering and report columns:
// the records held column by column in key order (32 bytes a record, texts
// that repeat held once in dictionaries), in chunks shared between versions,
// so that a version handed to a worker thread stays valid and unchanged
// while the next one is built (appending writes only past every published
// version's end, replacing a key range makes new chunks for the ones it
// covers). No server, no state of its own: the process's copy
// (db/localcopy.h) owns one.
#include <QByteArray>
#include <QDate>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

// A duration or threshold that is not sound by the program's rule
// (duration_seconds, kit/text.h), or NULL.
inline constexpr int32_t COPY_NO_SECONDS = -1;
// Records a block visitor gets at most at once.
inline constexpr size_t COPY_BLOCK_RECORDS = 256;
// Records are checked against the server by ranges of this many key values
// (numhistoric DIV COPY_RANGE_KEYS).
inline constexpr int64_t COPY_RANGE_KEYS = 65536;

// One record as the copy is fed: its key and the texts of its copied columns
// as the table holds them (a null view for NULL).
struct copy_source_record {
    int64_t key = 0;                 // numhistoric
    std::string_view tube;           // codsid
    std::string_view test_code;      // codtest
    std::string_view stamp;          // dattat0
    std::string_view durations[4];   // timdiff01 .. timdiff34
    std::string_view thresholds[4];  // timthresholdT0 .. T3
    bool null_stamp = false, null_tube = false, null_test_code = false;
    bool null_durations[4] = {}, null_thresholds[4] = {};
};

// One held record as its users read it.
struct copy_record {
    int64_t key = 0;
    uint32_t tube = 0;        // dictionary code of codsid (equal texts, equal codes)
    uint32_t test_code = 0;   // dictionary code of codtest (test_code_text)
    int hour = -1;            // by the report's rule (stamp_text_hour, kit/text.h): 0..23, -1 none
    int64_t day = INT64_MIN;  // Julian day of the calendar day the stamp's text names (stamp_text_day), INT64_MIN none
    int64_t stamp_seconds = INT64_MIN; // a sound stamp's seconds since 1970-01-01 00:00:00 as wall time; INT64_MIN not sound
    int32_t durations[4] = {COPY_NO_SECONDS, COPY_NO_SECONDS, COPY_NO_SECONDS, COPY_NO_SECONDS};
    int32_t thresholds[4] = {COPY_NO_SECONDS, COPY_NO_SECONDS, COPY_NO_SECONDS, COPY_NO_SECONDS};
};

// Columns the copy can order and filter by, as hreqtest_tat's column index
// (tat_column): numhistoric, dattat0, timdiff01..34, timthresholdT0..T3.
bool copy_orders_column(int column);

// The per-range figures the copy was built with, to compare with the
// server's (count and checksum of the range's records, computed by the
// builder from the texts it read).
struct copy_range_sum {
    int64_t range = 0; // numhistoric DIV COPY_RANGE_KEYS (toward zero, as the server: range 0 holds -65535..65535)
    uint64_t count = 0;
    uint64_t checksum = 0; // the sum (mod 2^64) of the records' checksums
    // False once a replace_range covered only part of the range and removed
    // records of it: the checksum of the records left is no longer known
    // (compare the count only, or read the range again whole).
    bool checksum_known = true;
};

class copy_store_data; // the chunks and dictionaries of one version

// One immutable version of the copy: cheap to copy (shared), safe to read
// from any thread.
class copy_snapshot {
public:
    copy_snapshot() = default;
    bool empty() const;
    uint64_t records() const;
    int64_t largest_key() const; // INT64_MIN when empty
    // The record at position i (0 .. records()-1, key order).
    copy_record at(uint64_t i) const;
    // Calls f for each record in key order (f returns false to stop).
    void for_each(const std::function<bool(const copy_record &)> &f) const;
    // The same by blocks of at most COPY_BLOCK_RECORDS records (one call a
    // block: a few nanoseconds a record).
    void for_each_block(const std::function<bool(const copy_record *records, size_t n)> &f) const;
    // The records whose dattat0 text lies within [lower, upper] as the
    // server compares texts (the column's collation), in key order: those of
    // "dattat0>='lower' AND dattat0<='upper'" (NULL never).
    void for_each_in_stamp_range(const QByteArray &lower, const QByteArray &upper,
                                 const std::function<bool(const copy_record &)> &f) const;
    // True when the order of dattat0 texts (ordered_keys, first_keys) is
    // exactly the server's: the column's collation (utf8mb4_general_ci,
    // PAD SPACE; copy_store::set_stamp_collation) is emulated for ASCII
    // texts only: false once a held stamp has another character, or under
    // another collation once a held stamp is odd but not empty. Callers then
    // use the server.
    bool stamp_order_exact() const;
    // The same for the stamp range with these bounds (in ASCII; under
    // another collation both sound stamps, YYYY-MM-DD hh:mm:ss).
    bool stamp_range_exact(const QByteArray &lower, const QByteArray &upper) const;
    // for_each_in_stamp_range by blocks of at most COPY_BLOCK_RECORDS.
    void for_each_block_in_stamp_range(const QByteArray &lower, const QByteArray &upper,
                                       const std::function<bool(const copy_record *records, size_t n)> &f) const;
    // The keys in the server's order of "ORDER BY <column>[ DESC],
    // numhistoric[ DESC]" (durations and thresholds by their seconds, NULL
    // and malformed first ascending; dattat0 by its text; numhistoric: the
    // keys alone), of the records whose filtered columns lie within their
    // bounds (in seconds, inclusive; a malformed value never within); an
    // empty filter list keeps all. `stop` is asked at least once a chunk:
    // true ends the work (the result is then empty). Thread-safe; about
    // 0.1 s at 5M records (a radix sort), a first page a few ms.
    struct range_filter {
        int column = 0;           // a duration or threshold column
        int64_t lower = 0, upper = 0; // seconds, inclusive
    };
    std::vector<int64_t> ordered_keys(int column, bool descending, const std::vector<range_filter> &filters,
                                      const std::function<bool()> &stop = {}) const;
    // The first n keys of ordered_keys (a first page), at less cost.
    std::vector<int64_t> first_keys(int column, bool descending, const std::vector<range_filter> &filters, size_t n,
                                    const std::function<bool()> &stop = {}) const;
    // The count of records within the filters (all of them when none).
    uint64_t count_within(const std::vector<range_filter> &filters) const;
    // Dictionary texts.
    QByteArray test_code_text(uint32_t code) const;
    QByteArray tube_text(uint32_t code) const;
    uint32_t test_codes() const;
    uint32_t tubes() const;
    std::vector<copy_range_sum> range_sums() const;
    // Bytes held by this version: chunks, dictionaries and the writer's
    // lookups (shared with other versions where they share them).
    uint64_t bytes() const;

private:
    friend class copy_store;
    std::shared_ptr<const copy_store_data> d_;
};

// The copy being built and kept in step: one writer (the event loop's), which
// publishes versions.
class copy_store {
public:
    // chunk_records: records a chunk holds (0: the default, 65536; small
    // ones let tests cross many chunks).
    explicit copy_store(uint32_t chunk_records = 0);
    ~copy_store();
    // Appends records with keys above every held key, in key order, with
    // the figures of the ranges they belong to added to (count, checksum).
    // checksums[i] is record i's (null: 0). False, nothing changed, when the
    // records are not above every held key in key order, a key does not fit
    // 32 bits (numhistoric is INT) or a dictionary is full (refusal()).
    bool append(const copy_source_record *records, size_t n, const uint64_t *checksums);
    // Replaces every held record with first <= key <= last by the records
    // given (in key order, within the range): a range read again.
    // Ranges of COPY_RANGE_KEYS wholly inside [first, last] take the new
    // figures; one partly covered keeps its count right and loses its
    // checksum when records of it were removed (checksum_known). False,
    // nothing changed, when the records are not in key order within the range.
    bool replace_range(int64_t first, int64_t last, const copy_source_record *records, size_t n,
                       const uint64_t *checksums);
    void clear();
    // The current version (what was fed so far).
    copy_snapshot snapshot() const;
    // Why the last append or replace_range was refused (for the log).
    QString refusal() const;
    // The collation of the table's dattat0 (information_schema's
    // COLLATION_NAME); until told, utf8mb4_general_ci, the one emulated.
    void set_stamp_collation(const QByteArray &name);

private:
    struct state;
    std::unique_ptr<state> s_;
};
