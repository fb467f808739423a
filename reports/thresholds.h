#pragma once
// The four alarm thresholds: held in memory, loaded from settings section
// "alarms" at start, written when one is edited and again at the end.
#include <QString>

// Settings keys of the thresholds, in order: "alarm01", "alarm12", "alarm23", "alarm34".
extern const char *const ALARM_KEYS[4];

// Threshold k (0..3) as held in memory ("1:00:00" until loaded).
QString alarm_threshold(int k);
void set_alarm_threshold(int k, const QString &text);
// An edit of threshold k: held and written to the settings at once, so that
// another process (the alarms command) reads it; a failed write is said once.
void store_alarm_threshold(int k, const QString &text);
// Read all four from the settings (default "1:00:00", taken unchanged) / write them back.
void load_alarm_thresholds();
void save_alarm_thresholds();
