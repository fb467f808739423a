// The in-memory copy's own figures, without a server: tatgen's records (a
// year by default) fed to a copy_store, then its memory per record, the order
// of timdiff01 and dattat0 (whole and first page), a duration range's keys and
// count and the stamp ranges of a year and a month, each beside a plain C++
// yardstick over the same values (a std::sort of (value, key) pairs, a loop
// over an array).
//
//   bench_copystore [--records N] [--days D] [--rounds R] [--build-only 1] [--append-only 1]
//
// --append-only: the records read once into memory, then appended to a new
// store R times (batches of 10,000): the append's own cost per record.
//
// The records are made once by tools/tatgen in <temp>/bench_copystore_N_D.
#include "bench/benchsupport.h"
#include "db/copystore.h"
#include "db/schema.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Taken from nanoseconds because elapsed() gives whole milliseconds, too coarse for the figures
// printed with two decimals.
double ms(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e6; }

// The records of whole lines in [p, stop), their texts in place.
void parse_lines(const char *p, const char *stop, std::vector<copy_source_record> &batch)
{
    // The range must end just after a newline: memchr gives null when none is left, and that null
    // would go straight into the pointer arithmetic below. Both callers pass the position after
    // the last newline as stop.
    while (p < stop) {
        const char *eol = static_cast<const char *>(std::memchr(p, '\n', size_t(stop - p)));
        std::string_view fields[17];
        int n = 0;
        const char *q = p;
        // Splits at tabs in place. The loop ends at the 17th field or at a field with no tab after
        // it, whichever comes first, so anything past the 17th field is ignored.
        while (n < 17) {
            const char *tab = static_cast<const char *>(std::memchr(q, '\t', size_t(eol - q)));
            const char *e = tab ? tab : eol;
            fields[n++] = std::string_view(q, size_t(e - q));
            if (!tab)
                break;
            q = tab + 1;
        }
        p = eol + 1;
        // A line with too few fields is dropped silently, so the record count comes from the
        // parsed batch and not from the number of lines.
        if (n < 17)
            continue;
        copy_source_record r;
        // The field isn't null-terminated; strtoll stops at the tab that follows the digits.
        r.key = std::strtoll(fields[0].data(), nullptr, 10);
        auto set = [&](std::string_view v, std::string_view &to, bool &null) {
            // \N is how the load file writes NULL. It becomes an empty view with the flag set,
            // while an empty field keeps the flag clear, so the two stay distinct.
            null = v == "\\N";
            to = null ? std::string_view() : v;
        };
        set(fields[int(tat_column::codsid)], r.tube, r.null_tube);
        set(fields[int(tat_column::codtest)], r.test_code, r.null_test_code);
        set(fields[int(tat_column::dattat0)], r.stamp, r.null_stamp);
        for (int k = 0; k < 4; ++k) {
            set(fields[int(stage_duration(k))], r.durations[k], r.null_durations[k]);
            set(fields[int(stage_threshold(k))], r.thresholds[k], r.null_thresholds[k]);
        }
        // The record's views point into the caller's buffer, which must stay alive and unchanged
        // for as long as the batch is read.
        batch.push_back(r);
    }
}

// Feeds the TSV's records to the store in batches; the bytes read are freed
// before returning.
bool feed(const QString &path, copy_store &store, double *feed_ms)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
        return false;
    }
    double spent = 0;
    QByteArray carry;
    std::vector<copy_source_record> batch;
    std::vector<uint64_t> sums;
    // A block seldom ends on a line's end, so the tail waits in carry and is put before the next
    // read. With "1\ta\n2\tb" read, the first four bytes are parsed and "2\tb" is carried over.
    while (!f.atEnd() || !carry.isEmpty()) {
        QByteArray block = carry + f.read(8 << 20);
        const qsizetype end = block.lastIndexOf('\n');
        if (end < 0) {
            // No newline and nothing more to read: an unfinished last line is left out, and the
            // loop ends instead of carrying the same bytes forever.
            if (f.atEnd())
                break;
            carry = block;
            continue;
        }
        carry = block.mid(end + 1);
        // The old views point into the previous pass's block, which no longer exists, so they must
        // go before the batch is used again.
        batch.clear();
        parse_lines(block.constData(), block.constData() + end + 1, batch);
        // One sum per record, all the same constant, so the timings don't include working out real
        // sums.
        sums.assign(batch.size(), 1);
        // The clock covers the append alone; reading and splitting show up only in the caller's
        // own total.
        QElapsedTimer t;
        t.start();
        if (!store.append(batch.data(), batch.size(), sums.data())) {
            std::fprintf(stderr, "refused: %s\n", qPrintable(store.refusal()));
            return false;
        }
        spent += ms(t);
        if (f.atEnd() && carry.isEmpty())
            break;
    }
    *feed_ms = spent;
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    long long records = 5000000;
    int days = 365, rounds = 5;
    bool build_only = false, append_only = false;
    const QStringList args = app.arguments();
    // Options come in pairs, so even the switches need a value (--build-only 1). A last option
    // without one is ignored, as is an unknown name together with its value.
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == "--records")
            records = args[i + 1].toLongLong();
        else if (args[i] == "--days")
            days = args[i + 1].toInt();
        else if (args[i] == "--rounds")
            rounds = std::max(1, args[i + 1].toInt());
        else if (args[i] == "--build-only")
            build_only = args[i + 1] == "1";
        else if (args[i] == "--append-only")
            append_only = args[i + 1] == "1";
    }
    const QString dir = QDir::tempPath() + QStringLiteral("/bench_copystore_%1_%2").arg(records).arg(days);
    const QString tsv = dir + "/hreqtest_tat.tsv";
    // Only the file's existence is checked: after a change to tatgen the directory has to be
    // deleted for new data to be made.
    if (!QFile::exists(tsv)) {
        std::printf("making %lld records over %d days (tatgen)...\n", records, days);
        std::fflush(stdout);
        const QString tatgen = QCoreApplication::applicationDirPath() + "/../tools/tatgen";
        // The fixed --now ties the data to 2026, the year the stamp ranges below are written for,
        // whatever day the bench runs.
        if (QProcess::execute(tatgen, {"--historic", QString::number(records), "--current", "0", "--days",
                                       QString::number(days), "--now", "2026-12-31 23:00:00", "--out", dir}) != 0) {
            std::fprintf(stderr, "tatgen failed\n");
            return 1;
        }
    }
    if (append_only) {
        QFile f(tsv);
        if (!f.open(QIODevice::ReadOnly))
            return 1;
        // Must outlive the records parsed from it, whose texts are views into these bytes.
        const QByteArray all = f.readAll();
        std::vector<copy_source_record> records;
        parse_lines(all.constData(), all.constData() + all.lastIndexOf('\n') + 1, records);
        std::vector<uint64_t> sums(records.size(), 1);
        std::vector<double> times;
        for (int r = 0; r < rounds; ++r) {
            // A new store per round, made before the clock starts and destroyed after it is read,
            // so neither counts as append time.
            copy_store store;
            QElapsedTimer t;
            t.start();
            // The last batch may be shorter: 25,000 records go in as 10,000, 10,000 and 5,000.
            for (size_t i = 0; i < records.size(); i += 10000)
                store.append(records.data() + i, std::min<size_t>(10000, records.size() - i), sums.data() + i);
            times.push_back(ms(t));
        }
        // Milliseconds times 1e6 are nanoseconds: 500 ms over 5,000,000 records is 100 ns per
        // record.
        std::printf("append_ns_per_record: %.1f (median of %d; least %.1f)\n", median(times) * 1e6 / double(records.size()),
                    rounds, *std::min_element(times.begin(), times.end()) * 1e6 / double(records.size()));
        return 0;
    }
    // Read before the store exists, as the base for the resident memory per record.
    const long idle = status_kib("VmRSS:");
    copy_store store;
    QElapsedTimer total;
    total.start();
    double append_ms = 0;
    if (!feed(tsv, store, &append_ms))
        return 1;
    const double build_ms = ms(total);
    const copy_snapshot s = store.snapshot();
    // Read after feed() has returned, so its file blocks are no longer held. 400,000 KiB above
    // idle over 5,000,000 records would print 81.9 bytes.
    const long held = status_kib("VmRSS:");
    const uint64_t n = s.records();
    std::printf("records: %llu\n", (unsigned long long)n);
    std::printf("tubes: %u\ntest_codes: %u\n", s.tubes(), s.test_codes());
    std::printf("build_ms: %.0f (append alone %.0f, the rest reading and splitting the file)\n", build_ms, append_ms);
    std::printf("bytes_per_row: %.1f (the copy's own count, bytes())\n", double(s.bytes()) / double(n));
    std::printf("rss_bytes_per_row: %.1f (VmRSS above idle)\n", double(held - idle) * 1024.0 / double(n));
    if (build_only)
        return 0;

    const int timdiff01 = int(tat_column::timdiff01), dattat0 = int(tat_column::dattat0);
    // Runs f once per round and gives the median, so f has to do the same work on repeated calls;
    // the lambdas below start their counters inside.
    auto time_it = [&](auto f) {
        std::vector<double> v;
        for (int r = 0; r < rounds; ++r) {
            QElapsedTimer t;
            t.start();
            f();
            v.push_back(ms(t));
        }
        return median(v);
    };
    // Collects something from the measured results and is printed at the end, so the optimiser
    // can't discard the work as unused.
    size_t sink = 0;
    reset_peak();
    const long before_sort = status_kib("VmRSS:");
    const double order = time_it([&] { sink += s.ordered_keys(timdiff01, false, {}).size(); });
    // VmHWM is a high-water mark, so it is read right after the first sort, before a later
    // measurement can raise it.
    const long sort_peak = status_kib("VmHWM:");
    const double order_desc = time_it([&] { sink += s.ordered_keys(timdiff01, true, {}).size(); });
    const double first = time_it([&] { sink += s.first_keys(timdiff01, false, {}, 200).size(); });
    const double first_desc = time_it([&] { sink += s.first_keys(timdiff01, true, {}, 200).size(); });
    const double stamp_order = time_it([&] { sink += s.ordered_keys(dattat0, false, {}).size(); });
    const double stamp_first = time_it([&] { sink += s.first_keys(dattat0, true, {}, 200).size(); });
    // Bounds in seconds: 1800 is 0:30:00 and 7200 is 2:00:00.
    const std::vector<copy_snapshot::range_filter> range = {{timdiff01, 1800, 7200}};
    uint64_t within = 0;
    // Times two calls together, listing the keys and counting them. The count is assigned, not
    // added, so it stays right after several rounds.
    const double filter = time_it([&] {
        const std::vector<int64_t> keys = s.ordered_keys(int(tat_column::numhistoric), false, range);
        within = s.count_within(range);
        sink += keys.size();
    });
    const double filtered_order = time_it([&] { sink += s.ordered_keys(timdiff01, false, range).size(); });
    auto stamp_range = [&](const char *lower, const char *upper, uint64_t *count) {
        return time_it([&] {
            uint64_t c = 0, sum = 0;
            // Counts by block but still reads two fields of each record, so the time includes
            // touching the data. The unsigned casts let the sum wrap without undefined behaviour.
            s.for_each_block_in_stamp_range(lower, upper, [&](const copy_record *r, size_t k) {
                c += k;
                for (size_t i = 0; i < k; ++i)
                    sum += uint32_t(r[i].durations[0]) + uint32_t(r[i].hour);
                return true;
            });
            *count = c;
            sink += sum;
        });
    };
    uint64_t year_n = 0, month_n = 0;
    const double year = stamp_range("2026-01-01 00:00:00", "2026-12-31 23:59:59", &year_n);
    // The same year and the same sum with one call per record; the gap to the figure above is the
    // cost of those calls.
    const double year_each = time_it([&] {
        uint64_t sum = 0;
        s.for_each_in_stamp_range("2026-01-01 00:00:00", "2026-12-31 23:59:59", [&](const copy_record &r) {
            sum += uint32_t(r.durations[0]) + uint32_t(r.hour);
            return true;
        });
        sink += sum;
    });
    const double month = stamp_range("2026-06-01 00:00:00", "2026-06-30 23:59:59", &month_n);

    // The yardsticks: the same values in a plain array.
    std::vector<std::pair<int32_t, int32_t>> plain;
    plain.reserve(n);
    // Keys are narrowed to 32 bits to keep the pairs small, which holds for keys up to
    // 2,147,483,647.
    s.for_each_block([&](const copy_record *r, size_t k) {
        for (size_t i = 0; i < k; ++i)
            plain.emplace_back(r[i].durations[0], int32_t(r[i].key));
        return true;
    });
    const double plain_sort = time_it([&] {
        // Sorting in place would hand later rounds sorted input, so each sorts a fresh copy, and
        // the copying is part of the yardstick's time. Pairs compare by value first, then key.
        auto copy = plain;
        std::sort(copy.begin(), copy.end());
        sink += size_t(copy[0].second);
    });
    const double plain_count = time_it([&] {
        uint64_t c = 0;
        for (const auto &p : plain)
            c += p.first >= 3600 && p.first <= 7200;
        sink += c;
    });

    // A ratio above 1 means the copy's order took longer than the plain sort: 300 ms against 200
    // ms prints 1.50.
    std::printf("sort_order_ms: %.1f (timdiff01 ascending; descending %.1f; a plain std::sort of the pairs %.1f, "
                "ratio %.2f)\n",
                order, order_desc, plain_sort, order / plain_sort);
    std::printf("sort_peak_extra_mb: %.1f (VmHWM during the sort above VmRSS before)\n",
                double(sort_peak - before_sort) / 1024.0);
    std::printf("sort_first_page_ms: %.2f (200 keys; descending %.2f)\n", first, first_desc);
    std::printf("stamp_order_ms: %.1f (dattat0; first page descending %.2f)\n", stamp_order, stamp_first);
    std::printf("filter_ms: %.2f (keys and count of timdiff01 in 0:30:00..2:00:00: %llu records; a plain "
                "count loop %.2f)\n",
                filter, (unsigned long long)within, plain_count);
    std::printf("filtered_order_ms: %.1f (timdiff01 within the range)\n", filtered_order);
    std::printf("stamp_range_year_ms: %.1f (%llu records, block visitor; a call per record %.1f)\n", year,
                (unsigned long long)year_n, year_each);
    std::printf("stamp_range_month_ms: %.2f (%llu records)\n", month, (unsigned long long)month_n);
    std::printf("(sink %zu)\n", sink);
    return 0;
}
