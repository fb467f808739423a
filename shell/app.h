#pragma once
// The application object: start-up, the main dialog's run, and the four alarm
// thresholds (loaded from section "alarms" at start, written back at the end).
#include <QString>

class CwinkvxApp {
public:
    // Loads the thresholds, runs the main dialog modally, saves the thresholds;
    // always returns false (the process then ends).
    bool InitInstance();
};

// Settings keys of the thresholds, in order: "alarm01", "alarm12", "alarm23", "alarm34".
extern const char *const ALARM_KEYS[4];

// Threshold k (0..3) as held in memory ("1:00:00" until loaded).
QString alarm_threshold(int k);
void set_alarm_threshold(int k, const QString &text);
// Read all four from the settings (default "1:00:00", taken unchanged) / write them back.
void load_alarm_thresholds();
void save_alarm_thresholds();
