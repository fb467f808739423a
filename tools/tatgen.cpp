// tatgen: writes realistic TAT records as tab-separated files for
// LOAD DATA LOCAL INFILE into hreqtest_tat (finished tests) and reqtest_tat
// (tests in progress), plus load.sql that loads both.
//
//   tatgen [--historic N] [--current N] [--days D] [--seed S] [--now "YYYY-MM-DD hh:mm:ss"]
//          [--first-number K] [--out DIR]
//
// Orders arrive following a laboratory's day and week; an order carries one to
// three tubes, each tube several tests. Stage durations are log-normal, with
// overnight waits for routine validation, a few missing stages and a few very
// late tests. Time stamps are local wall-clock texts and always agree with
// the durations (dattat1 = dattat0 + timdiff01, ...).
#include "kit/text.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QString>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using rng_t = std::mt19937_64;

// ---- Time texts, on a naive local timeline in seconds -----------------------

int64_t floor_div(int64_t a, int64_t b)
{
    // C++ division rounds toward zero; this takes one off when there is a remainder and the signs
    // differ. Second -1 thus belongs to day -1, at 86399 seconds, where plain division would say
    // day 0.
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// Writes two digits and returns the place after them, with no terminating zero, as all the put
// functions do. Higher digits are dropped: 123 gives "23".
char *put2(char *p, unsigned v)
{
    *p++ = char('0' + v / 10 % 10);
    *p++ = char('0' + v % 10);
    return p;
}

// The digits come out last first, so they are gathered in tmp and copied backwards. The do loop
// makes 0 print as "0", and 24 places hold the 20 digits a 64-bit number can have.
char *put_uint(char *p, uint64_t v)
{
    char tmp[24];
    int n = 0;
    do {
        tmp[n++] = char('0' + v % 10);
        v /= 10;
    } while (v);
    while (n)
        *p++ = tmp[--n];
    return p;
}

// YYYY-MM-DD hh:mm:ss
char *put_stamp(char *p, int64_t t)
{
    // Rounding down keeps the second of the day between 0 and 86399, before 1970 too. For t =
    // 90061 that is day 1 and second 3661: 1970-01-02 01:01:01.
    const int64_t days = floor_div(t, 86400);
    const unsigned sod = unsigned(t - days * 86400);
    int y;
    unsigned m, d;
    civil_from_days(days, y, m, d);
    // The year is written as two pairs of digits, 2024 as 20 and 24, so it must lie between 0 and
    // 9999.
    p = put2(p, unsigned(y) / 100);
    p = put2(p, unsigned(y) % 100);
    *p++ = '-';
    p = put2(p, m);
    *p++ = '-';
    p = put2(p, d);
    *p++ = ' ';
    p = put2(p, sod / 3600);
    *p++ = ':';
    p = put2(p, sod / 60 % 60);
    *p++ = ':';
    return put2(p, sod % 60);
}

// H:MM:SS, hours not limited to two digits
char *put_duration(char *p, int64_t s)
{
    // s must not be negative, since the cast would turn it into a huge number of hours. 360000
    // seconds give "100:00:00".
    p = put_uint(p, uint64_t(s / 3600));
    *p++ = ':';
    p = put2(p, unsigned(s / 60 % 60));
    *p++ = ':';
    return put2(p, unsigned(s % 60));
}

// Reads a wall-clock text onto the timeline put_stamp writes from. t is set only on success, so a
// refused text leaves the caller's value alone. The count of six fields is tested first, because
// fields sscanf did not fill hold no value.
bool parse_stamp(const char *text, int64_t &t)
{
    int y, mo, d, h, mi, s;
    if (std::sscanf(text, "%4d-%2d-%2d %2d:%2d:%2d", &y, &mo, &d, &h, &mi, &s) != 6 || y < 1000 ||
        mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 59 || h < 0 || mi < 0 || s < 0)
        return false;
    t = days_from_civil(y, unsigned(mo), unsigned(d)) * 86400 + h * 3600 + mi * 60 + s;
    return true;
}

// ---- The laboratory --------------------------------------------------------

struct test_kind {
    // Kept as a bare pointer and copied as such into every record, so it must point to text that
    // lives as long as the program, as the literals in profiles() do.
    const char *code;
    double weight;    // chance of being ordered with its tube
    // Time between stamp[2] and stamp[3]. Half of the draws fall below the median; sigma23 sets
    // how far they spread around it.
    double median23;  // analysis time, minutes
    double sigma23;
    int thresholds[4]; // T0..T3 in minutes
};

enum tube_kind { SERUM, EDTA, CITRATE, HEPARIN, URINE, BLOODGAS, TUBE_KINDS };

struct tube_profile {
    const char *name;
    int prefix;          // leading digit of the tube label
    // Relative to the other profiles: pick_profile divides the choice by their sum, so a profile
    // can be added without making the weights add up to 1.
    double order_weight; // how often an order asks for this tube
    bool urgent;         // emergency panel: faster, validated at night too
    // Must not be empty. The first entry is the main test, which make_tube falls back on when
    // chance picks none.
    std::vector<test_kind> tests;
};

const std::vector<tube_profile> &profiles()
{
    // Built on the first call and kept until the program ends, so the references pick_profile
    // hands out stay valid.
    static const std::vector<tube_profile> p = {
        {"chemistry", 3, 0.42, false,
         {{"NA", 0.92, 14, 0.35, {60, 30, 45, 60}},
          {"K", 0.93, 14, 0.35, {60, 30, 45, 60}},
          {"CL", 0.70, 14, 0.35, {60, 30, 45, 60}},
          {"CREA", 0.90, 15, 0.35, {60, 30, 45, 60}},
          {"UREA", 0.75, 15, 0.35, {60, 30, 45, 60}},
          {"GLUC", 0.65, 12, 0.35, {60, 30, 45, 60}},
          {"CRP", 0.55, 16, 0.40, {60, 30, 45, 60}},
          {"ALT", 0.40, 16, 0.35, {60, 30, 60, 90}},
          {"AST", 0.35, 16, 0.35, {60, 30, 60, 90}},
          {"GGT", 0.30, 16, 0.35, {60, 30, 60, 90}},
          {"ALP", 0.28, 16, 0.35, {60, 30, 60, 90}},
          {"TBIL", 0.25, 16, 0.35, {60, 30, 60, 90}},
          {"CA", 0.30, 15, 0.35, {60, 30, 60, 90}},
          {"MG", 0.12, 15, 0.35, {60, 30, 60, 90}},
          {"PHOS", 0.12, 15, 0.35, {60, 30, 60, 90}},
          {"ALB", 0.15, 16, 0.35, {60, 30, 60, 90}},
          {"URIC", 0.10, 16, 0.35, {60, 30, 60, 90}},
          {"LIPA", 0.08, 17, 0.40, {60, 30, 60, 90}},
          {"CHOL", 0.10, 18, 0.35, {120, 60, 120, 240}},
          {"TRIG", 0.10, 18, 0.35, {120, 60, 120, 240}},
          {"HDL", 0.08, 20, 0.35, {120, 60, 120, 240}},
          {"TSH", 0.12, 28, 0.40, {120, 60, 120, 240}},
          {"FT4", 0.06, 30, 0.40, {120, 60, 120, 240}},
          {"FERR", 0.08, 30, 0.40, {120, 60, 120, 240}},
          {"B12", 0.04, 35, 0.45, {120, 60, 180, 240}},
          {"PSA", 0.04, 32, 0.40, {120, 60, 180, 240}}}},
        {"emergency", 5, 0.14, true,
         {{"TNT", 0.85, 18, 0.30, {30, 15, 30, 20}},
          {"K", 0.80, 12, 0.30, {30, 15, 30, 20}},
          {"NA", 0.75, 12, 0.30, {30, 15, 30, 20}},
          {"CREA", 0.60, 13, 0.30, {30, 15, 30, 20}},
          {"CK", 0.30, 14, 0.30, {30, 15, 30, 20}},
          {"BNP", 0.25, 22, 0.35, {30, 15, 40, 20}},
          {"LACT", 0.15, 6, 0.30, {20, 10, 15, 15}},
          {"BHCG", 0.08, 20, 0.35, {30, 15, 40, 20}}}},
        {"haematology", 2, 0.26, false,
         {{"CBC", 0.97, 4, 0.45, {60, 30, 20, 60}},
          {"RETIC", 0.05, 6, 0.45, {60, 30, 30, 90}},
          {"ESR", 0.10, 45, 0.20, {60, 30, 75, 90}},
          {"HBA1C", 0.08, 25, 0.45, {120, 60, 120, 240}}}},
        {"coagulation", 4, 0.10, false,
         {{"PT", 0.95, 9, 0.30, {60, 30, 30, 45}},
          {"APTT", 0.80, 10, 0.30, {60, 30, 30, 45}},
          {"FIB", 0.30, 12, 0.30, {60, 30, 30, 45}},
          {"DDIM", 0.18, 15, 0.35, {45, 20, 40, 30}}}},
        {"urine", 8, 0.06, false,
         {{"UA", 0.85, 5, 0.50, {90, 45, 30, 90}},
          {"UPROT", 0.25, 12, 0.40, {120, 60, 60, 120}},
          {"UCREA", 0.20, 12, 0.40, {120, 60, 60, 120}}}},
        {"blood gas", 6, 0.02, true,
         {{"BGAS", 1.00, 2, 0.40, {15, 5, 10, 10}},
          {"LACT", 0.40, 2, 0.40, {15, 5, 10, 10}}}},
    };
    return p;
}

// Relative arrival intensity per hour of the day (night, morning rush, afternoon).
constexpr std::array<double, 24> hour_weight = {
    0.9, 0.7, 0.6, 0.5, 0.5, 0.7, 2.0, 5.5, 9.0, 9.5, 8.5, 7.0,
    5.5, 5.0, 5.5, 5.0, 4.2, 3.5, 2.8, 2.2, 1.8, 1.5, 1.2, 1.0};

// The second % 7 turns the negative remainders of days before 1970 into 0 to 6. Day 2, 1970-01-03,
// gives 5, a Saturday, with 0.55 of a weekday's arrivals.
double day_weight(int64_t day)
{
    // 1970-01-01 was a Thursday: (day + 3) % 7 is 0 on Monday.
    const int64_t dow = ((day + 3) % 7 + 7) % 7;
    return dow == 5 ? 0.55 : dow == 6 ? 0.40 : 1.0;
}

// Every random choice draws from this one rng, so the output depends on the exact order of the
// calls. An added, removed or moved draw changes all the records that follow for the same seed.
struct generator {
    rng_t rng;
    std::normal_distribution<double> normal{0.0, 1.0};
    std::uniform_real_distribution<double> unit{0.0, 1.0};
    // Counts up by one per order, so numbers do not repeat within a run. main hands it and
    // tube_number on to the second generator for the same reason.
    uint64_t order_number;
    uint64_t tube_number;

    explicit generator(uint64_t seed)
        : rng(seed)
    {
        order_number = 2400000000ull + rng() % 50000000ull; // ten digits, above 2^31
        tube_number = 100000000ull + rng() % 400000000ull;  // nine digits after the prefix
    }

    double chance() { return unit(rng); }
    // unit yields values from 0 up to but not including 1, so a weight of 1.00, as BGAS has, is
    // always met.
    bool happens(double p) { return unit(rng) < p; }

    // Log-normal seconds with the given median in minutes.
    int64_t lognormal(double median_minutes, double sigma)
    {
        // A normal draw of 0 gives exactly the median. With 14 minutes and sigma 0.35 that is 840
        // seconds, and one deviation above it 840 * e^0.35, about 1192.
        const double v = median_minutes * 60.0 * std::exp(sigma * normal(rng));
        // At least one second, so that each stage ends after the one before it; finish_before
        // counts on that.
        return std::max<int64_t>(1, int64_t(v));
    }

    const tube_profile &pick_profile()
    {
        const auto &p = profiles();
        double total = 0;
        for (const auto &t : p)
            total += t.order_weight;
        // Walks along the weights until r is used up. With a total of 1.00 and r = 0.50, chemistry
        // leaves 0.08 and emergency takes it below zero, so emergency is chosen.
        double r = chance() * total;
        for (const auto &t : p) {
            if ((r -= t.order_weight) < 0)
                return t;
        }
        // Reached only if rounding leaves r at zero or just above after the last profile.
        return p.front();
    }

    std::string next_order()
    {
        // The number is used up whichever form is returned, so the lettered orders leave gaps in
        // the plain ones: 2412345678 becomes E412345678.
        const uint64_t n = order_number++;
        if (happens(0.004)) // referrals from another site carry a letter
            return "E" + std::to_string(n % 1000000000ull);
        return std::to_string(n);
    }

    std::string next_tube(int prefix)
    {
        // Both forms have ten characters. For prefix 3 and n = 123456789 the plain label is
        // 3123456789; the lettered one gives up a digit of n for its letter, as in A323456789.
        const uint64_t n = tube_number++ % 1000000000ull;
        if (happens(0.003))
            return std::string(1, "ABFHU"[rng() % 5]) + std::to_string(uint64_t(prefix) * 100000000ull +
                                                                          n % 100000000ull);
        return std::to_string(uint64_t(prefix) * 1000000000ull + n);
    }
};

// One test of a tube: stage stamps (or -1 when missing) and thresholds.
struct record {
    std::string codoid, codsid;
    const char *codtest;
    // Taken, arrived, loaded, analysed, validated, in rising order until faults or cuts blank
    // some. Code that subtracts stamps has to run before that or test for -1 first.
    int64_t stamp[5];
    int thresholds[4];
};

// Moves a routine time stamp taken outside day hours to the next morning.
int64_t wait_for_day_shift(generator &g, int64_t t)
{
    const int64_t day = floor_div(t, 86400);
    const int64_t sod = t - day * 86400;
    // Day hours run from 07:30 up to but not including 20:00. A time inside them is returned
    // unchanged and draws no random number.
    if (sod >= 7 * 3600 + 30 * 60 && sod < 20 * 3600)
        return t;
    // After 20:00 the next morning is tomorrow's, before 07:30 it is today's: 21:00 and the
    // following 02:00 both wait for the same 07:30. The extra draw, 45 minutes in the median,
    // spreads the backlog over the morning.
    const int64_t next = (sod >= 20 * 3600 ? day + 1 : day) * 86400 + 7 * 3600 + 30 * 60;
    return next + g.lognormal(45, 0.6);
}

// Fills the stages of every test of a tube taken at t0.
void make_tube(generator &g, const tube_profile &profile, const std::string &codoid, int64_t t0,
               std::vector<record> &out)
{
    // The label, t0, t1 and t2 are drawn once and shared by all tests of the tube, which travel
    // together; only analysis and validation differ from test to test.
    const std::string codsid = g.next_tube(profile.prefix);
    const double urgency = profile.urgent ? 0.45 : 1.0;
    // Transport to the laboratory, then reception and loading on the analyser.
    const bool outpatient = !profile.urgent && g.happens(0.25);
    // The median journey is 70 minutes for an outpatient, 22 for other routine tubes and 22 * 0.45
    // = 9.9 for urgent ones.
    const int64_t t1 = t0 + g.lognormal(outpatient ? 70 : 22 * urgency, outpatient ? 0.55 : 0.65);
    const int64_t t2 = t1 + g.lognormal(8 * urgency, 0.8);
    // out may already hold other tubes of the order, so this marks where the tests of this tube
    // begin.
    size_t first = out.size();
    for (const test_kind &k : profile.tests) {
        if (!g.happens(k.weight))
            continue;
        record r;
        r.codoid = codoid;
        r.codsid = codsid;
        r.codtest = k.code;
        r.stamp[0] = t0;
        r.stamp[1] = t1;
        r.stamp[2] = t2;
        r.stamp[3] = t2 + g.lognormal(k.median23, k.sigma23);
        int64_t t4 = r.stamp[3] + g.lognormal(profile.urgent ? 6 : 18, 0.9);
        // A quarter of the routine tests wait for the day shift, which changes only those that
        // would be validated at night. Urgent tubes skip the draw altogether.
        if (!profile.urgent && g.happens(0.25))
            t4 = wait_for_day_shift(g, t4);
        r.stamp[4] = t4;
        std::memcpy(r.thresholds, k.thresholds, sizeof r.thresholds);
        out.push_back(std::move(r));
    }
    if (out.size() == first) { // a tube always carries at least its main test
        const test_kind &k = profile.tests.front();
        // stamp[4] is a placeholder until stamp[3], drawn within the same initialiser, can be used
        // to compute it.
        record r{codoid, codsid, k.code, {t0, t1, t2, t2 + g.lognormal(k.median23, k.sigma23), 0}, {}};
        r.stamp[4] = r.stamp[3] + g.lognormal(profile.urgent ? 6 : 18, 0.9);
        std::memcpy(r.thresholds, k.thresholds, sizeof r.thresholds);
        out.push_back(std::move(r));
    }
}

// A finished test ends before `limit`: the longest stages are shortened as
// needed (each keeps at least one second).
void finish_before(generator &g, record &r, int64_t limit)
{
    int64_t excess = r.stamp[4] - limit;
    if (excess <= 0)
        return;
    // A random margin on top, 10 minutes in the median, keeps the shortened tests from all ending
    // exactly at the limit.
    excess += g.lognormal(10, 0.8);
    // The most that can be taken away while each of the four stages keeps a second. It also
    // ensures the loop ends: as long as excess remains, the longest stage has more than one second
    // to give.
    excess = std::min(excess, r.stamp[4] - r.stamp[0] - 4);
    while (excess > 0) {
        int longest = 1;
        for (int s = 2; s < 5; ++s)
            if (r.stamp[s] - r.stamp[s - 1] > r.stamp[longest] - r.stamp[longest - 1])
                longest = s;
        // Stages of 600, 300, 900 and 7200 seconds with an excess of 7500: the last gives 7199 and
        // keeps 1, then the third gives the remaining 301.
        const int64_t cut = std::min(excess, r.stamp[longest] - r.stamp[longest - 1] - 1);
        // Moving all the later stamps as well keeps the length of the stages after the shortened
        // one. stamp[0] stays put, so the arrival does not change.
        for (int s = longest; s < 5; ++s)
            r.stamp[s] -= cut;
        excess -= cut;
    }
}

// The rare faults of a real system: a very late stage, a stage never scanned.
// Every stage of a finished test lies before `limit`.
void add_faults(generator &g, record &r, int64_t limit)
{
    if (g.happens(0.006)) { // a forgotten tube, a rerun, a lost result: 10 hours or more
        // Stages 1 to 4, each named by the stamp that ends it. The delay moves that stamp and all
        // later ones, so just this one stage grows longer.
        const int stage = 1 + int(g.rng() % 4);
        const int64_t delay = g.happens(0.12) ? 100 * 3600 + g.lognormal(40 * 60, 0.6)
                                              : 10 * 3600 + g.lognormal(5 * 60, 0.8);
        for (int s = stage; s < 5; ++s)
            r.stamp[s] += delay;
    }
    // Must come before a stamp is blanked, because it subtracts stamps and would take -1 for a
    // time. It can also take back part of the delay just added when the test arrived shortly
    // before the limit.
    finish_before(g, r, limit);
    // stamp[0] is left out of the choice: write_historic sorts by it. A blanked stamp also empties
    // the durations on both sides of it.
    if (g.happens(0.012))
        r.stamp[1 + g.rng() % 4] = -1;
}

// Gathers lines in memory and writes them in large blocks. A failed write is remembered rather
// than reported at once, so callers test ok() after opening and the result of close() at the end.
class tsv_writer {
public:
    explicit tsv_writer(const QString &path)
        : file(std::fopen(QFile::encodeName(path).constData(), "wb"))
    {
        buffer.resize(1 << 20);
    }
    // Closes the file on an early return, but the result is lost here; hence the explicit close()
    // at the end of both write functions.
    ~tsv_writer() { close(); }
    bool ok() const { return file != nullptr && !failed; }
    bool close()
    {
        if (!file)
            return !failed;
        // The last lines are still in the buffer, and fclose can fail too when it hands its own
        // remainder to the system; both count. A second call finds no file and repeats the first
        // result.
        flush();
        failed |= std::fclose(file) != 0;
        file = nullptr;
        return !failed;
    }

    void write(int64_t numhistoric, const record &r)
    {
        // 512 bytes must cover the longest line: a number, three texts of at most 20 bytes, five
        // stamps of 19, eight durations and the tabs. Nothing below checks for room, so new
        // columns have to fit in this reserve.
        if (used + 512 > buffer.size())
            flush();
        char *p = buffer.data() + used;
        // A negative number leaves the whole column out, tab included; write_current passes -1
        // because its records have no numhistoric.
        if (numhistoric >= 0) {
            p = put_uint(p, uint64_t(numhistoric));
            *p++ = '\t';
        }
        p = put_text(p, r.codoid);
        *p++ = '\t';
        p = put_text(p, r.codsid);
        *p++ = '\t';
        p = put_text(p, r.codtest);
        for (int s = 0; s < 5; ++s) {
            // Each stamp after the first is preceded by the duration leading to it. The tabs are
            // written even when a value is missing, so every line has the same columns: with
            // stamp[2] blank, it and the durations before and after it are empty.
            if (s > 0) {
                *p++ = '\t';
                if (r.stamp[s - 1] >= 0 && r.stamp[s] >= 0)
                    p = put_duration(p, r.stamp[s] - r.stamp[s - 1]);
            }
            *p++ = '\t';
            if (r.stamp[s] >= 0)
                p = put_stamp(p, r.stamp[s]);
        }
        for (int i = 0; i < 4; ++i) {
            *p++ = '\t';
            // The thresholds are minutes and put_duration takes seconds: 45 becomes "0:45:00".
            p = put_duration(p, int64_t(r.thresholds[i]) * 60);
        }
        *p++ = '\n';
        used = size_t(p - buffer.data());
    }

private:
    static char *put_text(char *p, const std::string &s) { return put_text(p, s.c_str()); }
    static char *put_text(char *p, const char *s)
    {
        // Cut to 20 bytes, which the space reserved in write() relies on.
        const size_t n = std::min<size_t>(std::strlen(s), 20);
        std::memcpy(p, s, n);
        return p + n;
    }
    void flush()
    {
        // After a short write the block is dropped and the buffer emptied all the same, so write()
        // always finds room again and the failure surfaces in ok() and close().
        if (file && used && std::fwrite(buffer.data(), 1, used, file) != used)
            failed = true;
        used = 0;
    }
    std::FILE *file;
    std::vector<char> buffer;
    size_t used = 0;
    bool failed = false;
};

// The defaults are repeated in the text of help(), so a change here needs one there. now has no
// useful default; main sets it from the clock before reading the options.
struct options {
    int64_t historic = 250000;
    int64_t current = 2000;
    int days = 60;
    uint64_t seed = 20140605;
    int64_t first_number = 1;
    QString out = QStringLiteral(".");
    int64_t now = 0;
};

// Finished tests over the last `days` days, in order of arrival.
bool write_historic(generator &g, const options &o, const QString &path)
{
    tsv_writer w(path);
    if (!w.ok())
        return false;
    // The newest historic test arrived some hours before now; current tests follow.
    const int64_t end = o.now - 6 * 3600;
    const int64_t start_day = floor_div(end, 86400) - o.days;
    const int64_t end_day = floor_div(end, 86400);

    // One hour of the period with its share of the arrivals, the weight of the hour times that of
    // the day.
    struct bucket {
        int64_t start;
        double weight;
    };
    std::vector<bucket> buckets;
    double total = 0;
    for (int64_t day = start_day; day <= end_day; ++day) {
        for (int h = 0; h < 24; ++h) {
            const int64_t s = day * 86400 + h * 3600;
            // Keeps whole hours inside the period only. With now at 12:30, end is 06:30: the hour
            // from 05:00 is kept, the one from 06:00 is dropped because it ends at 07:00.
            if (s < o.now - int64_t(o.days) * 86400 || s + 3600 > end)
                continue;
            const double wgt = hour_weight[size_t(h)] * day_weight(day);
            buckets.push_back({s, wgt});
            total += wgt;
        }
    }
    // With no hour to fill, a single one keeps total above zero for the division below and gives
    // the tests a place to go.
    if (buckets.empty())
        buckets.push_back({end - 3600, 1.0}), total = 1.0;

    int64_t number = o.first_number;
    int64_t written = 0;
    double carried = 0;
    std::vector<record> tubes;
    std::vector<std::pair<int64_t, size_t>> arrivals;
    for (size_t b = 0; b < buckets.size() && written < o.historic; ++b) {
        // This hour's share of the tests, rounding carried over.
        carried += double(o.historic) * buckets[b].weight / total;
        // The fraction stays in carried for the next hour. At 2.6 tests an hour the first gets 2
        // and leaves 0.6, the next has 3.2, gets 3 and leaves 0.2.
        int64_t quota = int64_t(carried);
        // The last hour takes whatever is left, so rounding cannot change the number of records
        // asked for.
        if (b + 1 == buckets.size())
            quota = o.historic - written;
        carried -= double(quota);
        quota = std::min(quota, o.historic - written);
        tubes.clear();
        arrivals.clear();
        // Whole orders are made until the quota is met, and the surplus is cut off afterwards; the
        // last order of an hour can therefore lose some of its tests.
        while (int64_t(tubes.size()) < quota) {
            const std::string codoid = g.next_order();
            const int64_t t0 = buckets[b].start + int64_t(g.rng() % 3600);
            // One tube in 55% of the orders, two in 0.45 * 0.7 = 31.5%, three in the other 13.5%.
            // Each tube is taken up to 89 seconds after t0.
            const int n_tubes = g.happens(0.55) ? 1 : g.happens(0.7) ? 2 : 3;
            for (int i = 0; i < n_tubes; ++i)
                make_tube(g, g.pick_profile(), codoid, t0 + int64_t(g.rng() % 90), tubes);
        }
        tubes.resize(size_t(quota));
        for (size_t i = 0; i < tubes.size(); ++i) {
            add_faults(g, tubes[i], o.now);
            arrivals.push_back({tubes[i].stamp[0], i});
        }
        // Sorts positions instead of the records themselves. Being stable, it keeps tests with
        // equal times in the order they were made, so a seed gives the same file again.
        std::stable_sort(arrivals.begin(), arrivals.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
        // Numbers are given out after the sort, so within an hour they rise with the arrival time.
        for (const auto &a : arrivals)
            w.write(number++, tubes[a.second]);
        written += quota;
    }
    return w.close();
}

// Tests in progress: mostly recent arrivals whose later stages have not yet
// happened, a few stuck for many hours, and some that cross the alarm limits.
bool write_current(generator &g, const options &o, const QString &path)
{
    tsv_writer w(path);
    if (!w.ok())
        return false;
    int64_t written = 0;
    std::vector<record> tubes;
    while (written < o.current) {
        tubes.clear();
        int64_t age;
        const double r = g.chance();
        // The bounds add up: 80% ordinary work, 16% from 3 hours old, 3% from 10 hours and 1% from
        // 100 hours.
        if (r < 0.80)
            age = g.lognormal(90, 0.9);              // this morning's work
        else if (r < 0.96)
            age = 3 * 3600 + g.lognormal(300, 0.6);  // waiting for validation
        else if (r < 0.99)
            age = 10 * 3600 + g.lognormal(400, 0.5); // forgotten since yesterday
        else
            age = 100 * 3600 + g.lognormal(1500, 0.5);
        // No order is placed more than 30 days back, however long the drawn age.
        const int64_t t0 = o.now - std::min<int64_t>(age, 30 * 86400);
        const std::string codoid = g.next_order();
        const int n_tubes = g.happens(0.6) ? 1 : 2;
        for (int i = 0; i < n_tubes; ++i)
            make_tube(g, g.pick_profile(), codoid, t0 + int64_t(g.rng() % 60), tubes);
        for (record &rec : tubes) {
            if (written >= o.current)
                break;
            const double a = g.chance();
            int stretched = 0;
            if (a < 0.06) {
                // Stages 1 to 3 only. Validation is left out because a test in progress never
                // shows it as done.
                stretched = 1 + int(g.rng() % 3);
                const int64_t length = rec.stamp[stretched] - rec.stamp[stretched - 1];
                int64_t shift;
                // Setting the length works by difference: a stage of 840 seconds gets a shift of
                // 2760 and lasts exactly 3600. For a stage already longer the shift is negative
                // and shortens it.
                if (a < 0.015) // exactly at the default alarm limit
                    shift = 3600 - length;
                else if (a < 0.05) // well over an hour
                    shift = 3600 + g.lognormal(40, 0.8) - length;
                else // over ten hours
                    shift = 10 * 3600 + g.lognormal(120, 0.7) - length;
                for (int k = stretched; k < 5; ++k)
                    rec.stamp[k] += shift;
                // The stretched stage has finished: move the record back if need be.
                if (rec.stamp[stretched] > o.now) {
                    // Puts the end of the stretched stage at least one second before now,
                    // otherwise the step below would blank it. All five stamps move together, so
                    // the lengths hold, but this test no longer shares its arrival time with the
                    // others of its tube.
                    const int64_t back = rec.stamp[stretched] - o.now + g.lognormal(10, 0.6);
                    for (int64_t &t : rec.stamp)
                        t -= back;
                }
            }
            // Stages still to come are empty.
            bool cut = false;
            // Once one stage lies in the future, all later ones are blanked with it, so an open
            // test has no stamps after the gap. The arrival, stamp[0], is kept in any case.
            for (int s = 1; s < 5; ++s) {
                if (cut || rec.stamp[s] > o.now) {
                    rec.stamp[s] = -1;
                    cut = true;
                }
            }
            if (!cut) // a finished test not yet moved to the history: leave validation open
                rec.stamp[4] = -1;
            // Only when the next stamp exists, so the gap reads as a missed scan; without it the
            // tube would look as if it were still on its way.
            if (g.happens(0.01) && rec.stamp[1] >= 0 && rec.stamp[2] >= 0)
                rec.stamp[1] = -1; // reception scan missed
            w.write(-1, rec);
            ++written;
        }
    }
    return w.close();
}

QByteArray sql_quoted(const QString &text)
{
    QByteArray q = text.toUtf8();
    // Backslashes first: the other way round, the ones put before the quotes would be doubled as
    // well. A folder named a'b becomes 'a\'b'.
    q.replace('\\', "\\\\").replace('\'', "\\'");
    return '\'' + q + '\'';
}

bool write_load_script(const QString &path, const QString &historic, const QString &current)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // Has to match what tsv_writer produces. The empty ESCAPED BY makes the server take a
    // backslash in the data as it is; the doubled backslashes here leave \t and \n for the SQL
    // parser to read.
    const QByteArray format = " FIELDS TERMINATED BY '\\t' ESCAPED BY '' LINES TERMINATED BY '\\n';\n";
    QByteArray sql = "SET unique_checks = 0;\n";
    // No column list is given, so the order of the columns in the file must be that of the table.
    // unique_checks is off during both loads to speed up InnoDB, and on again after them.
    sql += "LOAD DATA LOCAL INFILE " + sql_quoted(historic) + " INTO TABLE hreqtest_tat CHARACTER SET utf8mb4" + format;
    sql += "LOAD DATA LOCAL INFILE " + sql_quoted(current) + " INTO TABLE reqtest_tat CHARACTER SET utf8mb4" + format;
    sql += "SET unique_checks = 1;\n";
    return f.write(sql) == sql.size();
}

const char *const USAGE = "Usage: tatgen [--historic N] [--current N] [--days D] [--seed S]\n"
                          "              [--now \"YYYY-MM-DD hh:mm:ss\"] [--first-number K] [--out DIR]\n";

void usage()
{
    // Only prints; the callers return 2 themselves. It goes to stderr, while help() sends the same
    // text to stdout, where it can be piped.
    std::fputs(USAGE, stderr);
    std::fputs("Try 'tatgen --help'.\n", stderr);
}

void help()
{
    std::fputs(USAGE, stdout);
    std::fputs("\n"
               "Writes realistic turnaround time records for trials: DIR/hreqtest_tat.tsv\n"
               "(finished tests) and DIR/reqtest_tat.tsv (tests in progress), tab-separated\n"
               "for LOAD DATA LOCAL INFILE, and DIR/load.sql, which loads both.\n"
               "\n"
               "Options:\n"
               "  --historic N                  finished tests (default 250000)\n"
               "  --current N                   tests in progress (default 2000)\n"
               "  --days D                      days before now that the finished tests span,\n"
               "                                1 to 36500 (default 60)\n"
               "  --seed S                      the seed of the generator (default 20140605);\n"
               "                                the same seed and --now write the same records\n"
               "  --now \"YYYY-MM-DD hh:mm:ss\"   the present moment (default: the clock)\n"
               "  --first-number K              the record number (numhistoric) of the first\n"
               "                                finished test (default 1)\n"
               "  --out DIR                     the folder to write, made when missing\n"
               "                                (default: the current folder)\n"
               "  --help                        show this help and exit\n"
               "  --version                     show the version and exit\n",
               stdout);
}

bool parse_int(const char *text, int64_t min, int64_t &value)
{
    char *end = nullptr;
    const long long v = std::strtoll(text, &end, 10);
    // Refuses trailing characters as in "12x", an empty text, and values below min; value is then
    // left unchanged. A number too large comes back as the largest long long, which the limit in
    // main refuses for the record counts.
    if (!end || *end || end == text || v < min)
        return false;
    value = v;
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    options o;
    const QDateTime now = QDateTime::currentDateTime();
    // Adding the offset from UTC turns the moment into local wall-clock seconds, the timeline
    // parse_stamp uses. At 12:00 in UTC+2 the clock counts 10:00, and the 7200 seconds bring it to
    // 12:00. It is set before the loop so that --now replaces it.
    o.now = now.toSecsSinceEpoch() + now.offsetFromUtc();
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "-h" || a == "--help") {
            help();
            return 0;
        }
        if (a == "--version") {
            std::fputs("tatgen " QUORVEL_VERSION_TEXT "\n", stdout);
            return 0;
        }
        // All options but help and version take a value, so one at the end of the line without it
        // is an error. Those two are handled above and act as soon as they are reached.
        if (i + 1 >= argc) {
            usage();
            return 2;
        }
        const char *v = argv[++i];
        int64_t n = 0;
        bool ok = true;
        if (a == "--historic")
            ok = parse_int(v, 0, o.historic);
        else if (a == "--current")
            ok = parse_int(v, 0, o.current);
        else if (a == "--days")
        {
            // Checked as a 64-bit number before the narrowing to int matters: when the range test
            // fails, the program ends below without using o.days.
            ok = parse_int(v, 1, n) && n <= 36500;
            o.days = int(n);
        }
        else if (a == "--seed")
        {
            ok = parse_int(v, 0, n);
            o.seed = uint64_t(n);
        }
        else if (a == "--first-number")
            ok = parse_int(v, 0, o.first_number);
        else if (a == "--now")
            ok = parse_stamp(v, o.now);
        else if (a == "--out")
            o.out = QString::fromLocal8Bit(v);
        else
            ok = false;
        if (!ok) {
            std::fprintf(stderr, "tatgen: bad option %s %s\n", a.c_str(), v);
            usage();
            return 2;
        }
    }
    if (o.historic > 2000000000 || o.current > 2000000000) {
        std::fprintf(stderr, "tatgen: too many records\n");
        return 2;
    }
    if (!QDir().mkpath(o.out)) {
        std::fprintf(stderr, "tatgen: cannot create %s\n", qPrintable(o.out));
        return 1;
    }
    // The absolute path goes into load.sql, so the script finds the files whatever folder the
    // client is started in.
    const QString dir = QFileInfo(o.out).absoluteFilePath();
    const QString historic = dir + QStringLiteral("/hreqtest_tat.tsv");
    const QString current = dir + QStringLiteral("/reqtest_tat.tsv");

    QElapsedTimer timer;
    timer.start();
    generator g(o.seed);
    if (!write_historic(g, o, historic)) {
        std::fprintf(stderr, "tatgen: cannot write %s\n", qPrintable(historic));
        return 1;
    }
    // A different seed, still derived from --seed, keeps the current tests from replaying the
    // choices of the finished ones. It also makes those choices independent of how many random
    // numbers the history used up.
    generator gc(o.seed ^ 0x9e3779b97f4a7c15ull);
    // Replaces the starting numbers the constructor drew, so the current orders and tubes carry on
    // where the history stopped. This needs write_historic to have run first.
    gc.order_number = g.order_number;
    gc.tube_number = g.tube_number;
    if (!write_current(gc, o, current)) {
        std::fprintf(stderr, "tatgen: cannot write %s\n", qPrintable(current));
        return 1;
    }
    // Written last, so a run that fails on one of the data files leaves no new script to load
    // them.
    if (!write_load_script(dir + QStringLiteral("/load.sql"), historic, current)) {
        std::fprintf(stderr, "tatgen: cannot write %s/load.sql\n", qPrintable(dir));
        return 1;
    }
    // The report goes to stderr and covers the time for both data files and the script. Exit codes
    // are 2 for a bad command line and 1 for a folder or file that cannot be written.
    std::fprintf(stderr, "tatgen: %lld historic and %lld current records in %.2f s\n",
                 static_cast<long long>(o.historic), static_cast<long long>(o.current),
                 double(timer.nsecsElapsed()) / 1e9);
    return 0;
}
