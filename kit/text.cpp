#include "kit/text.h"

#include <limits>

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
        if (value > (uint64_t(std::numeric_limits<int64_t>::max()) + 1 - digit) / 10)
            overflow = true;
        else
            value = value * 10 + digit;
    }
    if (negative) {
        if (overflow || value > uint64_t(std::numeric_limits<int64_t>::max()) + 1)
            return std::numeric_limits<int64_t>::min();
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
    return text_to_integer(text.toUtf8().constData());
}

int count_fields(char separator, const QByteArray &text)
{
    return int(text.count(separator)) + 1;
}

int count_fields(QChar separator, const QString &text)
{
    return int(text.count(separator)) + 1;
}

QByteArray text_field(char separator, const QByteArray &text, int n)
{
    if (n < 0)
        return QByteArray();
    qsizetype start = 0;
    for (int i = 0; i < n; ++i) {
        const qsizetype next = text.indexOf(separator, start);
        if (next < 0)
            return QByteArray();
        start = next + 1;
    }
    qsizetype end = text.indexOf(separator, start);
    if (end < 0)
        end = text.size();
    QByteArray field = text.mid(start, end - start);
    if (field.isNull())
        field = QByteArray("");
    return field;
}

QString wide_text_field(QChar separator, const QString &text, int n)
{
    if (n < 0)
        return QString();
    qsizetype start = 0;
    for (int i = 0; i < n; ++i) {
        const qsizetype next = text.indexOf(separator, start);
        if (next < 0)
            return QString();
        start = next + 1;
    }
    qsizetype end = text.indexOf(separator, start);
    if (end < 0)
        end = text.size();
    QString field = text.mid(start, end - start);
    if (field.isNull())
        field = QStringLiteral("");
    return field;
}

bool duration_seconds(const QByteArray &text, int64_t *seconds)
{
    if (count_fields(':', text) != 3)
        return false;
    const int first = int(text.indexOf(':'));
    const int second = int(text.indexOf(':', first + 1));
    const int64_t h = text_to_integer(text.constData());
    const int64_t m = text_to_integer(text.constData() + first + 1);
    const int64_t s = text_to_integer(text.constData() + second + 1);
    // Saturating arithmetic: absurd hour counts must not wrap into small values.
    const auto clamp_mul = [](int64_t v, int64_t f) {
        constexpr int64_t lim = std::numeric_limits<int64_t>::max() / 4;
        if (v > lim / f)
            return lim;
        if (v < -lim / f)
            return -lim;
        return v * f;
    };
    const int64_t total = clamp_mul(h, 3600) + clamp_mul(m, 60) + clamp_mul(s, 1);
    if (seconds)
        *seconds = total;
    return true;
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
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600)
        .arg((seconds % 3600) / 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}
