// The process's local copy of hreqtest_tat (localcopy.h), read on a
// connection of its own (copylink.h) from the event loop.
//
// States (local_copy_state):
//
//   none --local_copy_start (on; auto with at least LOCAL_COPY_AUTO_RECORDS
//          records; never above local_copy_max)--> building
//   building --every record up to the largest key counted, then those
//          above--> in_step
//   in_step --a visit or F5 (local_copy_bring_in_step)--> checking: the
//          records above the largest held key, and on F5 the per-range
//          counts and checksums compared, the ranges that differ read
//          again --> in_step
//   any --Disconnect (close listener), a lost connection (the session's or
//          the copy's own), a failed statement, a change of settings,
//          more records than local_copy_max--> none
//
// While connecting and counting the state is still none: nothing is shown
// for a table that turns out too small.
#include "db/localcopy.h"

#include "db/copylink.h"
#include "db/sqlbuild.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTimer>

#include <charconv>
#include <cstring>
#include <string>
#include <vector>

using namespace session_detail;

namespace {

// Records read by one statement while building (key ranges of this many
// records, by the key).
constexpr int64_t BUILD_CHUNK_RECORDS = 1000000;
int64_t chunk_records = BUILD_CHUNK_RECORDS;
// Records fed to the store at a time while a slice reads (its time counts in
// the slice's).
constexpr size_t FEED_RECORDS = 2048;
local_copy_figures figures;
constexpr int COPY_COLUMN_COUNT = 12;

enum class task {
    idle,
    connecting,
    counting,
    building, // key ranges up to the counted largest key
    above,    // the records above the largest held key
    sums,     // per-range counts and checksums
    ranges,   // ranges that differ, read again
};

// One range of keys to read again.
struct key_span {
    int64_t first = 0, last = 0;
};

// The rows of a slice, their texts in one buffer (offsets, since it grows).
struct row_batch {
    struct field {
        uint32_t offset = 0, length = 0;
        bool null = false;
    };
    std::string bytes;
    std::vector<int64_t> keys;
    std::vector<field> fields; // COPY_COLUMN_COUNT - 1 per row (the key aside)
    std::vector<copy_source_record> records;
    std::vector<uint64_t> checksums;

    size_t size() const { return keys.size(); }
    void clear()
    {
        bytes.clear();
        keys.clear();
        fields.clear();
        records.clear();
        checksums.clear();
    }
    void add(MYSQL_ROW row, const unsigned long *lengths)
    {
        int64_t key = 0;
        if (row[0])
            std::from_chars(row[0], row[0] + lengths[0], key);
        keys.push_back(key);
        for (int i = 1; i < COPY_COLUMN_COUNT; ++i) {
            field f;
            f.null = row[i] == nullptr;
            f.offset = uint32_t(bytes.size());
            f.length = f.null ? 0 : uint32_t(lengths[i]);
            if (!f.null)
                bytes.append(row[i], lengths[i]);
            fields.push_back(f);
        }
    }
    // The records and their checksums, viewing the buffer.
    void make_records()
    {
        records.resize(keys.size());
        checksums.resize(keys.size());
        const char *base = bytes.data();
        for (size_t r = 0; r < keys.size(); ++r) {
            const field *f = &fields[r * (COPY_COLUMN_COUNT - 1)];
            copy_source_record &c = records[r];
            c = copy_source_record();
            c.key = keys[r];
            const auto view = [base](const field &x) { return x.null ? std::string_view() : std::string_view(base + x.offset, x.length); };
            c.tube = view(f[0]);
            c.null_tube = f[0].null;
            c.test_code = view(f[1]);
            c.null_test_code = f[1].null;
            c.stamp = view(f[2]);
            c.null_stamp = f[2].null;
            for (int k = 0; k < 4; ++k) {
                c.durations[k] = view(f[3 + k]);
                c.null_durations[k] = f[3 + k].null;
                c.thresholds[k] = view(f[7 + k]);
                c.null_thresholds[k] = f[7 + k].null;
            }
            checksums[r] = local_copy_checksum(c);
        }
    }
};

struct copy_process {
    local_copy_mode mode = local_copy_mode::automatic;
    int64_t max_records = LOCAL_COPY_MAX_DEFAULT;
    local_copy_state state = local_copy_state::none;
    task work = task::idle;
    int progress = 0;
    QString why_not; // said on the main screen while none (too many records)
    copy_store store;
    copy_snapshot served; // the version in step
    uint64_t generation = 1;
    side_link link;
    // The session the copy belongs to.
    uint64_t losses = 0;
    QByteArray server;
    // Building: records counted, the largest key then, records read, the
    // largest key read.
    int64_t counted = 0;
    int64_t upto = 0;
    int64_t read = 0;
    int64_t last_key = INT64_MIN;
    int64_t chunk_rows = 0;
    // Keeping in step.
    bool full = false;         // this check compares the ranges
    bool full_pending = false; // an F5 came during a check without them
    bool again_pending = false;
    std::vector<copy_range_sum> server_sums;
    std::vector<key_span> spans;
    size_t span_at = 0;
    row_batch batch;
    std::vector<local_copy_listener> listeners;
    bool drop_scheduled = false;
    // Dropped for a failure or a lost connection: the next visit or F5 makes
    // it again.
    bool make_again = false;
    bool link_reused = false; // the connection was kept open since the last check
};

copy_process &copy()
{
    static copy_process p;
    return p;
}

void notify()
{
    // A listener may add one: by index.
    for (size_t i = 0; i < copy().listeners.size(); ++i) {
        const local_copy_listener listener = copy().listeners[i];
        if (listener)
            listener();
    }
}

void set_state(local_copy_state s)
{
    copy_process &c = copy();
    if (c.state == s)
        return;
    c.state = s;
    ++c.generation;
    notify();
}

// The session the copy was made for is gone or was lost meanwhile.
bool session_moved()
{
    const copy_process &c = copy();
    return !db_is_open() || session_losses != c.losses || db_session().server != c.server;
}

void drop(const QString &why = QString())
{
    copy_process &c = copy();
    c.link.close();
    c.link_reused = false;
    c.store.clear();
    c.served = copy_snapshot();
    c.batch = row_batch();
    c.server_sums.clear();
    c.spans.clear();
    c.work = task::idle;
    c.progress = 0;
    c.full = c.full_pending = c.again_pending = false;
    const bool said = c.why_not != why;
    c.why_not = why;
    ++c.generation;
    if (c.state != local_copy_state::none) {
        c.state = local_copy_state::none;
        notify();
    } else if (said) {
        notify();
    }
}

// A failure of the copy's own statement or connection (or of the session's
// link meanwhile): everything goes back to the server.
void failed(const side_result &r)
{
    ++figures.failures;
    drop();
    // A lost connection is made again by the next visit or F5; a statement
    // the server refused (a column missing) would only fail again.
    copy().make_again = r.lost || session_moved();
}

int64_t range_first(int64_t r)
{
    if (r > 0)
        return r * COPY_RANGE_KEYS;
    return r * COPY_RANGE_KEYS - (COPY_RANGE_KEYS - 1);
}
int64_t range_last(int64_t r)
{
    if (r < 0)
        return r * COPY_RANGE_KEYS;
    return r * COPY_RANGE_KEYS + (COPY_RANGE_KEYS - 1);
}

// Feeds the batch of appended records to the store; false (the copy then
// dropped) when the store refused them.
bool append_batch()
{
    copy_process &c = copy();
    if (c.batch.size() == 0)
        return true;
    c.batch.make_records();
    if (!c.store.append(c.batch.records.data(), c.batch.records.size(), c.batch.checksums.data())) {
        drop();
        return false;
    }
    c.last_key = c.batch.keys.back();
    c.read += int64_t(c.batch.size());
    figures.records_read += c.batch.size();
    c.batch.clear();
    return true;
}

void too_many()
{
    drop(QCoreApplication::translate("localcopy", "Local copy: off, more than %1 records (local_copy_max)")
             .arg(QLocale().toString(qlonglong(copy().max_records))));
}

void run_next();

bool query(const QByteArray &statement, side_link::rows_fn rows, side_link::slice_fn slice,
           side_link::done_fn done)
{
    ++figures.statements;
    if (!copy().link.query(statement, std::move(rows), std::move(slice), std::move(done))) {
        drop();
        return false;
    }
    return true;
}

void read_chunk();

void after_build_chunk(const side_result &r)
{
    copy_process &c = copy();
    if (!r.ok || session_moved())
        return failed(r);
    if (!append_batch())
        return;
    if (c.chunk_rows >= chunk_records) {
        read_chunk();
        return;
    }
    // Everything counted is read: then what came meanwhile.
    c.work = task::above;
    run_next();
}

void build_slice()
{
    copy_process &c = copy();
    if (!append_batch())
        return;
    if (c.read > c.max_records)
        return too_many();
    const int p = c.counted > 0 ? int(std::min<int64_t>(99, c.read * 100 / c.counted)) : 0;
    if (p != c.progress) {
        c.progress = p;
        notify();
    }
}

void read_chunk()
{
    copy_process &c = copy();
    c.chunk_rows = 0;
    query(
        sql_copy_read(c.last_key, c.upto, chunk_records),
        [](MYSQL_ROW row, const unsigned long *lengths) {
            copy().batch.add(row, lengths);
            ++copy().chunk_rows;
            // Fed to the store within the slice's time, not after it.
            if (copy().batch.size() >= FEED_RECORDS)
                build_slice();
        },
        build_slice, after_build_chunk);
}

// The check is over: the new version is served.
void in_step()
{
    copy_process &c = copy();
    // The connection stays open for the next check (a new one costs a
    // handshake: about 20 ms); one found lost then is opened again once.
    c.link_reused = true;
    c.work = task::idle;
    c.served = c.store.snapshot();
    c.progress = 100;
    ++c.generation;
    c.state = local_copy_state::in_step;
    notify();
    if (c.full_pending || c.again_pending) {
        const bool full = c.full_pending;
        c.full_pending = c.again_pending = false;
        local_copy_bring_in_step(full);
    }
}

void read_span();

void after_span(const side_result &r)
{
    copy_process &c = copy();
    if (!r.ok || session_moved())
        return failed(r);
    const key_span s = c.spans[c.span_at];
    figures.records_read += c.batch.size();
    c.batch.make_records();
    if (!c.store.replace_range(s.first, s.last, c.batch.records.data(), c.batch.records.size(),
                               c.batch.checksums.data())) {
        drop();
        return;
    }
    c.batch.clear();
    ++c.span_at;
    read_span();
}

void read_span()
{
    copy_process &c = copy();
    if (c.span_at >= c.spans.size()) {
        c.spans.clear();
        if (int64_t(c.store.snapshot().records()) > c.max_records)
            return too_many();
        in_step();
        return;
    }
    const key_span s = c.spans[c.span_at];
    c.batch.clear();
    // The range's records gather until it is read whole: it is replaced at once.
    query(
        sql_copy_range(s.first, s.last),
        [](MYSQL_ROW row, const unsigned long *lengths) { copy().batch.add(row, lengths); }, {}, after_span);
}

// Compares the server's per-range figures with the copy's; the ranges that
// differ are read again.
void compare_sums(int64_t upto)
{
    copy_process &c = copy();
    const std::vector<copy_range_sum> held = c.store.snapshot().range_sums();
    c.spans.clear();
    size_t i = 0, j = 0;
    const auto add = [&](int64_t range) {
        key_span s{range_first(range), std::min(range_last(range), upto)};
        if (s.first <= s.last)
            c.spans.push_back(s);
    };
    while (i < held.size() || j < c.server_sums.size()) {
        if (j >= c.server_sums.size() || (i < held.size() && held[i].range < c.server_sums[j].range)) {
            if (held[i].count != 0)
                add(held[i].range); // none left on the server
            ++i;
        } else if (i >= held.size() || c.server_sums[j].range < held[i].range) {
            add(c.server_sums[j].range); // none held
            ++j;
        } else {
            if (!held[i].checksum_known || held[i].count != c.server_sums[j].count ||
                held[i].checksum != c.server_sums[j].checksum)
                add(held[i].range);
            ++i;
            ++j;
        }
    }
    figures.ranges_read_again += c.spans.size();
    c.span_at = 0;
    c.work = task::ranges;
    read_span();
}

void read_sums()
{
    copy_process &c = copy();
    const copy_snapshot held = c.store.snapshot();
    if (held.empty()) {
        c.server_sums.clear();
        // Nothing held: nothing can differ below the largest key.
        in_step();
        return;
    }
    const int64_t upto = held.largest_key();
    c.server_sums.clear();
    query(
        sql_copy_range_sums(COPY_RANGE_KEYS, upto),
        [](MYSQL_ROW row, const unsigned long *lengths) {
            copy_range_sum s;
            if (row[0])
                std::from_chars(row[0], row[0] + lengths[0], s.range);
            if (row[1])
                std::from_chars(row[1], row[1] + lengths[1], s.count);
            if (row[2]) {
                // SUM of CRC32 is an exact decimal without a fraction.
                std::from_chars(row[2], row[2] + lengths[2], s.checksum);
            }
            copy().server_sums.push_back(s);
        },
        {},
        [upto](const side_result &r) {
            if (!r.ok || session_moved())
                return failed(r);
            compare_sums(upto);
        });
}

void read_above();

void after_above(const side_result &r)
{
    copy_process &c = copy();
    if (!r.ok && r.lost && c.link_reused && !session_moved()) {
        // The connection kept since the last check was lost meanwhile (the
        // server's idle timeout): a new one reads the same records.
        c.link_reused = false;
        c.link.close();
        c.batch = row_batch();
        c.work = task::above;
        run_next();
        return;
    }
    c.link_reused = false;
    if (!r.ok || session_moved())
        return failed(r);
    if (!append_batch())
        return;
    if (int64_t(c.store.snapshot().records()) > c.max_records)
        return too_many();
    if (c.chunk_rows >= chunk_records) {
        read_above();
        return;
    }
    if (c.full) {
        c.work = task::sums;
        read_sums();
        return;
    }
    in_step();
}

void above_slice()
{
    append_batch();
}

void read_above()
{
    copy_process &c = copy();
    c.chunk_rows = 0;
    const copy_snapshot held = c.store.snapshot();
    const int64_t after = held.empty() ? INT64_MIN : held.largest_key();
    query(
        sql_copy_read(after, INT64_MAX, chunk_records),
        [](MYSQL_ROW row, const unsigned long *lengths) {
            copy().batch.add(row, lengths);
            ++copy().chunk_rows;
            if (copy().batch.size() >= FEED_RECORDS)
                above_slice();
        },
        above_slice, after_above);
}

void after_count(const side_result &r, int64_t count, int64_t largest, bool null_largest, const QByteArray &collation)
{
    copy_process &c = copy();
    if (!r.ok || session_moved())
        return failed(r);
    if (c.mode == local_copy_mode::automatic && count < LOCAL_COPY_AUTO_RECORDS) {
        drop();
        return;
    }
    if (count > c.max_records)
        return too_many();
    c.counted = count;
    c.upto = largest;
    // The store orders stamps as the server does only under the collation
    // it emulates; it is told the column's.
    if (!collation.isEmpty())
        c.store.set_stamp_collation(collation);
    c.read = 0;
    c.last_key = INT64_MIN;
    c.progress = 0;
    c.work = null_largest ? task::above : task::building; // an empty table: what comes
    set_state(local_copy_state::building);
    run_next();
}

void count_records()
{
    copy().work = task::counting;
    struct counted {
        int64_t count = 0, largest = 0;
        bool null_largest = true;
        QByteArray collation;
    };
    auto figures = std::make_shared<counted>();
    query(
        sql_copy_count(),
        [figures](MYSQL_ROW row, const unsigned long *lengths) {
            if (row[0])
                std::from_chars(row[0], row[0] + lengths[0], figures->count);
            figures->null_largest = row[1] == nullptr;
            if (row[1])
                std::from_chars(row[1], row[1] + lengths[1], figures->largest);
            if (row[2])
                figures->collation = QByteArray(row[2], qsizetype(lengths[2]));
        },
        {},
        [figures](const side_result &r) {
            after_count(r, figures->count, figures->largest, figures->null_largest, figures->collation);
        });
}

// Opens the copy's connection, then goes on with the work set.
void run_next()
{
    copy_process &c = copy();
    if (!c.link.is_open()) {
        const task next = c.work;
        c.work = task::connecting;
        ++figures.connections;
        const bool started = c.link.open([next](const side_result &r) {
            if (!r.ok || session_moved())
                return failed(r);
            copy().work = next;
            run_next();
        });
        if (!started)
            drop();
        return;
    }
    switch (c.work) {
    case task::counting: count_records(); break;
    case task::building: read_chunk(); break;
    case task::above: read_above(); break;
    case task::sums: read_sums(); break;
    default: break;
    }
}

// Disconnect: the copy goes with the session's rows.
void session_closed()
{
    drop();
    copy().make_again = false;
}
[[maybe_unused]] const bool copy_follows_session = (db_add_close_listener(session_closed), true);

} // namespace

namespace {

// CRC-32 (the IEEE polynomial, reflected, as the server's CRC32() and zlib's),
// eight bytes a step by eight tables: three times zlib's pace on records of
// a hundred bytes (34 ns against 99).
struct crc_tables {
    uint32_t t[8][256];
    crc_tables()
    {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[0][i] = c;
        }
        for (int i = 0; i < 256; ++i)
            for (int k = 1; k < 8; ++k)
                t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xff];
    }
};
const crc_tables CRC;

uint32_t crc32_of(uint32_t crc, const char *data, size_t n)
{
    const auto *p = reinterpret_cast<const unsigned char *>(data);
    const auto &t = CRC.t;
    crc = ~crc;
    while (n >= 8) {
        uint32_t a, b;
        std::memcpy(&a, p, 4);
        std::memcpy(&b, p + 4, 4);
        a ^= crc; // little-endian (x86-64, arm64)
        crc = t[7][a & 0xff] ^ t[6][(a >> 8) & 0xff] ^ t[5][(a >> 16) & 0xff] ^ t[4][a >> 24] ^ t[3][b & 0xff] ^
              t[2][(b >> 8) & 0xff] ^ t[1][(b >> 16) & 0xff] ^ t[0][b >> 24];
        p += 8;
        n -= 8;
    }
    while (n--)
        crc = t[0][(crc ^ *p++) & 0xff] ^ (crc >> 8);
    return ~crc;
}

} // namespace

uint64_t local_copy_checksum(const copy_source_record &r)
{
    // As sql_copy_checksum: the texts joined by 0x1f, NULLs left out, then
    // the mask of the NULL columns; joined first, then one CRC (a call per
    // field costs more than the bytes).
    char text[512];
    size_t at = 0;
    uint32_t crc = 0;
    const auto put = [&](const char *data, size_t n) {
        if (at + n > sizeof text) {
            crc = crc32_of(crc, text, at);
            at = 0;
            if (n > sizeof text) {
                crc = crc32_of(crc, data, n);
                return;
            }
        }
        std::memcpy(text + at, data, n);
        at += n;
    };
    char key[24];
    const auto k = std::to_chars(key, key + sizeof key, r.key);
    put(key, size_t(k.ptr - key));
    unsigned mask = 0;
    int bit = 1;
    const auto field = [&](std::string_view value, bool null) {
        if (null) {
            mask |= 1u << bit;
        } else {
            put("\x1f", 1);
            put(value.data(), value.size());
        }
        ++bit;
    };
    field(r.tube, r.null_tube);
    field(r.test_code, r.null_test_code);
    field(r.stamp, r.null_stamp);
    for (int i = 0; i < 4; ++i)
        field(r.durations[i], r.null_durations[i]);
    for (int i = 0; i < 4; ++i)
        field(r.thresholds[i], r.null_thresholds[i]);
    char digits[16];
    digits[0] = '\x1f';
    const auto m = std::to_chars(digits + 1, digits + sizeof digits, mask);
    put(digits, size_t(m.ptr - digits));
    crc = crc32_of(crc, text, at);
    return uint64_t(crc);
}

bool local_copy_mode_of(const QString &text, local_copy_mode *mode)
{
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("auto"))
        *mode = local_copy_mode::automatic;
    else if (t == QLatin1String("on"))
        *mode = local_copy_mode::on;
    else if (t == QLatin1String("off"))
        *mode = local_copy_mode::off;
    else
        return false;
    return true;
}

bool local_copy_max_of(const QString &text, int64_t *max_records)
{
    const QString t = text.trimmed();
    if (t.isEmpty() || t.size() > 10)
        return false;
    for (QChar ch : t)
        if (ch < QLatin1Char('0') || ch > QLatin1Char('9'))
            return false;
    const qlonglong value = t.toLongLong();
    if (value > 2000000000LL)
        return false;
    *max_records = value;
    return true;
}

void set_local_copy_settings(local_copy_mode mode, int64_t max_records)
{
    copy_process &c = copy();
    if (max_records < 0)
        max_records = 0;
    if (c.mode == mode && c.max_records == max_records)
        return;
    c.mode = mode;
    c.max_records = max_records;
    drop();
    c.make_again = false;
}

local_copy_state local_copy_state_now()
{
    copy_process &c = copy();
    if (c.state != local_copy_state::none && session_moved()) {
        // Dropped from the event loop (this may be asked while drawing).
        if (!c.drop_scheduled && QCoreApplication::instance()) {
            c.drop_scheduled = true;
            QTimer::singleShot(0, [] {
                copy().drop_scheduled = false;
                if (copy().state != local_copy_state::none && session_moved()) {
                    drop();
                    copy().make_again = true;
                }
            });
        }
        return local_copy_state::none;
    }
    return c.state;
}

int local_copy_progress()
{
    const local_copy_state s = local_copy_state_now();
    if (s == local_copy_state::building)
        return copy().progress;
    return s == local_copy_state::none ? 0 : 100;
}

QString local_copy_text()
{
    const local_copy_state s = local_copy_state_now();
    if (s == local_copy_state::building)
        return QCoreApplication::translate("localcopy", "Local copy: %1 %").arg(copy().progress);
    if (s == local_copy_state::none && db_is_open())
        return copy().why_not;
    return QString();
}

copy_snapshot local_copy_in_step()
{
    if (local_copy_state_now() != local_copy_state::in_step)
        return copy_snapshot();
    return copy().served;
}

uint64_t local_copy_generation()
{
    return copy().generation;
}

void local_copy_start()
{
    copy_process &c = copy();
    if (c.mode == local_copy_mode::off || !db_is_open())
        return;
    if (c.state != local_copy_state::none && session_moved())
        drop(); // made through a connection since lost
    if (c.work != task::idle || c.state != local_copy_state::none)
        return;
    c.why_not.clear();
    c.make_again = false;
    c.losses = session_losses;
    c.server = db_session().server;
    c.store.clear();
    c.work = task::counting;
    run_next();
}

void local_copy_bring_in_step(bool full)
{
    copy_process &c = copy();
    if (c.state != local_copy_state::none && session_moved()) {
        drop(); // made through a connection since lost: made again
        c.make_again = true;
    }
    const local_copy_state s = local_copy_state_now();
    if (s == local_copy_state::checking) {
        // After the check under way, once more (F5 with the ranges).
        if (full && !c.full)
            c.full_pending = true;
        else if (!full)
            c.again_pending = true;
        return;
    }
    if (s == local_copy_state::none && c.make_again && c.work == task::idle) {
        local_copy_start();
        return;
    }
    if (s != local_copy_state::in_step)
        return; // building reads what comes meanwhile at its end
    c.full = full;
    c.work = task::above;
    set_state(local_copy_state::checking);
    run_next();
}

local_copy_figures local_copy_stats()
{
    local_copy_figures f = figures;
    f.longest_slice_ms = side_link::longest_slice_ms();
    return f;
}

void set_local_copy_chunk_records(int64_t records)
{
    chunk_records = records > 0 ? records : BUILD_CHUNK_RECORDS;
}

void local_copy_drop()
{
    drop();
    copy().make_again = false;
}

void add_local_copy_listener(local_copy_listener listener)
{
    copy().listeners.push_back(std::move(listener));
}
