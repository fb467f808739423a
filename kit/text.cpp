/*
 * Reads and writes the short texts used for numbers, separated fields, durations and stamps, and
 * converts calendar dates to day counts and back. Overloads for QByteArray and QString pass on to
 * one shared routine or template, so a parsing rule is changed in one place. Nothing here keeps
 * state between calls. Bad durations are reported by false, bad stamps by -1 or STAMP_NO_DAY and
 * missing fields by a null text, while text_to_integer clamps and reports nothing.
 */
#include "kit/text.h"

#include <QDate>

#include <cstring>
#include <limits>

// Stops at the first character that is not a digit, so "12abc" gives 12 and "abc" gives 0. The
// text must end in a NUL.
int64_t text_to_integer(const char *p)
{
    if (!p)
        return 0;
    while (*p == ' ' || *p == '\t')
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    uint64_t value = 0;
    bool overflow = false;
    for (; *p >= '0' && *p <= '9'; ++p) {
        const uint64_t digit = uint64_t(*p - '0');
        // The bound lets the magnitude reach 9223372036854775808, one above the largest int64_t,
        // because that is the minimum without its sign. overflow stays set once raised, even if a
        // later digit would fit again.
        if (value > (uint64_t(std::numeric_limits<int64_t>::max()) + 1 - digit) / 10)
            overflow = true;
        else
            value = value * 10 + digit;
    }
    if (negative) {
        if (overflow || value > uint64_t(std::numeric_limits<int64_t>::max()) + 1)
            return std::numeric_limits<int64_t>::min();
        // The magnitude of the minimum does not fit int64_t, so it is returned directly instead of
        // being negated.
        return value == uint64_t(std::numeric_limits<int64_t>::max()) + 1
                   ? std::numeric_limits<int64_t>::min()
                   : -int64_t(value);
    }
    if (overflow || value > uint64_t(std::numeric_limits<int64_t>::max()))
        return std::numeric_limits<int64_t>::max();
    return int64_t(value);
}

int64_t text_to_integer(const QByteArray &text)
{
    return text_to_integer(text.constData());
}

int64_t text_to_integer(const QString &text)
{
    // The temporary UTF-8 array lives until the call has returned, so the pointer stays valid
    // throughout.
    return text_to_integer(text.toUtf8().constData());
}

int count_fields(char separator, const QByteArray &text)
{
    // Counts separators, so an empty text has one field and "a;b;" has three.
    return int(text.count(separator)) + 1;
}

int count_fields(QChar separator, const QString &text)
{
    return int(text.count(separator)) + 1;
}

namespace {

// Field n of the text, for bytes and for UTF-16 text alike: empty but not null
// when the field is there and empty, null when the text has fewer fields.
template <typename Text, typename Separator>
Text field_of(Separator separator, const Text &text, int n)
{
    if (n < 0)
        return Text();
    qsizetype start = 0;
    for (int i = 0; i < n; ++i) {
        // Fields count from 0. In "a;;c" field 1 is present but empty, while for field 3 the
        // separators run out and the null text is returned.
        const qsizetype next = text.indexOf(separator, start);
        if (next < 0)
            return Text();
        start = next + 1;
    }
    qsizetype end = text.indexOf(separator, start);
    if (end < 0)
        end = text.size();
    Text field = text.mid(start, end - start);
    if (field.isNull())
        field = Text("");
    return field;
}

} // namespace

QByteArray text_field(char separator, const QByteArray &text, int n)
{
    return field_of(separator, text, n);
}

QString wide_text_field(QChar separator, const QString &text, int n)
{
    return field_of(separator, text, n);
}

namespace {

// One field of a duration over [p, end): blanks, an optional '+', at least
// one digit, nothing after ('-' makes the value negative: malformed, even for
// -0). Values beyond the limit are kept just above it.
bool duration_field(const char *p, const char *end, int64_t *value)
{
    while (p < end && (*p == ' ' || *p == '\t'))
        ++p;
    if (p < end && *p == '+')
        ++p;
    if (p == end)
        return false;
    int64_t v = 0;
    for (; p < end; ++p) {
        if (*p < '0' || *p > '9')
            return false;
        // Digits are still checked after v stops growing, so a very long number counts as too
        // large and one with a stray letter as malformed. duration_too_long relies on that
        // difference.
        if (v <= DURATION_MAX_SECONDS)
            v = v * 10 + (*p - '0');
    }
    *value = v;
    return true;
}

} // namespace

bool duration_seconds(const char *text, size_t length, int64_t *seconds)
{
    if (!text)
        return false;
    const char *end = text + length;
    const char *first = static_cast<const char *>(std::memchr(text, ':', length));
    if (!first)
        return false;
    const char *second = static_cast<const char *>(std::memchr(first + 1, ':', size_t(end - first - 1)));
    // Exactly two colons are allowed; a third one makes the text malformed.
    if (!second || std::memchr(second + 1, ':', size_t(end - second - 1)))
        return false;
    int64_t h, m, s;
    if (!duration_field(text, first, &h) || !duration_field(first + 1, second, &m) ||
        !duration_field(second + 1, end, &s))
        return false;
    // Each part is bounded before the multiplication, which keeps the sum below from growing with
    // the input.
    if (h > DURATION_MAX_SECONDS || m > DURATION_MAX_SECONDS || s > DURATION_MAX_SECONDS)
        return false;
    // Minutes and seconds may exceed 59: "1:75:10" is 3600 + 4500 + 10 = 8110.
    const int64_t total = h * 3600 + m * 60 + s;
    if (total > DURATION_MAX_SECONDS)
        return false;
    if (seconds)
        *seconds = total;
    return true;
}

bool duration_too_long(const QByteArray &text)
{
    const char *p = text.constData();
    const char *end = p + text.size();
    const qsizetype first = text.indexOf(':');
    const qsizetype second = first < 0 ? -1 : text.indexOf(':', first + 1);
    if (second < 0 || text.indexOf(':', second + 1) >= 0)
        return false;
    int64_t h, m, s;
    if (!duration_field(p, p + first, &h) || !duration_field(p + first + 1, p + second, &m) ||
        !duration_field(p + second + 1, end, &s))
        return false;
    // All three fields are well formed at this point, so a refusal by duration_seconds can only
    // mean that the limit was exceeded.
    return !duration_seconds(text, nullptr);
}

bool duration_seconds(const QByteArray &text, int64_t *seconds)
{
    return duration_seconds(text.constData(), size_t(text.size()), seconds);
}

bool duration_seconds(const QString &text, int64_t *seconds)
{
    return duration_seconds(text.toUtf8(), seconds);
}

QString format_duration(uint32_t hours, uint32_t minutes, uint32_t seconds)
{
    return QStringLiteral("%1:%2:%3")
        .arg(hours)
        .arg(minutes, 2, 10, QLatin1Char('0'))
        .arg(seconds, 2, 10, QLatin1Char('0'));
}

QString format_duration_seconds(uint64_t seconds)
{
    // Hours are not wrapped into days: 90061 seconds give 25:01:01.
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600)
        .arg((seconds % 3600) / 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

namespace {

// The text-to-integer rule over [p, end).
int64_t range_integer(const char *p, const char *end)
{
    while (p < end && (*p == ' ' || *p == '\t'))
        ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    int64_t value = 0;
    // The value stops growing at seven digits, which cannot overflow and is still far outside the
    // hours 0 to 23. The remaining digits are read and dropped.
    for (; p < end && *p >= '0' && *p <= '9'; ++p)
        if (value < 1000000)
            value = value * 10 + (*p - '0');
    return negative ? -value : value;
}

// Blanks, then digits (-1 when none); p is left after them.
int64_t leading_number(const char *&p, const char *end)
{
    while (p < end && *p == ' ')
        ++p;
    int64_t value = 0;
    bool digits = false;
    for (; p < end && *p >= '0' && *p <= '9'; ++p) {
        digits = true;
        // At most six digits are kept, so the result fits the int that QDate takes and a longer
        // year does not wrap into a plausible one.
        if (value < 100000)
            value = value * 10 + (*p - '0');
    }
    return digits ? value : -1;
}

} // namespace

int stamp_text_hour(std::string_view stamp)
{
    const char *begin = stamp.data();
    const char *end = begin + stamp.size();
    const char *blank = begin ? static_cast<const char *>(std::memchr(begin, ' ', stamp.size())) : nullptr;
    if (!blank)
        return -1;
    // The hour is the start of the second blank-separated part: "2024-05-06 07:30:00" gives
    // "07:30:00", and reading stops at the colon with 7.
    const char *field = blank + 1;
    const char *field_end = static_cast<const char *>(std::memchr(field, ' ', size_t(end - field)));
    const int64_t hour = range_integer(field, field_end ? field_end : end);
    return hour >= 0 && hour <= 23 ? int(hour) : -1;
}

int64_t stamp_text_day(std::string_view stamp)
{
    if (!stamp.data())
        return STAMP_NO_DAY;
    const char *blank = static_cast<const char *>(std::memchr(stamp.data(), ' ', stamp.size()));
    const char *p = stamp.data();
    const char *end = blank ? blank : p + stamp.size();
    int64_t fields[3] = {-1, -1, -1};
    for (int k = 0; k < 3; ++k) {
        fields[k] = leading_number(p, end);
        // A '-' is required and consumed after the first two numbers only. The test p == end comes
        // first so that *p is not read past the text.
        if (fields[k] < 0 || (k < 2 && (p == end || *p++ != '-')))
            return STAMP_NO_DAY;
    }
    if (p != end)
        return STAMP_NO_DAY;
    const QDate d{int(fields[0]), int(fields[1]), int(fields[2])};
    // Gives a Julian day number, so two results can be subtracted. Its zero differs from that of
    // days_from_civil, and the two must not be mixed.
    return d.isValid() ? d.toJulianDay() : STAMP_NO_DAY;
}

int64_t days_from_civil(int64_t y, unsigned m, unsigned d)
{
    // Years are counted from March, which puts the leap day last; January and February belong to
    // the year before. 1970-01-01 becomes year 1969, day 306, and the result is 0. Month and day
    // are not checked here.
    y -= m <= 2;
    // Division truncates towards zero, so negative years are shifted first to round down: year -1
    // falls in era -1 with yoe 399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + int64_t(doe) - 719468;
}

void civil_from_days(int64_t z, int &y, unsigned &m, unsigned &d)
{
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    // Takes out the leap days passed so far before dividing by 365. Day 0 has doe 135080, which
    // gives (135080 - 92 + 3 - 0) / 365 = 369, then doy 306 and 1970-01-01.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    // Adds back the year that days_from_civil takes off for January and February.
    y = int(int64_t(yoe) + era * 400 + (m <= 2));
}
