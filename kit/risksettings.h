#pragma once
// The "at risk" alarm's settings (section "alarms"): risk_days (the days of
// finished tests the model learns from, by dattat0), risk_min_tests (a test
// code with fewer finished tests in them has no model) and risk_level (the
// chance, in percent, from which a test is listed at risk); and their check.
#include <QString>

struct risk_settings {
    int days = 28;
    int min_tests = 50;
    int level = 80; // percent
};

// The names of the three keys, in the order above.
inline constexpr const char *RISK_SETTING_KEYS[3] = {"risk_days", "risk_min_tests", "risk_level"};

// Reads one value as the program does (blanks around it aside; risk_level may
// end with "%"): true with *value set when it is a whole number within its
// range (days 1 to 365, tests 1 to 1000000, level 1 to 100), else false with
// *problem saying so ("risk_days is a number of days from 1 to 365, not
// 'abc'"). False for an unknown key.
bool parse_risk_setting(const QString &key, const QString &text, int *value, QString *problem);

// The stored settings; a malformed value keeps its default and *problems
// (when given) says which (the texts joined by " · ").
risk_settings read_risk_settings(QString *problems = nullptr);
