#pragma once
// The alarm list: current tests whose durations reach the alarm thresholds.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

#include "gridview/gridctrl.h"
#include "kit/risksettings.h"
#include "kit/stampwait.h"

// 0 done; -1 "alarm01" malformed; -2 another threshold malformed; -3 statement failed;
// -4 a run is under way already.
int run_alarm_query();
// run_alarm_query's check of the thresholds alone: 0 when all four are
// durations, else -1 or -2 with the status text saying which is malformed.
int alarm_threshold_fault();
// What the screen says about the last run: "" when it completed, "Cancelled",
// "Not completed: <reason>", or which threshold is malformed.
QString alarm_status_text();
int alarm_row_callback(void *user_data, int column_count, char **values);
// 1 when the value's duration is at or above the threshold's, else 0.
int duration_reaches(const QString &value, const QString &threshold);
QString threshold01_label();
QString threshold12_label();
QString threshold23_label();
QString threshold34_label();
// The alarm statement for the current thresholds (empty when one is malformed).
// Besides the 16 columns of reqtest_tat it returns the stage a record waits at
// (0 to 3: its last time stamp is dattat<k>, the later ones empty, every
// stamp sound; NULL otherwise) and the seconds it has waited since that stamp
// by the server's clock.
QByteArray alarm_statement();

// Whether each record is held against its own thresholds timthresholdT0..T3
// where they are sound durations (settings key "ownthresholds", off unless "1").
bool alarm_own_thresholds();
void set_alarm_own_thresholds(bool on);
void load_alarm_options();

// Whether the list shows the tests at risk of missing their target (settings
// key "showrisk", on unless "0"). Off, they are neither computed nor listed.
bool alarm_show_risk();
void set_alarm_show_risk(bool on);
// The risk settings of the list (read by load_alarm_options).
const risk_settings &alarm_risk_settings();
void set_alarm_risk_settings(const risk_settings &settings);
// What the list says about the risk model: a malformed setting, a history
// that could not be read; empty when sound.
QString alarm_risk_note();
// "At risk 86 %".
QString alarm_risk_text(int percent);

// The stamps' time zone, settings key "stamp_time_zone" of section "alarms":
// an IANA name ("Europe/Paris"), or "server" for the database server's own
// clock; unset or empty, the workstation's zone. As stored, and stored.
QString alarm_stamp_zone_setting();
void set_alarm_stamp_zone_setting(const QString &name);
// The zone the waits are counted in; an unknown name reads as the
// workstation's zone and *notice says so.
stamp_zone alarm_stamp_zone(QString *notice = nullptr);
// "Stamps' time: Europe/Paris", or "Stamps' time: the server's clock".
QString alarm_stamp_zone_label();
// The server's present of the last run (read once per run; invalid before).
const stamp_present &alarm_present();
// The wait since a stamp as the alarm list counts it: the last run's present
// less the stamp read in the stamps' zone (stamp_wait_seconds).
bool alarm_wait_seconds(const QByteArray &stamp, int64_t *seconds);
// The last run's sanity line ("Stamps are 1 h ahead of the server's clock:
// check the stamps' time zone", an unknown zone), empty when sound.
QString alarm_stamps_note();

// The clock of the alarm times and of the list's runs; the local clock unless a
// test sets another (an empty function restores it).
using alarm_clock = std::function<QDateTime()>;
void set_alarm_clock(alarm_clock clock);
QDateTime alarm_clock_now();

// The values of a record, held once as the bytes the server sent (each
// value's length, 4 bytes, then its bytes: alarm_entry::record); a value is
// made a text when it is asked for.
class alarm_values {
public:
    alarm_values() = default;
    explicit alarm_values(const QByteArray &record) : bytes(record) {}
    qsizetype size() const;
    // Value i as UTF-8 text; empty outside 0 .. size() - 1.
    QString at(qsizetype i) const;
    QString value(qsizetype i) const { return at(i); }

private:
    QByteArray bytes;
};

// One late test of the list: what the last run returned for it.
struct alarm_entry {
    alarm_values values; // the 16 values of reqtest_tat (the bytes of `record`)
    QByteArray record;   // the values' bytes as the server sent them
    QByteArray test;     // the order, tube and test codes' bytes
    int64_t threshold = 0; // seconds, of that stage
    int64_t late = 0;      // seconds held against it: the time waited or the duration
    int64_t waited = 0;    // seconds; negative for a stamp in the future
    QDateTime first_seen;  // when a run first found the test late, or first flagged it at risk
    QDateTime late_seen;   // when a run first found it late (new alarms are told by it)
    // The stage held against its threshold (k: from stage k to k + 1): the
    // stage waited at when that time reaches, else the last duration that
    // reaches; -1 when neither does (the statement and the screen disagree).
    int stage = -1;
    bool waits = false;    // waits at a stage: `waited` is the time since its last stamp
    bool lit[5] = {false, false, false, false, false}; // the four durations, the waiting time
    // A test at risk (no threshold reached): the chance in percent that its
    // global TAT passes its target; -1 for a late test. Then `stage` is the
    // stage it waits at, `late` its global TAT so far, `threshold` its target.
    int risk = -1;
};
// The late tests of the last run, longest late first (kept until a run
// replaces them; a run that did not complete only adds and updates).
const std::vector<alarm_entry> &listed_alarms();
// The tests at risk of the last run, highest chance first (none while the
// list does not show them).
const std::vector<alarm_entry> &listed_risks();
// Forgets the listed tests, the runs and the list's order (another
// connection: other tests).
void forget_listed_alarms();
// When the last run that completed ended (invalid before any).
QDateTime last_alarm_run_time();
// Whether the last run completed.
bool last_alarm_run_completed();
// "2 → 3" for stage 2; empty for -1.
QString alarm_stage_text(int stage);

// The user looks at the list at `now`; `look_begins` when they come to it
// (screen entered, window activated). Listed tests first seen after the
// previous look stay marked as new during the look.
void alarms_looked_at(const QDateTime &now, bool look_begins);
// Listed tests first seen after the user last looked.
int unseen_alarm_count();

// What the last run of run_alarm_query added: the number of tests not listed
// before and, for the first few of them, "order test" texts.
struct alarm_run_summary {
    int added = 0;
    QStringList tests;
};
const alarm_run_summary &last_alarm_run();
// True while run_alarm_query runs (a second run then does nothing and returns -4).
bool alarm_query_running();

// Sort key of an alarm grid cell: durations by seconds, time stamps as dates,
// the alarm time by when it was taken; other columns by text.
CGridSortKey alarm_sort_key(const CGridCell &cell, int column);
// Grid columns: what a technician acts on first (the order, tube and test
// codes, frozen while the grid scrolls sideways; the stage held against its
// threshold, the duration or wait held, that threshold), then the alarm time
// and the values of reqtest_tat after the codes: value v (v >= 3) in column
// ALARM_VALUE_COLUMN + v (the codes, values 0 to 2, are columns 0 to 2).
inline constexpr int ALARM_ORDER_COLUMN = 0;
inline constexpr int ALARM_FROZEN_COLUMNS = 3;
inline constexpr int ALARM_STAGE_COLUMN = 3;
inline constexpr int ALARM_WAITING_COLUMN = 4;
inline constexpr int ALARM_THRESHOLD_COLUMN = 5;
inline constexpr int ALARM_TIME_COLUMN = 6;
inline constexpr int ALARM_VALUE_COLUMN = 7 - ALARM_FROZEN_COLUMNS;
// The chance of a test at risk ("86 %"), empty for a late test; its rows
// come after the late ones in every order.
inline constexpr int ALARM_RISK_COLUMN = 20;
inline constexpr int ALARM_COLUMNS = 21;
// Writes the listed alarms into the alarm grid (every row replaced), in the
// grid's order; tests first seen since the look began are marked as new.
void show_listed_alarms(CGridCtrl *grid);
// A new alarm grid: sorted as the last one was, showing the last run's list.
void alarm_grid_created(CGridCtrl *grid);
// Background of the codes of a test new since the user last looked.
inline constexpr COLORREF ALARM_NEW_BACKGROUND = 0x99EEFF; // pale yellow
// A test at risk: dark text on amber (in the light and the dark palette).
inline constexpr COLORREF ALARM_RISK_BACKGROUND = 0x00B0FF; // amber, RGB(255, 176, 0)
inline constexpr COLORREF ALARM_RISK_TEXT = 0x202020;
