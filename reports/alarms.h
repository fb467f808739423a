#pragma once
// The alarm list: current tests whose durations reach the alarm thresholds.
#include <QByteArray>
#include <QString>

// 0 done; -1 "alarm01" malformed; -2 another threshold malformed; -3 statement failed.
int run_alarm_query();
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
QByteArray alarm_statement();
// Forgets which records are listed (a new alarm grid starts empty).
void forget_listed_alarms();
