// Report dates day/month/year: the report statement carries the three fields
// of each date read by the integer rule as unsigned 32-bit numbers, year with
// at least four digits, month and day with at least two; nothing when a date
// is not three '/' fields. Input: From, then optionally '\n' and To.
#include "reports/report.h"
#include "tests/fuzz/fuzz.h"

#include <QByteArray>
#include <QString>

namespace {

std::string padded(uint32_t n, size_t width)
{
    std::string s = std::to_string(n);
    if (s.size() < width)
        s.insert(0, width - s.size(), '0');
    return s;
}

// Year-month-day of a date text, or nothing when it is not three fields.
std::optional<std::string> reference_date(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    const std::vector<std::string_view> f = fuzz::split(std::string_view(utf8.constData(), size_t(utf8.size())), '/');
    if (f.size() != 3)
        return std::nullopt;
    const auto field = [](std::string_view s) {
        return uint32_t(uint64_t(fuzz::reference_integer(s.substr(0, s.find('\0')))));
    };
    return padded(field(f[2]), 4) + "-" + padded(field(f[1]), 2) + "-" + padded(field(f[0]), 2);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char *>(data), size);
    const auto [from, to] = fuzz::two_parts(input, '\n');
    report_from_text() = QString::fromUtf8(from.data(), qsizetype(from.size()));
    report_to_text() = QString::fromUtf8(to.data(), qsizetype(to.size()));

    const QByteArray statement = report_statement();
    const std::optional<std::string> first = reference_date(report_from_text());
    const std::optional<std::string> last = reference_date(report_to_text());
    if (!first || !last) {
        FUZZ_CHECK(statement.isEmpty(), input);
        return 0;
    }
    const std::string want = "SELECT numhistoric,codsid,codtest,dattat0,timdiff01,timdiff12,timdiff23,timdiff34,timthresholdT0,"
                             "timthresholdT1,timthresholdT2,timthresholdT3 FROM hreqtest_tat WHERE dattat0>='" + *first +
                             " 00:00:00' AND dattat0<='" + *last + " 23:59:59'";
    FUZZ_CHECK(statement.toStdString() == want, input);
    return 0;
}
