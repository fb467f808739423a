#pragma once
// The quick ranges of the report: named spans of days ending today, in the
// workstation's calendar.
#include <QDate>
#include <QString>
#include <QStringList>

struct quick_range_entry {
    const char *name;  // on the command line: "last-7-days"
    const char *label; // in the window: "Last 7 days"
};
// Today, Yesterday, Last 7 days (today and the six before), Last 30 days
// (today and the 29 before), This month (its first day to today), Last month
// (its first to its last day).
inline constexpr quick_range_entry QUICK_RANGES[] = {
    {"today", "Today"},           {"yesterday", "Yesterday"},   {"last-7-days", "Last 7 days"},
    {"last-30-days", "Last 30 days"}, {"this-month", "This month"}, {"last-month", "Last month"},
};

// The first and last day of the named range as seen on `today`; false for an
// unknown name or an invalid day.
bool quick_range(const QString &name, const QDate &today, QDate *first, QDate *last);
// The names, for messages and help: "today|yesterday|...".
QString quick_range_names();
