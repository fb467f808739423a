#pragma once
// The alarm list: current tests whose durations reach the alarm thresholds.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include "gridview/gridctrl.h"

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

// What the last run of run_alarm_query added: the number of new rows and, for
// the first few of them, "order test" texts.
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
// Grid column of the waiting time.
inline constexpr int ALARM_WAITING_COLUMN = 17;
// Forgets which records are listed (a new alarm grid starts empty).
void forget_listed_alarms();
