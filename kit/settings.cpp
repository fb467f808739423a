/*
 * Keeps an application's settings in one INI file and its password either in the desktop keyring
 * or, sealed with libsodium's secretbox, in that same file. A write first makes the folder, then a
 * private file, then sets a damaged file aside, and only then lets QSettings store the value.
 * read_password and write_password both start from chosen_password_store, which reads the settings
 * and asks whether a keyring is running, and may end at the file's password. Sealing and opening
 * share the key file: protect_secret creates it when no usable one is there, while
 * unprotect_secret only reads it.
 */
#include "kit/settings.h"

#include "kit/keyring.h"
#include "kit/platform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>

#include <cerrno>
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString ORGANISATION = QStringLiteral("wquorvel");
const QString CONNECTION_SECTION = QStringLiteral("wkvx");
const QString PASSWORD_KEY = QStringLiteral("password");
const QString PASSWORD_STORE_KEY = QStringLiteral("password_store");
const QByteArray PROTECTED_PREFIX = QByteArrayLiteral("qv1:");
constexpr QFileDevice::Permissions OWNER_ONLY = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

QString config_home()
{
    const QByteArray xdg = qgetenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME such as "conf" is passed over, since the folder would then move
    // with the working directory. Qt's own location is tried next, and ~/.config last.
    if (!xdg.isEmpty() && QDir::isAbsolutePath(QString::fromLocal8Bit(xdg)))
        return QString::fromLocal8Bit(xdg);
    const QString generic = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (!generic.isEmpty())
        return generic;
    return QDir::homePath() + QStringLiteral("/.config");
}

QString organisation_folder()
{
    return config_home() + QLatin1Char('/') + ORGANISATION;
}

bool sodium_ready()
{
    // The static runs sodium_init once and remembers the answer, failure included, for the life of
    // the process. The test is >= 0 because the library returns 1, not an error, when it was
    // already initialised.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// Creates the file with mode 0600 when it does not exist yet, so that the
// settings writer (which replaces the file keeping its permissions) never
// leaves it readable by others.
void precreate_private_file(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    // O_EXCL makes the open fail on an existing file, which leaves its contents and mode alone.
    // That failure needs no report, because the QSettings write that follows has its own status.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd >= 0)
        ::close(fd);
}

// The settings writer never rewrites a file it cannot parse (a line without
// '=' is enough), so one damaged line would stop every later write. Such a
// file is kept as <path>.damaged and replaced by one with the values that
// could be read from it.
void set_aside_damaged_file(const QString &path)
{
    // Filled inside the block and used after it, so that the reading QSettings is gone before the
    // file is renamed and a second one opens the same path.
    QList<std::pair<QString, QVariant>> readable;
    {
        QSettings damaged(path, QSettings::IniFormat);
        const QStringList keys = damaged.allKeys(); // reads the file, which sets the status
        // Only a parse failure goes on from here. A readable file, or one that gives an access
        // error, stays where it is.
        if (damaged.status() != QSettings::FormatError)
            return;
        // allKeys gives full names such as "wkvx/server", so setValue on the new file rebuilds the
        // sections without beginGroup. An empty name is skipped because QSettings refuses it.
        for (const QString &key : keys)
            if (!key.isEmpty())
                readable.append({key, damaged.value(key)});
    }
    const QString aside = path + QStringLiteral(".damaged");
    // QFile::rename does not overwrite, so an older .damaged copy has to go first; one copy is
    // kept, the latest. If the rename fails, the damaged file is still at its path.
    QFile::remove(aside);
    if (!QFile::rename(path, aside))
        return;
    precreate_private_file(path);
    QSettings fresh(path, QSettings::IniFormat);
    for (const auto &[key, value] : readable)
        fresh.setValue(key, value);
    // Writes the recovered values out now, before the caller opens its own QSettings on this path.
    fresh.sync();
}

bool make_folder()
{
    // mkpath also returns true when the folder already exists, so this can be called before each
    // write.
    return QDir().mkpath(organisation_folder());
}

// The per-user key: exactly crypto_secretbox_KEYBYTES bytes, or empty when the
// file is missing, unreadable or of another size (unusable).
QByteArray load_key()
{
    QFile file(password_key_path());
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    // Asks for one byte more than a key holds so that an oversized file shows: with 32-byte keys,
    // a longer file yields 33 bytes and is rejected instead of being cut to a wrong key.
    QByteArray key = file.read(crypto_secretbox_KEYBYTES + 1);
    if (key.size() != static_cast<int>(crypto_secretbox_KEYBYTES)) {
        sodium_memzero(key.data(), static_cast<size_t>(key.size()));
        return QByteArray();
    }
    return key;
}

// Writes a fresh random key (mode 0600) in place of any existing key file.
QByteArray create_key()
{
    // The key may be the first thing ever stored here, before any setting has created the folder.
    if (!make_folder())
        return QByteArray();
    QByteArray key(crypto_secretbox_KEYBYTES, Qt::Uninitialized);
    randombytes_buf(key.data(), static_cast<size_t>(key.size()));

    const QByteArray final_path = QFile::encodeName(password_key_path());
    // The key is written under a temporary name in the same folder and then renamed over the final
    // one, so a reader finds the old key or the complete new one, not a partial file. A leftover
    // from an interrupted run is unlinked first, since O_EXCL would fail on it.
    const QByteArray temp_path = final_path + ".new";
    ::unlink(temp_path.constData());
    const int fd = ::open(temp_path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    bool ok = fd >= 0;
    if (ok) {
        // The mode given to open is reduced by the umask; fchmod sets it exactly.
        ok = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0;
        const char *p = key.constData();
        size_t left = static_cast<size_t>(key.size());
        while (ok && left > 0) {
            const ssize_t n = ::write(fd, p, left);
            // An interrupted write is repeated with p and left unchanged. A short write moves
            // both: after 20 of 32 bytes, the next call offers the remaining 12.
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                ok = false;
                break;
            }
            p += n;
            left -= static_cast<size_t>(n);
        }
        // The system calls stand left of && so that they run even when ok is already false. The
        // other way round, a failed write would skip close and leak the descriptor.
        ok = ::fsync(fd) == 0 && ok;
        ok = ::close(fd) == 0 && ok;
    }
    if (ok)
        ok = ::rename(temp_path.constData(), final_path.constData()) == 0;
    if (!ok) {
        ::unlink(temp_path.constData());
        // A key that did not reach the disk is not handed out: a password sealed with it could not
        // be opened after this call.
        sodium_memzero(key.data(), static_cast<size_t>(key.size()));
        return QByteArray();
    }
    return key;
}

// Zeroes the bytes before releasing them. data() detaches a shared QByteArray, so this reaches the
// buffer itself only when the argument is its sole owner, as the callers' local arrays are.
void wipe(QByteArray &bytes)
{
    if (!bytes.isEmpty())
        sodium_memzero(bytes.data(), static_cast<size_t>(bytes.size()));
    bytes.clear();
}

} // namespace

QString settings_file_path()
{
    QString name = QCoreApplication::applicationName();
    // Without a fallback an empty application name would give a file called just ".conf".
    if (name.isEmpty())
        name = QStringLiteral("quorvel");
    return organisation_folder() + QLatin1Char('/') + name + QStringLiteral(".conf");
}

QString password_key_path()
{
    // The name has no application part, so applications that keep their settings in this folder
    // share one key. Replacing it makes every password sealed with the old one undecryptable.
    return organisation_folder() + QStringLiteral("/key");
}

QString read_setting(const QString &section, const QString &key, const QString &default_text)
{
    const QString path = settings_file_path();
    if (!QFileInfo::exists(path))
        return default_text;
    QSettings settings(path, QSettings::IniFormat);
    settings.beginGroup(section);
    // contains tells a key stored with an empty value from an absent one: the first returns the
    // empty text, the second the default.
    if (!settings.contains(key))
        return default_text;
    const QVariant value = settings.value(key);
    // A hand-edited value with commas reads back as a list.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1Char(','));
    if (!value.canConvert<QString>())
        return default_text;
    return value.toString();
}

bool write_setting(const QString &section, const QString &key, const QString &text)
{
    if (!make_folder())
        return false;
    // The order matters. QSettings would create a missing file with its own default mode, so the
    // private one must exist first, and it would not rewrite a damaged one, so that is replaced
    // before the value is set.
    const QString path = settings_file_path();
    precreate_private_file(path);
    set_aside_damaged_file(path);
    bool ok;
    {
        QSettings settings(path, QSettings::IniFormat);
        settings.beginGroup(section);
        settings.setValue(key, text);
        settings.endGroup();
        // setValue only changes memory. sync does the writing, so the status means something only
        // after it.
        settings.sync();
        ok = settings.status() == QSettings::NoError;
    }
    // Done after the QSettings object is gone, so no later write can follow it. It also narrows a
    // file that already existed with a wider mode.
    QFile::setPermissions(path, OWNER_ONLY);
    return ok;
}

void report_settings_saved(bool saved)
{
    // Remembers across calls that the user has been told. The sequence fail, fail, saved, fail
    // opens two boxes: one for the first failure and one for the last.
    static bool reported = false;
    if (saved) {
        reported = false;
        return;
    }
    if (reported)
        return;
    // Set before the box opens, so that a further failure reported while it is up opens no second
    // one.
    reported = true;
    message_box(QCoreApplication::translate("settings", "The settings could not be saved to %1.").arg(settings_file_path()),
                MB_OK | MB_ICONERROR);
}

// An empty result means failure and nothing else, because a sealed value carries at least the
// prefix. Even an empty password gives 24 nonce and 16 MAC bytes, which are 56 base64 characters,
// 60 with the prefix.
QString protect_secret(const QString &clear)
{
    if (!sodium_ready())
        return QString();
    // A missing or unusable key is replaced by a new one here. Values sealed with an earlier key
    // do not open any more after that.
    QByteArray key = load_key();
    if (key.isEmpty())
        key = create_key();
    if (key.isEmpty())
        return QString();

    QByteArray message = clear.toUtf8();
    // One buffer holds nonce, MAC and ciphertext in that order, the ciphertext being as long as
    // the message. unprotect_secret cuts it at the same places.
    QByteArray sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + message.size(), Qt::Uninitialized);
    auto *nonce = reinterpret_cast<unsigned char *>(sealed.data());
    // The nonce must not repeat under one key, so each call draws a new one. The same password
    // sealed twice therefore gives two different texts.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    const int rc = crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                                         reinterpret_cast<const unsigned char *>(message.constData()),
                                         static_cast<unsigned long long>(message.size()), nonce,
                                         reinterpret_cast<const unsigned char *>(key.constData()));
    // Both are wiped before rc is looked at, so the failure path leaves neither behind.
    wipe(message);
    wipe(key);
    if (rc != 0)
        return QString();
    return QString::fromLatin1(PROTECTED_PREFIX + sealed.toBase64());
}

// *clear is written only on success. A null clear merely tests whether the value opens with the
// present key.
bool unprotect_secret(const QString &stored, QString *clear)
{
    const QByteArray text = stored.toLatin1();
    if (!stored.startsWith(QLatin1String(PROTECTED_PREFIX)) || !sodium_ready())
        return false;
    // The strict option makes a damaged character fail here, where Qt's default would skip it and
    // decode the rest. A character outside Latin-1 has already become '?', which is not base64 and
    // fails too.
    const auto decoded = QByteArray::fromBase64Encoding(text.mid(PROTECTED_PREFIX.size()),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return false;
    const QByteArray &sealed = decoded.decoded;
    // Below 40 bytes the sizes computed further down would be negative. Exactly 40 is valid and
    // stands for an empty password.
    if (sealed.size() < static_cast<int>(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES))
        return false;
    // No key is created on this path: a fresh one could not open the value, and it would replace
    // the key file.
    QByteArray key = load_key();
    if (key.isEmpty())
        return false;
    const auto *nonce = reinterpret_cast<const unsigned char *>(sealed.constData());
    const auto *box = nonce + crypto_secretbox_NONCEBYTES;
    const qsizetype box_size = sealed.size() - static_cast<qsizetype>(crypto_secretbox_NONCEBYTES);
    // The text is the box less its MAC: 48 sealed bytes leave a box of 24 and a message of 8.
    QByteArray message(box_size - static_cast<qsizetype>(crypto_secretbox_MACBYTES), Qt::Uninitialized);
    const int rc = crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(message.data()), box,
                                              static_cast<unsigned long long>(box_size), nonce,
                                              reinterpret_cast<const unsigned char *>(key.constData()));
    wipe(key);
    // secretbox verifies the MAC, so a wrong key or an altered byte ends here instead of giving
    // garbled text.
    if (rc != 0) {
        wipe(message);
        return false;
    }
    if (clear)
        *clear = QString::fromUtf8(message);
    wipe(message);
    return true;
}

namespace {

// keyring_default: the setting is unset, and a keyring is running;
// keyring_missing: "keyring" chosen, and none is running.
enum class password_store { file, keyring_default, keyring_chosen, keyring_missing };

// Appends on a new line, so that one call can report both an unknown setting and a keyring
// failure. Text the caller already had in *notice stays.
void add_notice(QString *notice, const QString &text)
{
    if (!notice)
        return;
    if (!notice->isEmpty())
        notice->append(QLatin1Char('\n'));
    notice->append(text);
}

password_store chosen_password_store(QString *notice)
{
    // The text is kept as typed for the notice, while the comparison uses a trimmed, lower-case
    // copy: " Keyring " counts as keyring.
    const QString value = read_setting(CONNECTION_SECTION, PASSWORD_STORE_KEY, QString());
    const QString mode = value.trimmed().toLower();
    if (mode == QLatin1String("file"))
        return password_store::file;
    if (mode == QLatin1String("keyring"))
        return keyring_available() ? password_store::keyring_chosen : password_store::keyring_missing;
    if (!mode.isEmpty())
        add_notice(notice, QCoreApplication::translate("settings", "The password_store setting \"%1\" is unknown (use keyring or file): the "
                                          "keyring is used when one is running, else the settings file.")
                               .arg(value));
    // The keyring is asked anew on each call, so the store can change between two calls when a
    // keyring starts or stops.
    return keyring_available() ? password_store::keyring_default : password_store::file;
}

// Read from the saved settings, like the user name, each time the keyring is used. A changed
// account must therefore be saved before write_password, or the password is filed under the old
// one.
QString connection_server()
{
    return read_setting(CONNECTION_SECTION, QStringLiteral("server"), QString());
}

QString connection_user()
{
    return read_setting(CONNECTION_SECTION, QStringLiteral("username"), QString());
}

QString file_password(bool *undecryptable)
{
    const QString stored = read_setting(CONNECTION_SECTION, PASSWORD_KEY, QStringLiteral(""));
    QString clear;
    if (unprotect_secret(stored, &clear))
        return clear;
    // Protected, but the key or the text was damaged: nothing to send.
    if (stored.startsWith(QLatin1String(PROTECTED_PREFIX))) {
        if (undecryptable)
            *undecryptable = true;
        return QString();
    }
    return stored;
}

bool write_file_password(const QString &password)
{
    // Without a usable key nothing is written: the password never reaches
    // the settings file in clear.
    const QString sealed = protect_secret(password);
    if (sealed.isEmpty())
        return false;
    return write_setting(CONNECTION_SECTION, PASSWORD_KEY, sealed);
}

// Removes the file's password (kept by the keyring now).
void remove_file_password()
{
    const QString path = settings_file_path();
    // Returns early so that removing a password does not create a settings file.
    if (!QFileInfo::exists(path))
        return;
    set_aside_damaged_file(path);
    {
        QSettings settings(path, QSettings::IniFormat);
        settings.beginGroup(CONNECTION_SECTION);
        if (!settings.contains(PASSWORD_KEY))
            return;
        settings.remove(PASSWORD_KEY);
        settings.endGroup();
        settings.sync();
    }
    QFile::setPermissions(path, OWNER_ONLY);
}

} // namespace

QString read_password(QString *notice, bool *undecryptable)
{
    // Cleared first because only file_password sets it; a password from the keyring must not leave
    // the caller's old value standing.
    if (undecryptable)
        *undecryptable = false;
    const password_store store = chosen_password_store(notice);
    // This branch only adds a notice. The keyring block below does not match this state, so
    // control goes on to file_password.
    if (store == password_store::keyring_missing) {
        // The file's password is used only when it holds one; else it moved
        // to the keyring, which is asked for nothing now.
        if (!read_setting(CONNECTION_SECTION, PASSWORD_KEY, QStringLiteral("")).isEmpty())
            add_notice(notice, QCoreApplication::translate("settings", "The password_store setting is keyring but no keyring is running: the "
                                                                       "password saved in the settings file is used."));
        else
            add_notice(notice, QCoreApplication::translate("settings", "The password is kept in the keyring, which is "
                                                                       "not running: type the password to connect."));
    }
    if (store == password_store::keyring_default || store == password_store::keyring_chosen) {
        QString password, reason;
        // Only found returns from here. After absent or failed, the file's password is the answer,
        // and only failed tells the user.
        switch (keyring_read(connection_server(), connection_user(), &password, &reason)) {
        case keyring_outcome::found:
            return password;
        case keyring_outcome::absent:
            break;
        case keyring_outcome::failed:
            add_notice(notice, QCoreApplication::translate("settings", "The password could not be read from the keyring (%1): the password "
                                              "saved in the settings file is used.")
                                   .arg(reason));
            break;
        }
    }
    return file_password(undecryptable);
}

bool write_password(const QString &password, QString *notice)
{
    const password_store store = chosen_password_store(notice);
    if (store == password_store::keyring_missing) {
        add_notice(notice, QCoreApplication::translate("settings", "The password was not saved: the password_store setting is keyring but "
                                          "no keyring is running."));
        // Here the keyring was asked for by name, so the password is refused rather than put in
        // the file.
        return false;
    }
    if (store == password_store::keyring_default || store == password_store::keyring_chosen) {
        QString reason;
        if (keyring_write(connection_server(), connection_user(), password, &reason)) {
            // Comes only after the keyring has accepted the password. Removed earlier, a failed
            // keyring write would lose the one stored copy.
            remove_file_password();
            return true;
        }
        if (store == password_store::keyring_chosen) {
            add_notice(notice, QCoreApplication::translate("settings", "The password was not saved to the keyring (%1).").arg(reason));
            return false;
        }
        add_notice(notice, QCoreApplication::translate("settings", "The password could not be saved to the keyring (%1): it is saved, "
                                          "encrypted, in the settings file.")
                               .arg(reason));
    }
    // Reached for the file store and for keyring_default after a failed keyring write; the other
    // states have returned by now.
    return write_file_password(password);
}
