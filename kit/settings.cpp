// STUB: replaced by the settings implementation.
#include "kit/settings.h"
QString settings_file_path() { return QString(); }
QString password_key_path() { return QString(); }
QString read_setting(const QString &, const QString &, const QString &d) { return d; }
bool write_setting(const QString &, const QString &, const QString &) { return false; }
QString read_password() { return QStringLiteral(""); }
bool write_password(const QString &) { return false; }
QString protect_secret(const QString &c) { return c; }
bool unprotect_secret(const QString &, QString *) { return false; }
