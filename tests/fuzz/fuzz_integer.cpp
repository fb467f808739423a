// The text-to-integer rule: all three forms of text_to_integer against the
// reference, and the QString form on the UTF-8 text it is given.
#include "kit/text.h"
#include "tests/fuzz/fuzz.h"

#include <QByteArray>
#include <QString>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char *>(data), size);
    const QByteArray bytes(input.data(), qsizetype(input.size()));
    // A C text ends at its first NUL byte.
    const std::string c_text(input.substr(0, input.find('\0')));
    const int64_t want = fuzz::reference_integer(c_text);
    FUZZ_CHECK(text_to_integer(c_text.c_str()) == want, input);
    FUZZ_CHECK(text_to_integer(bytes) == want, input);

    const QString wide = QString::fromUtf8(bytes);
    const QByteArray utf8 = wide.toUtf8();
    const std::string_view wide_text(utf8.constData(), size_t(utf8.size()));
    FUZZ_CHECK(text_to_integer(wide) == fuzz::reference_integer(wide_text.substr(0, wide_text.find('\0'))), input);
    return 0;
}
