/*
 * Turns a 19-character stamp into a time and subtracts it from the present to give a wait in
 * seconds. stamp_wait_seconds parses the stamp, then either compares it with the server's wall
 * clock or resolves it to an instant through stamp_instant. Wall-clock times travel as QDateTime
 * marked Qt::UTC, so arithmetic on them meets no change of offset. Bad input is passed along as an
 * invalid QDateTime.
 */
#include "kit/stampwait.h"

#include <algorithm>

namespace {

constexpr qint64 DAY = 86400;

int offset_at(const QTimeZone &zone, qint64 utc_seconds)
{
    return zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(utc_seconds, Qt::UTC));
}

} // namespace

QDateTime stamp_wall_time(const QByteArray &stamp)
{
    if (stamp.size() != 19 || stamp.at(4) != '-' || stamp.at(7) != '-' || stamp.at(10) != ' ' ||
        stamp.at(13) != ':' || stamp.at(16) != ':')
        return QDateTime();
    // Checked one by one because toInt would also accept a sign or a blank, as in "+1".
    for (int i : {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18})
        if (stamp.at(i) < '0' || stamp.at(i) > '9')
            return QDateTime();
    const QDate date(stamp.left(4).toInt(), stamp.mid(5, 2).toInt(), stamp.mid(8, 2).toInt());
    const QTime time(stamp.mid(11, 2).toInt(), stamp.mid(14, 2).toInt(), stamp.mid(17, 2).toInt());
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    return QDateTime(date, time, Qt::UTC);
}

QDateTime stamp_instant(const QDateTime &wall, const QTimeZone &zone)
{
    if (!wall.isValid() || !zone.isValid())
        return QDateTime();
    const qint64 w = wall.toSecsSinceEpoch();
    // The offsets a day either side: at most one change lies between them.
    const int before = offset_at(zone, w - DAY), after = offset_at(zone, w + DAY);
    // A candidate offset fits when the zone really has it at the instant it yields. Say the offset
    // goes from 7200 back to 3600 at 01:00 UTC: 02:30 gives 00:30 and 01:30 UTC, both fit, and the
    // larger offset picks 00:30.
    const bool before_fits = offset_at(zone, w - before) == before;
    const bool after_fits = offset_at(zone, w - after) == after;
    qint64 utc = 0;
    if (before_fits != after_fits)
        utc = w - (before_fits ? before : after);
    else // twice (both fit) or never (neither): the earlier instant
        utc = w - std::max(before, after);
    return QDateTime::fromSecsSinceEpoch(utc, Qt::UTC);
}

QDateTime present_wall_time(const stamp_present &present, const stamp_zone &zone)
{
    if (zone.server)
        return present.server_wall;
    if (!present.utc.isValid() || !zone.zone.isValid())
        return QDateTime();
    const qint64 utc = present.utc.toSecsSinceEpoch();
    // 12:00 UTC at offset 7200 becomes 14:00, still marked UTC.
    return QDateTime::fromSecsSinceEpoch(utc + offset_at(zone.zone, utc), Qt::UTC);
}

bool stamp_wait_seconds(const QByteArray &stamp, const stamp_zone &zone, const stamp_present &present,
                        int64_t *seconds)
{
    const QDateTime wall = stamp_wall_time(stamp);
    if (!wall.isValid())
        return false;
    qint64 wait = 0;
    if (zone.server) {
        if (!present.server_wall.isValid())
            return false;
        wait = present.server_wall.toSecsSinceEpoch() - wall.toSecsSinceEpoch();
    } else {
        const QDateTime instant = stamp_instant(wall, zone.zone);
        if (!instant.isValid() || !present.utc.isValid())
            return false;
        wait = present.utc.toSecsSinceEpoch() - instant.toSecsSinceEpoch();
    }
    if (seconds)
        *seconds = wait;
    return true;
}

int64_t stamp_wait_margin(const stamp_present &present, const stamp_zone &zone, QDateTime *exact_from)
{
    if (exact_from)
        *exact_from = QDateTime();
    if (zone.server || !present.utc.isValid() || !zone.zone.isValid())
        return 0;
    const qint64 now = present.utc.toSecsSinceEpoch();
    const int offset_now = offset_at(zone.zone, now);
    // A wait exceeds the wall-clock difference by the stamp's offset less today's. With 3600 now
    // and 7200 in summer the margin is 3600. Starting from offset_now keeps it from going
    // negative.
    int largest = std::max(offset_now, offset_at(zone.zone, now - 400 * DAY));
    const QDateTime from = QDateTime::fromSecsSinceEpoch(now - 400 * DAY, Qt::UTC);
    const QDateTime to = QDateTime::fromSecsSinceEpoch(now, Qt::UTC);
    const QTimeZone::OffsetDataList changes = zone.zone.transitions(from, to);
    for (const QTimeZone::OffsetData &change : changes)
        largest = std::max(largest, change.offsetFromUtc);
    // After the last change every stamp has today's offset, but for those of
    // a repeated hour (read with the earlier, larger one): from the end of it.
    if (exact_from && !changes.isEmpty()) {
        // The larger offset around the change marks its end on the wall clock: 01:00 UTC with 7200
        // before and 3600 after gives 03:00, when the repeated hour is over.
        const qint64 at = changes.last().atUtc.toSecsSinceEpoch();
        *exact_from = QDateTime::fromSecsSinceEpoch(
            at + std::max(offset_at(zone.zone, at - 1), changes.last().offsetFromUtc), Qt::UTC);
    }
    // A stamp of the repeated hour read as its earlier instant gains up to the
    // change itself.
    return int64_t(largest - offset_now);
}

QByteArray wall_time_text(const QDateTime &wall)
{
    return wall.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toLatin1();
}
