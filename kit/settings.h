#pragma once
// The per-user settings store: an INI file $XDG_CONFIG_HOME/wquorvel/<app>.conf
// (mode 0600) with the sections "alarms" and "wkvx", and the protected password.
#include <QString>

// Path of the settings file for the running application name.
QString settings_file_path();
// Path of the key that protects the stored password (wquorvel/key, mode 0600).
QString password_key_path();

// The stored text, or the default when absent or unreadable.
QString read_setting(const QString &section, const QString &key, const QString &default_text);
// Stores the text; returns false when the store could not be written.
bool write_setting(const QString &section, const QString &key, const QString &text);

// Says that the settings could not be saved, with the file's path, in a
// message box: once, until a later save succeeds.
void report_settings_saved(bool saved);

// The password of section "wkvx": unprotected; a value that is not in protected
// form (or does not decrypt) is a clear text from an earlier installation and
// is returned unchanged. Empty when absent.
QString read_password();
// Protects the password and writes it to key "password" of section "wkvx".
bool write_password(const QString &password);

// Protection itself: "qv1:" followed by base64 of nonce and ciphertext, made
// with a per-user random key. unprotect_secret returns false for anything that
// is not such a value or does not decrypt with the key.
QString protect_secret(const QString &clear);
bool unprotect_secret(const QString &stored, QString *clear);
