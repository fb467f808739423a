/*
 * Checks the settings store, the protected password kept in it and the alarm thresholds saved
 * through it, using real files below the config home. Cases write through the public functions,
 * then look at the result twice: through the matching read function, and as raw bytes or mode bits
 * on disk. The settings file and the password key share one folder, which is emptied before each
 * case, so a case has to create the state it needs. Thresholds also live in process memory, which
 * that emptying does not reset.
 */
#include "kit/platform.h"
#include "kit/settings.h"
#include "reports/thresholds.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <sys/prctl.h>
#include <sys/stat.h>

namespace {
// A file that cannot be opened gives an empty array, the same as an empty file.
QByteArray file_bytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Puts content in place without going through the settings functions, for damaged or foreign
// files. The parent folder has to be made first because init() removes it. The file is closed when
// f goes out of scope, so the bytes are on disk for the caller's next read.
void write_bytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Returns -1 when stat fails, a value no real mode can equal, so a missing file fails a comparison
// with 0600.
int file_mode(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    // The mask drops the file type but keeps setuid, setgid and sticky: a regular file's 0100600
    // becomes 0600.
    return static_cast<int>(st.st_mode & 07777);
}
} // namespace

class TestSettings : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this before each test function and again before each data row, so rows do not
    // see one another's files.
    void init()
    {
        // Removing the whole folder takes the key and any ".damaged" copy along with the settings,
        // and also a folder that a case left standing in the key's place.
        QDir(QFileInfo(settings_file_path()).absolutePath()).removeRecursively();
    }

    void paths_follow_the_config_home()
    {
        const QString home = qEnvironmentVariable("XDG_CONFIG_HOME");
        // With the variable unset, the expected paths below would start at the root folder.
        QVERIFY(!home.isEmpty());
        QCOMPARE(settings_file_path(), home + QStringLiteral("/wquorvel/quorvel.conf"));
        QCOMPARE(password_key_path(), home + QStringLiteral("/wquorvel/key"));
    }

    void defaults_when_absent_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("fallback");
        QTest::newRow("alarm01") << "alarms" << "alarm01" << "1:00:00";
        QTest::newRow("alarm34") << "alarms" << "alarm34" << "1:00:00";
        QTest::newRow("server") << "wkvx" << "server" << "hostname";
        QTest::newRow("dbname") << "wkvx" << "dbname" << "mybddname";
        QTest::newRow("username") << "wkvx" << "username" << "username";
    }
    void defaults_when_absent()
    {
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, fallback);
        // At this point there is no settings file at all.
        QCOMPARE(read_setting(section, key, fallback), fallback);
        // Present file, absent key: still the default.
        QVERIFY(write_setting(QStringLiteral("other"), QStringLiteral("x"), QStringLiteral("y")));
        QCOMPARE(read_setting(section, key, fallback), fallback);
    }

    void first_run_password_is_empty()
    {
        const QString password = read_password();
        // QCOMPARE treats a null and an empty QString as equal, so the difference needs its own
        // check.
        QVERIFY(!password.isNull());
        QVERIFY(password.isEmpty());
        // Reading alone must not create a key; that is left to the first write.
        QVERIFY(!QFile::exists(password_key_path()));
    }

    void round_trip_and_file_mode()
    {
        QVERIFY(write_setting(QStringLiteral("wkvx"), QStringLiteral("server"), QStringLiteral("db.example:3307")));
        // The value holds characters with a meaning in INI files (a semicolon, a comma, an equals
        // sign) and a non-ASCII letter; it must come back as one string, neither cut nor split
        // into a list.
        QVERIFY(write_setting(QStringLiteral("wkvx"), QStringLiteral("dbname"), QStringLiteral("läb;data, x=1")));
        // More than 24 hours, so the value cannot pass through a time-of-day type on its way.
        QVERIFY(write_setting(QStringLiteral("alarms"), QStringLiteral("alarm01"), QStringLiteral("25:00:00")));
        QCOMPARE(read_setting(QStringLiteral("wkvx"), QStringLiteral("server"), QStringLiteral("hostname")),
                 QStringLiteral("db.example:3307"));
        QCOMPARE(read_setting(QStringLiteral("wkvx"), QStringLiteral("dbname"), QString()),
                 QStringLiteral("läb;data, x=1"));
        QCOMPARE(read_setting(QStringLiteral("alarms"), QStringLiteral("alarm01"), QString()),
                 QStringLiteral("25:00:00"));
        QCOMPARE(file_mode(settings_file_path()), 0600);

        // The sections are INI groups with the keys unchanged.
        QSettings raw(settings_file_path(), QSettings::IniFormat);
        QCOMPARE(raw.value(QStringLiteral("alarms/alarm01")).toString(), QStringLiteral("25:00:00"));
    }

    void existing_loose_file_is_tightened()
    {
        write_bytes(settings_file_path(), "[alarms]\nalarm01=2:00:00\n");
        // Mode 0644, set explicitly so that the umask does not decide the starting point.
        QFile::setPermissions(settings_file_path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup
                                                        | QFile::ReadOther);
        // Writes a different key from the one in the file, so the check of alarm01 below shows
        // that tightening the mode kept the existing content.
        QVERIFY(write_setting(QStringLiteral("alarms"), QStringLiteral("alarm12"), QStringLiteral("0:30:00")));
        QCOMPARE(file_mode(settings_file_path()), 0600);
        QCOMPARE(read_setting(QStringLiteral("alarms"), QStringLiteral("alarm01"), QString()),
                 QStringLiteral("2:00:00"));
    }

    void malformed_file_gives_defaults()
    {
        // The length is passed because the data begins with a zero byte, where a plain C string
        // would end.
        write_bytes(settings_file_path(), QByteArray("\x00\xff[[[alarms\n=\n\x01garbage=", 20));
        QCOMPARE(read_setting(QStringLiteral("alarms"), QStringLiteral("alarm01"), QStringLiteral("1:00:00")),
                 QStringLiteral("1:00:00"));
        QCOMPARE(read_password(), QString());
        write_setting(QStringLiteral("alarms"), QStringLiteral("alarm01"), QStringLiteral("1:00:00"));
    }

    // One line without '=' makes the file unparseable; later writes must still
    // reach the store, with the readable values kept and the file kept aside.
    void damaged_file_does_not_stop_writes()
    {
        // The bad line stands between readable keys, alarm01 before it and dbname after it, so
        // reading has to continue past it for both to survive.
        const QByteArray damaged = "[alarms]\nalarm01=0:30:00\nthis line has no equals sign\n[wkvx]\ndbname=lab\n";
        write_bytes(settings_file_path(), damaged);
        QFile::setPermissions(settings_file_path(), QFile::ReadOwner | QFile::WriteOwner);
        QVERIFY(write_setting(QStringLiteral("wkvx"), QStringLiteral("server"), QStringLiteral("db:3307")));
        QCOMPARE(read_setting(QStringLiteral("wkvx"), QStringLiteral("server"), QString()), QStringLiteral("db:3307"));
        QCOMPARE(read_setting(QStringLiteral("wkvx"), QStringLiteral("dbname"), QString()), QStringLiteral("lab"));
        QCOMPARE(read_setting(QStringLiteral("alarms"), QStringLiteral("alarm01"), QString()),
                 QStringLiteral("0:30:00"));
        const QString aside = settings_file_path() + QStringLiteral(".damaged");
        // The kept copy is the file as it was before the write, byte for byte, without the new
        // server key.
        QCOMPARE(file_bytes(aside), damaged);
        QCOMPARE(file_mode(aside), 0600);
        QCOMPARE(file_mode(settings_file_path()), 0600);
        // The next write finds a sound file and leaves the kept copy alone.
        QVERIFY(write_setting(QStringLiteral("alarms"), QStringLiteral("alarm12"), QStringLiteral("2:00:00")));
        QCOMPARE(file_bytes(aside), damaged);
        QCOMPARE(read_setting(QStringLiteral("wkvx"), QStringLiteral("server"), QString()), QStringLiteral("db:3307"));
    }

    // Index n stands for the key alarm followed by n and n+1: 0 is alarm01, 2 is alarm23, 3 is
    // alarm34. The text "12" is not in h:mm:ss form, yet loading keeps it as it stands.
    void malformed_threshold_loaded_unchanged()
    {
        QVERIFY(write_setting(QStringLiteral("alarms"), QStringLiteral("alarm23"), QStringLiteral("12")));
        load_alarm_thresholds();
        QCOMPARE(alarm_threshold(0), QStringLiteral("1:00:00"));
        QCOMPARE(alarm_threshold(2), QStringLiteral("12"));
        // Changes the value in memory; the file gets it from the save below.
        set_alarm_threshold(3, QStringLiteral("0:45:00"));
        save_alarm_thresholds();
        QCOMPARE(read_setting(QStringLiteral("alarms"), QStringLiteral("alarm34"), QString()),
                 QStringLiteral("0:45:00"));
        // alarm01 was not in the file before. The empty fallback shows that saving also wrote the
        // thresholds left at their default.
        QCOMPARE(read_setting(QStringLiteral("alarms"), QStringLiteral("alarm01"), QString()),
                 QStringLiteral("1:00:00"));
    }

    void password_is_stored_protected()
    {
        const QString clear = QStringLiteral("s3cr3t-Pässwörd,;=");
        QVERIFY(write_password(clear));
        const QByteArray bytes = file_bytes(settings_file_path());
        // The ASCII beginning is searched for separately, since it would show however the file
        // encodes the non-ASCII letters.
        QVERIFY(!bytes.contains("s3cr3t"));
        QVERIFY(!bytes.contains(clear.toUtf8()));
        const QString stored = read_setting(QStringLiteral("wkvx"), QStringLiteral("password"), QString());
        QVERIFY2(stored.startsWith(QStringLiteral("qv1:")), qPrintable(stored));
        QCOMPARE(read_password(), clear);

        // Key: its own file, owner only, 32 bytes, never inside the settings.
        QCOMPARE(file_mode(password_key_path()), 0600);
        QCOMPARE(file_mode(settings_file_path()), 0600);
        const QByteArray key = file_bytes(password_key_path());
        QCOMPARE(key.size(), 32);
        QVERIFY(!bytes.contains(key));
        // The settings are text, so a key stored there could also appear in base64 form.
        QVERIFY(!bytes.contains(key.toBase64()));

        // A fresh nonce every time; the same key is reused.
        QVERIFY(write_password(clear));
        // The same password gives a different stored value each time, so stored values cannot be
        // compared to find out whether the password changed.
        QVERIFY(read_setting(QStringLiteral("wkvx"), QStringLiteral("password"), QString()) != stored);
        QCOMPARE(file_bytes(password_key_path()), key);
        QCOMPARE(read_password(), clear);
    }

    void empty_password_round_trip()
    {
        QVERIFY(write_password(QString()));
        // An empty password is sealed like any other, which keeps it distinct from no stored
        // password: a missing key would give the empty fallback and fail here.
        QVERIFY(read_setting(QStringLiteral("wkvx"), QStringLiteral("password"), QString()).startsWith("qv1:"));
        QCOMPARE(read_password(), QString());
    }

    void legacy_values_used_unchanged_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::newRow("clear text") << "plainpw";
        // Looks like a protected value, but only "qv1:" marks one, so the whole string is the
        // password.
        QTest::newRow("clear text with a colon") << "qv2:password-9";
    }
    void legacy_values_used_unchanged()
    {
        QFETCH(QString, stored);
        // Makes a key exist, so the clear value is returned as it is even when decryption would be
        // possible.
        QVERIFY(write_password(QStringLiteral("make a key")));
        QVERIFY(write_setting(QStringLiteral("wkvx"), QStringLiteral("password"), stored));
        // Starts as true so that read_password has to clear it.
        bool undecryptable = true;
        QCOMPARE(read_password(nullptr, &undecryptable), stored);
        QVERIFY(!undecryptable);
        // The next confirmed write stores it protected.
        QVERIFY(write_password(stored));
        // mid(4) leaves "password-9" of "qv2:password-9" and "npw" of "plainpw".
        QVERIFY(!file_bytes(settings_file_path()).contains(stored.toUtf8().mid(4)));
        QCOMPARE(read_password(), stored);
    }

    // A value in protected form that does not decrypt is never taken for the
    // password: empty, and said to be undecryptable; the password typed
    // again is stored protected.
    void undecryptable_values_are_never_returned_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::newRow("prefix but not base64") << "qv1:@@@not base64";
        QTest::newRow("prefix, too short") << "qv1:AAAA";
        // Well-formed base64, 80 characters for 60 bytes, but not sealed with the key the case
        // creates.
        QTest::newRow("prefix, wrong key") << "qv1:" + QString::fromLatin1(QByteArray(60, 'x').toBase64());
    }
    void undecryptable_values_are_never_returned()
    {
        QFETCH(QString, stored);
        QVERIFY(write_password(QStringLiteral("make a key")));
        QVERIFY(write_setting(QStringLiteral("wkvx"), QStringLiteral("password"), stored));
        bool undecryptable = false;
        QCOMPARE(read_password(nullptr, &undecryptable), QString());
        QVERIFY(undecryptable);
        QVERIFY(write_password(QStringLiteral("typed again")));
        // The flag is still true from the read above, so this read has to reset it.
        QCOMPARE(read_password(nullptr, &undecryptable), QStringLiteral("typed again"));
        QVERIFY(!undecryptable);
    }

    void tampered_ciphertext_is_not_accepted()
    {
        QVERIFY(write_password(QStringLiteral("abc")));
        QString stored = read_setting(QStringLiteral("wkvx"), QStringLiteral("password"), QString());
        // A value stored in clear fails here instead of being taken apart.
        QVERIFY2(stored.startsWith(QLatin1String("qv1:")), "the password was stored without the protected prefix");
        QByteArray raw = QByteArray::fromBase64(stored.mid(4).toLatin1());
        QVERIFY(!raw.isEmpty());
        // Flips the lowest bit of the last byte; length and encoding stay valid, so the refusal
        // must come from checking the content.
        raw[raw.size() - 1] = static_cast<char>(raw.at(raw.size() - 1) ^ 1);
        const QString tampered = QStringLiteral("qv1:") + QString::fromLatin1(raw.toBase64());
        QString clear;
        QVERIFY(!unprotect_secret(tampered, &clear));
        // The untouched value still opens with the same key, which ties the refusal above to the
        // flipped bit.
        QVERIFY(unprotect_secret(stored, &clear));
        QCOMPARE(clear, QStringLiteral("abc"));
    }

    void broken_key_file_is_replaced_on_write()
    {
        QVERIFY(write_password(QStringLiteral("first")));
        // Read before the key is overwritten, to show below that the value was in protected form
        // and not clear text.
        const QString sealed = read_setting(QStringLiteral("wkvx"), QStringLiteral("password"), QString());
        write_bytes(password_key_path(), "short");
        // Unusable key: the stored value cannot be opened, and is not sent.
        bool undecryptable = false;
        QCOMPARE(read_password(nullptr, &undecryptable), QString());
        QVERIFY(undecryptable);
        QVERIFY(sealed.startsWith(QLatin1String("qv1:")));
        // Writing replaces the five-byte key with a new one and seals the new password with it;
        // the old password is not recovered.
        QVERIFY(write_password(QStringLiteral("second")));
        QCOMPARE(file_bytes(password_key_path()).size(), 32);
        QCOMPARE(file_mode(password_key_path()), 0600);
        QCOMPARE(read_password(), QStringLiteral("second"));
    }

    void unwritable_key_writes_nothing_in_clear()
    {
        QVERIFY(write_setting(QStringLiteral("wkvx"), QStringLiteral("password"), QStringLiteral("old")));
        // A folder where the key file should be: no key can be made.
        QDir().mkpath(password_key_path());
        // The write has to fail as a whole, with no fallback to storing the password unprotected.
        QVERIFY(!write_password(QStringLiteral("new-secret")));
        QVERIFY(!file_bytes(settings_file_path()).contains("new-secret"));
        // The failed write left the earlier value in place; having no prefix, it is read without a
        // key.
        QCOMPARE(read_password(), QStringLiteral("old"));
    }

    // Settings that cannot be written are said once, with the path, until a
    // save succeeds again. (A folder in the file's place: root writes even
    // into read-only folders.)
    void unsaved_settings_said_once()
    {
        QStringList messages;
        // The handler refers to the local list, so it is removed at the end of the case, before
        // the list goes away.
        set_message_box_handler([&messages](const QString &text, unsigned) {
            messages << text;
            return IDOK;
        });
        QVERIFY(QDir().mkpath(settings_file_path()));
        save_alarm_thresholds();
        save_alarm_thresholds();
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages[0].contains(settings_file_path()), qPrintable(messages[0]));
        QVERIFY(QDir(settings_file_path()).removeRecursively());
        // This save succeeds, which adds no message but ends the silence, so the next failure is
        // reported again.
        save_alarm_thresholds();
        QCOMPARE(messages.size(), 1);
        // Compared with the value in memory, not a literal, because an earlier case may have
        // changed this threshold.
        QCOMPARE(read_setting(QStringLiteral("alarms"), QStringLiteral("alarm34"), QString()),
                 alarm_threshold(3));
        // A folder cannot be created where a file stands, so the saved file goes first.
        QVERIFY(QFile::remove(settings_file_path()));
        QVERIFY(QDir().mkpath(settings_file_path()));
        save_alarm_thresholds();
        QCOMPARE(messages.size(), 2);
        set_message_box_handler({});
    }

    // What main does first: no core file can hold the password.
    void process_not_dumpable()
    {
        QVERIFY(make_process_undumpable());
        // Asks the kernel for the flag itself; 0 means not dumpable. The setting holds for the
        // whole process from here on.
        QCOMPARE(::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 0);
    }
};

QUORVEL_TEST_MAIN(TestSettings)
#include "test_settings.moc"
