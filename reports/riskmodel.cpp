/*
 * Turns finished tests into sorted lists of durations per code and stage, and reads from them the
 * chance that a waiting test overruns its target. A run enters through risk_model_for_run, which
 * returns the held model or has feed_risk_model fill a builder over the range from risk_window,
 * then finish it. The result sits in one process-wide state, which the accessors read and
 * forget_risk_model resets. Models are handed out as shared pointers to const, so replacing the
 * held one leaves a run reading the model it already took. The lookups and chance_of depend on the
 * sort orders that finish establishes.
 */
#include "reports/riskmodel.h"

#include "db/localcopy.h"
#include "db/session.h"
#include "kit/text.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstring>

namespace {

constexpr qint64 FRESH_SECONDS = 3600;     // a model is made at most once an hour
constexpr qint64 RETRY_SECONDS = 600;      // after a failed refresh

struct risk_state {
    std::shared_ptr<const risk_model> model;
    risk_settings made_with;
    QDateTime tried;         // last refresh tried
    bool failed = false;
    risk_refresh_info info;
};

risk_state &state()
{
    static risk_state s;
    return s;
}

struct model_rows {
    risk_model_builder *builder = nullptr;
    // The slot of the last code seen: rows of one code often follow each other.
    QByteArray last_code;
    // -1 means no row stored yet. An empty last_code could not say so, because an empty code is a
    // valid key.
    int last_slot = -1;
};

// Row callback for risk_model_statement, reading columns by position: the code, then the four
// steps. A row it skips returns 0 like a stored one, and is dropped before its code is given a
// slot.
int take_model_row(void *user_data, int column_count, char **values)
{
    auto *rows = static_cast<model_rows *>(user_data);
    if (column_count < 5 || !values)
        return 0;
    const unsigned long *lengths = db_session().row_lengths;
    const auto length = [&](int i) {
        return !values[i] ? size_t(0) : lengths ? size_t(lengths[i]) : std::strlen(values[i]);
    };
    int32_t d[4];
    for (int k = 0; k < 4; ++k) {
        int64_t seconds = 0;
        // One null, unreadable or oversized step drops the whole test, since the remaining times
        // are sums over the later steps.
        if (!values[k + 1] || !duration_seconds(values[k + 1], length(k + 1), &seconds) || seconds > INT32_MAX)
            return 0;
        d[k] = int32_t(seconds);
    }
    const QByteArrayView code(values[0] ? values[0] : "", qsizetype(length(0)));
    if (rows->last_slot < 0 || code != QByteArrayView(rows->last_code)) {
        rows->last_code = code.toByteArray();
        rows->last_slot = rows->builder->slot(code);
    }
    rows->builder->add(rows->last_slot, d);
    return 0;
}

} // namespace

const risk_model::code_model *risk_model::find(QByteArrayView code) const
{
    // The comparison must order codes exactly as the sort in finish does, or the binary search
    // misses codes that are there.
    const auto it = std::lower_bound(index.begin(), index.end(), code,
                                     [](const std::pair<QByteArray, int> &e, QByteArrayView c) {
                                         return QByteArrayView(e.first).compare(c) < 0;
                                     });
    return it != index.end() && QByteArrayView(it->first) == code ? &models[size_t(it->second)] : nullptr;
}

// The pointer leads into the model itself, so the caller must keep its shared pointer for as long
// as it reads the list.
const std::vector<int32_t> *risk_model::remaining(QByteArrayView code, int stage) const
{
    const code_model *m = stage >= 0 && stage <= 3 ? find(code) : nullptr;
    return m ? &m->remaining[size_t(stage)] : nullptr;
}

const std::vector<int32_t> *risk_model::step(QByteArrayView code, int stage) const
{
    const code_model *m = stage >= 0 && stage <= 3 ? find(code) : nullptr;
    return m ? &m->steps[size_t(stage)] : nullptr;
}

uint64_t risk_model::bytes() const
{
    uint64_t n = sizeof(*this);
    for (const code_model &m : models)
        for (int k = 0; k < 4; ++k)
            n += (m.remaining[size_t(k)].capacity() + m.steps[size_t(k)].capacity()) * sizeof(int32_t);
    for (const auto &e : index)
        n += uint64_t(e.first.size()) + sizeof e;
    return n;
}

// Slots are dense numbers that index both names and steps, so the two must grow together. They
// hold until finish empties the builder.
int risk_model_builder::slot(QByteArrayView code)
{
    const QByteArray key = code.toByteArray();
    const auto it = code_slots.constFind(key);
    if (it != code_slots.constEnd())
        return *it;
    const int s = int(names.size());
    code_slots.insert(key, s);
    names.push_back(key);
    steps.emplace_back();
    return s;
}

void risk_model_builder::add(int slot, const int32_t durations[4])
{
    if (slot < 0 || size_t(slot) >= steps.size())
        return;
    // All four are checked before any is stored. This keeps the four lists equally long, with
    // position i meaning the same test in each, which finish needs for its sums.
    for (int k = 0; k < 4; ++k)
        if (durations[k] < 0)
            return;
    for (int k = 0; k < 4; ++k)
        steps[size_t(slot)][size_t(k)].push_back(durations[k]);
}

std::shared_ptr<const risk_model> risk_model_builder::finish(int min_tests)
{
    auto model = std::make_shared<risk_model>();
    for (size_t s = 0; s < names.size(); ++s) {
        auto &st = steps[s];
        const size_t n = st[0].size();
        // A slot can be empty when all its tests were refused by add. The minimum is raised to 1
        // before the cast, as a negative one would become a huge size_t.
        if (n == 0 || n < size_t(std::max(1, min_tests)))
            continue;
        risk_model::code_model m;
        for (int k = 0; k < 4; ++k)
            m.remaining[size_t(k)].resize(n);
        for (size_t i = 0; i < n; ++i) {
            int64_t r = 0;
            // Summing backwards gives each stage its time to the end: steps 10, 20, 30, 40 yield
            // 40 for stage 3, then 70, 90 and 100 for stage 0. The sum is 64-bit and capped,
            // because four large steps can exceed int32_t.
            for (int k = 3; k >= 0; --k) {
                r += st[size_t(k)][i];
                m.remaining[size_t(k)][i] = int32_t(std::min<int64_t>(r, INT32_MAX));
            }
        }
        // Sorting has to wait until the sums are done, since it breaks the match between positions
        // and tests.
        for (int k = 0; k < 4; ++k) {
            std::sort(m.remaining[size_t(k)].begin(), m.remaining[size_t(k)].end());
            m.steps[size_t(k)] = std::move(st[size_t(k)]);
            std::sort(m.steps[size_t(k)].begin(), m.steps[size_t(k)].end());
            m.steps[size_t(k)].shrink_to_fit();
        }
        // The place is taken before the push, so it is the index the model is about to get.
        // Sorting the index later moves the pairs, not the models.
        model->index.emplace_back(names[s], int(model->models.size()));
        model->models.push_back(std::move(m));
        model->counted += n;
    }
    std::sort(model->index.begin(), model->index.end(), [](const auto &a, const auto &b) {
        return QByteArrayView(a.first).compare(QByteArrayView(b.first)) < 0;
    });
    code_slots.clear();
    names.clear();
    steps.clear();
    return model;
}

// Equal values do not count: in 10, 20, 20, 30 one value is above 20. Values outside int32_t are
// answered first, so the cast below cannot change them.
uint64_t count_above(const std::vector<int32_t> &sorted, int64_t value)
{
    if (value >= INT32_MAX)
        return 0;
    if (value < INT32_MIN)
        return sorted.size();
    return uint64_t(sorted.end() - std::upper_bound(sorted.begin(), sorted.end(), int32_t(value)));
}

// With remaining times 100, 200, 300, 400, waited 150 and left 300, three tests survive and one of
// them misses: 33 percent.
risk_chance chance_of(const std::vector<int32_t> &remaining, int64_t left, int64_t waited, int level)
{
    risk_chance c;
    const uint64_t survivors = count_above(remaining, std::max<int64_t>(waited, 0));
    if (survivors == 0)
        return c;
    // A test already past its target's share of time misses it whatever comes.
    const uint64_t missing = left <= waited ? survivors : count_above(remaining, left);
    c.known = true;
    c.percent = int(missing * 100 / survivors);
    // Compared by multiplication, so rounding plays no part: for 1 of 3, level 33 is reached (100
    // >= 99) and level 34 is not (100 < 102).
    c.reaches = missing * 100 >= uint64_t(std::max(0, level)) * survivors;
    return c;
}

std::shared_ptr<const risk_model> current_risk_model()
{
    return state().model;
}

void forget_risk_model()
{
    // Clears the times and the failure mark too, so neither the hour nor the retry wait holds back
    // the next run.
    state() = risk_state{};
}

// Refers to the live state, so a later refresh or forget changes what the caller sees; copy it to
// keep it.
const risk_refresh_info &last_risk_refresh()
{
    return state().info;
}

void risk_window(const stamp_present &present, const stamp_zone &zone, int days, QByteArray *from, QByteArray *to)
{
    const QDateTime wall = present_wall_time(present, zone);
    *to = wall_time_text(wall);
    *from = wall_time_text(wall.addSecs(-qint64(days) * 86400));
}

QByteArray risk_model_statement(const QByteArray &from, const QByteArray &to)
{
    // Both bounds are texts the program made ("YYYY-MM-DD hh:mm:ss").
    return "SELECT codtest,timdiff01,timdiff12,timdiff23,timdiff34 FROM hreqtest_tat WHERE dattat0>='" + from +
           "' AND dattat0<='" + to + "';";
}

bool feed_risk_model(risk_model_builder &builder, const QByteArray &from, const QByteArray &to, QString *source,
                     QString *reason)
{
    // The local copy while it is in step: the same records, no statement.
    const copy_snapshot copy = local_copy_in_step();
    if (!copy.empty()) {
        if (source)
            *source = QStringLiteral("copy");
        // Maps the copy's code numbers to builder slots, so a code's text is looked up once rather
        // than for each record.
        std::vector<int> slot_of(copy.test_codes(), -1);
        copy.for_each_in_stamp_range(from, to, [&](const copy_record &r) {
            if (r.test_code >= slot_of.size())
                slot_of.resize(size_t(r.test_code) + 1, -1);
            int &slot = slot_of[r.test_code];
            if (slot < 0)
                slot = builder.slot(copy.test_code_text(r.test_code));
            builder.add(slot, r.durations); // an unsound duration (COPY_NO_SECONDS) leaves it out
            return true;
        });
        return true;
    }
    if (source)
        *source = QStringLiteral("statement");
    model_rows rows;
    rows.builder = &builder;
    db_execute_options quiet;
    // A server's refusal is said on the alarm screen, not prompted.
    quiet.explains = [](unsigned) { return true; };
    // Read again from the start on another server: what was gathered goes.
    quiet.restart = [&] {
        // The new builder numbers its slots afresh, so the remembered slot must go too, or rows
        // could be added under another code.
        builder = risk_model_builder();
        rows.last_slot = -1;
    };
    const db_result result = db_execute(risk_model_statement(from, to), take_model_row, &rows, quiet);
    // The builder may hold part of the rows at this point, so a caller must discard it on false.
    if (!result.done()) {
        if (reason)
            *reason = result.reason.isEmpty() ? QCoreApplication::translate("riskmodel", "the history could not be read")
                                              : result.reason;
        return false;
    }
    return true;
}

std::shared_ptr<const risk_model> risk_model_for_run(const QDateTime &now, const stamp_present &present,
                                                     const stamp_zone &zone, const risk_settings &settings)
{
    risk_state &s = state();
    // These two settings decide what goes into a model; a change in any other does not force a new
    // one.
    const bool same = s.made_with.days == settings.days && s.made_with.min_tests == settings.min_tests;
    // An age of 3599 seconds is still fresh, 3600 is not. A negative age, after the clock was set
    // back, also counts as stale.
    const bool fresh = s.model && same && s.info.made.isValid() && s.info.made.secsTo(now) >= 0 &&
                       s.info.made.secsTo(now) < FRESH_SECONDS;
    if (fresh || !present.valid())
        return s.model;
    if (s.failed && same && s.tried.isValid() && s.tried.secsTo(now) >= 0 && s.tried.secsTo(now) < RETRY_SECONDS)
        return s.model;
    s.tried = now;
    QByteArray from, to;
    risk_window(present, zone, settings.days, &from, &to);
    QElapsedTimer timer;
    timer.start();
    risk_model_builder builder;
    QString source, reason;
    if (!feed_risk_model(builder, from, to, &source, &reason)) {
        s.failed = true;
        // Only the failure text changes here; the time, source and duration go on describing the
        // last successful refresh.
        s.info.failure = reason;
        if (!same)
            s.model.reset(); // made with other settings: no longer what was asked
        return s.model;
    }
    s.model = builder.finish(settings.min_tests);
    s.made_with = settings;
    s.failed = false;
    s.info.made = now;
    s.info.source = source;
    s.info.milliseconds = timer.nsecsElapsed() / 1e6;
    s.info.failure.clear();
    return s.model;
}
