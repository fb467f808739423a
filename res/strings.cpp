/*
 * Turns a message number into the English text shown to the user. The texts are literals in one
 * switch, so a lookup reads no resource file and keeps no state. Plain texts come straight from
 * resource_text; a text with a gap for a value holds "%s" and goes through resource_text_arg,
 * which fetches it from the same switch and puts the value in. An unlisted number gives an empty
 * text rather than an error, so a new number needs its own case before anything appears.
 */
#include "res/strings.h"

#ifndef QUORVEL_VERSION_TEXT
#error "QUORVEL_VERSION_TEXT comes from the build"
#endif

QString resource_text(int number)
{
    // Each text has at most one "%s", and one is all that resource_text_arg fills; a second would
    // be shown as it stands. Limits quoted in a text, such as 1 to 86400, are wording only:
    // changing them here does not change which settings are accepted.
    switch (number) {
    case STR_UP_ARROW: return QStringLiteral("\u2191");
    case STR_DATABASE_ERROR: return QStringLiteral("An error occurred while accessing the database (%s).");
    case STR_QUIT: return QStringLiteral("Quit");
    case STR_VOID: return QStringLiteral("Void");
    // The version must be a string literal, since it is joined to the text before it at compile
    // time.
    case STR_VERSION_TITLE: return QStringLiteral("Quorvel V " QUORVEL_VERSION_TEXT);
    case STR_DISCONNECT: return QStringLiteral("Disconnect");
    case STR_GO: return QStringLiteral("GO");
    case STR_NOT_CONNECTED: return QStringLiteral("Not connected");
    case STR_CONNECT: return QStringLiteral("Connect");
    case STR_ONLINE: return QStringLiteral("Online");
    case STR_CANT_CONNECT: return QStringLiteral("Can't connect (%s), please verify connection parameters");
    case STR_HREQTEST_RAW_DATA: return QStringLiteral("Hreqtest (raw datas)");
    case STR_REQTEST_RAW_DATA: return QStringLiteral("Reqtest (raw data)");
    case STR_SORT_AND_THRESHOLD_HINT: return QStringLiteral("Left click on column names to sort, right click to define threshold");
    case STR_DATE_RANGE_REPORT: return QStringLiteral("Date range report");
    case STR_ALARMS_LIST: return QStringLiteral("Alarms list");
    case STR_CANCELLED: return QStringLiteral("Cancelled");
    case STR_CONNECTION_LOST: return QStringLiteral("Connection lost");
    case STR_NOT_COMPLETED: return QStringLiteral("Not completed: %s");
    case STR_UNKNOWN: return QStringLiteral("Unknown");
    case STR_NOT_A_DURATION: return QStringLiteral("%s is not a duration: it needs the form H:MM:SS.");
    case STR_SORT_REMOVED: return QStringLiteral("The sort was removed (%s).");
    case STR_DURATION_FILTER_REMOVED: return QStringLiteral("The duration filter was removed (%s).");
    case STR_ENCRYPTED: return QStringLiteral("Encrypted (%s)");
    case STR_NOT_ENCRYPTED: return QStringLiteral("Not encrypted");
    case STR_UNKNOWN_TLS_SETTING: return QStringLiteral("unknown tls setting \"%s\" (use preferred, required or verify)");
    case STR_NO_ENCRYPTION_OFFERED: return QStringLiteral("the server does not offer an encrypted connection, which the tls setting requires");
    case STR_TLS_CA_UNREADABLE: return QStringLiteral("the CA file or folder \"%s\" of the tls_ca setting cannot be read");
    case STR_CERTIFICATE_CHECKED_AGAINST: return QStringLiteral("server certificate checked against %s");
    case STR_SYSTEM_AUTHORITIES: return QStringLiteral("the system's certificate authorities");
    case STR_BAD_TIMEOUT: return QStringLiteral("the timeout setting \"%s\" is not a number of seconds from 1 to 86400");
    case STR_CONNECTION_CANCELLED: return QStringLiteral("Connection cancelled");
    case STR_BAD_CONNECT_TIMEOUT: return QStringLiteral("the connect_timeout setting \"%s\" is not a number of seconds from 1 to 86400");
    case STR_CLEAR_PASSWORD_REFUSED: return QStringLiteral("the server asked for the password in clear text over a connection that is not encrypted; it was not sent");
    case STR_SERVER_DID_NOT_ANSWER: return QStringLiteral("the server did not answer for %s s (the timeout setting)");
    case STR_BAD_KEEPALIVE: return QStringLiteral("the keepalive setting \"%s\" is not a number of seconds from 0 (off) to 86400");
    case STR_REPLICA_BEHIND: return QStringLiteral("Replica, %s s behind");
    case STR_REPLICA_NOT_REPLICATING: return QStringLiteral("Replica, not replicating");
    case STR_CONNECT_TIMED_OUT: return QStringLiteral("the connection was not made within %s s (the connect_timeout setting)");
    case STR_UNKNOWN_COMPRESS_SETTING: return QStringLiteral("unknown compress setting \"%s\" (use auto, on or off)");
    default: return QStringLiteral("");
    }
}

QString resource_text_arg(int number, const QString &argument)
{
    QString text = resource_text(number);
    // Searched once, before the argument goes in, so a "%s" inside the argument stays: "Not
    // completed: %s" with "50%s" finds position 15 and gives "Not completed: 50%s".
    const qsizetype at = text.indexOf(QLatin1String("%s"));
    // Without a "%s" the text is returned unchanged and the argument is dropped; so it is for an
    // unlisted number, whose text is empty.
    if (at >= 0)
        text.replace(at, 2, argument);
    return text;
}
