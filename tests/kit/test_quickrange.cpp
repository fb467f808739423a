// The quick ranges on fixed days: month ends, a leap day, the first of January.
#include "kit/quickrange.h"

#include <QTest>

// Checks how a range name and a given day become a first and a last day, both included. The day is
// passed in, not taken from the clock, so the results are the same whenever the tests run. Qt Test
// calls ranges() once for each row that ranges_data() adds, while unknown_names() covers refused
// input and the list of names.
class TestQuickRange : public QObject {
    Q_OBJECT
private slots:
    void ranges_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QDate>("first");
        QTest::addColumn<QDate>("last");
        const QDate leap(2024, 2, 29), new_year(2025, 1, 1), march_end(2024, 3, 31), march_first(2023, 3, 1);
        QTest::newRow("today") << "today" << leap << leap << leap;
        QTest::newRow("yesterday, 1 January") << "yesterday" << new_year << QDate(2024, 12, 31) << QDate(2024, 12, 31);
        QTest::newRow("yesterday, 1 March") << "yesterday" << march_first << QDate(2023, 2, 28) << QDate(2023, 2, 28);
        // Today counts as one of the seven days, so the start lies six days back: 1 January 2025
        // less 6 is 26 December 2024.
        QTest::newRow("last 7 days, 1 January") << "last-7-days" << new_year << QDate(2024, 12, 26) << new_year;
        QTest::newRow("last 7 days, leap day") << "last-7-days" << leap << QDate(2024, 2, 23) << leap;
        QTest::newRow("last 30 days, leap day") << "last-30-days" << leap << QDate(2024, 1, 31) << leap;
        QTest::newRow("last 30 days, 1 March") << "last-30-days" << march_first << QDate(2023, 1, 31) << march_first;
        QTest::newRow("this month, leap day") << "this-month" << leap << QDate(2024, 2, 1) << leap;
        QTest::newRow("this month, 1 January") << "this-month" << new_year << new_year << new_year;
        QTest::newRow("last month, 1 January") << "last-month" << new_year << QDate(2024, 12, 1) << QDate(2024, 12, 31);
        // The previous month is taken whole. 31 March has no counterpart in February, yet the
        // range must still run to the 29th.
        QTest::newRow("last month, 31 March of a leap year") << "last-month" << march_end << QDate(2024, 2, 1)
                                                             << QDate(2024, 2, 29);
        QTest::newRow("last month, 1 March") << "last-month" << march_first << QDate(2023, 2, 1) << QDate(2023, 2, 28);
    }

    void ranges()
    {
        QFETCH(QString, name);
        QFETCH(QDate, today);
        QFETCH(QDate, first);
        QFETCH(QDate, last);
        QDate from, to;
        QVERIFY(quick_range(name, today, &from, &to));
        QCOMPARE(from, first);
        QCOMPARE(to, last);
    }

    void unknown_names()
    {
        // A known day to start from, so that a failed call that wrote to from would show.
        QDate from(2000, 1, 1), to = from;
        // Names match exactly: a capital or a trailing blank is refused, not tidied up.
        for (const char *name : {"", "Today", "last-week", "last-7-days "})
            QVERIFY(!quick_range(QString::fromLatin1(name), QDate(2024, 2, 29), &from, &to));
        // A null date is refused even with a known name.
        QVERIFY(!quick_range(QStringLiteral("today"), QDate(), &from, &to));
        QCOMPARE(from, QDate(2000, 1, 1)); // untouched
        QCOMPARE(quick_range_names(), QStringLiteral("today|yesterday|last-7-days|last-30-days|this-month|last-month"));
    }
};

QTEST_MAIN(TestQuickRange)
#include "test_quickrange.moc"
