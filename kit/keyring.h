#pragma once
// The desktop's keyring: the Secret Service on the session bus, through
// libsecret. Items carry the schema "org.quorvel.Password" with the attributes
// "server" and "user", so each account keeps its own password. Every call is
// bounded in time: a keyring that is missing, frozen or left waiting at an
// unlock prompt ends the call with a failure, never holds the caller.
#include <QString>

// True when a Secret Service runs on the session bus (its name has an owner).
// Nothing is started: no bus, or no service on it, is false within
// KEYRING_CHECK_MS.
bool keyring_available();

enum class keyring_outcome { found, absent, failed };

// The password of the account; absent when the keyring has no item for it.
// failed: *reason says why (the password is then left empty).
keyring_outcome keyring_read(const QString &server, const QString &user, QString *password, QString *reason);
// Stores the password for the account (replacing its item) in the default
// collection; false with *reason when the keyring did not confirm the write.
bool keyring_write(const QString &server, const QString &user, const QString &password, QString *reason);
// Removes the account's item; true when none is left.
bool keyring_clear(const QString &server, const QString &user, QString *reason);

// Bounds: the availability check, and each read, write or removal (which may
// wait for the user to unlock the keyring).
constexpr int KEYRING_CHECK_MS = 1000;
constexpr int KEYRING_CALL_MS = 15000;
