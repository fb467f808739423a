// Duration texts: duration_seconds against the reference; the written form of
// a number of seconds reads back as that number; duration_reaches follows the
// values of both texts. Input: value, then optionally '\n' and a threshold.
#include "kit/text.h"
#include "reports/alarms.h"
#include "tests/fuzz/fuzz.h"

#include <QByteArray>
#include <QString>

namespace {

std::optional<int64_t> program_duration(const QByteArray &text)
{
    int64_t seconds = -42;
    if (!duration_seconds(text, &seconds)) {
        return std::nullopt;
    }
    return seconds;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char *>(data), size);
    const QByteArray bytes(input.data(), qsizetype(input.size()));

    const std::optional<int64_t> got = program_duration(bytes);
    const std::optional<int64_t> want = fuzz::reference_duration(input);
    FUZZ_CHECK(got == want, input);
    // A failed read leaves the target alone.
    int64_t untouched = 77;
    if (!want)
        FUZZ_CHECK(!duration_seconds(bytes, &untouched) && untouched == 77, input);

    const QString wide = QString::fromUtf8(bytes);
    int64_t wide_seconds = 0;
    const bool wide_ok = duration_seconds(wide, &wide_seconds);
    const QByteArray utf8 = wide.toUtf8();
    const std::optional<int64_t> wide_want = fuzz::reference_duration(std::string_view(utf8.constData(), size_t(utf8.size())));
    FUZZ_CHECK(wide_ok == bool(wide_want) && (!wide_ok || wide_seconds == *wide_want), input);

    // Below the saturation of the hours product, the written form of a value
    // reads back as that value.
    if (want && *want >= 0 && *want <= std::numeric_limits<int64_t>::max() / 4 - 3600) {
        const QString written = format_duration_seconds(uint64_t(*want));
        int64_t back = -1;
        FUZZ_CHECK(duration_seconds(written, &back) && back == *want, input);
    }

    const auto [value, threshold] = fuzz::two_parts(input, '\n');
    const std::optional<int64_t> v = fuzz::reference_duration(value);
    const std::optional<int64_t> t = fuzz::reference_duration(threshold);
    const QString value_text = QString::fromUtf8(value.data(), qsizetype(value.size()));
    const QString threshold_text = QString::fromUtf8(threshold.data(), qsizetype(threshold.size()));
    // Valid UTF-8 reads the same as bytes and as text; compare only then.
    if (value_text.toUtf8() == QByteArray(value.data(), qsizetype(value.size())) &&
        threshold_text.toUtf8() == QByteArray(threshold.data(), qsizetype(threshold.size()))) {
        const int reaches = (v && t && *v >= *t) ? 1 : 0;
        FUZZ_CHECK(duration_reaches(value_text, threshold_text) == reaches, input);
    }
    return 0;
}
