#pragma once
// The alarm list left open on the bench: "GO" pressed by a timer, the time of
// the last refresh, and notices of new alarms (window title, desktop message,
// optional sound) until the user looks at the list.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

// The clock of the refresh and of the "Updated" label; the local clock unless
// a test sets another (an empty function restores it).
using watch_clock = std::function<QDateTime()>;
void set_watch_clock(watch_clock clock);

// Refresh interval in minutes: 0 (off), 1, 2, 5, 10 or 15. Settings key
// "refresh" of section "alarms"; anything else reads as off.
int alarm_refresh_minutes();
void set_alarm_refresh_minutes(int minutes);
// The next interval after the current one (off after 15).
int next_refresh_minutes(int minutes);
// Sound with new alarms: settings key "sound" of section "alarms", off unless "1".
bool alarm_sound_enabled();
void set_alarm_sound_enabled(bool on);
// Reads the refresh and sound settings, and the length of a refresh minute:
// 60 s, or N s (1 to 60) from the environment variable
// QUORVEL_TEST_REFRESH_MINUTE, which scenario tests set.
void load_alarm_watch_settings();
int refresh_minute_seconds();

// "GO" of the alarm screen: wait cursor, the alarm run, the "Updated" time and
// the notices. Returns the run's result.
int press_alarm_go();
// One tick of the refresh timer: runs the alarm list when the interval has
// passed since the last run (or since the connection opened), whatever screen
// is shown, while the connection is up, no dialog is open, no other statement
// runs and no run is under way (it waits its turn). True when it ran.
bool alarm_refresh_tick();
// Starts the timer that ticks while the main window exists.
void start_alarm_watch(QWidget *main_window);

// "Updated 14:05" after the last completed run; empty before.
QString alarm_updated_label();
// The main screen's alarm tile: "12 late · 14:05" from the last completed
// run, "12 late · 14:05 (25 min ago)" once older than two refresh intervals
// (a minute when off); with `late`, only when some test is late (drawn red),
// else only when none is. Null before a first run.
QString alarm_tile_text(bool late);
// While the list is read from a replica that does not replicate, or lags by
// more than the refresh interval: "Replica not replicating since 14:05: late
// tests may be missing" (read with every run); empty otherwise.
QString alarm_freshness_text();
// The lines the alarm screen and the board show in the banner's colour: the
// stamps' sanity line and the replica's, joined; empty when both are.
QString alarm_warning_text();
// "Refresh every 5 min", or "Refresh off".
QString alarm_refresh_label();
// "☑ Use each test's own thresholds" (☐ when off).
QString own_thresholds_label();
// "☑ Show tests at risk" (☐ when off).
QString show_risk_label();

// New alarms since the user last looked at the list.
int new_alarm_count();
// The main window's title: "Quorvel", or "Quorvel - 3 new alarms".
QString main_window_title();
// The user looks at the list (main window active on the alarm screen): the
// count is cleared. Called after every screen event and activation change.
void alarm_list_looked_at();

// What the last notice said (desktop message text, whether a sound was asked).
struct alarm_notice {
    int given = 0;
    QString text;
    bool sound = false;
};
const alarm_notice &last_alarm_notice();
