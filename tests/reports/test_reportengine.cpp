// The report engine with no server, grid or drawing: records fed straight in
// (hand-computed cases, odd stamps, the fuzz corpus, the generated month), the
// figures and rows of every view out, and the records behind every row.
#include "kit/csv.h"
#include "kit/text.h"
#include "reports/reportengine.h"
#include "reports/reportfigures.h"
#include "reports/reportrows.h"
#include "tests/support/reportcompare.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QDate>
#include <QTest>

#include <map>
#include <set>
#include <string>

namespace {

// A record's texts, owned (the engine's record only views them).
struct test_record {
    uint64_t key = 0;
    std::string tube = "T1", code = "GLU", stamp = "2014-06-05 08:00:00";
    std::string durations[4] = {"0:10:00", "0:00:00", "0:00:00", "0:00:00"};
    std::string thresholds[4] = {"1:00:00", "1:00:00", "1:00:00", "1:00:00"};

    report_record view() const
    {
        report_record r;
        r.key = key;
        r.tube = tube;
        r.test_code = code;
        r.stamp = stamp;
        for (int k = 0; k < 4; ++k) {
            r.durations[k] = durations[k];
            r.thresholds[k] = thresholds[k];
        }
        return r;
    }
};

test_record lasting(uint64_t key, const std::string &tube, const std::string &stamp, const std::string &global,
                    const std::string &code = "GLU")
{
    test_record r;
    r.key = key;
    r.tube = tube;
    r.stamp = stamp;
    r.code = code;
    r.durations[0] = global;
    return r;
}

report_output run(const std::vector<test_record> &records, const QDate &first = QDate(2014, 6, 1),
                  const QDate &last = QDate(2014, 6, 30))
{
    report_engine engine;
    engine.begin(first, last);
    for (const test_record &r : records)
        engine.add(r.view());
    return engine.finish();
}

// The Julian day of the calendar day a stamp's text names by the report's
// rule (the three fields before the first blank at '-', each of leading
// blanks and digits), REPORT_NO_DAY when it names none.
int64_t named_julian_day(std::string_view stamp)
{
    const size_t blank = stamp.find(' ');
    const std::string_view date = stamp.substr(0, blank);
    size_t at = 0;
    int fields[3];
    for (int k = 0; k < 3; ++k) {
        while (at < date.size() && date[at] == ' ')
            ++at;
        const size_t digits = at;
        long value = 0;
        for (; at < date.size() && date[at] >= '0' && date[at] <= '9'; ++at)
            if (value < 100000)
                value = value * 10 + (date[at] - '0');
        if (at == digits)
            return REPORT_NO_DAY;
        fields[k] = int(value);
        if (k < 2) {
            if (at == date.size() || date[at] != '-')
                return REPORT_NO_DAY;
            ++at;
        }
    }
    if (at != date.size())
        return REPORT_NO_DAY;
    const QDate day(fields[0], fields[1], fields[2]);
    return day.isValid() ? day.toJulianDay() : REPORT_NO_DAY;
}

int32_t seconds_or_none(const std::string &text)
{
    int64_t seconds = 0;
    return duration_seconds(text.data(), text.size(), &seconds) ? int32_t(seconds) : REPORT_NO_SECONDS;
}

// What a copy held in memory gives for the records: values read once,
// dictionaries of tubes and test codes numbered as a copy would (not in
// order of arrival: by their texts' order, so that the engine's own
// numbering cannot be the dictionary's by chance).
struct parsed_source {
    std::vector<report_parsed_record> records;
    std::vector<QByteArray> codes;
    uint32_t tubes = 0;
};

parsed_source parsed_of(const std::vector<test_record> &records)
{
    std::map<std::string, uint32_t> tubes, codes;
    for (const test_record &r : records) {
        tubes[r.tube] = 0;
        codes[r.code] = 0;
    }
    parsed_source out;
    uint32_t n = 0;
    for (auto &[text, number] : tubes)
        number = n++;
    out.tubes = n;
    n = 0;
    for (auto &[text, number] : codes) {
        number = n++;
        out.codes.push_back(QByteArray(text.data(), qsizetype(text.size())));
    }
    for (const test_record &r : records) {
        report_parsed_record p;
        p.key = r.key;
        p.tube = tubes[r.tube];
        p.test_code = codes[r.code];
        p.hour = stamp_hour(r.stamp);
        p.day = named_julian_day(r.stamp);
        for (int k = 0; k < 4; ++k) {
            p.durations[k] = seconds_or_none(r.durations[k]);
            p.thresholds[k] = seconds_or_none(r.thresholds[k]);
        }
        out.records.push_back(p);
    }
    return out;
}

report_output run_parsed(const std::vector<test_record> &records, const QDate &first, const QDate &last,
                         const distribution_figures *edges = nullptr)
{
    const parsed_source source = parsed_of(records);
    report_engine engine;
    engine.begin_parsed(first, last, source.codes, source.tubes);
    for (const report_parsed_record &r : source.records)
        engine.add(r);
    return engine.finish(edges);
}

report_output run_texts(const std::vector<test_record> &records, const QDate &first, const QDate &last,
                        const distribution_figures *edges = nullptr)
{
    report_engine engine;
    engine.begin(first, last);
    for (const test_record &r : records)
        engine.add(r.view());
    return engine.finish(edges);
}

// tatgen's two months (January and February 2026), as its file holds them.
const std::vector<test_record> &generated_records()
{
    static std::vector<test_record> records;
    if (!records.empty())
        return records;
    QTemporaryDir dir;
    QProcess gen;
    gen.start(QStringLiteral(QUORVEL_TATGEN),
              {"--historic", "60000", "--current", "10", "--days", "62", "--seed", "39", "--now",
               "2026-03-02 10:30:00", "--first-number", "1", "--out", dir.path()});
    if (!gen.waitForFinished(120000) || gen.exitCode() != 0)
        return records;
    QFile tsv(dir.filePath(QStringLiteral("hreqtest_tat.tsv")));
    if (!tsv.open(QIODevice::ReadOnly))
        return records;
    while (!tsv.atEnd()) {
        const QList<QByteArray> v = tsv.readLine().chopped(1).split('\t');
        if (v.size() != 17)
            return records = {};
        test_record r;
        r.key = v[0].toULongLong();
        r.tube = v[2].toStdString();
        r.code = v[3].toStdString();
        r.stamp = v[4].toStdString();
        for (int k = 0; k < 4; ++k) {
            r.durations[k] = v[5 + 2 * k].toStdString();
            r.thresholds[k] = v[13 + k].toStdString();
        }
        records.push_back(r);
    }
    return records;
}

// The records of a stamp range as the report's statement selects them (on
// the stamp's text).
std::vector<test_record> stamped_within(const std::vector<test_record> &records, const std::string &lower,
                                        const std::string &upper)
{
    std::vector<test_record> within;
    for (const test_record &r : records)
        if (r.stamp >= lower && r.stamp <= upper)
            within.push_back(r);
    return within;
}

// Every key of a row's runs.
std::set<uint64_t> keys_of(const record_keys &keys)
{
    std::set<uint64_t> all;
    for (const auto &[first, length] : keys.runs())
        for (uint64_t k = first; k < first + length; ++k)
            all.insert(k);
    return all;
}

// Each row of the hour, test and day views opens exactly as many records as
// its "Number of tests" says, no record in two rows of one view; the keys of
// a view's rows are those of "All tests" that have such a row.
void check_rows_open_their_tests(const report_output &out)
{
    const auto check = [](const QList<QStringList> &rows, int count_column, const std::vector<record_keys> &keys,
                          const char *view) {
        std::set<uint64_t> seen;
        for (size_t i = 0; i < keys.size(); ++i) {
            const std::set<uint64_t> row = keys_of(keys[i]);
            QCOMPARE(uint64_t(row.size()), keys[i].count());
            QVERIFY2(rows[qsizetype(i)][count_column] == QString::number(row.size()),
                     qPrintable(QStringLiteral("%1 row %2: %3 tests, %4 records")
                                    .arg(view)
                                    .arg(i)
                                    .arg(rows[qsizetype(i)][count_column])
                                    .arg(row.size())));
            for (uint64_t k : row)
                QVERIFY2(seen.insert(k).second, view);
        }
    };
    QCOMPARE(out.hour_keys.size(), size_t(24));
    check(out.hourly, 3, out.hour_keys, "hour");
    std::vector<record_keys> code_keys;
    for (qsizetype i = 0; i < out.codes.size(); ++i)
        code_keys.push_back(out.code_keys(size_t(i)));
    check(out.by_test, 1, code_keys, "test");
    QCOMPARE(out.day_keys.size(), out.figures.days.size());
    check(out.by_day, 4, out.day_keys, "day");
}

QByteArray csv_of(const QList<QStringList> &rows)
{
    QByteArray csv;
    for (const QStringList &row : rows)
        csv += csv_line(row);
    return csv;
}

QByteArray file_bytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable " + path.toUtf8() + ">");
}

} // namespace

class TestReportEngine : public QObject {
    Q_OBJECT
private slots:
    // Two records at 08:10 of 10 and 20 minutes, one at 09:30 of 5: the hours'
    // means, the summary's mean of means (not the mean over the records), the
    // tubes once per hour and once in "All tests".
    void hand_computed()
    {
        const report_output out = run({lasting(1, "100", "2014-06-05 08:10:00", "0:10:00"),
                                       lasting(2, "100", "2014-06-05 08:20:00", "0:20:00"),
                                       lasting(3, "100", "2014-06-07 09:30:00", "0:05:00", "NA")});
        QVERIFY(out.present);
        const QList<QStringList> rows = rows_by_hour(out, nullptr);
        QCOMPARE(rows[9], (QStringList{"08", "0:15:00", "0:15:00", "0:00:00", "2", "1", "0:10:00", "0:20:00",
                                       "100.0 %", "0"}));
        QCOMPARE(rows[10].mid(0, 6), (QStringList{"09", "0:05:00", "0:05:00", "0:00:00", "1", "1"}));
        QCOMPARE(rows[25].mid(1, 5),
                 (QStringList{"Mean: 0:10:00", "Mean: 0:10:00", "Mean: 0:00:00", "Total: 3", "Total: 2"}));
        QCOMPARE(rows[26].mid(0, 6), (QStringList{"All tests", "0:11:40", "0:11:40", "0:00:00", "3", "1"}));
        const QList<QStringList> by_test = rows_by_test(out, nullptr);
        QCOMPARE(by_test[1].mid(0, 4), (QStringList{"GLU", "2", "1", "0:15:00"}));
        QCOMPARE(by_test[2].mid(0, 4), (QStringList{"NA", "1", "1", "0:05:00"}));
        const QList<QStringList> by_day = rows_by_day(out, nullptr);
        QCOMPARE(by_day.size(), 1 + 30 + 1);
        QCOMPARE(by_day[5].mid(0, 6), (QStringList{"05/06/2014", "0:15:00", "0:15:00", "0:00:00", "2", "1"}));
        QCOMPARE(by_day[7].mid(4, 2), (QStringList{"1", "1"}));
        check_rows_open_their_tests(out);
        QCOMPARE(keys_of(out.hour_keys[8]), (std::set<uint64_t>{1, 2}));
        QCOMPARE(out.code_keys(1).runs(), (std::vector<std::pair<uint64_t, uint64_t>>{{3, 1}}));
    }

    // The sums are 64-bit and a mean of 25 hours shows 25 hours; a sum of
    // 1001 s over two records gives 500 s.
    void long_durations()
    {
        std::vector<test_record> records;
        for (int i = 0; i < 12; ++i)
            records.push_back(lasting(uint64_t(i + 1), std::to_string(i), "2014-06-05 12:00:00", "99999:00:00"));
        records.push_back(lasting(20, "x", "2014-06-05 07:00:00", "25:00:00"));
        records.push_back(lasting(21, "y", "2014-06-05 10:00:00", "0:08:20"));
        records.push_back(lasting(22, "y", "2014-06-05 10:00:00", "0:08:21"));
        const report_output out = run(records);
        QCOMPARE(out.sums.preana_tat_sum[12], uint64_t(4319956800ULL));
        QCOMPARE(out.hourly[12][0], QStringLiteral("99999:00:00"));
        QCOMPARE(out.hourly[7][0], QStringLiteral("25:00:00"));
        QCOMPARE(out.hourly[10][0], QStringLiteral("0:08:20"));
    }

    // The histogram's width at its limit: sound global TATs from 0 to a 99th
    // percentile in minute 29 make 30 bins of one minute.
    void distribution_width_at_its_limit_data()
    {
        QTest::addColumn<int>("step");        // seconds between values, 100 values from 0
        QTest::addColumn<uint32_t>("width");  // of a bin
        QTest::addColumn<int>("bins");
        QTest::newRow("99th percentile in minute 29") << 18 << uint32_t(60) << 30;   // 1764 s
        QTest::newRow("99th percentile in minute 30") << 19 << uint32_t(120) << 16;  // 1862 s
        QTest::newRow("all in the first minute") << 0 << uint32_t(60) << 1;
    }

    void distribution_width_at_its_limit()
    {
        QFETCH(int, step);
        QFETCH(uint32_t, width);
        QFETCH(int, bins);
        std::vector<test_record> records;
        for (int i = 0; i < 100; ++i) {
            const int s = i * step;
            const std::string global = std::to_string(s / 3600) + ":" + std::to_string(s / 60 % 60) + ":" +
                                       std::to_string(s % 60);
            records.push_back(lasting(uint64_t(i + 1), std::to_string(i), "2014-06-05 08:00:00", global));
        }
        const report_output out = run(records);
        const distribution_figures &d = out.figures.distribution;
        QCOMPARE(d.width, width);
        QCOMPARE(d.first, uint32_t(0));
        QCOMPARE(int(d.counts.size()), bins);
        QCOMPARE(d.total, uint64_t(100));
        const QList<QStringList> rows = rows_distribution(out, nullptr);
        QCOMPARE(rows.size(), 1 + bins + int(d.overflow > 0) + 1);
        if (step == 18)
            QCOMPARE(rows[30][0], QStringLiteral("0:29:00 - 0:29:59"));
    }

    // Each record is a test of "All tests", placed by the designed rule: the
    // hour is the field after the first blank by the integer rule, the day
    // the calendar day the text before the first blank names; a NUL byte is a
    // byte like any other. Every row opens exactly its tests.
    void odd_stamps_data()
    {
        QTest::addColumn<QByteArray>("stamp");
        QTest::addColumn<int>("hour"); // -1: no hour row
        QTest::addColumn<int>("day");  // of June 2014, 0: no day row
        QTest::newRow("one-digit hour") << QByteArray("2014-06-15 8:00:00") << 8 << 15;
        QTest::newRow("two blanks") << QByteArray("2014-06-15  08:00:00") << 0 << 15;
        QTest::newRow("unpadded day") << QByteArray("2014-06-2 10:00:00") << 10 << 2;
        QTest::newRow("NUL in the day") << QByteArray("2014-06\0-15 08:00:00", 20) << 8 << 0;
        QTest::newRow("NUL in the time") << QByteArray("2014-06-15 09\0:00:00", 20) << 9 << 15;
        QTest::newRow("hour 24") << QByteArray("2014-06-15 24:00:00") << -1 << 15;
        QTest::newRow("hour 25") << QByteArray("2014-06-15 25:00:00") << -1 << 15;
        QTest::newRow("no time") << QByteArray("2014-06-15") << -1 << 15;
        QTest::newRow("negative hour") << QByteArray("2014-06-15 -1:00:00") << -1 << 15;
        QTest::newRow("no such day") << QByteArray("2014-06-31 08:00:00") << 8 << 0;
    }

    void odd_stamps()
    {
        QFETCH(QByteArray, stamp);
        QFETCH(int, hour);
        QFETCH(int, day);
        test_record odd = lasting(7, "T7", stamp.toStdString(), "0:30:00", "ÉLEC");
        QCOMPARE(odd.stamp.size(), size_t(stamp.size()));
        const report_output out = run({lasting(1, "T1", "2014-06-15 08:00:00", "0:10:00"), odd,
                                       lasting(9, "T1", "2014-06-16 11:00:00", "0:20:00")});
        check_rows_open_their_tests(out);
        QCOMPARE(out.hourly[25][3], QStringLiteral("3")); // "All tests"
        QCOMPARE(out.by_test.back()[1], QStringLiteral("3"));
        QCOMPARE(out.by_day.back()[4], QStringLiteral("3"));
        QCOMPARE(out.codes[1], QByteArray("ÉLEC"));
        QCOMPARE(out.by_test[1][0], QStringLiteral("ÉLEC"));
        QCOMPARE(keys_of(out.code_keys(1)), std::set<uint64_t>{7});
        for (int h = 0; h < 24; ++h)
            QCOMPARE(keys_of(out.hour_keys[size_t(h)]).count(7), size_t(h == hour));
        for (int d = 1; d <= 30; ++d)
            QCOMPARE(keys_of(out.day_keys[size_t(d - 1)]).count(7), size_t(d == day));
        // Out of the hour rows, out of their summary too.
        QCOMPARE(out.hourly[24][3], QStringLiteral("Total: %1").arg(hour >= 0 ? 3 : 2));
    }

    // Every input of the fuzz corpus as a duration, a threshold, a stamp, a
    // tube and a code: no crash, every record in "All tests", every row
    // opening its tests.
    void fuzz_corpus()
    {
        std::vector<std::string> inputs;
        for (const char *kind : {"duration", "integer", "report_dates"}) {
            const QDir dir(QStringLiteral(QUORVEL_FUZZ_CORPUS "/") + QString::fromLatin1(kind));
            for (const QString &name : dir.entryList(QDir::Files)) {
                const QByteArray bytes = file_bytes(dir.filePath(name));
                inputs.emplace_back(bytes.constData(), size_t(bytes.size()));
            }
        }
        QVERIFY(inputs.size() > 100);
        std::vector<test_record> records;
        uint64_t key = 1;
        for (size_t i = 0; i < inputs.size(); ++i) {
            const std::string &in = inputs[i];
            test_record r = lasting(key++, in, "2014-06-0" + std::to_string(i % 9 + 1) + " " + in, in, in.substr(0, 3));
            r.durations[1 + i % 3] = in;
            r.thresholds[i % 4] = in;
            records.push_back(r);
            records.push_back(lasting(key++, "t" + std::to_string(i % 50), in, "0:01:00"));
        }
        const report_output out = run(records);
        check_rows_open_their_tests(out);
        QCOMPARE(out.hourly[25][3], QString::number(records.size()));
        QCOMPARE(out.by_test.back()[1], QString::number(records.size()));
        uint64_t sound = 0;
        for (const test_record &r : records) {
            bool all = true;
            for (const std::string &d : r.durations)
                all = all && duration_seconds(d.data(), d.size(), nullptr);
            sound += all;
        }
        QCOMPARE(out.figures.all.sound, sound);
        QCOMPARE(out.figures.distribution.total, sound);
    }

    // More test codes than a byte numbers: each code's row still opens its tests.
    void many_codes()
    {
        std::vector<test_record> records;
        for (int i = 0; i < 900; ++i)
            records.push_back(lasting(uint64_t(1000 + 3 * i), "T" + std::to_string(i % 17), "2014-06-05 08:00:00",
                                      "0:01:00", "C" + std::to_string(i % 300)));
        const report_output out = run(records);
        QCOMPARE(out.codes.size(), 300);
        check_rows_open_their_tests(out);
        QCOMPARE(keys_of(out.code_keys(299)).size(), size_t(3));
    }

    // The record keys: runs of consecutive keys, records out of order, keys
    // met again, and the largest keys.
    void record_keys_runs_data()
    {
        QTest::addColumn<QList<quint64>>("keys");
        QTest::addColumn<QList<quint64>>("runs"); // first, length, ...
        QTest::newRow("none") << QList<quint64>{} << QList<quint64>{};
        QTest::newRow("one run") << QList<quint64>{5, 6, 7, 8} << QList<quint64>{5, 4};
        QTest::newRow("gaps") << QList<quint64>{1, 3, 4, 10} << QList<quint64>{1, 1, 3, 2, 10, 1};
        QTest::newRow("backwards") << QList<quint64>{10, 9, 3, 4, 1} << QList<quint64>{1, 1, 3, 2, 9, 2};
        QTest::newRow("overlapping") << QList<quint64>{1, 2, 3, 2, 3, 4} << QList<quint64>{1, 4};
        QTest::newRow("large") << QList<quint64>{~0ull - 1, ~0ull, 0, 1ull << 40}
                               << QList<quint64>{0, 1, 1ull << 40, 1, ~0ull - 1, 2};
    }

    void record_keys_runs()
    {
        QFETCH(QList<quint64>, keys);
        QFETCH(QList<quint64>, runs);
        record_keys k;
        for (quint64 key : keys)
            k.add(key);
        QCOMPARE(k.count(), uint64_t(keys.size()));
        QList<quint64> got;
        for (const auto &[first, length] : k.runs())
            got << first << length;
        QCOMPARE(got, runs);
    }

    // Records already read (a copy in memory: codes and seconds) give the
    // report the texts give, cell for cell, in every view, with the
    // comparison, and the same records behind every row.
    void parsed_records_data()
    {
        QTest::addColumn<QString>("set");
        for (const char *set : {"hand-made odd records", "fuzz corpus", "many codes", "generated month"})
            QTest::newRow(set) << QString::fromLatin1(set);
    }

    void parsed_records()
    {
        QFETCH(QString, set);
        std::vector<test_record> now, before;
        QDate first(2014, 6, 1), last(2014, 6, 30);
        if (set == "generated month") {
            const std::vector<test_record> &all = generated_records();
            QVERIFY(all.size() > 50000);
            first = QDate(2026, 2, 1);
            last = QDate(2026, 2, 28);
            now = stamped_within(all, "2026-02-01 00:00:00", "2026-02-28 23:59:59");
            before = stamped_within(all, "2026-01-04 00:00:00", "2026-01-31 23:59:59");
            QVERIFY(now.size() > 20000 && before.size() > 20000);
        } else if (set == "many codes") {
            // Past a byte of code numbers and past the 64 codes of a tube's bits.
            for (int i = 0; i < 900; ++i)
                now.push_back(lasting(uint64_t(1000 + 3 * i), "T" + std::to_string(i % 17),
                                      "2014-06-0" + std::to_string(i % 9 + 1) + " 08:00:00",
                                      "0:0" + std::to_string(i % 10) + ":00", "C" + std::to_string(i % 300)));
            for (int i = 0; i < 40; ++i)
                before.push_back(lasting(uint64_t(10 + i), "T" + std::to_string(i), "2014-05-20 10:00:00", "0:05:00",
                                         "C" + std::to_string(i % 7)));
        } else if (set == "fuzz corpus") {
            uint64_t key = 1;
            for (const char *kind : {"duration", "integer", "report_dates"}) {
                const QDir dir(QStringLiteral(QUORVEL_FUZZ_CORPUS "/") + QString::fromLatin1(kind));
                for (const QString &name : dir.entryList(QDir::Files)) {
                    const QByteArray bytes = file_bytes(dir.filePath(name));
                    const std::string in(bytes.constData(), size_t(bytes.size()));
                    test_record r = lasting(key, in, "2014-06-0" + std::to_string(key % 9 + 1) + " " + in, in,
                                            in.substr(0, 3));
                    r.durations[1 + key % 3] = in;
                    r.thresholds[key % 4] = in;
                    now.push_back(r);
                    now.push_back(lasting(key + 1, "t" + std::to_string(key % 50), in, "0:01:00"));
                    before.push_back(lasting(key + 2, in, "2014-05-1" + std::to_string(key % 9) + " 07:00:00", in));
                    key += 3;
                }
            }
            QVERIFY(now.size() > 200);
        } else {
            // Odd stamps, tubes, codes, durations and thresholds, keys out of order.
            const char *stamps[] = {"2014-06-15 8:00:00",  "2014-06-15  08:00:00", "2014-06-2 10:00:00",
                                    "2014-06-15 24:00:00", "2014-06-15",           "2014-06-15 -1:00:00",
                                    "2014-06-31 08:00:00", " 2014-06-03 07:00:00", "2014-6-4 23:59:59",
                                    "2014-06-30 23:59:59", "2014-07-01 00:00:00",  "",
                                    "x", "2014-06-05 +7:00:00", "2014-06-05 07", "2014-06-05T07:00:00"};
            uint64_t key = 500;
            for (const char *stamp : stamps) {
                now.push_back(lasting(key, "T" + std::to_string(key % 4), stamp, "0:30:00", "ÉLEC"));
                now.push_back(lasting(key - 1, "", stamp, "1:00:00", "glu"));
                key -= 2;
            }
            now.push_back(lasting(900, "T1", std::string("2014-06\0-15 08:00:00", 20), "0:10:00"));
            now.push_back(lasting(901, std::string("T\0", 2), std::string("2014-06-15 09\0:00:00", 20), "0:10:00",
                                  std::string("G\0", 2)));
            const char *durations[] = {"99999:59:59", "100000:00:00", "-0:01:00", " +1:02:03", "1:2:3",
                                       "abc",         "",             "0:00:00",  "1:00",     "0:60:00"};
            for (const char *d : durations) {
                test_record r = lasting(++key + 1000, "T9", "2014-06-10 12:00:00", "0:20:00", "NA");
                r.durations[key % 4] = d;
                now.push_back(r);
                test_record t = lasting(++key + 1000, "T9", "2014-06-10 13:00:00", "0:20:00", "NA");
                t.thresholds[key % 4] = d;
                now.push_back(t);
                // Within its target exactly, and one second past it.
                test_record edge = lasting(++key + 1000, "T8", "2014-06-11 14:00:00", "4:00:00", "K");
                edge.durations[0] = key % 2 ? "4:00:00" : "4:00:01";
                now.push_back(edge);
            }
            before = {lasting(1, "T1", "2014-05-15 08:00:00", "0:40:00"),
                      lasting(2, "T2", "2014-05-16 09:00:00", "2:00:00", "glu")};
        }
        const report_output texts = run_texts(now, first, last);
        const report_output parsed = run_parsed(now, first, last);
        const qint64 length = first.daysTo(last) + 1;
        const report_output texts_before =
            run_texts(before, first.addDays(-length), first.addDays(-1), &texts.figures.distribution);
        const report_output parsed_before =
            run_parsed(before, first.addDays(-length), first.addDays(-1), &parsed.figures.distribution);
        QCOMPARE(parsed.hourly[25][3], QString::number(now.size()));
        compare_report_outputs(texts, parsed, &texts_before, &parsed_before);
        if (QTest::currentTestFailed())
            return;
        compare_report_outputs(texts_before, parsed_before);
        if (QTest::currentTestFailed())
            return;
        check_rows_open_their_tests(parsed);
    }

    // A record whose numbers lie outside the dictionaries given is left out;
    // a text reading's engine takes no parsed record and the other way round.
    void parsed_records_out_of_bounds()
    {
        report_engine engine;
        engine.begin_parsed(QDate(2014, 6, 1), QDate(2014, 6, 30), {"GLU"}, 2);
        report_parsed_record r;
        r.key = 1;
        r.hour = 8;
        r.day = QDate(2014, 6, 5).toJulianDay();
        r.durations[0] = 600;
        r.durations[1] = r.durations[2] = r.durations[3] = 0;
        engine.add(r);
        report_parsed_record no_code = r;
        no_code.key = 2;
        no_code.test_code = 1;
        engine.add(no_code);
        report_parsed_record no_tube = r;
        no_tube.key = 3;
        no_tube.tube = 2;
        engine.add(no_tube);
        engine.add(lasting(4, "T1", "2014-06-05 08:00:00", "0:10:00").view());
        QCOMPARE(engine.records(), uint64_t(1));
        const report_output out = engine.finish();
        QCOMPARE(out.hourly[8][3], QStringLiteral("1"));
        QCOMPARE(out.hour_keys[8].runs(), (std::vector<std::pair<uint64_t, uint64_t>>{{1, 1}}));
        report_engine texts;
        texts.begin(QDate(2014, 6, 1), QDate(2014, 6, 30));
        texts.add(r);
        QCOMPARE(texts.records(), uint64_t(0));
    }

    // The median, 90th and 99th percentiles of large sets (selected by
    // buckets of bits) are those of the sorted values: spread over seconds,
    // heavy-tailed with outliers of years, all alike, two values, at sizes
    // around the switch from a partition.
    void percentiles_of_large_sets_data()
    {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<int>("n");
        for (const char *shape : {"seconds", "heavy tail", "all alike", "two values", "high bits alike"})
            for (int n : {4096, 4097, 100000, 1000003})
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(shape)).arg(n)))
                    << QString::fromLatin1(shape) << n;
    }

    void percentiles_of_large_sets()
    {
        QFETCH(QString, shape);
        QFETCH(int, n);
        tat_values values(static_cast<size_t>(n));
        uint64_t x = 0x9E3779B97F4A7C15ull;
        for (uint32_t &v : values) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            if (shape == "seconds")
                v = uint32_t(x % 86400);
            else if (shape == "heavy tail")
                v = x % 100 == 0 ? uint32_t(x % 1440000000u) : uint32_t(x % 5400);
            else if (shape == "all alike")
                v = 3600;
            else if (shape == "two values")
                v = x % 3 ? 60 : 1439999999u;
            else
                v = 0x7FE00000u + uint32_t(x % 2048);
        }
        tat_values sorted = values;
        std::sort(sorted.begin(), sorted.end());
        const auto at = [&](unsigned p) { return sorted[(size_t(p) * sorted.size() + 99) / 100 - 1]; };
        tat_values copy = values;
        row_figures row;
        spread_into(copy, row);
        QCOMPARE(row.median, at(50));
        QCOMPARE(row.p90, at(90));
        QCOMPARE(row.sound, uint64_t(n));
        copy = values;
        const distribution_figures d = distribution_of(copy);
        QCOMPARE(d.median, at(50));
        QCOMPARE(d.p90, at(90));
        QCOMPARE(d.p99, at(99));
        uint64_t counted = d.overflow;
        for (uint64_t c : d.counts)
            counted += c;
        QCOMPARE(counted, uint64_t(n));
    }

    // The generated month fed from tatgen's file, as a source other than the
    // server would: the rows of every view are the command line's CSVs made
    // before the engine, byte for byte.
    void generated_month_data()
    {
        QTest::addColumn<QString>("view");
        for (const char *view : {"hour", "test", "day", "distribution"})
            QTest::newRow(view) << QString::fromLatin1(view);
    }

    void generated_month()
    {
        QFETCH(QString, view);
        static QTemporaryDir dir;
        static report_output out;
        if (!out.present) {
            QProcess gen;
            gen.start(QStringLiteral(QUORVEL_TATGEN),
                      {"--historic", "60000", "--current", "10", "--days", "62", "--seed", "39", "--now",
                       "2026-03-02 10:30:00", "--first-number", "1", "--out", dir.path()});
            QVERIFY(gen.waitForFinished(120000) && gen.exitCode() == 0);
            QFile tsv(dir.filePath(QStringLiteral("hreqtest_tat.tsv")));
            QVERIFY(tsv.open(QIODevice::ReadOnly));
            report_engine engine;
            engine.begin(QDate(2026, 2, 1), QDate(2026, 2, 28));
            uint64_t fed = 0;
            while (!tsv.atEnd()) {
                const QByteArray line = tsv.readLine().chopped(1);
                const QList<QByteArray> v = line.split('\t');
                QCOMPARE(v.size(), 17);
                // The report's range condition, on the stamp's text.
                if (v[4] < "2026-02-01 00:00:00" || v[4] > "2026-02-28 23:59:59")
                    continue;
                report_record r;
                r.key = v[0].toULongLong();
                r.tube = std::string_view(v[2].constData(), size_t(v[2].size()));
                r.test_code = std::string_view(v[3].constData(), size_t(v[3].size()));
                r.stamp = std::string_view(v[4].constData(), size_t(v[4].size()));
                for (int k = 0; k < 4; ++k) {
                    r.durations[k] = std::string_view(v[5 + 2 * k].constData(), size_t(v[5 + 2 * k].size()));
                    r.thresholds[k] = std::string_view(v[13 + k].constData(), size_t(v[13 + k].size()));
                }
                engine.add(r);
                fed += 1;
            }
            QVERIFY(fed > 20000);
            out = engine.finish();
            check_rows_open_their_tests(out);
        }
        const view_rows builder = view == "hour" ? rows_by_hour
                                  : view == "test" ? rows_by_test
                                  : view == "day"  ? rows_by_day
                                                   : rows_distribution;
        QList<QStringList> rows = builder(out, nullptr);
        // The golden files are the command's CSV: its days in ISO 8601.
        if (view == "day")
            for (qsizetype i = 1; i < rows.size(); ++i)
                if (const QDate day = QDate::fromString(rows[i].front(), QStringLiteral("dd/MM/yyyy")); day.isValid())
                    rows[i].front() = day.toString(Qt::ISODate);
        const QByteArray csv = csv_of(rows);
        const QByteArray golden = file_bytes(QStringLiteral(QUORVEL_GOLDEN "/report-%1.csv").arg(view));
        QCOMPARE(csv, golden);
    }
};

QTEST_GUILESS_MAIN(TestReportEngine)
#include "test_reportengine.moc"
