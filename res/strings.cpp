#include "res/strings.h"

#ifndef QUORVEL_VERSION_TEXT
#error "QUORVEL_VERSION_TEXT comes from the build"
#endif

QString resource_text(int number)
{
    switch (number) {
    case 132: return QStringLiteral("\u2191");
    case 133: return QStringLiteral("An error occurred while accessing the database (%s).");
    case 136: return QStringLiteral("Quit");
    case 137: return QStringLiteral("Void");
    case 138: return QStringLiteral("Quorvel V " QUORVEL_VERSION_TEXT);
    case 143: return QStringLiteral("Disconnect");
    case 145: return QStringLiteral("GO");
    case 152: return QStringLiteral("Not connected");
    case 158: return QStringLiteral("Connect");
    case 159: return QStringLiteral("Online");
    case 160: return QStringLiteral("Can't connect (%s), please verify connection parameters");
    case 186: return QStringLiteral("Hreqtest (raw datas)");
    case 187: return QStringLiteral("Reqtest (raw data)");
    case 188: return QStringLiteral("Left click on column names to sort, right click to define threshold");
    case 189: return QStringLiteral("Date range report");
    case 192: return QStringLiteral("Alarms list");
    case 193: return QStringLiteral("Cancelled");
    case 194: return QStringLiteral("Connection lost");
    case 195: return QStringLiteral("Not completed: %s");
    case 196: return QStringLiteral("Unknown");
    case 197: return QStringLiteral("%s is not a duration: it needs the form H:MM:SS.");
    case 198: return QStringLiteral("The sort was removed (%s).");
    case 199: return QStringLiteral("The duration filter was removed (%s).");
    case 301: return QStringLiteral("Encrypted (%s)");
    case 302: return QStringLiteral("Not encrypted");
    case 304: return QStringLiteral("unknown tls setting \"%s\" (use preferred, required or verify)");
    case 305: return QStringLiteral("the server does not offer an encrypted connection, which the tls setting requires");
    case 306: return QStringLiteral("the CA file or folder \"%s\" of the tls_ca setting cannot be read");
    case 307: return QStringLiteral("server certificate checked against %s");
    case 308: return QStringLiteral("the system's certificate authorities");
    case 309: return QStringLiteral("the timeout setting \"%s\" is not a number of seconds from 1 to 86400");
    case 318: return QStringLiteral("Connection cancelled");
    case 310: return QStringLiteral("the connect_timeout setting \"%s\" is not a number of seconds from 1 to 86400");
    case 311: return QStringLiteral("the server asked for the password in clear text over a connection that is not encrypted; it was not sent");
    case 312: return QStringLiteral("the server did not answer for %s s (the timeout setting)");
    case 314: return QStringLiteral("the keepalive setting \"%s\" is not a number of seconds from 0 (off) to 86400");
    case 315: return QStringLiteral("Replica, %s s behind");
    case 316: return QStringLiteral("Replica, not replicating");
    case 313: return QStringLiteral("the connection was not made within %s s (the connect_timeout setting)");
    case 317: return QStringLiteral("unknown compress setting \"%s\" (use auto, on or off)");
    default: return QStringLiteral("");
    }
}

QString resource_text_arg(int number, const QString &argument)
{
    QString text = resource_text(number);
    const qsizetype at = text.indexOf(QLatin1String("%s"));
    if (at >= 0)
        text.replace(at, 2, argument);
    return text;
}
