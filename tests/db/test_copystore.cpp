// The in-memory copy against the private server: its orders, filters, counts,
// stamp ranges and per-range figures equal the server's record for record,
// with malformed values, ties, NULLs and odd stamps; versions stay unchanged
// while the writer appends or replaces.
#include "db/copystore.h"
#include "db/schema.h"
#include "db/sqlbuild.h"
#include "kit/text.h"
#include "reports/reportengine.h"
#include "tests/support/testsupport.h"

#include <QtTest>
#include <atomic>
#include <cmath>
#include <mysql.h>
#include <random>
#include <set>
#include <thread>

namespace {

// Also the stem of the side databases (_wide, _rising, _bin, _replace), which tests create when
// they need another schema or other records.
const QByteArray DB = "quorvel_copystore";

// One connection serves the whole program and is opened on first use. It names DB as its default
// database, so DB must exist before the first call; initTestCase sees to that. After a failed
// connect the pointer goes back to null, so that the next call tries again and callers can test
// for null.
MYSQL *server()
{
    static MYSQL *m = nullptr;
    if (m)
        return m;
    m = mysql_init(nullptr);
    mysql_options(m, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    if (!mysql_real_connect(m, nullptr, "root", nullptr, DB.constData(), 0, qgetenv("QUORVEL_TEST_SOCKET").constData(),
                            0)) {
        qWarning("copy store test: %s", mysql_error(m));
        mysql_close(m);
        m = nullptr;
    }
    return m;
}

// Every row of a statement, NULL as a null QByteArray.
QList<QList<QByteArray>> query(const QByteArray &sql)
{
    // An empty list has three meanings: no rows, a statement without a result set such as USE, or
    // a failure, which is also warned about. A test that expects rows must therefore check that it
    // got some.
    QList<QList<QByteArray>> rows;
    MYSQL *m = server();
    if (!m || mysql_real_query(m, sql.constData(), sql.size()) != 0) {
        qWarning("query failed: %s\n%s", m ? mysql_error(m) : "no server", sql.left(300).constData());
        return rows;
    }
    MYSQL_RES *res = mysql_store_result(m);
    if (!res)
        return rows;
    const unsigned n = mysql_num_fields(res);
    while (MYSQL_ROW row = mysql_fetch_row(res)) {
        // The lengths belong to the row just fetched and must be read again for the next one. With
        // them a value keeps embedded zero bytes, and an empty text stays a non-null QByteArray,
        // distinct from NULL.
        const unsigned long *lengths = mysql_fetch_lengths(res);
        QList<QByteArray> r;
        for (unsigned i = 0; i < n; ++i)
            r.append(row[i] ? QByteArray(row[i], qsizetype(lengths[i])) : QByteArray());
        rows.append(r);
    }
    mysql_free_result(res);
    return rows;
}

// Takes the first column of the statement as the key, in the order the server returns the rows; a
// failed statement gives an empty vector.
std::vector<int64_t> query_keys(const QByteArray &sql)
{
    std::vector<int64_t> keys;
    for (const auto &r : query(sql))
        keys.push_back(r[0].toLongLong());
    return keys;
}

// The order matters: read_source takes the values by position. 0 is the key, 1 to 3 are tube, test
// code and stamp, 4 to 7 the durations, 8 to 11 the thresholds, and the checksum follows at 12.
const QByteArray COPIED = "numhistoric,codsid,codtest,dattat0,timdiff01,timdiff12,timdiff23,timdiff34,"
                          "timthresholdT0,timthresholdT1,timthresholdT2,timthresholdT3";
// A record's checksum as the server computes it, for the per-range figures.
const QByteArray CHECKSUM = "CRC32(CONCAT_WS('|',numhistoric,codsid,codtest,dattat0,timdiff01,timdiff12,timdiff23,"
                            "timdiff34,timthresholdT0,timthresholdT1,timthresholdT2,timthresholdT3))";

// The copied columns of the records with first <= key <= last, as the
// builder feeds them, with their checksums.
struct source_rows {
    // Owns the bytes that the views in `records` point into. It must stay alive and unchanged for
    // as long as the records are used.
    QList<QList<QByteArray>> rows;
    std::vector<copy_source_record> records;
    std::vector<uint64_t> checksums;
};

// Fills `s` anew with both bounds included. The rows are sorted by key because the store refuses
// records whose keys do not rise.
void read_source(source_rows &s, int64_t first, int64_t last)
{
    s.rows = query("SELECT " + COPIED + "," + CHECKSUM + " FROM hreqtest_tat WHERE numhistoric BETWEEN " +
                   QByteArray::number(qlonglong(first)) + " AND " + QByteArray::number(qlonglong(last)) +
                   " ORDER BY numhistoric");
    // The views left from an earlier read point into rows that have just been replaced, so they go
    // before anything looks at them.
    s.records.clear();
    s.checksums.clear();
    for (const auto &r : s.rows) {
        copy_source_record c;
        // Views the bytes of the element in s.rows, not of a copy, which is why the loop takes its
        // rows by reference. NULL and an empty text both give an empty view; the null_ flag set
        // beside it tells them apart.
        auto view = [](const QByteArray &b) { return b.isNull() ? std::string_view() : std::string_view(b.constData(), size_t(b.size())); };
        c.key = r[0].toLongLong();
        c.tube = view(r[1]);
        c.null_tube = r[1].isNull();
        c.test_code = view(r[2]);
        c.null_test_code = r[2].isNull();
        c.stamp = view(r[3]);
        c.null_stamp = r[3].isNull();
        // Duration k is column 4 + k and threshold k is column 8 + k, so k = 3 reads timdiff34 at
        // 7 and timthresholdT3 at 11.
        for (int k = 0; k < 4; ++k) {
            c.durations[k] = view(r[4 + k]);
            c.null_durations[k] = r[4 + k].isNull();
            c.thresholds[k] = view(r[8 + k]);
            c.null_thresholds[k] = r[8 + k].isNull();
        }
        s.records.push_back(c);
        s.checksums.push_back(r[12].toULongLong());
    }
}

// Feeds every record to the store in batches of `batch`.
void load(copy_store &store, int64_t above = INT64_MIN, size_t batch = 997)
{
    // The rows live only as long as this call, while the tests go on reading the store after it.
    source_rows s;
    // The default for `above` reads the whole table, as its lower bound lies far below what an INT
    // column can hold. Otherwise reading starts at the key after `above`, which is how
    // replace_cases picks up newly added records.
    read_source(s, above == INT64_MIN ? INT64_MIN / 2 : above + 1, INT32_MAX);
    for (size_t i = 0; i < s.records.size(); i += batch) {
        const size_t n = std::min(batch, s.records.size() - i);
        // A failed check returns from load() alone and the calling test runs on, so callers
        // compare the record count afterwards where it matters. With the default batch, 5800
        // records go in as five batches of 997 and one of 815.
        QVERIFY(store.append(s.records.data() + i, n, s.checksums.data() + i));
    }
}

// The first eight entries must stay well-formed durations, since pick() draws its sound share from
// them by position. "0:05:00" stands there twice to make more ties; nullptr stands for NULL.
const char *const DURATIONS[] = {
    "0:00:00", "0:00:05", "0:05:00", "0:05:00", "1:00:00", "0:59:59", "12:00:00", "25:30:00", "", nullptr,
    "1:2", "-0:00:05", " +1:02:03", "1:60:00", "100001:00:00", "abc", "0:0:7", "99999:59:59", "00:05:00",
    "\t3:00:00", "1:02:03x", "1::03", "+0:00:01", "0:00:05 ", "007:00:00",
};
// Here too the first eight must stay sound stamps. No text is longer than the 19 characters of the
// sound form; wide_stamps tries longer ones. "2106-02-07 06:28:16" is 4294967296 seconds after
// 1970, the first second that no longer fits 32 unsigned bits.
const char *const STAMPS[] = {
    "2026-01-05 10:00:00", "2026-01-05 10:00:00", "2026-01-05 10:00:01", "2026-01-05 09:59:59",
    "2026-01-05 00:00:00", "2026-01-05 23:59:59", "2026-01-06 00:00:00", "2025-12-31 23:59:59",
    "2026-03-01 07:15:00", "", nullptr, "2026-01-05", "2026-01-05 10:00 ", "2026-01-05 10:00", "2026-01-05 10:00:0\t",
    "abc", "ABC", "Abd", "2026-1-5 3:04:05", "2026-02-30 10:00:00", "9999-12-31 23:59:59",
    "1969-12-31 23:59:59", "2026-01-05 24:00:00", "2026-01-05  7:00:00", " 2026-01-05 10:00:0",
    "2026-01-05T10:00:00", "2026-01-05 10:00", "2026-01-05 7", "2026-01-05 -3:00:00", "zz", "~", "!",
    "2026-01-05 10:00:0x", "2106-02-07 06:28:16", "1970-01-01 00:00:00",
};
// Six entries only, so this pool may be drawn from with a sound share of 0.0 alone: the sound
// branch of pick() indexes up to 7. "GLU" and "glu" differ in case only and must each come back as
// written.
const char *const TESTS[] = {"GLU", "NA", "K", "glu", "CRP", ""};

// Draws a text from a pool of `n` entries, which needs at least eight when sound_share is above 0.
// A nullptr entry becomes a null QByteArray.
QByteArray pick(std::mt19937 &rng, const char *const *pool, size_t n, double sound_share)
{
    // The second branch draws from the whole pool, the first eight included. For the 35 stamps at
    // a share of 0.7, the first eight are thus taken in about 0.7 + 0.3 * 8 / 35, or 77 percent,
    // of the draws.
    const size_t i = std::uniform_real_distribution<>(0, 1)(rng) < sound_share ? rng() % 8 : rng() % n;
    return pool[i] ? QByteArray(pool[i]) : QByteArray();
}

// Records with gaps in their keys across several ranges, drawn from the pools
// (common values repeat, so that ties are many).
QList<QList<QByteArray>> generated_rows(int n, int64_t first_key, unsigned seed)
{
    // The fixed seed makes a run repeatable, so a failure can be reproduced with the same records.
    std::mt19937 rng(seed);
    QList<QList<QByteArray>> rows;
    int64_t key = first_key;
    for (int i = 0; i < n; ++i) {
        // Keys rise strictly. Two steps in three are 1 and the others 1 to 400, about 67 on
        // average, so 4000 records span some 270000 keys. The start keys in initTestCase leave
        // room for that.
        key += 1 + int64_t(rng() % 3 == 0 ? rng() % 400 : 0);
        QList<QByteArray> r;
        // A row has 17 values in the table's column order: five here, four pairs of duration and
        // stamp, then four thresholds. The stamp at index 4 is dattat0, which other tests set by
        // that index. Tube numbers come from n / 3 + 1 values, so a tube has about three records.
        r << QByteArray::number(qlonglong(key)) << "O" << QByteArray("T") + QByteArray::number(int(rng() % (n / 3 + 1)))
          << pick(rng, TESTS, std::size(TESTS), 0.0) << pick(rng, STAMPS, std::size(STAMPS), 0.7);
        for (int k = 0; k < 4; ++k) {
            r << pick(rng, DURATIONS, std::size(DURATIONS), 0.8);
            r << pick(rng, STAMPS, std::size(STAMPS), 0.9);
        }
        for (int k = 0; k < 4; ++k)
            r << pick(rng, DURATIONS, std::size(DURATIONS), 0.8);
        rows.append(r);
    }
    return rows;
}

// The server's keys for a sort by `column` under the filters, as the row
// cache builds the statement.
std::vector<int64_t> server_order(int column, bool descending, const std::vector<copy_snapshot::range_filter> &filters)
{
    // The descriptor is shared and handed out by reference. Its filter flags are cleared first, so
    // that only `filters` count, and cleared again once the condition is built, so that no filter
    // reaches the next call.
    table_descriptor &d = table(TABLE_HISTORIC);
    for (int i = 0; i < d.column_count; ++i)
        d.filter_on[i] = 0;
    for (const auto &f : filters) {
        d.filter_on[f.column] = 1;
        // The statement takes its bounds as duration texts while the copy takes seconds, so both
        // sides start from the same numbers. The cast expects bounds that are not negative.
        d.filter_lower[f.column] = format_duration_seconds(uint64_t(f.lower)).toLatin1();
        d.filter_upper[f.column] = format_duration_seconds(uint64_t(f.upper)).toLatin1();
    }
    const QByteArray condition = sql_filter_condition(d, {}, [](const QByteArray &t) { return t; });
    for (int i = 0; i < d.column_count; ++i)
        d.filter_on[i] = 0;
    // The sort key is the column number plus one, with the sign as the direction. Without the plus
    // one, column 0 could not be sorted downwards; column 3 descending gives -4.
    const int key = descending ? -(column + 1) : column + 1;
    return query_keys(sql_view_keys(d, condition, key, {}));
}

int col(tat_column c) { return int(c); }

// Reads another database for its scope (also when a check fails early).
struct using_database {
    // Works because query() uses a single connection: read_source and server_order name the table
    // without a database and follow the current one. The object needs a name, as a temporary would
    // switch back at once. Statements given to fixture_exec name their database themselves.
    explicit using_database(const QByteArray &name) { query("USE `" + name + "`"); }
    ~using_database() { query("USE `" + DB + "`"); }
};

} // namespace

// store_ and small_ are filled once and afterwards only read through snapshots; tests that write
// build a store of their own. QtTest runs the slots in the order of their declaration, and
// replace_range_follows_server changes the server's table for good. Tests that compare the shared
// stores with the server must therefore stand before it.
class test_copystore : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Comes before server(), whose connect names this database.
        QUORVEL_OPEN_TEST_DATABASE(DB);
        QVERIFY(server());
        // The three groups start at 1000, 600000 and -70000, so the table has dense stretches, a
        // wide empty gap and keys below zero.
        QVERIFY(insert_rows(DB, "hreqtest_tat", generated_rows(4000, 1000, 7)));
        QVERIFY(insert_rows(DB, "hreqtest_tat", generated_rows(1500, 600000, 8)));
        // Negative keys: the server's DIV truncates, so range 0 holds both signs.
        QVERIFY(insert_rows(DB, "hreqtest_tat", generated_rows(300, -70000, 9)));
        load(store_);
        load(small_);
        // 4000 + 1500 + 300 records. This also catches a batch refused inside load(), which does
        // not end this function by itself.
        QCOMPARE(store_.snapshot().records(), uint64_t(5800));
        QCOMPARE(small_.snapshot().records(), uint64_t(5800));
    }

    // Ten columns, two directions, with and without filters, on two stores make 80 rows. QFETCH in
    // the test finds the values by these column names and types, so the two must be changed
    // together.
    void orders_equal_server_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<bool>("descending");
        QTest::addColumn<bool>("filtered");
        QTest::addColumn<bool>("small_chunks");
        const tat_column columns[] = {tat_column::numhistoric, tat_column::dattat0, tat_column::timdiff01,
                                      tat_column::timdiff12, tat_column::timdiff23, tat_column::timdiff34,
                                      tat_column::timthresholdT0, tat_column::timthresholdT1,
                                      tat_column::timthresholdT2, tat_column::timthresholdT3};
        for (tat_column c : columns)
            for (bool descending : {false, true})
                for (bool filtered : {false, true})
                    for (bool small : {false, true})
                        QTest::addRow("%s%s%s%s", column_name(c), descending ? " desc" : "",
                                      filtered ? " filtered" : "", small ? " small chunks" : "")
                            << col(c) << descending << filtered << small;
    }
    // Every orderable column both ways, with and without a duration range
    // on two columns: the keys equal the server's, record for record.
    void orders_equal_server()
    {
        QFETCH(int, column);
        QFETCH(bool, descending);
        QFETCH(bool, filtered);
        QFETCH(bool, small_chunks);
        std::vector<copy_snapshot::range_filter> filters;
        // Values of the pool lie exactly on the bounds: 300 is "0:05:00", and 0 and 3600 are
        // "0:00:00" and "1:00:00". "25:30:00" is 91800 seconds and falls just outside 90000. An
        // off-by-one at a bound therefore shows.
        if (filtered)
            filters = {{col(tat_column::timdiff12), 300, 90000}, {col(tat_column::timthresholdT0), 0, 3600}};
        const copy_snapshot s = (small_chunks ? small_ : store_).snapshot();
        QVERIFY(s.stamp_order_exact());
        const std::vector<int64_t> expected = server_order(column, descending, filters);
        // A failed statement gives no keys and would match an empty result, so the comparison only
        // counts with a fair number of records.
        QVERIFY(expected.size() > 100);
        const std::vector<int64_t> keys = s.ordered_keys(column, descending, filters);
        QCOMPARE(keys.size(), expected.size());
        QVERIFY(keys == expected);
        QCOMPARE(s.count_within(filters), uint64_t(expected.size()));
        // One key, a page of 150, and more than there are. The last must give the whole order and
        // no padding: its size is the smaller of the two numbers.
        for (size_t n : {size_t(1), size_t(150), expected.size() + 10}) {
            const std::vector<int64_t> first = s.first_keys(column, descending, filters, n);
            QCOMPARE(first.size(), std::min(n, expected.size()));
            // The size check above keeps this comparison from reading past the end of `expected`.
            QVERIFY(std::equal(first.begin(), first.end(), expected.begin()));
        }
    }

    void stamp_range_data()
    {
        QTest::addColumn<QByteArray>("lower");
        QTest::addColumn<QByteArray>("upper");
        QTest::newRow("a day") << QByteArray("2026-01-05 00:00:00") << QByteArray("2026-01-05 23:59:59");
        QTest::newRow("one second") << QByteArray("2026-01-05 10:00:00") << QByteArray("2026-01-05 10:00:00");
        QTest::newRow("short bounds") << QByteArray("2026-01-05") << QByteArray("2026-01-06");
        // Each text in the stamp pool lies between these bounds. NULL stays out, as a comparison
        // with NULL is never true on the server.
        QTest::newRow("everything") << QByteArray("") << QByteArray("~~~~");
        // With case ignored, "abc", "ABC" and "Abd" all lie within. Compared by bytes, "ab" would
        // sort after "ABD" and the range would be empty.
        QTest::newRow("letters, folded") << QByteArray("ab") << QByteArray("ABD");
        QTest::newRow("years") << QByteArray("1970") << QByteArray("2107");
        // The lower bound lies above the upper one, so nothing may be visited.
        QTest::newRow("empty range") << QByteArray("2026-02") << QByteArray("2026-01");
        // Trailing blanks in a bound do not count, so the records at 10:00:00 sharp belong to the
        // result.
        QTest::newRow("bound with blanks") << QByteArray("2026-01-05 10:00:00   ") << QByteArray("2026-01-05 10:00:01");
    }
    // The records of "dattat0>='lower' AND dattat0<='upper'" in key order,
    // their hour by the report's rule.
    void stamp_range()
    {
        QFETCH(QByteArray, lower);
        QFETCH(QByteArray, upper);
        // The bounds go between the quotes as they are, so a bound added to the table above must
        // hold no quote or backslash.
        const auto rows = query("SELECT numhistoric,dattat0,codsid,codtest,timdiff01,timdiff34,timthresholdT0,"
                                "timthresholdT3 FROM hreqtest_tat WHERE dattat0>='" + lower + "' AND dattat0<='" +
                                upper + "' ORDER BY numhistoric");
        for (copy_store *store : {&store_, &small_}) {
            const copy_snapshot snap = store->snapshot();
            QVERIFY(snap.stamp_range_exact(lower, upper));
            // The same range is visited record by record and block by block. Both ways must give
            // the same records in the same key order.
            std::vector<copy_record> got, blocks;
            snap.for_each_in_stamp_range(lower, upper, [&](const copy_record &r) {
                got.push_back(r);
                return true;
            });
            snap.for_each_block_in_stamp_range(lower, upper, [&](const copy_record *r, size_t n) {
                blocks.insert(blocks.end(), r, r + n);
                return true;
            });
            // Both sizes are checked before the loop uses one index for `got`, `blocks` and
            // `rows`.
            QCOMPARE(got.size(), size_t(rows.size()));
            QCOMPARE(blocks.size(), got.size());
            for (size_t i = 0; i < got.size(); ++i) {
                const auto &row = rows[qsizetype(i)];
                const copy_record &r = got[i];
                QCOMPARE(r.key, row[0].toLongLong());
                QCOMPARE(blocks[i].key, r.key);
                const std::string_view stamp(row[1].constData(), size_t(row[1].size()));
                // Sound stamps take the fast path from their seconds: the
                // text rules must agree.
                QCOMPARE(r.hour, stamp_hour(stamp));
                QCOMPARE(r.day, stamp_text_day(stamp));
                // A record holds a code in place of the text, and the snapshot it came from turns
                // the code back into the text.
                QCOMPARE(snap.tube_text(r.tube), row[2]);
                QCOMPARE(snap.test_code_text(r.test_code), row[3]);
                // The first and last of each group of four, in the order of columns 4 to 7 of the
                // statement above.
                const int seconds[4] = {r.durations[0], r.durations[3], r.thresholds[0], r.thresholds[3]};
                for (int k = 0; k < 4; ++k) {
                    // COPY_NO_SECONDS stands for NULL as well as for a text that is no duration.
                    // It is set again after a failed parse, so it does not matter what
                    // duration_seconds left in the variable.
                    int64_t expected = COPY_NO_SECONDS;
                    if (!row[4 + k].isNull() && !duration_seconds(row[4 + k], &expected))
                        expected = COPY_NO_SECONDS;
                    QCOMPARE(int64_t(seconds[k]), expected);
                }
            }
        }
    }

    // dattat0 wider than the form (a laboratory's own schema): texts that
    // equal a sound stamp but for trailing blanks tie with it, others with
    // blanks or letters after it sort around it, as the server places them.
    void wide_stamps()
    {
        const QByteArray wide = DB + "_wide";
        QVERIFY(create_tat_database(wide));
        // Without the wider column the table could not hold these texts of 20 characters and more
        // as they are.
        QVERIFY(fixture_exec("ALTER TABLE `" + wide + "`.hreqtest_tat MODIFY dattat0 VARCHAR(30) DEFAULT ''"));
        const char *const stamps[] = {"2026-01-05 10:00:00", "2026-01-05 10:00:00 ", "2026-01-05 10:00:00  ",
                                      "2026-01-05 10:00:00\t", "2026-01-05 10:00:00a", "2026-01-05 10:00:00A",
                                      "2026-01-05 10:00:01", "2026-01-05 09:59:59 ", "2026-01-05 10:00:00.5",
                                      "2026-01-05 10:00:00", "2099-12-31 23:59:59 ", "2100-01-01 00:00:00",
                                      "2026-01-05 10:00:0", "", "  "};
        QList<QList<QByteArray>> rows;
        for (int round = 0; round < 3; ++round)
            for (size_t i = 0; i < std::size(stamps); ++i) {
                QList<QByteArray> r(17, QByteArray(""));
                // Spreads the 15 stamps over the keys so that ties do not follow the list. i * 7 %
                // 50 differs for each i below 15, for example 8 gives 56 % 50 = 6, and the rounds
                // start 1100 apart. The keys are thus unique, in 1 to 50, 1101 to 1150 and 2201 to
                // 2250.
                r[0] = QByteArray::number(qlonglong(round * 100 + int(i) * 7 % 50 + 1 + round * 1000));
                r[4] = QByteArray(stamps[i]);
                rows.append(r);
            }
        QVERIFY(insert_rows(wide, "hreqtest_tat", rows));
        const using_database in_wide(wide);
        // The small argument makes many chunks of the 45 records, so that equal stamps are spread
        // over several of them.
        copy_store store(4);
        load(store);
        QCOMPARE(store.snapshot().records(), uint64_t(rows.size()));
        const copy_snapshot snap = store.snapshot();
        QVERIFY(snap.stamp_order_exact());
        for (bool descending : {false, true}) {
            const std::vector<int64_t> expected = server_order(col(tat_column::dattat0), descending, {});
            QVERIFY(snap.ordered_keys(col(tat_column::dattat0), descending, {}) == expected);
            // The pages end inside groups of ties. Ascending, six records hold only blanks or
            // nothing, and 5 cuts through them; 17 falls among the twelve that equal "2026-01-05
            // 10:00:00". The order within a tie must then match the server's as well.
            for (size_t n : {size_t(1), size_t(5), size_t(17)}) {
                const std::vector<int64_t> page = snap.first_keys(col(tat_column::dattat0), descending, {}, n);
                QVERIFY(std::equal(page.begin(), page.end(), expected.begin()));
                QCOMPARE(page.size(), n);
            }
        }
        // Bounds are odd texts too. A tab sorts below the blank that pads a shorter text, so the
        // third range ends before the sound 10:00:00 stamps. In the last pair both bounds equal
        // the empty text.
        const std::pair<QByteArray, QByteArray> bounds[] = {{"2026-01-05 10:00:00", "2026-01-05 10:00:00"},
                                                            {"2026-01-05 10:00:00 ", "2026-01-05 10:00:00a"},
                                                            {"2026-01-05 09:59:59", "2026-01-05 10:00:00\t"},
                                                            {"", " "}};
        for (const auto &[lower, upper] : bounds) {
            const QByteArray lo = lower;
            const QByteArray up = upper;
            const std::vector<int64_t> expected = query_keys("SELECT numhistoric FROM hreqtest_tat WHERE dattat0>='" +
                                                             lo + "' AND dattat0<='" + up + "' ORDER BY numhistoric");
            std::vector<int64_t> got;
            snap.for_each_in_stamp_range(lo, up, [&](const copy_record &r) {
                got.push_back(r.key);
                return true;
            });
            // The loop has no data rows to name the failing case, so the lower bound serves as the
            // message.
            QVERIFY2(got == expected, lower.constData());
        }
    }

    // Stamps that rise with the keys, as a laboratory's do: chunks wholly
    // outside a range are passed over, those that hold odd stamps are read.
    void stamp_range_over_rising_stamps()
    {
        const QByteArray rising = DB + "_rising";
        QVERIFY(create_tat_database(rising));
        QList<QList<QByteArray>> rows;
        // UTC has no clock changes, so adding 3600 seconds always moves the text on by one hour.
        const QDateTime start(QDate(2026, 1, 1), QTime(0, 0), QTimeZone::utc());
        for (int i = 0; i < 600; ++i) {
            QList<QByteArray> r(17, QByteArray(""));
            r[0] = QByteArray::number(i + 1);
            r[4] = start.addSecs(qint64(i) * 3600).toString("yyyy-MM-dd hh:mm:ss").toLatin1();
            // Record 300 would be 2026-01-13 12:00:00. Its text keeps the date but sorts after the
            // sound stamps of that day, so the chunk around it does not rise evenly.
            if (i == 300)
                r[4] = "2026-01-13 abc";
            // A NULL stamp amid sound ones, which no range may return.
            if (i == 450)
                r[4] = QByteArray();
            rows.append(r);
        }
        QVERIFY(insert_rows(rising, "hreqtest_tat", rows));
        const using_database in_rising(rising);
        copy_store store(16);
        load(store);
        // Worked out by hand: the first range holds the 24 hours with keys 97 to 120, the third
        // only key 1, the fourth only key 600, the fifth nothing. The last holds only key 301, the
        // odd text.
        const std::pair<const char *, const char *> bounds[] = {
            {"2026-01-05 00:00:00", "2026-01-05 23:59:59"}, {"2026-01-13", "2026-01-14"},
            {"2026-01-01 00:00:00", "2026-01-01 00:00:00"}, {"2026-01-25 23:00:00", "2027-01-01 00:00:00"},
            {"2025-01-01 00:00:00", "2025-12-31 23:59:59"}, {"2026-01-13 a", "2026-01-13 b"}};
        for (const auto &[lower, upper] : bounds) {
            const std::vector<int64_t> expected = query_keys("SELECT numhistoric FROM hreqtest_tat WHERE dattat0>='" +
                                                             QByteArray(lower) + "' AND dattat0<='" + upper +
                                                             "' ORDER BY numhistoric");
            std::vector<int64_t> got;
            // The temporary snapshot lives until the call has returned, so the records stay
            // readable in the callback.
            store.snapshot().for_each_in_stamp_range(lower, upper, [&](const copy_record &r) {
                got.push_back(r.key);
                return true;
            });
            QVERIFY2(got == expected, lower);
        }
    }

    // Hour, day and seconds are judged apart, and a stamp may have one without the others. -1
    // means no hour, an invalid QDate no day, and INT64_MIN no seconds.
    void stamp_fields_data()
    {
        QTest::addColumn<QByteArray>("stamp");
        QTest::addColumn<int>("hour");
        QTest::addColumn<QDate>("day");
        QTest::addColumn<qint64>("seconds");
        QTest::newRow("sound") << QByteArray("2026-01-05 10:20:30") << 10 << QDate(2026, 1, 5)
                               << qint64(QDateTime(QDate(2026, 1, 5), QTime(10, 20, 30), QTimeZone::utc()).toSecsSinceEpoch());
        QTest::newRow("first second") << QByteArray("1970-01-01 00:00:00") << 0 << QDate(1970, 1, 1) << qint64(0);
        // -1 is a true number of seconds here, which is why the mark for none is INT64_MIN.
        QTest::newRow("before 1970") << QByteArray("1969-12-31 23:59:59") << 23 << QDate(1969, 12, 31) << qint64(-1);
        QTest::newRow("date only") << QByteArray("2026-01-05") << -1 << QDate(2026, 1, 5) << qint64(INT64_MIN);
        QTest::newRow("short fields") << QByteArray("2026-1-5 3:04:05") << 3 << QDate(2026, 1, 5) << qint64(INT64_MIN);
        // The hour is still read although the date does not exist.
        QTest::newRow("no such day") << QByteArray("2026-02-30 10:00:00") << 10 << QDate() << qint64(INT64_MIN);
        // The reverse of the case above: the day stands, but 24 is no hour.
        QTest::newRow("hour 24") << QByteArray("2026-01-05 24:00:00") << -1 << QDate(2026, 1, 5) << qint64(INT64_MIN);
        // The hour expected is 0, not 7: the second blank counts.
        QTest::newRow("two blanks") << QByteArray("2026-01-05  7:00:00") << 0 << QDate(2026, 1, 5) << qint64(INT64_MIN);
        // Hour and day are read as usual, but one character more than the sound form is enough to
        // leave the seconds unset.
        QTest::newRow("trailing blank") << QByteArray("2026-01-05 10:00:00 ") << 10 << QDate(2026, 1, 5) << qint64(INT64_MIN);
        QTest::newRow("T") << QByteArray("2026-01-05T10:00:00") << -1 << QDate() << qint64(INT64_MIN);
        QTest::newRow("empty") << QByteArray("") << -1 << QDate() << qint64(INT64_MIN);
        QTest::newRow("null") << QByteArray() << -1 << QDate() << qint64(INT64_MIN);
        // Takes whole hours only; smaller parts are added to the result, such as the 3599 that
        // turn 23:00:00 into 23:59:59 below.
        auto utc = [](int y, int m, int d, int h) {
            return qint64(QDateTime(QDate(y, m, d), QTime(h, 0), QTimeZone::utc()).toSecsSinceEpoch());
        };
        QTest::newRow("leap day") << QByteArray("2024-02-29 12:00:00") << 12 << QDate(2024, 2, 29) << utc(2024, 2, 29, 12);
        // 2000 is a leap year because 400 divides it; 1900 and 2100 are not.
        QTest::newRow("leap day 2000") << QByteArray("2000-02-29 00:00:00") << 0 << QDate(2000, 2, 29) << utc(2000, 2, 29, 0);
        QTest::newRow("no leap day") << QByteArray("2026-02-29 12:00:00") << 12 << QDate() << qint64(INT64_MIN);
        QTest::newRow("no leap day 1900") << QByteArray("1900-02-29 12:00:00") << 12 << QDate() << qint64(INT64_MIN);
        QTest::newRow("no leap day 2100") << QByteArray("2100-02-29 12:00:00") << 12 << QDate() << qint64(INT64_MIN);
        QTest::newRow("last of 2099") << QByteArray("2099-12-31 23:59:59") << 23 << QDate(2099, 12, 31)
                                      << utc(2099, 12, 31, 23) + 3599;
        QTest::newRow("first of 2100") << QByteArray("2100-01-01 00:00:00") << 0 << QDate(2100, 1, 1) << utc(2100, 1, 1, 0);
        QTest::newRow("month 13") << QByteArray("2026-13-01 00:00:00") << 0 << QDate() << qint64(INT64_MIN);
        QTest::newRow("day 0") << QByteArray("2026-12-00 00:00:00") << 0 << QDate() << qint64(INT64_MIN);
        QTest::newRow("year 0") << QByteArray("0000-01-01 00:00:00") << 0 << QDate() << qint64(INT64_MIN);
        QTest::newRow("60 seconds") << QByteArray("2026-01-05 10:00:60") << 10 << QDate(2026, 1, 5) << qint64(INT64_MIN);
        QTest::newRow("far") << QByteArray("9999-12-31 23:59:59") << 23 << QDate(9999, 12, 31)
                             << qint64(QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59), QTimeZone::utc()).toSecsSinceEpoch());
    }
    // A record's hour and day by the report's rule and its seconds when sound.
    void stamp_fields()
    {
        QFETCH(QByteArray, stamp);
        QFETCH(int, hour);
        QFETCH(QDate, day);
        QFETCH(qint64, seconds);
        copy_store store;
        copy_source_record r;
        r.key = 5;
        r.stamp = stamp.isNull() ? std::string_view() : std::string_view(stamp.constData(), size_t(stamp.size()));
        r.null_stamp = stamp.isNull();
        QVERIFY(store.append(&r, 1, nullptr));
        // at() takes a position in key order, not a key: the record with key 5 is at 0.
        const copy_record got = store.snapshot().at(0);
        QCOMPARE(got.hour, hour);
        // Checked twice, against the table's value and against stamp_hour itself, so a change to
        // the report's rule shows here too.
        QCOMPARE(got.hour, stamp.isNull() ? -1 : stamp_hour(r.stamp));
        // The copy holds a day as its Julian day number, with INT64_MIN for none.
        QCOMPARE(got.day, day.isValid() ? day.toJulianDay() : INT64_MIN);
        QCOMPARE(qint64(got.stamp_seconds), seconds);
    }

    // A stamp with a character outside ASCII makes the stamp order inexact:
    // callers then use the server.
    void non_ascii_stamp_is_said()
    {
        copy_store store;
        copy_source_record r[2];
        r[0].key = 1;
        r[0].stamp = "2026-01-05 10:00:00";
        r[1].key = 2;
        // The two escaped bytes are one letter in UTF-8. The second escape ends at the colon, as
        // that is no hex digit.
        r[1].stamp = "2026-01-05 1\xc3\xa9:00:00";
        // Appended one at a time, so that the order is seen to be exact before the second record
        // and inexact after it.
        QVERIFY(store.append(r, 1, nullptr));
        QVERIFY(store.snapshot().stamp_order_exact());
        QVERIFY(store.append(r + 1, 1, nullptr));
        QVERIFY(!store.snapshot().stamp_order_exact());
    }

    // Durations and thresholds in seconds exactly by the program's rule
    // (duration_seconds), over texts near and far from the common form.
    void durations_by_the_rule()
    {
        std::mt19937 rng(11);
        // Three of the 18 characters are colons, so that random texts resemble durations more
        // often. The "- 1" in the draws below leaves out the closing zero byte.
        const char alphabet[] = "0123456789::: +-\tx";
        std::vector<QByteArray> texts = {"99999:59:59", "100000:00:00", "100000:00:01", "999999:99:99", "0:00:00",
                                         "00:00:00", "1:2:3", "1:02:3", "12345678:00:00", ":00:00", "1:00:",
                                         "1:60:60", "+1:00:00", "1:+00:00", " 1:00:00", "1:00:00 ", "-0:00:00"};
        for (int i = 0; i < 20000; ++i) {
            QByteArray t;
            // Odd rounds build a text near the common form, even ones a random text of 0 to 13
            // characters.
            if (i % 2) {
                // Dividing by a power of ten varies the number of digits in the hours: 734512 /
                // 1000 gives 734. Minutes and seconds run from 10 to 99, so many lie above 59.
                t = QByteArray::number(int(rng() % 1000000) / int(std::pow(10, rng() % 6))) + ':' +
                    QByteArray::number(10 + rng() % 90) + ':' + QByteArray::number(10 + rng() % 90);
                // One in four gets a character replaced at random, which makes texts that are
                // almost right.
                if (rng() % 4 == 0)
                    t[int(rng() % t.size())] = alphabet[rng() % (sizeof alphabet - 1)];
            } else {
                for (unsigned n = rng() % 14; n > 0; --n)
                    t += alphabet[rng() % (sizeof alphabet - 1)];
            }
            texts.push_back(t);
        }
        copy_store store(256);
        std::vector<copy_source_record> records(texts.size());
        // Runs only when `texts` is complete, since the records view its bytes from here on.
        for (size_t i = 0; i < texts.size(); ++i) {
            records[i].key = int64_t(i);
            const std::string_view v(texts[i].constData(), size_t(texts[i].size()));
            for (int k = 0; k < 4; ++k)
                records[i].durations[k] = records[i].thresholds[k] = v;
        }
        QVERIFY(store.append(records.data(), records.size(), nullptr));
        const copy_snapshot s = store.snapshot();
        for (size_t i = 0; i < texts.size(); ++i) {
            int64_t expected = COPY_NO_SECONDS;
            if (!duration_seconds(texts[i], &expected))
                expected = COPY_NO_SECONDS;
            const copy_record r = s.at(i);
            QVERIFY2(r.durations[0] == expected && r.durations[3] == expected && r.thresholds[2] == expected,
                     texts[i].constData());
        }
    }

    // Texts of every length come back as given (a length in one byte or
    // three, texts larger than a page), equal texts with equal codes.
    void long_texts()
    {
        copy_store store;
        std::vector<QByteArray> texts;
        // The number itself is appended, so 0 gives "0" and 300 gives 303 bytes. 127 stands twice,
        // at 4 and 11, to give equal texts far apart.
        for (int length : {0, 1, 7, 8, 127, 128, 300, 5000, 70000, 1100000, 9, 127})
            texts.push_back(QByteArray(length, char('a' + length % 26)) + QByteArray::number(length));
        texts.push_back(texts[3]);
        std::vector<copy_source_record> records(texts.size());
        for (size_t i = 0; i < texts.size(); ++i) {
            records[i].key = int64_t(i) + 1;
            records[i].tube = std::string_view(texts[i].constData(), size_t(texts[i].size()));
            records[i].test_code = records[i].tube;
            records[i].stamp = records[i].tube;
        }
        QVERIFY(store.append(records.data(), records.size(), nullptr));
        const copy_snapshot s = store.snapshot();
        // 13 texts, of which two are repeats, so 11 tubes.
        QCOMPARE(s.tubes(), uint32_t(std::set<QByteArray>(texts.begin(), texts.end()).size()));
        for (size_t i = 0; i < texts.size(); ++i) {
            const copy_record r = s.at(i);
            QCOMPARE(s.tube_text(r.tube), texts[i]);
            QCOMPARE(s.test_code_text(r.test_code), texts[i]);
        }
        // The last record repeats text 3 and record 11 repeats text 4. Equal texts share one code,
        // so codes can be compared in place of texts.
        QCOMPARE(s.at(texts.size() - 1).tube, s.at(3).tube);
        QCOMPARE(s.at(11).test_code, s.at(4).test_code);
        QVERIFY(s.bytes() > 1100000);
    }

    // A version of nothing (none yet, or an empty store) answers every call.
    void empty_versions()
    {
        copy_store store;
        // A default snapshot that never had a store, and the first version of a store without
        // records.
        for (const copy_snapshot &s : {copy_snapshot(), store.snapshot()}) {
            QVERIFY(s.empty());
            // The same value is load()'s default for `above`, so loading on from an empty copy
            // reads the whole table.
            QCOMPARE(s.largest_key(), INT64_MIN);
            QVERIFY(s.ordered_keys(col(tat_column::dattat0), true, {}).empty());
            QVERIFY(s.first_keys(col(tat_column::timdiff01), false, {}, 100).empty());
            QCOMPARE(s.count_within({{col(tat_column::timdiff01), 0, 100}}), uint64_t(0));
            int calls = 0;
            // The comma counts the call and then returns true; the count must stay 0.
            s.for_each([&](const copy_record &) { return ++calls, true; });
            s.for_each_in_stamp_range("", "~", [&](const copy_record &) { return ++calls, true; });
            QCOMPARE(calls, 0);
            QVERIFY(s.range_sums().empty());
            QVERIFY(s.test_code_text(0).isNull());
            QVERIFY(s.stamp_order_exact());
        }
        // A column that cannot be ordered gives nothing.
        copy_source_record r;
        r.key = 1;
        QVERIFY(store.append(&r, 1, nullptr));
        QVERIFY(!copy_orders_column(col(tat_column::codsid)));
        QVERIFY(store.snapshot().ordered_keys(col(tat_column::codsid), false, {}).empty());
        // The record was given no duration, and it is still listed: an order leaves no record out
        // for want of a value.
        QVERIFY(store.snapshot().ordered_keys(col(tat_column::timdiff01), false, {}) == std::vector<int64_t>{1});
    }

    // Keys not above the held ones, or out of the range replaced, are refused
    // and change nothing.
    void out_of_order_is_refused()
    {
        copy_store store;
        copy_source_record r[3];
        r[0].key = 10;
        r[1].key = 20;
        r[2].key = 15;
        // Only the third key breaks the order, 15 after 20, but the batch is refused as a whole,
        // the two good records included.
        QVERIFY(!store.append(r, 3, nullptr));
        QVERIFY(!store.refusal().isEmpty());
        QCOMPARE(store.snapshot().records(), uint64_t(0));
        QVERIFY(store.append(r, 2, nullptr));
        QVERIFY(!store.append(r, 1, nullptr));
        // Key 15 lies outside 11 to 14. The same record goes in two lines below, where the range
        // holds no records yet and 15 takes its place between 10 and 20.
        QVERIFY(!store.replace_range(11, 14, r + 2, 1, nullptr));
        QCOMPARE(store.snapshot().records(), uint64_t(2));
        QVERIFY(store.replace_range(11, 19, r + 2, 1, nullptr));
        QCOMPARE(store.snapshot().records(), uint64_t(3));
        QCOMPARE(store.snapshot().at(1).key, int64_t(15));
        // numhistoric is INT: a wider key is refused, not cut.
        copy_source_record wide;
        // Widened before the addition, which would overflow in 32 bits.
        wide.key = int64_t(INT32_MAX) + 1;
        QVERIFY(!store.append(&wide, 1, nullptr));
        // The wording is part of the check, so the refusal text must keep "32 bits".
        QVERIFY(store.refusal().contains("32 bits"));
        QCOMPARE(store.snapshot().records(), uint64_t(3));
        QCOMPARE(store.snapshot().largest_key(), int64_t(20));
    }

    // A stop asked ends long work with an empty result (it is asked at
    // least once a chunk).
    void stop_ends_work()
    {
        const copy_snapshot s = small_.snapshot();
        int asked = 0;
        // Lets the work go on at the first question and stops it at the second. small_ is used
        // because its many chunks make sure there is a second one.
        const auto stop = [&] { return ++asked > 1; };
        for (tat_column c : {tat_column::timdiff01, tat_column::dattat0, tat_column::numhistoric}) {
            asked = 0;
            QVERIFY(s.ordered_keys(col(c), false, {}, stop).empty());
            QVERIFY(asked >= 2);
            asked = 0;
            QVERIFY(s.first_keys(col(c), true, {}, 1000, stop).empty());
        }
        // The same call with a stop that never fires gives keys, so the empty results above come
        // from the stop.
        QVERIFY(!s.ordered_keys(col(tat_column::timdiff01), false, {}, [] { return false; }).empty());
    }

    // A version held by a reading thread stays as it was while the writer
    // appends and replaces.
    void snapshot_unchanged_while_writing()
    {
        copy_store store(64);
        load(store);
        const copy_snapshot old = store.snapshot();
        const uint64_t n = old.records();
        const std::vector<int64_t> order = old.ordered_keys(col(tat_column::timdiff01), false, {});
        // Folds the records, their texts, a stamp range and the first page of an order into one
        // number. Multiplying after each step makes the result depend on the order as well as on
        // the values.
        auto digest = [](const copy_snapshot &s) {
            uint64_t h = 0;
            s.for_each([&](const copy_record &r) {
                const int64_t v[] = {r.key, r.tube, r.test_code, r.hour, r.day, r.stamp_seconds, r.durations[0],
                                     r.durations[1], r.durations[2], r.durations[3], r.thresholds[0], r.thresholds[3]};
                for (int64_t x : v)
                    h = (h ^ uint64_t(x)) * 0x100000001B3ull;
                for (char c : s.tube_text(r.tube) + s.test_code_text(r.test_code))
                    h = (h ^ uint8_t(c)) * 0x100000001B3ull;
                return true;
            });
            // These bounds admit only texts that begin with letters, so the odd stamps are read
            // too.
            s.for_each_in_stamp_range("a", "z", [&](const copy_record &r) {
                h = (h ^ uint64_t(r.key)) * 0x100000001B3ull;
                return true;
            });
            for (int64_t k : s.first_keys(col(tat_column::dattat0), true, {}, 50))
                h = (h ^ uint64_t(k)) * 0x100000001B3ull;
            return h;
        };
        const uint64_t before = digest(old);
        std::atomic<bool> done{false};
        std::atomic<int> faults{0};
        // The thread reads nothing but `old` and never touches the server connection, which the
        // main thread uses meanwhile. It counts differences in an atomic and leaves the check to
        // the main thread after the join.
        std::thread reader([&] {
            while (!done.load()) {
                if (old.records() != n || old.ordered_keys(col(tat_column::timdiff01), false, {}) != order ||
                    digest(old) != before)
                    ++faults;
            }
        });
        source_rows s;
        read_source(s, 1000, 5000);
        // The views point to a literal, which outlives the store. The checksums remain those of
        // the server's rows; nothing in this test compares them.
        for (auto &r : s.records)
            r.durations[0] = "0:00:01";
        // Appends write in place past the old version's end, into its last
        // chunk and dictionary pages (new tubes, test codes, odd stamps).
        std::vector<QByteArray> texts;
        // All texts are made before the loop, so that views into them stay good. Each one is new
        // to the store and so adds a tube, a test code and an odd stamp.
        for (int round = 0; round < 200; ++round)
            texts.push_back("new" + QByteArray::number(round) + QByteArray(round % 40, 'x'));
        for (int round = 0; round < 200; ++round) {
            // Puts the same number of records back every tenth round, so the replacements leave
            // the total as it is.
            if (round % 10 == 0)
                QVERIFY(store.replace_range(1000, 5000, s.records.data(), s.records.size(), s.checksums.data()));
            copy_source_record extra[3];
            for (int k = 0; k < 3; ++k) {
                // The largest key does not move until the append below, so the three keys follow
                // each other without a gap.
                extra[k].key = store.snapshot().largest_key() + 1 + k;
                extra[k].durations[0] = "0:00:02";
                extra[k].tube = extra[k].test_code = extra[k].stamp =
                    std::string_view(texts[size_t(round)].constData(), size_t(texts[size_t(round)].size()));
                extra[k].thresholds[k] = "1:00:00";
            }
            QVERIFY(store.append(extra, 3, nullptr));
        }
        done = true;
        reader.join();
        QCOMPARE(faults.load(), 0);
        QCOMPARE(old.records(), n);
        QCOMPARE(digest(old), before);
        // Shows that the digest does notice changes; without this, equal digests of the old
        // version would prove little.
        QVERIFY(digest(store.snapshot()) != before);
        // 200 rounds of three appended records.
        QCOMPARE(store.snapshot().records(), n + 600);
    }

    // Records removed, changed and added inside a range read again: orders
    // and per-range counts and checksums equal the server's afterwards.
    void replace_range_follows_server()
    {
        copy_store store(64);
        load(store);
        // Runs after the store was loaded, so only replace_range can bring the changes in. The two
        // new keys fall into the hole left by the deletion.
        QVERIFY(fixture_exec("USE " + DB + "; DELETE FROM hreqtest_tat WHERE numhistoric BETWEEN 2000 AND 2600;"
                             "UPDATE hreqtest_tat SET timdiff01='0:00:03', dattat0='2026-01-05 10:00:00 '"
                             " WHERE numhistoric BETWEEN 3000 AND 3300;"
                             "INSERT INTO hreqtest_tat (numhistoric,codsid,codtest,dattat0,timdiff01) VALUES"
                             " (2100,'NEW1','GLU','2026-01-07 01:00:00','0:00:09'),"
                             " (2101,'NEW1','NA',NULL,'bad')"));
        // A whole range (range 0 holds keys of both signs), then a part of
        // another one.
        source_rows s;
        read_source(s, 1 - COPY_RANGE_KEYS, COPY_RANGE_KEYS - 1);
        // Keys from 1 - COPY_RANGE_KEYS to COPY_RANGE_KEYS - 1 all give 0 under a division that
        // truncates. Reading them together replaces the range whole, so its checksum stays known.
        QVERIFY(store.replace_range(1 - COPY_RANGE_KEYS, COPY_RANGE_KEYS - 1, s.records.data(), s.records.size(),
                                    s.checksums.data()));
        const copy_snapshot snap = store.snapshot();
        for (tat_column c : {tat_column::timdiff01, tat_column::dattat0})
            for (bool descending : {false, true})
                QVERIFY(snap.ordered_keys(col(c), descending, {}) == server_order(col(c), descending, {}));
        const auto sums = query("SELECT numhistoric DIV " + QByteArray::number(qlonglong(COPY_RANGE_KEYS)) +
                                ",COUNT(*),SUM(" + CHECKSUM + ") FROM hreqtest_tat GROUP BY 1 ORDER BY 1");
        const std::vector<copy_range_sum> held = snap.range_sums();
        QCOMPARE(held.size(), size_t(sums.size()));
        for (size_t i = 0; i < held.size(); ++i) {
            QCOMPARE(held[i].range, sums[qsizetype(i)][0].toLongLong());
            QCOMPARE(held[i].count, sums[qsizetype(i)][1].toULongLong());
            QCOMPARE(held[i].checksum, sums[qsizetype(i)][2].toULongLong());
            QVERIFY(held[i].checksum_known);
        }
        // Part of a range: its count stays right, its checksum is said unknown.
        read_source(s, 600100, 600200);
        QVERIFY(store.replace_range(600100, 600200, s.records.data(), s.records.size(), s.checksums.data()));
        const std::vector<copy_range_sum> after = store.snapshot().range_sums();
        QCOMPARE(after.size(), held.size());
        for (size_t i = 0; i < after.size(); ++i) {
            QCOMPARE(after[i].count, held[i].count);
            // Integer division gives the number of the one range that was read in part. The others
            // keep their known checksums.
            QCOMPARE(after[i].checksum_known, after[i].range != 600100 / COPY_RANGE_KEYS);
        }
        // Takes out the two added records only. The deletion and the changed values stay, and
        // replace_cases copies the table in that state.
        QVERIFY(fixture_exec("USE " + DB + "; DELETE FROM hreqtest_tat WHERE numhistoric IN (2100,2101)"));
    }

    // Under a collation the copy does not emulate, sound stamps, empty ones
    // and NULL still order exactly; any other odd text makes it say so.
    void other_collation()
    {
        const QByteArray other = DB + "_bin";
        QVERIFY(create_tat_database(other));
        QVERIFY(fixture_exec("ALTER TABLE `" + other +
                             "`.hreqtest_tat MODIFY dattat0 VARCHAR(19) COLLATE utf8mb4_bin DEFAULT ''"));
        const char *const stamps[] = {"2026-01-05 10:00:00", "", nullptr, "2026-01-05 09:00:00", "2025-12-31 23:59:59",
                                      "2026-01-05 10:00:00", "", "2027-01-01 00:00:00"};
        QList<QList<QByteArray>> rows;
        for (int i = 0; i < 40; ++i) {
            QList<QByteArray> r(17, QByteArray(""));
            // 13 and 41 share no factor, so the 40 keys are distinct and lie in 1 to 41 out of
            // step with the stamps: i = 4 gives 52 % 41 + 1 = 12.
            r[0] = QByteArray::number(i * 13 % 41 + 1);
            const char *stamp = stamps[size_t(i) % std::size(stamps)];
            r[4] = stamp ? QByteArray(stamp) : QByteArray();
            rows.append(r);
        }
        QVERIFY(insert_rows(other, "hreqtest_tat", rows));
        const using_database in_other(other);
        const auto collation = query("SELECT COLLATION_NAME FROM information_schema.COLUMNS WHERE TABLE_SCHEMA='" +
                                     other + "' AND TABLE_NAME='hreqtest_tat' AND COLUMN_NAME='dattat0'");
        // Makes sure the server really orders by this collation. value() gives an empty text when
        // there is no row, and once this check has passed collation[0][0] exists.
        QCOMPARE(collation.value(0).value(0), QByteArray("utf8mb4_bin"));
        copy_store store(8);
        store.set_stamp_collation(collation[0][0]);
        load(store);
        copy_snapshot snap = store.snapshot();
        QVERIFY(snap.stamp_order_exact());
        QVERIFY(snap.stamp_range_exact("2026-01-01 00:00:00", "2026-12-31 23:59:59"));
        // The held stamps are sound, but the lower bound is not, and that alone makes the range
        // inexact.
        QVERIFY(!snap.stamp_range_exact("2026-01-01", "2026-12-31 23:59:59"));
        for (bool descending : {false, true})
            QVERIFY(snap.ordered_keys(col(tat_column::dattat0), descending, {}) ==
                    server_order(col(tat_column::dattat0), descending, {}));
        copy_source_record odd;
        odd.key = 100;
        odd.stamp = "abc";
        QVERIFY(store.append(&odd, 1, nullptr));
        QVERIFY(!store.snapshot().stamp_order_exact());
        // The bounds are those that were exact before; now an odd text is held, and its place
        // among them is not known.
        QVERIFY(!store.snapshot().stamp_range_exact("2026-01-01 00:00:00", "2026-12-31 23:59:59"));
        // The emulated collation, told by name, orders "abc" itself.
        store.set_stamp_collation("utf8mb4_general_ci");
        QVERIFY(store.snapshot().stamp_order_exact());
    }

    // The range from `first` to `last` must cover every key the statement touches, as the copy
    // learns of changes only inside it. It may be wider.
    void replace_cases_data()
    {
        QTest::addColumn<QByteArray>("change");
        QTest::addColumn<qint64>("first");
        QTest::addColumn<qint64>("last");
        QTest::newRow("values changed") << QByteArray("UPDATE hreqtest_tat SET timdiff01='0:00:03', dattat0='abc' "
                                                      "WHERE numhistoric BETWEEN 3000 AND 3300")
                                        << qint64(2990) << qint64(3310);
        QTest::newRow("records in a gap")
            << QByteArray("DELETE FROM hreqtest_tat WHERE numhistoric BETWEEN 5001 AND 5999;"
                          "INSERT INTO hreqtest_tat (numhistoric,codsid,codtest,dattat0,timdiff01) VALUES "
                          "(5500,'G1','NA','2026-01-05 10:00:00','0:00:05'),(5501,'G1','K',NULL,'x')")
            << qint64(5001) << qint64(5999);
        QTest::newRow("before every key")
            << QByteArray("INSERT INTO hreqtest_tat (numhistoric,codsid,codtest,dattat0,timdiff01) VALUES "
                          "(3,'B1','NA','2026-01-01 00:00:00','1:00:00'),(4,'B1','GLU','','1:00:00')")
            << qint64(0) << qint64(999);
        QTest::newRow("past the end")
            << QByteArray("INSERT INTO hreqtest_tat (numhistoric,codsid,codtest,dattat0,timdiff01) VALUES "
                          "(900000,'E1','NA','2026-01-01 00:00:00','1:00:00'),(900001,'E1','GLU','','1:00:00')")
            << qint64(890000) << qint64(2000000);
        // Nothing is put back, so chunks in the middle of the copy have to go.
        QTest::newRow("whole chunks removed") << QByteArray("DELETE FROM hreqtest_tat WHERE numhistoric BETWEEN 2000 "
                                                            "AND 90000")
                                              << qint64(2000) << qint64(90000);
        // The two new keys are neighbours on either side of a range border, so the figures of both
        // ranges change.
        QTest::newRow("across two ranges")
            << QByteArray("DELETE FROM hreqtest_tat WHERE numhistoric BETWEEN 60000 AND 70000;"
                          "INSERT INTO hreqtest_tat (numhistoric,codsid,codtest,dattat0,timdiff01) VALUES "
                          "(65535,'R1','NA','2026-01-01 00:00:00','1:00:00'),(65536,'R1','NA','~','bad')")
            << qint64(60000) << qint64(70000);
        // The statement spells out 65535 where the bounds use COPY_RANGE_KEYS, so the two must be
        // changed together.
        QTest::newRow("range 0, both signs")
            << QByteArray("UPDATE hreqtest_tat SET timdiff12='9:00:00' WHERE numhistoric BETWEEN -65535 AND 65535 "
                          "AND numhistoric % 3 = 0")
            << qint64(1 - COPY_RANGE_KEYS) << qint64(COPY_RANGE_KEYS - 1);
        // With truncating division the keys from -2 * COPY_RANGE_KEYS + 1 to -COPY_RANGE_KEYS are
        // range -1, as wide as the ranges above zero.
        QTest::newRow("a negative range") << QByteArray("DELETE FROM hreqtest_tat WHERE numhistoric < -65535 AND "
                                                        "numhistoric % 2 = 0")
                                          << qint64(-2 * COPY_RANGE_KEYS + 1) << qint64(-COPY_RANGE_KEYS);
        // The widest bounds there are, with no records to put in. The test narrows them to 32 bits
        // for the statement but hands them to the store as they are.
        QTest::newRow("everything removed") << QByteArray("DELETE FROM hreqtest_tat") << qint64(INT64_MIN)
                                            << qint64(INT64_MAX);
        // The statement has no effect, so the same records are put back and nothing may differ.
        QTest::newRow("nothing changed") << QByteArray("DO 0") << qint64(4000) << qint64(4100);
    }
    // A range read again after the server changed records in it (removed,
    // changed, added): the copy equals the server in order, records and
    // per-range figures, and still takes appends afterwards.
    void replace_cases()
    {
        QFETCH(QByteArray, change);
        QFETCH(qint64, first);
        QFETCH(qint64, last);
        const QByteArray other = DB + "_replace";
        QVERIFY(create_tat_database(other));
        // Each case starts from a fresh copy of the main table, so the cases do not depend on each
        // other.
        QVERIFY(fixture_exec("INSERT INTO `" + other + "`.hreqtest_tat SELECT * FROM `" + DB + "`.hreqtest_tat"));
        const using_database in_other(other);
        copy_store store(64);
        load(store);
        const copy_snapshot before = store.snapshot();
        const std::vector<int64_t> order_before = before.ordered_keys(col(tat_column::timdiff01), false, {});
        QVERIFY(fixture_exec("USE `" + other + "`; " + change));
        source_rows s;
        read_source(s, std::max<qint64>(first, INT32_MIN), std::min<qint64>(last, INT32_MAX));
        QVERIFY(store.replace_range(first, last, s.records.data(), s.records.size(), s.checksums.data()));
        // A failed check inside returns from the lambda only, so the test asks currentTestFailed()
        // after the first use.
        auto check = [&](const copy_snapshot &snap) {
            for (tat_column c : {tat_column::timdiff01, tat_column::timdiff12, tat_column::dattat0})
                for (bool descending : {false, true})
                    QVERIFY(snap.ordered_keys(col(c), descending, {}) == server_order(col(c), descending, {}));
            const std::vector<int64_t> keys = query_keys("SELECT numhistoric FROM hreqtest_tat ORDER BY 1");
            QCOMPARE(snap.records(), uint64_t(keys.size()));
            // Every 97th position is enough here, as the orders above already compare whole key
            // lists.
            for (size_t i = 0; i < keys.size(); i += 97)
                QCOMPARE(snap.at(i).key, keys[i]);
            QCOMPARE(snap.largest_key(), keys.empty() ? INT64_MIN : keys.back());
            const auto sums = query("SELECT numhistoric DIV " + QByteArray::number(qlonglong(COPY_RANGE_KEYS)) +
                                    ",COUNT(*),SUM(" + CHECKSUM + ") FROM hreqtest_tat GROUP BY 1 ORDER BY 1");
            const std::vector<copy_range_sum> held = snap.range_sums();
            QCOMPARE(held.size(), size_t(sums.size()));
            for (size_t i = 0; i < held.size(); ++i) {
                QCOMPARE(held[i].range, sums[qsizetype(i)][0].toLongLong());
                QCOMPARE(held[i].count, sums[qsizetype(i)][1].toULongLong());
                // A range replaced in part has no known checksum, and whether that happens depends
                // on the case.
                if (held[i].checksum_known)
                    QCOMPARE(held[i].checksum, sums[qsizetype(i)][2].toULongLong());
            }
        };
        check(store.snapshot());
        if (QTest::currentTestFailed())
            return;
        // The version read before the change is as it was.
        QCOMPARE(before.records(), uint64_t(order_before.size()));
        QVERIFY(before.ordered_keys(col(tat_column::timdiff01), false, {}) == order_before);
        // Appends after the replaced range.
        QVERIFY(fixture_exec("USE `" + other + "`; INSERT INTO hreqtest_tat (numhistoric,codsid,codtest,dattat0,"
                             "timdiff01,timdiff12) VALUES (1500000,'A1','NA','2026-01-02 00:00:00','0:00:01','x'),"
                             "(1500001,'A1','NA','2026-01-02 00:00:00 ','0:00:01','0:00:00')"));
        const int64_t largest = store.snapshot().largest_key();
        // Appends one record at a time, only those above the largest key held. When everything was
        // removed, that key is INT64_MIN and the whole table is read, which by then is the two new
        // records.
        load(store, largest, 1);
        check(store.snapshot());
    }

private:
    // Loaded with the same records as small_, so that results which depend on how records fall
    // into chunks show up as a difference.
    copy_store store_;
    copy_store small_{64}; // many chunks

};

QUORVEL_TEST_MAIN(test_copystore)
#include "test_copystore.moc"
