/*
 * Turns a range name into its first and last day, both inclusive, counted from the day given, and
 * joins the table's names for messages. The outputs are written only on success.
 */
#include "kit/quickrange.h"

bool quick_range(const QString &name, const QDate &today, QDate *first, QDate *last)
{
    if (!today.isValid())
        return false;
    const QDate month_start(today.year(), today.month(), 1);
    QDate from, to = today;
    if (name == QLatin1String("today")) {
        from = today;
    } else if (name == QLatin1String("yesterday")) {
        from = to = today.addDays(-1);
    } else if (name == QLatin1String("last-7-days")) {
        // Both ends count: on 10 March this gives 4 to 10 March, seven days.
        from = today.addDays(-6);
    } else if (name == QLatin1String("last-30-days")) {
        from = today.addDays(-29);
    } else if (name == QLatin1String("this-month")) {
        from = month_start;
    } else if (name == QLatin1String("last-month")) {
        // Stepping from the first of the month avoids short-month clamping: 31 March gives 1
        // February to the last of February.
        from = month_start.addMonths(-1);
        to = month_start.addDays(-1);
    } else {
        return false;
    }
    *first = from;
    *last = to;
    return true;
}

QString quick_range_names()
{
    QStringList names;
    for (const quick_range_entry &entry : QUICK_RANGES)
        names << QString::fromLatin1(entry.name);
    return names.join(QLatin1Char('|'));
}
