#pragma once
// How long a test has waited since a time stamp: the stamps are wall-clock
// times of the laboratory's zone, the present is the database server's instant.
// Every figure that counts a wait (the alarm list, the board, the main
// screen's count, the command line) goes through stamp_wait_seconds.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <cstdint>

// How the stamps are read: as wall-clock times of `zone`, or (`server`) of the
// database server's own clock, its NOW() (the difference of the two wall-clock
// times, no zone: a wait across a daylight-saving change is then off by it).
struct stamp_zone {
    bool server = false;
    QTimeZone zone;
};

// The present of one run, read once from the server: its UTC_TIMESTAMP() and
// its NOW() as wall-clock time (no zone).
struct stamp_present {
    QDateTime utc;         // Qt::UTC
    QDateTime server_wall; // Qt::UTC standing for "no zone"
    bool valid() const { return utc.isValid() && server_wall.isValid(); }
};

// A stamp "YYYY-MM-DD hh:mm:ss" of a real date and time as wall-clock time
// (Qt::UTC standing for "no zone"); invalid for anything else.
QDateTime stamp_wall_time(const QByteArray &stamp);
// The instant a wall-clock time names in `zone`. A time that does not exist
// there (the hour skipped at a change to summer time) or exists twice (the
// hour repeated at the change back) is the earlier of the instants it can
// mean, so that a wait is never counted short.
QDateTime stamp_instant(const QDateTime &wall, const QTimeZone &zone);
// The present as wall-clock time of the stamps: the server's NOW(), or its
// instant in the zone (Qt::UTC standing for "no zone").
QDateTime present_wall_time(const stamp_present &present, const stamp_zone &zone);
// Seconds from the stamp to the present (negative for a stamp ahead of it);
// false when the stamp is not a date and time or the present is not known.
bool stamp_wait_seconds(const QByteArray &stamp, const stamp_zone &zone, const stamp_present &present,
                        int64_t *seconds);
// How many seconds a wait can exceed the difference of wall-clock times
// (present_wall_time minus the stamp) for stamps of the year before the
// present: the zone's largest offset of that year less its offset now; 0 for
// the server's clock. *exact_from (when given) receives the wall-clock time
// from which on that difference is never shorter than the wait (the last
// change of offset; invalid when there was none).
int64_t stamp_wait_margin(const stamp_present &present, const stamp_zone &zone, QDateTime *exact_from = nullptr);
// "YYYY-MM-DD hh:mm:ss" of a wall-clock time.
QByteArray wall_time_text(const QDateTime &wall);
