// The two TAT tables' columns and descriptors.
#include "db/schema.h"

#include <cstring>
#include <QCoreApplication>

namespace {

// Order matters as well as number: column_name() indexes this array with the tat_column value,
// while the static_assert below compares the counts alone. A column added or moved here needs the
// same change in the enum.
const char *const historic_columns[] = {
    "numhistoric", "codoid",   "codsid",   "codtest",        "dattat0",        "timdiff01",
    "dattat1",     "timdiff12", "dattat2", "timdiff23",      "dattat3",        "timdiff34",
    "dattat4",     "timthresholdT0", "timthresholdT1", "timthresholdT2", "timthresholdT3",
};
constexpr int historic_column_count = int(sizeof historic_columns / sizeof historic_columns[0]);
static_assert(historic_column_count == TAT_COLUMN_COUNT);

bool is_duration_name(const char *name)
{
    return std::strncmp(name, "timdiff", 7) == 0 || std::strncmp(name, "timthreshold", 12) == 0;
}

// Leaves out the first skip names. With skip 1, reqtest_tat gets 16 columns and codoid moves from
// index 1 to 0, the same shift that column_index() makes.
void fill_descriptor(table_descriptor &d, const char *name, int skip)
{
    d.name = name;
    d.column_count = historic_column_count - skip;
    for (int i = 0; i < d.column_count; ++i) {
        d.column_names[i] = historic_columns[i + skip];
        d.is_duration[i] = is_duration_name(d.column_names[i]);
    }
}

struct descriptors {
    table_descriptor d[3]{}; // index 0 unused: no name, no columns
    descriptors()
    {
        fill_descriptor(d[TABLE_HISTORIC], "hreqtest_tat", 0);
        fill_descriptor(d[TABLE_CURRENT], "reqtest_tat", 1);
    }
};

descriptors &all_tables()
{
    static descriptors tables;
    return tables;
}

// Cut to at most max bytes without splitting a UTF-8 sequence.
QByteArray cut_bound(const QByteArray &text, int max)
{
    if (text.size() <= max)
        return text;
    // text.at(n) is the first byte to be dropped. While it is a continuation byte (10xxxxxx), the
    // cut would fall inside a character, so n moves back to the lead byte. With max 2047 and a
    // two-byte character at 2046 and 2047, n ends at 2046 and the whole character goes.
    qsizetype n = max;
    while (n > 0 && (static_cast<unsigned char>(text.at(n)) & 0xC0) == 0x80)
        --n;
    return text.left(n);
}

} // namespace

const char *column_name(tat_column c)
{
    const int i = int(c);
    return i >= 0 && i < historic_column_count ? historic_columns[i] : "";
}

bool valid_table(int t)
{
    return t == TABLE_HISTORIC || t == TABLE_CURRENT;
}

table_descriptor &table(int t)
{
    // An invalid t gets the shared entry 0, with a null name and column_count 0, so loops over its
    // columns do nothing. Check valid_table() before writing through the reference.
    return all_tables().d[valid_table(t) ? t : 0];
}

QString column_caption(int t, int i)
{
    const table_descriptor &d = table(t);
    if (i < 0 || i >= d.column_count || !d.column_names[i])
        return QString();
    return QString::fromLatin1(d.column_names[i]);
}

void set_column_range(int t, int i, const QByteArray &lower, const QByteArray &upper, int filter_on)
{
    table_descriptor &d = table(t);
    // The array size is the limit for i, not column_count, so a range past the table's last column
    // is stored too.
    if (!valid_table(t) || i < 0 || i >= MAX_TABLE_COLUMNS)
        return;
    d.filter_lower[i] = cut_bound(lower, FILTER_BOUND_MAX);
    d.filter_upper[i] = cut_bound(upper, FILTER_BOUND_MAX);
    d.filter_on[i] = filter_on;
}

// Each size test comes before the indexing it protects. Digits must name neighbouring stages:
// timdiff12 gives stage 1 to stage 2, timdiff13 gives an empty text. A threshold carries one
// digit, so timthresholdT2 reads as stage 2 to stage 3.
QString column_meaning(const QByteArray &name)
{
    const QString n = QString::fromUtf8(name);
    QString what;
    if (name == "numhistoric")
        what = QCoreApplication::translate("schema", "number of the finished test's record");
    else if (name == "codoid")
        what = QCoreApplication::translate("schema", "order (request) code");
    else if (name == "codsid")
        what = QCoreApplication::translate("schema", "tube (sample) code");
    else if (name == "codtest")
        what = QCoreApplication::translate("schema", "test code");
    else if (name.size() == 7 && name.startsWith("dattat") && name[6] >= '0' && name[6] <= '4')
        what = QCoreApplication::translate("schema", "time stamp of stage %1").arg(QChar::fromLatin1(name[6]));
    else if (name.size() == 9 && name.startsWith("timdiff") && name[7] >= '0' && name[7] <= '3' &&
             name[8] == name[7] + 1)
        what = QCoreApplication::translate("schema", "duration from stage %1 to stage %2")
                   .arg(QChar::fromLatin1(name[7]), QChar::fromLatin1(name[8]));
    else if (name.size() == 14 && name.startsWith("timthresholdT") && name[13] >= '0' && name[13] <= '3')
        what = QCoreApplication::translate("schema", "the test's own threshold for the duration from stage %1 to stage %2")
                   .arg(QChar::fromLatin1(name[13]), QChar::fromLatin1(char(name[13] + 1)));
    return what.isEmpty() ? QString() : n + QStringLiteral(" - ") + what;
}
