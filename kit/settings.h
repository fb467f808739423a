#pragma once
// The per-user settings store: an INI file $XDG_CONFIG_HOME/wquorvel/<app>.conf
// (mode 0600) with the sections "alarms" and "wkvx", and the password: protected
// in that file, or in the desktop's keyring.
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

// The password of the account in section "wkvx" (its server and username),
// kept where setting "password_store" of that section says: "keyring" (the
// desktop's keyring, kit/keyring) or "file" (key "password" of the section,
// protected). Unset: the keyring when one is running, else the file; another
// value is said in *notice and read as unset.
//
// Reading from the keyring, an account it has no password for (one saved
// before the keyring was used, or while none ran) gets the file's password.
// From the file: a value that is not in protected form is a clear text from
// an earlier installation and is returned unchanged; one in protected form
// that does not decrypt (the key file emptied or replaced, the text altered)
// gives an empty password and sets *undecryptable: it is never to be sent.
// Empty when absent. *notice (when given) receives what the user should know:
// an unknown setting, a keyring that could not be read; empty otherwise.
QString read_password(QString *notice = nullptr, bool *undecryptable = nullptr);
// Stores the password in the chosen store; a password written to the keyring
// is removed from the file once the keyring has confirmed it. False when it
// could not be stored; a keyring's reason is then in *notice (empty when the
// settings file was the one that failed). When the keyring was only the
// default and fails, the password goes to the file and *notice says so.
bool write_password(const QString &password, QString *notice = nullptr);

// Protection itself: "qv1:" followed by base64 of nonce and ciphertext, made
// with a per-user random key. unprotect_secret returns false for anything that
// is not such a value or does not decrypt with the key.
QString protect_secret(const QString &clear);
bool unprotect_secret(const QString &stored, QString *clear);
