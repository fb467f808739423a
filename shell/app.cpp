// STUB: replaced by the application object.
#include "shell/app.h"
const char *const ALARM_KEYS[4] = {"alarm01", "alarm12", "alarm23", "alarm34"};
static QString thresholds[4] = {"1:00:00", "1:00:00", "1:00:00", "1:00:00"};
bool CwinkvxApp::InitInstance() { return false; }
QString alarm_threshold(int k) { return (k >= 0 && k < 4) ? thresholds[k] : QString(); }
void set_alarm_threshold(int k, const QString &t) { if (k >= 0 && k < 4) thresholds[k] = t; }
void load_alarm_thresholds() {}
void save_alarm_thresholds() {}
