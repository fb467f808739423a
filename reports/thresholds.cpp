/*
 * Keeps the four alarm thresholds as texts in memory, one hour each until changed, and reads or
 * writes them in the "alarms" settings section. Texts are stored unchecked; an index outside 0 to
 * 3 is ignored or gives a null string.
 */
#include "reports/thresholds.h"

#include "kit/settings.h"

const char *const ALARM_KEYS[4] = {"alarm01", "alarm12", "alarm23", "alarm34"};

namespace {
const QString ALARMS_SECTION = QStringLiteral("alarms");
const QString DEFAULT_THRESHOLD = QStringLiteral("1:00:00");
QString thresholds[4] = {DEFAULT_THRESHOLD, DEFAULT_THRESHOLD, DEFAULT_THRESHOLD, DEFAULT_THRESHOLD};
} // namespace

QString alarm_threshold(int k)
{
    return (k >= 0 && k < 4) ? thresholds[k] : QString();
}

void set_alarm_threshold(int k, const QString &text)
{
    // Changes memory only; save_alarm_thresholds writes it out.
    if (k >= 0 && k < 4)
        thresholds[k] = text;
}

void store_alarm_threshold(int k, const QString &text)
{
    if (k < 0 || k >= 4)
        return;
    thresholds[k] = text;
    report_settings_saved(write_setting(ALARMS_SECTION, QLatin1String(ALARM_KEYS[k]), text));
}

void load_alarm_thresholds()
{
    for (int k = 0; k < 4; ++k)
        thresholds[k] = read_setting(ALARMS_SECTION, QLatin1String(ALARM_KEYS[k]), DEFAULT_THRESHOLD);
}

void save_alarm_thresholds()
{
    bool saved = true;
    // The write stands before &&, so one failure doesn't skip the remaining keys.
    for (int k = 0; k < 4; ++k)
        saved = write_setting(ALARMS_SECTION, QLatin1String(ALARM_KEYS[k]), thresholds[k]) && saved;
    report_settings_saved(saved);
}
