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
#include <mysql.h>
#include <random>
#include <thread>

namespace {

const QByteArray DB = "quorvel_copystore";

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
        const unsigned long *lengths = mysql_fetch_lengths(res);
        QList<QByteArray> r;
        for (unsigned i = 0; i < n; ++i)
            r.append(row[i] ? QByteArray(row[i], qsizetype(lengths[i])) : QByteArray());
        rows.append(r);
    }
    mysql_free_result(res);
    return rows;
}

std::vector<int64_t> query_keys(const QByteArray &sql)
{
    std::vector<int64_t> keys;
    for (const auto &r : query(sql))
        keys.push_back(r[0].toLongLong());
    return keys;
}

const QByteArray COPIED = "numhistoric,codsid,codtest,dattat0,timdiff01,timdiff12,timdiff23,timdiff34,"
                          "timthresholdT0,timthresholdT1,timthresholdT2,timthresholdT3";
// A record's checksum as the server computes it, for the per-range figures.
const QByteArray CHECKSUM = "CRC32(CONCAT_WS('|',numhistoric,codsid,codtest,dattat0,timdiff01,timdiff12,timdiff23,"
                            "timdiff34,timthresholdT0,timthresholdT1,timthresholdT2,timthresholdT3))";

// The copied columns of the records with first <= key <= last, as the
// builder feeds them, with their checksums.
struct source_rows {
    QList<QList<QByteArray>> rows;
    std::vector<copy_source_record> records;
    std::vector<uint64_t> checksums;
};

void read_source(source_rows &s, int64_t first, int64_t last)
{
    s.rows = query("SELECT " + COPIED + "," + CHECKSUM + " FROM hreqtest_tat WHERE numhistoric BETWEEN " +
                   QByteArray::number(qlonglong(first)) + " AND " + QByteArray::number(qlonglong(last)) +
                   " ORDER BY numhistoric");
    s.records.clear();
    s.checksums.clear();
    for (const auto &r : s.rows) {
        copy_source_record c;
        auto view = [](const QByteArray &b) { return b.isNull() ? std::string_view() : std::string_view(b.constData(), size_t(b.size())); };
        c.key = r[0].toLongLong();
        c.tube = view(r[1]);
        c.null_tube = r[1].isNull();
        c.test_code = view(r[2]);
        c.null_test_code = r[2].isNull();
        c.stamp = view(r[3]);
        c.null_stamp = r[3].isNull();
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
    source_rows s;
    read_source(s, above == INT64_MIN ? INT64_MIN / 2 : above + 1, INT32_MAX);
    for (size_t i = 0; i < s.records.size(); i += batch) {
        const size_t n = std::min(batch, s.records.size() - i);
        QVERIFY(store.append(s.records.data() + i, n, s.checksums.data() + i));
    }
}

const char *const DURATIONS[] = {
    "0:00:00", "0:00:05", "0:05:00", "0:05:00", "1:00:00", "0:59:59", "12:00:00", "25:30:00", "", nullptr,
    "1:2", "-0:00:05", " +1:02:03", "1:60:00", "100001:00:00", "abc", "0:0:7", "99999:59:59", "00:05:00",
    "\t3:00:00", "1:02:03x", "1::03", "+0:00:01", "0:00:05 ", "007:00:00",
};
const char *const STAMPS[] = {
    "2026-01-05 10:00:00", "2026-01-05 10:00:00", "2026-01-05 10:00:01", "2026-01-05 09:59:59",
    "2026-01-05 00:00:00", "2026-01-05 23:59:59", "2026-01-06 00:00:00", "2025-12-31 23:59:59",
    "2026-03-01 07:15:00", "", nullptr, "2026-01-05", "2026-01-05 10:00 ", "2026-01-05 10:00", "2026-01-05 10:00:0\t",
    "abc", "ABC", "Abd", "2026-1-5 3:04:05", "2026-02-30 10:00:00", "9999-12-31 23:59:59",
    "1969-12-31 23:59:59", "2026-01-05 24:00:00", "2026-01-05  7:00:00", " 2026-01-05 10:00:0",
    "2026-01-05T10:00:00", "2026-01-05 10:00", "2026-01-05 7", "2026-01-05 -3:00:00", "zz", "~", "!",
    "2026-01-05 10:00:0x", "2106-02-07 06:28:16", "1970-01-01 00:00:00",
};
const char *const TESTS[] = {"GLU", "NA", "K", "glu", "CRP", ""};

QByteArray pick(std::mt19937 &rng, const char *const *pool, size_t n, double sound_share)
{
    const size_t i = std::uniform_real_distribution<>(0, 1)(rng) < sound_share ? rng() % 8 : rng() % n;
    return pool[i] ? QByteArray(pool[i]) : QByteArray();
}

// Records with gaps in their keys across several ranges, drawn from the pools
// (common values repeat, so that ties are many).
QList<QList<QByteArray>> generated_rows(int n, int64_t first_key, unsigned seed)
{
    std::mt19937 rng(seed);
    QList<QList<QByteArray>> rows;
    int64_t key = first_key;
    for (int i = 0; i < n; ++i) {
        key += 1 + int64_t(rng() % 3 == 0 ? rng() % 400 : 0);
        QList<QByteArray> r;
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
    table_descriptor &d = table(TABLE_HISTORIC);
    for (int i = 0; i < d.column_count; ++i)
        d.filter_on[i] = 0;
    for (const auto &f : filters) {
        d.filter_on[f.column] = 1;
        d.filter_lower[f.column] = format_duration_seconds(uint64_t(f.lower)).toLatin1();
        d.filter_upper[f.column] = format_duration_seconds(uint64_t(f.upper)).toLatin1();
    }
    const QByteArray condition = sql_filter_condition(d, {}, [](const QByteArray &t) { return t; });
    for (int i = 0; i < d.column_count; ++i)
        d.filter_on[i] = 0;
    const int key = descending ? -(column + 1) : column + 1;
    return query_keys(sql_view_keys(d, condition, key, {}));
}

int col(tat_column c) { return int(c); }

} // namespace

class test_copystore : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QUORVEL_OPEN_TEST_DATABASE(DB);
        QVERIFY(server());
        QVERIFY(insert_rows(DB, "hreqtest_tat", generated_rows(4000, 1000, 7)));
        QVERIFY(insert_rows(DB, "hreqtest_tat", generated_rows(1500, 600000, 8)));
        load(store_);
        QCOMPARE(store_.snapshot().records(), uint64_t(5500));
    }

    void orders_equal_server_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<bool>("descending");
        QTest::addColumn<bool>("filtered");
        const tat_column columns[] = {tat_column::numhistoric, tat_column::dattat0, tat_column::timdiff01,
                                      tat_column::timdiff12, tat_column::timdiff23, tat_column::timdiff34,
                                      tat_column::timthresholdT0, tat_column::timthresholdT1,
                                      tat_column::timthresholdT2, tat_column::timthresholdT3};
        for (tat_column c : columns)
            for (bool descending : {false, true})
                for (bool filtered : {false, true})
                    QTest::addRow("%s%s%s", column_name(c), descending ? " desc" : "", filtered ? " filtered" : "")
                        << col(c) << descending << filtered;
    }
    // Every orderable column both ways, with and without a duration range
    // on two columns: the keys equal the server's, record for record.
    void orders_equal_server()
    {
        QFETCH(int, column);
        QFETCH(bool, descending);
        QFETCH(bool, filtered);
        std::vector<copy_snapshot::range_filter> filters;
        if (filtered)
            filters = {{col(tat_column::timdiff12), 300, 90000}, {col(tat_column::timthresholdT0), 0, 3600}};
        const copy_snapshot s = store_.snapshot();
        QVERIFY(s.stamp_order_exact());
        const std::vector<int64_t> expected = server_order(column, descending, filters);
        QVERIFY(expected.size() > 100);
        const std::vector<int64_t> keys = s.ordered_keys(column, descending, filters);
        QCOMPARE(keys.size(), expected.size());
        QVERIFY(keys == expected);
        QCOMPARE(s.count_within(filters), uint64_t(expected.size()));
        for (size_t n : {size_t(1), size_t(150), expected.size() + 10}) {
            const std::vector<int64_t> first = s.first_keys(column, descending, filters, n);
            QCOMPARE(first.size(), std::min(n, expected.size()));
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
        QTest::newRow("everything") << QByteArray("") << QByteArray("~~~~");
        QTest::newRow("letters, folded") << QByteArray("ab") << QByteArray("ABD");
        QTest::newRow("years") << QByteArray("1970") << QByteArray("2107");
        QTest::newRow("empty range") << QByteArray("2026-02") << QByteArray("2026-01");
        QTest::newRow("bound with blanks") << QByteArray("2026-01-05 10:00:00   ") << QByteArray("2026-01-05 10:00:01");
    }
    // The records of "dattat0>='lower' AND dattat0<='upper'" in key order,
    // their hour by the report's rule.
    void stamp_range()
    {
        QFETCH(QByteArray, lower);
        QFETCH(QByteArray, upper);
        const auto rows = query("SELECT numhistoric,dattat0 FROM hreqtest_tat WHERE dattat0>='" + lower +
                                "' AND dattat0<='" + upper + "' ORDER BY numhistoric");
        std::vector<copy_record> got;
        store_.snapshot().for_each_in_stamp_range(lower, upper, [&](const copy_record &r) {
            got.push_back(r);
            return true;
        });
        QCOMPARE(got.size(), size_t(rows.size()));
        for (size_t i = 0; i < got.size(); ++i) {
            QCOMPARE(got[i].key, rows[qsizetype(i)][0].toLongLong());
            const QByteArray &stamp = rows[qsizetype(i)][1];
            QCOMPARE(got[i].hour, stamp_hour(std::string_view(stamp.constData(), size_t(stamp.size()))));
        }
    }

    void stamp_fields_data()
    {
        QTest::addColumn<QByteArray>("stamp");
        QTest::addColumn<int>("hour");
        QTest::addColumn<QDate>("day");
        QTest::addColumn<qint64>("seconds");
        QTest::newRow("sound") << QByteArray("2026-01-05 10:20:30") << 10 << QDate(2026, 1, 5)
                               << qint64(QDateTime(QDate(2026, 1, 5), QTime(10, 20, 30), QTimeZone::utc()).toSecsSinceEpoch());
        QTest::newRow("first second") << QByteArray("1970-01-01 00:00:00") << 0 << QDate(1970, 1, 1) << qint64(0);
        QTest::newRow("before 1970") << QByteArray("1969-12-31 23:59:59") << 23 << QDate(1969, 12, 31) << qint64(-1);
        QTest::newRow("date only") << QByteArray("2026-01-05") << -1 << QDate(2026, 1, 5) << qint64(INT64_MIN);
        QTest::newRow("short fields") << QByteArray("2026-1-5 3:04:05") << 3 << QDate(2026, 1, 5) << qint64(INT64_MIN);
        QTest::newRow("no such day") << QByteArray("2026-02-30 10:00:00") << 10 << QDate() << qint64(INT64_MIN);
        QTest::newRow("hour 24") << QByteArray("2026-01-05 24:00:00") << -1 << QDate(2026, 1, 5) << qint64(INT64_MIN);
        QTest::newRow("two blanks") << QByteArray("2026-01-05  7:00:00") << 0 << QDate(2026, 1, 5) << qint64(INT64_MIN);
        QTest::newRow("trailing blank") << QByteArray("2026-01-05 10:00:00 ") << 10 << QDate(2026, 1, 5) << qint64(INT64_MIN);
        QTest::newRow("T") << QByteArray("2026-01-05T10:00:00") << -1 << QDate() << qint64(INT64_MIN);
        QTest::newRow("empty") << QByteArray("") << -1 << QDate() << qint64(INT64_MIN);
        QTest::newRow("null") << QByteArray() << -1 << QDate() << qint64(INT64_MIN);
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
        const copy_record got = store.snapshot().at(0);
        QCOMPARE(got.hour, hour);
        QCOMPARE(got.hour, stamp.isNull() ? -1 : stamp_hour(r.stamp));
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
        r[1].stamp = "2026-01-05 1\xc3\xa9:00:00";
        QVERIFY(store.append(r, 1, nullptr));
        QVERIFY(store.snapshot().stamp_order_exact());
        QVERIFY(store.append(r + 1, 1, nullptr));
        QVERIFY(!store.snapshot().stamp_order_exact());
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
        QVERIFY(!store.append(r, 3, nullptr));
        QVERIFY(!store.refusal().isEmpty());
        QCOMPARE(store.snapshot().records(), uint64_t(0));
        QVERIFY(store.append(r, 2, nullptr));
        QVERIFY(!store.append(r, 1, nullptr));
        QVERIFY(!store.replace_range(11, 14, r + 2, 1, nullptr));
        QCOMPARE(store.snapshot().records(), uint64_t(2));
        QVERIFY(store.replace_range(11, 19, r + 2, 1, nullptr));
        QCOMPARE(store.snapshot().records(), uint64_t(3));
        QCOMPARE(store.snapshot().at(1).key, int64_t(15));
    }

    // A version held by a reading thread stays as it was while the writer
    // appends and replaces.
    void snapshot_unchanged_while_writing()
    {
        copy_store store;
        load(store);
        const copy_snapshot old = store.snapshot();
        const uint64_t n = old.records();
        const std::vector<int64_t> order = old.ordered_keys(col(tat_column::timdiff01), false, {});
        std::atomic<bool> done{false};
        std::atomic<int> faults{0};
        std::thread reader([&] {
            while (!done.load()) {
                if (old.records() != n || old.ordered_keys(col(tat_column::timdiff01), false, {}) != order)
                    ++faults;
            }
        });
        source_rows s;
        read_source(s, 1000, 5000);
        for (auto &r : s.records)
            r.durations[0] = "0:00:01";
        for (int round = 0; round < 20; ++round) {
            QVERIFY(store.replace_range(1000, 5000, s.records.data(), s.records.size(), s.checksums.data()));
            copy_source_record extra;
            extra.key = store.snapshot().largest_key() + 1;
            extra.durations[0] = "0:00:02";
            QVERIFY(store.append(&extra, 1, nullptr));
        }
        done = true;
        reader.join();
        QCOMPARE(faults.load(), 0);
        QCOMPARE(old.records(), n);
        QCOMPARE(store.snapshot().records(), n + 20);
    }

    // Records removed, changed and added inside a range read again: orders
    // and per-range counts and checksums equal the server's afterwards.
    void replace_range_follows_server()
    {
        copy_store store;
        load(store);
        QVERIFY(fixture_exec("USE " + DB + "; DELETE FROM hreqtest_tat WHERE numhistoric BETWEEN 2000 AND 2600;"
                             "UPDATE hreqtest_tat SET timdiff01='0:00:03', dattat0='2026-01-05 10:00:00 '"
                             " WHERE numhistoric BETWEEN 3000 AND 3300;"
                             "INSERT INTO hreqtest_tat (numhistoric,codsid,codtest,dattat0,timdiff01) VALUES"
                             " (2100,'NEW1','GLU','2026-01-07 01:00:00','0:00:09'),"
                             " (2101,'NEW1','NA',NULL,'bad')"));
        // A whole range, then a part of the next one.
        source_rows s;
        read_source(s, 0, COPY_RANGE_KEYS - 1);
        QVERIFY(store.replace_range(0, COPY_RANGE_KEYS - 1, s.records.data(), s.records.size(), s.checksums.data()));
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
            QCOMPARE(after[i].checksum_known, after[i].range != 600100 / COPY_RANGE_KEYS);
        }
        QVERIFY(fixture_exec("USE " + DB + "; DELETE FROM hreqtest_tat WHERE numhistoric IN (2100,2101)"));
    }

private:
    copy_store store_;
};

QUORVEL_TEST_MAIN(test_copystore)
#include "test_copystore.moc"
