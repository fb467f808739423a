#pragma once
// The back-test of the tests at risk: the finished tests of a past range
// replayed minute by minute as if in progress, each flagged with the model
// the live list would have had at that moment (made at the start of each
// replayed hour from the tests finished by then, of the risk_days before),
// and what then happened: precision, recall, lead time. Per test, not per
// minute: within one stage and one hour's model the chance only grows with
// the time waited, so the first minute it reaches the level is searched for.
#include "kit/risksettings.h"

#include <QByteArray>
#include <QDate>
#include <QString>

#include <cstdint>
#include <vector>

struct risk_check_record {
    int64_t stamp = 0;      // dattat0 as wall-clock seconds (no zone)
    uint32_t code = 0;      // the test code's number (codes)
    int32_t durations[4] = {0, 0, 0, 0};
    int32_t thresholds[4] = {-1, -1, -1, -1}; // its own, -1 when not sound
};

struct risk_check_input {
    std::vector<risk_check_record> records; // the range and the risk_days before it
    std::vector<QByteArray> codes;
    int64_t from = 0, to = 0;  // the replayed tests: from <= stamp < to
    int64_t screen[4] = {3600, 3600, 3600, 3600}; // the global thresholds, seconds
    bool own = false;          // each test's own thresholds where sound
    risk_settings settings;
};

struct risk_check_figures {
    uint64_t replayed = 0;      // finished tests of the range
    uint64_t missed = 0;        // whose global TAT passed their target
    uint64_t flagged = 0;       // flagged at risk
    uint64_t flagged_missed = 0;
    uint64_t reached = 0;       // that reached a threshold
    uint64_t reached_flagged = 0; // of those, flagged before it
    uint64_t leads = 0;         // flagged tests that reached a threshold
    int64_t median_lead = 0;    // seconds, from the flag to the first threshold
    uint64_t models = 0;        // models made (one per replayed hour)
    double base_rate() const { return replayed ? double(missed) / double(replayed) : 0; }
    double precision() const { return flagged ? double(flagged_missed) / double(flagged) : 0; }
    double recall() const { return missed ? double(flagged_missed) / double(missed) : 0; }
    double warned() const { return reached ? double(reached_flagged) / double(reached) : 0; }
};

risk_check_figures run_risk_check(const risk_check_input &input);

// Seconds of a stamp "YYYY-MM-DD hh:mm:ss" as wall-clock time; false for
// anything else.
bool risk_stamp_seconds(const char *text, size_t length, int64_t *seconds);

// Reads the finished tests with dattat0 from `days` days before `first` to
// the end of `last` (one statement) into *input, with the range set. False
// when the statement did not complete (*reason says why).
bool read_risk_check_input(const QDate &first, const QDate &last, int days, risk_check_input *input, QString *reason);
