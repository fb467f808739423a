#pragma once
// The "at risk" model: for each test code and stage reached (0 to 3), the
// remaining seconds to stage 4 of the finished tests of the last risk_days
// days (and the seconds of each step), sorted; and the chance that a test in
// progress passes its target read from them. The model is computed from the
// local copy of hreqtest_tat while it is in step, else from one statement,
// at most once an hour (never per alarm run); a failed refresh keeps the
// model it had.
#include "kit/risksettings.h"
#include "kit/stampwait.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QHash>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class risk_model {
public:
    // The sorted remaining seconds from stage `stage` to stage 4 of the
    // code's finished tests; null when the code has no model.
    const std::vector<int32_t> *remaining(QByteArrayView code, int stage) const;
    // The sorted seconds of step `stage` → `stage` + 1 (null likewise).
    const std::vector<int32_t> *step(QByteArrayView code, int stage) const;
    int codes() const { return int(models.size()); }
    uint64_t tests() const { return counted; }
    uint64_t bytes() const;

private:
    friend class risk_model_builder;
    struct code_model {
        std::array<std::vector<int32_t>, 4> remaining, steps;
    };
    const code_model *find(QByteArrayView code) const;
    // The codes sorted, with their models' places: looked up without a copy
    // of the code (once per test in progress and run).
    std::vector<std::pair<QByteArray, int>> index;
    std::vector<code_model> models;
    uint64_t counted = 0;
};

// Gathers finished tests, then makes the model.
class risk_model_builder {
public:
    // The slot of a test code (the same code, the same slot).
    int slot(QByteArrayView code);
    // A finished test: its four step durations in seconds; one that is not
    // sound (negative) leaves the test out.
    void add(int slot, const int32_t durations[4]);
    void add(QByteArrayView code, const int32_t durations[4]) { add(slot(code), durations); }
    // Codes with fewer than min_tests tests get no model.
    std::shared_ptr<const risk_model> finish(int min_tests);

private:
    QHash<QByteArray, int> code_slots;
    std::vector<QByteArray> names;
    std::vector<std::array<std::vector<int32_t>, 4>> steps;
};

// What the model says of one test in progress at stage k that has waited
// `waited` seconds there, with `left` seconds of its target from its stage k
// stamp (the target less the time from stage 0 to stage k): among the past
// tests whose remaining time from stage k is longer than `waited`, the share
// whose remaining time is longer than `left`. Not known when no past test
// waited that long.
struct risk_chance {
    bool known = false;
    int percent = 0;   // rounded down
    bool reaches = false; // the share is at least the level (exactly)
};
risk_chance chance_of(const std::vector<int32_t> &remaining, int64_t left, int64_t waited, int level);
// How many of the sorted values are greater than `value`.
uint64_t count_above(const std::vector<int32_t> &sorted, int64_t value);

// The process's model (null before one was made or when none could be).
std::shared_ptr<const risk_model> current_risk_model();
// The model for an alarm run at the server's `present`: made anew when none
// is fresh (none yet, older than an hour, or made with other settings), unless
// the last try failed less than 10 minutes ago (a server's refusal is not
// prompted: no prompt at every run); a failure keeps the old model.
std::shared_ptr<const risk_model> risk_model_for_run(const QDateTime &now, const stamp_present &present,
                                                     const stamp_zone &zone, const risk_settings &settings);
// Forgets the model (another connection).
void forget_risk_model();
// The window of dattat0 texts a model made at `present` learns from.
void risk_window(const stamp_present &present, const stamp_zone &zone, int days, QByteArray *from, QByteArray *to);
// The statement of a refresh over that window.
QByteArray risk_model_statement(const QByteArray &from, const QByteArray &to);

// About the last refresh: where the model came from ("copy" or "statement"),
// how long it took, and why it failed (empty when it did not).
struct risk_refresh_info {
    QDateTime made;       // by the alarm clock
    QString source;
    double milliseconds = 0;
    QString failure;
};
const risk_refresh_info &last_risk_refresh();

// Gathers the finished tests of [from, to] (dattat0 texts) into the builder,
// from the local copy while it is in step, else from one statement. False
// when the statement did not complete (*reason says why).
bool feed_risk_model(risk_model_builder &builder, const QByteArray &from, const QByteArray &to, QString *source,
                     QString *reason);
