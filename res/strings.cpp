/*
 * Turns the numbers of the string table into texts for the user. resource_text picks the English
 * text in a switch and has it translated at that moment, so nothing is kept between calls.
 * resource_text_arg builds on it: it fetches the text the same way and puts one value in place of
 * the marker %s. The translation comes first and the value second, so the value itself is never
 * looked up as a text.
 */
#include "res/strings.h"

#include <QCoreApplication>

#ifndef QUORVEL_VERSION_TEXT
#error "QUORVEL_VERSION_TEXT comes from the build"
#endif

namespace {

// A text of the table in the user's language (the English text without a translation).
QString text(const char *source)
{
    // The context "strings" must equal the one in the QT_TRANSLATE_NOOP marks below. Those marks
    // only let the translation tools collect the texts; the lookup happens here at run time, by
    // context and English text together. Rewording an English text therefore loses its translation
    // until the translation files follow.
    return QCoreApplication::translate("strings", source);
}

} // namespace

QString resource_text(int number)
{
    // A translated text must keep its %s, because resource_text_arg searches the translated text
    // and not the English one.
    switch (number) {
    case STR_UP_ARROW: return QStringLiteral("\u2191");
    case STR_DATABASE_ERROR: return text(QT_TRANSLATE_NOOP("strings", "An error occurred while accessing the database (%s)."));
    case STR_QUIT: return text(QT_TRANSLATE_NOOP("strings", "Quit"));
    case STR_VOID: return text(QT_TRANSLATE_NOOP("strings", "Void"));
    // The compiler joins the two literals into one, so the macro has to expand to a quoted string.
    // The title does not go through text(), so it reads the same in each language.
    case STR_VERSION_TITLE: return QStringLiteral("Quorvel V " QUORVEL_VERSION_TEXT);
    case STR_DISCONNECT: return text(QT_TRANSLATE_NOOP("strings", "Disconnect"));
    case STR_GO: return text(QT_TRANSLATE_NOOP("strings", "GO"));
    case STR_NOT_CONNECTED: return text(QT_TRANSLATE_NOOP("strings", "Not connected"));
    case STR_CONNECT: return text(QT_TRANSLATE_NOOP("strings", "Connect"));
    case STR_ONLINE: return text(QT_TRANSLATE_NOOP("strings", "Online"));
    case STR_CANT_CONNECT: return text(QT_TRANSLATE_NOOP("strings", "Can't connect (%s), please verify connection parameters"));
    case STR_HREQTEST_RAW_DATA: return text(QT_TRANSLATE_NOOP("strings", "Hreqtest (raw datas)"));
    case STR_REQTEST_RAW_DATA: return text(QT_TRANSLATE_NOOP("strings", "Reqtest (raw data)"));
    case STR_SORT_AND_THRESHOLD_HINT: return text(QT_TRANSLATE_NOOP("strings", "Left click on column names to sort, right click to define threshold"));
    case STR_DATE_RANGE_REPORT: return text(QT_TRANSLATE_NOOP("strings", "Date range report"));
    case STR_ALARMS_LIST: return text(QT_TRANSLATE_NOOP("strings", "Alarms list"));
    case STR_CANCELLED: return text(QT_TRANSLATE_NOOP("strings", "Cancelled"));
    case STR_CONNECTION_LOST: return text(QT_TRANSLATE_NOOP("strings", "Connection lost"));
    case STR_NOT_COMPLETED: return text(QT_TRANSLATE_NOOP("strings", "Not completed: %s"));
    case STR_UNKNOWN: return text(QT_TRANSLATE_NOOP("strings", "Unknown"));
    case STR_NOT_A_DURATION: return text(QT_TRANSLATE_NOOP("strings", "%s is not a duration: it needs the form H:MM:SS."));
    case STR_SORT_REMOVED: return text(QT_TRANSLATE_NOOP("strings", "The sort was removed (%s)."));
    case STR_DURATION_FILTER_REMOVED: return text(QT_TRANSLATE_NOOP("strings", "The duration filter was removed (%s)."));
    case STR_ENCRYPTED: return text(QT_TRANSLATE_NOOP("strings", "Encrypted (%s)"));
    case STR_NOT_ENCRYPTED: return text(QT_TRANSLATE_NOOP("strings", "Not encrypted"));
    case STR_UNKNOWN_TLS_SETTING: return text(QT_TRANSLATE_NOOP("strings", "unknown tls setting \"%s\" (use preferred, required or verify)"));
    case STR_NO_ENCRYPTION_OFFERED: return text(QT_TRANSLATE_NOOP("strings", "the server does not offer an encrypted connection, which the tls setting requires"));
    case STR_TLS_CA_UNREADABLE: return text(QT_TRANSLATE_NOOP("strings", "the CA file or folder \"%s\" of the tls_ca setting cannot be read"));
    case STR_CERTIFICATE_CHECKED_AGAINST: return text(QT_TRANSLATE_NOOP("strings", "server certificate checked against %s"));
    case STR_SYSTEM_AUTHORITIES: return text(QT_TRANSLATE_NOOP("strings", "the system's certificate authorities"));
    case STR_BAD_TIMEOUT: return text(QT_TRANSLATE_NOOP("strings", "the timeout setting \"%s\" is not a number of seconds from 1 to 86400"));
    case STR_CONNECTION_CANCELLED: return text(QT_TRANSLATE_NOOP("strings", "Connection cancelled"));
    case STR_BAD_CONNECT_TIMEOUT: return text(QT_TRANSLATE_NOOP("strings", "the connect_timeout setting \"%s\" is not a number of seconds from 1 to 86400"));
    case STR_CLEAR_PASSWORD_REFUSED: return text(QT_TRANSLATE_NOOP("strings", "the server asked for the password in clear text over a connection that is not encrypted; it was not sent"));
    case STR_SERVER_DID_NOT_ANSWER: return text(QT_TRANSLATE_NOOP("strings", "the server did not answer for %s s (the timeout setting)"));
    case STR_BAD_KEEPALIVE: return text(QT_TRANSLATE_NOOP("strings", "the keepalive setting \"%s\" is not a number of seconds from 0 (off) to 86400"));
    case STR_REPLICA_BEHIND: return text(QT_TRANSLATE_NOOP("strings", "Replica, %s s behind"));
    case STR_REPLICA_NOT_REPLICATING: return text(QT_TRANSLATE_NOOP("strings", "Replica, not replicating"));
    case STR_CONNECT_TIMED_OUT: return text(QT_TRANSLATE_NOOP("strings", "the connection was not made within %s s (the connect_timeout setting)"));
    case STR_UNKNOWN_COMPRESS_SETTING: return text(QT_TRANSLATE_NOOP("strings", "unknown compress setting \"%s\" (use auto, on or off)"));
    // A number without a case ends here rather than in an error, so callers need no check of their
    // own.
    default: return QStringLiteral("");
    }
}

QString resource_text_arg(int number, const QString &argument)
{
    QString text = resource_text(number);
    // The position is -1 when the text has no marker; the text then comes back unchanged and the
    // argument is dropped.
    const qsizetype at = text.indexOf(QLatin1String("%s"));
    // Two characters, the length of "%s", are replaced, once. With "30" the text "did not answer
    // for %s s" becomes "did not answer for 30 s". An argument that itself contains %s or %1 stays
    // as it is, since the result is not searched again.
    if (at >= 0)
        text.replace(at, 2, argument);
    return text;
}
