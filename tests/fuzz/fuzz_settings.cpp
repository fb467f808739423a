// The settings file: any file content reads without harm (every key gives a
// text, the default for a key the file lacks), the store stays writable after
// it, and any text written to a key reads back unchanged. Input: the first
// byte picks the case; the rest is the file content or the text.
#include "kit/settings.h"
#include "tests/fuzz/fuzz.h"
#include "tests/fuzz/settings_home.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

namespace {

struct setting {
    const char *section;
    const char *key;
    const char *fallback;
};
const setting SETTINGS[] = {{"alarms", "alarm01", "1:00:00"}, {"alarms", "alarm12", "1:00:00"},
                            {"alarms", "alarm23", "1:00:00"}, {"alarms", "alarm34", "1:00:00"},
                            {"wkvx", "server", "hostname"},   {"wkvx", "dbname", "mybddname"},
                            {"wkvx", "username", "username"}, {"wkvx", "password", ""}};

QString text(const char *s)
{
    return QString::fromLatin1(s);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::use_private_settings();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char *>(data), size);
    if (size == 0)
        return 0;
    const QByteArray rest(input.data() + 1, qsizetype(input.size() - 1));
    const QString path = settings_file_path();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile::remove(path);

    if (data[0] & 1) {
        // A hand-made or damaged file.
        {
            QFile file(path);
            FUZZ_CHECK(file.open(QIODevice::WriteOnly), input);
            file.write(rest);
            file.flush();
            // Qt keeps parsed files and re-reads one when its size or time
            // changed: a time of its own per run (the program never rewrites
            // the file behind the store's back).
            static qint64 run = 0;
            file.setFileTime(QDateTime::fromSecsSinceEpoch(1000000000 + ++run), QFileDevice::FileModificationTime);
        }
        for (const setting &s : SETTINGS) {
            const QString value = read_setting(text(s.section), text(s.key), text(s.fallback));
            FUZZ_CHECK(!value.isNull(), input);
            // A key the file does not name at all (not even %-encoded) has no value.
            if (!rest.contains(s.key) && !rest.contains('%'))
                FUZZ_CHECK(value == text(s.fallback), input);
        }
        FUZZ_CHECK(write_setting(text("alarms"), text("alarm01"), text("2:00:00")), input);
        FUZZ_CHECK(read_setting(text("alarms"), text("alarm01"), text("1:00:00")) == text("2:00:00"), input);
    } else {
        // Any text a dialog box can hold is stored and read back as it was.
        const QString value = QString::fromUtf8(rest);
        const setting &s = SETTINGS[(data[0] >> 1) % 8];
        FUZZ_CHECK(write_setting(text(s.section), text(s.key), value), input);
        FUZZ_CHECK(read_setting(text(s.section), text(s.key), text("(absent)")) == value, input);
    }
    return 0;
}
