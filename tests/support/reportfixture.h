#pragma once
// Records for the report's tests on the private test server: hreqtest_tat rows
// whose stamps follow one another as a laboratory's do, loaded afresh, and the
// records a condition selects.
#include "db/session.h"
#include "kit/text.h"
#include "tests/support/testsupport.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>

using Rows = QList<QList<QByteArray>>;
using Texts = QList<QByteArray>;

inline const Texts ONE_HOUR_EACH{"1:00:00", "1:00:00", "1:00:00", "1:00:00"};

// One hreqtest_tat record whose stamps follow one another from stage 0: each
// is the previous one plus its duration (a malformed duration leaves the next
// stamp where the previous one was).
inline QList<QByteArray> staged(int number, const QByteArray &tube, const QByteArray &code, const QByteArray &stamp0,
                                const Texts &durations, const Texts &thresholds = ONE_HOUR_EACH)
{
    QList<QByteArray> row{QByteArray::number(number), "O" + QByteArray::number(number), tube, code, stamp0};
    QDateTime at = QDateTime::fromString(QString::fromLatin1(stamp0), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    for (const QByteArray &d : durations) {
        int64_t seconds = 0;
        if (duration_seconds(d, &seconds) && at.isValid())
            at = at.addSecs(seconds);
        row << d << at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toLatin1();
    }
    return row + thresholds;
}

// The database's hreqtest_tat holding these rows alone.
inline bool load_historic(const QByteArray &database, const Rows &rows)
{
    return fixture_exec("DELETE FROM `" + database + "`.hreqtest_tat") && insert_rows(database, "hreqtest_tat", rows);
}

// The numbers of the records the condition selects, through the session, in
// that order; {"failed"} when the statement fails.
inline Texts numbers_of(const QByteArray &condition, const QByteArray &order = "numhistoric")
{
    Texts got;
    const auto keep = [](void *user, int, char **values) {
        static_cast<Texts *>(user)->append(QByteArray(values[0]));
        return 0;
    };
    if (!db_execute("SELECT numhistoric FROM hreqtest_tat WHERE " + condition + " ORDER BY " + order, keep, &got).done())
        return {"failed"};
    return got;
}
