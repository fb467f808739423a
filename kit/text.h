#pragma once
// Text helpers shared by every module: field splitting, the text-to-integer
// rule and duration texts (H:MM:SS, hours not limited to two digits).
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <string_view>

// Optional leading blanks and sign, then decimal digits up to the first other
// character; no digits give 0. Saturates at the 64-bit limits.
int64_t text_to_integer(const char *text);
int64_t text_to_integer(const QByteArray &text);
int64_t text_to_integer(const QString &text);

// Number of occurrences of the separator plus one.
int count_fields(char separator, const QByteArray &text);
int count_fields(QChar separator, const QString &text);

// Copy of field n (0-based); a field runs to the next separator or the end and
// may be empty. Null (isNull()) when the text has fewer than n + 1 fields.
QByteArray text_field(char separator, const QByteArray &text, int n);
QString wide_text_field(QChar separator, const QString &text, int n);

// A duration text is sound when it has exactly three ':' fields, each of
// optional blanks (space, tab), an optional '+' and one or more digits and
// nothing else (a '-' is a negative value), and the value hours * 3600 +
// minutes * 60 + seconds is at most DURATION_MAX_SECONDS (100,000 hours).
// Anything else is malformed: false, and *seconds is left alone.
// sql_duration_seconds (db/) reads texts by the same rule on the server.
inline constexpr int64_t DURATION_MAX_SECONDS = int64_t(100000) * 3600;
bool duration_seconds(const char *text, size_t length, int64_t *seconds);
bool duration_seconds(const QByteArray &text, int64_t *seconds);
bool duration_seconds(const QString &text, int64_t *seconds);
// True when the text has the form of a duration but is worth more than
// DURATION_MAX_SECONDS (the rule it breaks is the limit, not the form).
bool duration_too_long(const QByteArray &text);

// "%u:%2.2u:%2.2u" of three unsigned 32-bit numbers.
QString format_duration(uint32_t hours, uint32_t minutes, uint32_t seconds);
// The same for a number of seconds: s / 3600, (s % 3600) / 60, s % 60; the hours
// keep every digit (64-bit).
QString format_duration_seconds(uint64_t seconds);

// The report's rules for a dattat0 text. Its hour (0 to 23), -1 when it has
// none: the field after the first blank, up to the next blank, by the
// text-to-integer rule.
int stamp_text_hour(std::string_view stamp);
// The Julian day of the calendar day its text names, INT64_MIN when none:
// the text before the first blank as three fields at '-', each optional
// blanks and digits, of a real date.
inline constexpr int64_t STAMP_NO_DAY = INT64_MIN;
int64_t stamp_text_day(std::string_view stamp);

// Days from 1970-01-01 of a proleptic Gregorian date, and back.
int64_t days_from_civil(int64_t y, unsigned m, unsigned d);
void civil_from_days(int64_t z, int &y, unsigned &m, unsigned &d);
