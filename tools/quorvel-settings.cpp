// quorvel-settings: writes the connection settings of Quorvel for the current
// user, in the same store the application reads.
//
//   quorvel-settings SERVER DBNAME USERNAME [KEY=VALUE...] < password
//
// The password is read from the first line of standard input, never from the
// command line, and stored protected in the store password_store chooses (the
// desktop's keyring or the settings file). KEY=VALUE sets one of the other
// connection settings: tls, tls_ca, timeout, connect_timeout, password_store,
// local_copy, local_copy_max.
#include "kit/risksettings.h"
#include "kit/settings.h"
#include "kit/translation.h"

#include <QCoreApplication>
#include <QFile>
#include <QList>
#include <QPair>
#include <QTextStream>

#include <cstdio>

namespace {

// QT_TRANSLATE_NOOP only marks the text for the translation tools and leaves the English literal
// in place; the lookup happens in text(), which must name the same context, "quorvel-settings", or
// no translation is found.
const char *const USAGE = QT_TRANSLATE_NOOP("quorvel-settings", "Usage: quorvel-settings SERVER DBNAME USERNAME [KEY=VALUE]... < PASSWORD_FILE\n"
                          "       quorvel-settings --path\n");

const char *const HELP = QT_TRANSLATE_NOOP("quorvel-settings",
    "Usage: quorvel-settings SERVER DBNAME USERNAME [KEY=VALUE]... < PASSWORD_FILE\n"
    "       quorvel-settings --path\n"
    "\n"
    "Writes Quorvel's connection settings for the current user, as the window's\n"
    "\"Connect\" dialog does: the server, the database name and the user name, and\n"
    "the password read from the first line of the standard input, stored encrypted.\n"
    "\n"
    "KEY=VALUE sets one of the other connection settings: tls, tls_ca, timeout,\n"
    "connect_timeout, password_store, local_copy, local_copy_max.\n"
    "\n"
    "password_store=keyring keeps the password in the desktop's keyring (Secret\n"
    "Service), password_store=file in the settings file; without it, the keyring\n"
    "when one is running, else the file.\n"
    "\n"
    "Options:\n"
    "  --path     print the path of the settings file and exit\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n");

// Printed straight after HELP, hence the empty line at its start. The ranges quoted here are
// enforced by parse_risk_setting, so the two have to change together.
const char *const RISK_HELP = QT_TRANSLATE_NOOP("quorvel-settings",
    "\n"
    "KEY=VALUE also sets the settings of the tests at risk in the alarm list:\n"
    "risk_days (the days of finished tests they are read from, 1 to 365),\n"
    "risk_min_tests (the finished tests a test code needs in them, 1 to 1000000)\n"
    "and risk_level (the chance in percent from which a test is listed, 1 to 100).\n");

// A text in the user's language, for the terminal.
QByteArray text(const char *source)
{
    // Translates at the moment of the call, so install_translations() must have run before. The
    // result is a temporary: callers use constData() inside the same expression, as keeping the
    // pointer longer would leave it dangling.
    return QCoreApplication::translate("quorvel-settings", source).toLocal8Bit();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // The application's own names, so that the settings land in its file.
    QCoreApplication::setOrganizationName(QStringLiteral("wquorvel"));
    QCoreApplication::setApplicationName(QStringLiteral("quorvel"));
    install_translations();

    const QStringList args = QCoreApplication::arguments();
    // The options count only as the sole argument, args[0] being the program. "--help" followed by
    // anything else falls through to the usage message and exit code 2.
    if (args.size() == 2 && (args[1] == QLatin1String("--help") || args[1] == QLatin1String("-h"))) {
        std::fputs(text(HELP).constData(), stdout);
        std::fputs(text(RISK_HELP).constData(), stdout);
        return 0;
    }
    if (args.size() == 2 && args[1] == QLatin1String("--version")) {
        // The version text is joined to its neighbours by the preprocessor, so
        // QUORVEL_VERSION_TEXT has to be a string literal.
        std::fputs("quorvel-settings " QUORVEL_VERSION_TEXT "\n", stdout);
        return 0;
    }
    if (args.size() == 2 && args[1] == QLatin1String("--path")) {
        std::printf("%s\n", qPrintable(settings_file_path()));
        return 0;
    }
    const QStringList optional = {QStringLiteral("tls"), QStringLiteral("tls_ca"), QStringLiteral("timeout"),
                                  QStringLiteral("connect_timeout"), QStringLiteral("password_store"),
                                  QStringLiteral("local_copy"), QStringLiteral("local_copy_max")};
    const QStringList copy_modes = {QStringLiteral("auto"), QStringLiteral("on"), QStringLiteral("off")};
    const QStringList stores = {QStringLiteral("keyring"), QStringLiteral("file")};
    const QStringList tls_modes = {QStringLiteral("preferred"), QStringLiteral("required"), QStringLiteral("verify")};
    // Accepted pairs wait here until the whole command line has been checked, so a bad argument
    // ends the program before any setting is written.
    QList<QPair<QString, QString>> extra, risk;
    for (qsizetype i = 4; i < args.size(); ++i) {
        // Only the first '=' separates, so a value may itself contain '='. Without one, equals is
        // -1 and left(-1) gives the whole argument: "tls" alone would look like a known key, which
        // is why the test for equals < 0 is needed below.
        const qsizetype equals = args[i].indexOf(QLatin1Char('='));
        const QString key = args[i].left(equals);
        int risk_value = 0;
        QString problem;
        // Three outcomes: true gives a number to store, false with a problem text ends the run
        // with code 2, and false without one passes the key on to the other settings. The number
        // is stored in its plain decimal form, not as typed.
        if (equals > 0 && parse_risk_setting(key, args[i].mid(equals + 1), &risk_value, &problem)) {
            risk.append({key, QString::number(risk_value)});
            continue;
        }
        if (!problem.isEmpty()) {
            std::fprintf(stderr, "quorvel-settings: %s\n", problem.toLocal8Bit().constData());
            return 2;
        }
        // An unknown key, or an argument without '=', empties both lists, so the count test after
        // the loop fails and the usage is shown. With "S D U tls=required foo=1" there are 6
        // arguments: 0 accepted pairs against the 2 expected.
        if (equals < 0 || !optional.contains(key)) {
            extra.clear();
            risk.clear();
            break;
        }
        // Compared exactly as typed, unlike tls and local_copy: "Keyring" is refused here while
        // "Required" passes for tls.
        if (key == QLatin1String("password_store") && !stores.contains(args[i].mid(equals + 1))) {
            std::fputs(text(QT_TRANSLATE_NOOP("quorvel-settings", "quorvel-settings: password_store is keyring or file\n")).constData(), stderr);
            return 2;
        }
        // Read as the window reads them: case and surrounding blanks aside.
        const QString value = args[i].mid(equals + 1).trimmed();
        if (key == QLatin1String("tls") && !tls_modes.contains(value.toLower())) {
            std::fprintf(stderr, "quorvel-settings: tls is preferred, required or verify, not '%s'\n",
                         args[i].mid(equals + 1).toLocal8Bit().constData());
            return 2;
        }
        // Tried for every key but used for the two timeouts only. The flag turns false for empty
        // text, a negative number or one too large for uint, so the range test never relies on a
        // failed conversion.
        bool number = false;
        const uint seconds = value.toUInt(&number);
        if ((key == QLatin1String("timeout") || key == QLatin1String("connect_timeout")) &&
            (!number || seconds < 1 || seconds > 86400)) {
            std::fprintf(stderr, "quorvel-settings: %s is a number of seconds from 1 to 86400, not '%s'\n",
                         key.toLocal8Bit().constData(), args[i].mid(equals + 1).toLocal8Bit().constData());
            return 2;
        }
        if (key == QLatin1String("local_copy") && !copy_modes.contains(value.toLower())) {
            std::fprintf(stderr, "quorvel-settings: local_copy is auto, on or off, not '%s'\n",
                         args[i].mid(equals + 1).toLocal8Bit().constData());
            return 2;
        }
        if (key == QLatin1String("local_copy_max")) {
            // As the window reads it: digits alone, 0 to 2000000000.
            bool digits = !value.isEmpty() && value.size() <= 10;
            for (QChar ch : value)
                digits = digits && ch >= QLatin1Char('0') && ch <= QLatin1Char('9');
            if (!digits || value.toLongLong() > 2000000000LL) {
                std::fprintf(stderr, "quorvel-settings: local_copy_max is a number of records from 0 to 2000000000, not '%s'\n",
                             args[i].mid(equals + 1).toLocal8Bit().constData());
                return 2;
            }
        }
        // The value is stored as typed, not the trimmed copy the checks used. A key given twice is
        // kept twice and written in that order. tls_ca reaches this point with no check of its
        // value.
        extra.append({key, args[i].mid(equals + 1)});
    }
    // No server name starts with '-': that is a mistyped or misplaced option.
    if (args.size() < 4 || args[1].startsWith(QLatin1Char('-')) || extra.size() + risk.size() != args.size() - 4) {
        std::fputs(text(USAGE).constData(), stderr);
        std::fputs(text(QT_TRANSLATE_NOOP("quorvel-settings", "Try 'quorvel-settings --help'.\n")).constData(), stderr);
        return 2;
    }

    QFile in;
    // Standard input is opened only now, so a faulty command line is reported without waiting for
    // a password.
    if (!in.open(stdin, QIODevice::ReadOnly)) {
        std::fputs(text(QT_TRANSLATE_NOOP("quorvel-settings", "quorvel-settings: cannot read the password from standard input\n")).constData(), stderr);
        return 1;
    }
    // Takes at most 4096 bytes of the first line. Every trailing CR and LF is removed, so files
    // with Windows line ends work too, but blanks belong to the password: "abc \r\n" gives "abc ".
    QByteArray line = in.readLine(4096);
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    // The input is taken as UTF-8 whatever the locale of the terminal.
    const QString password = QString::fromUtf8(line);

    // The other settings first: password_store decides where the password goes.
    const QString section = QStringLiteral("wkvx");
    // The && chain stops at the first failure, and the loops below then write nothing more;
    // settings written before it stay written.
    bool ok = write_setting(section, QStringLiteral("server"), args[1]) &&
              write_setting(section, QStringLiteral("dbname"), args[2]) &&
              write_setting(section, QStringLiteral("username"), args[3]);
    for (const auto &[key, value] : extra)
        ok = ok && write_setting(section, key, value);
    // The risk settings go to a section of their own, "alarms", apart from the connection
    // settings.
    for (const auto &[key, value] : risk)
        ok = ok && write_setting(QStringLiteral("alarms"), key, value);
    if (!ok) {
        std::fputs(QCoreApplication::translate("quorvel-settings", "quorvel-settings: cannot write %1\n").arg(settings_file_path()).toLocal8Bit().constData(), stderr);
        return 1;
    }
    // A notice may come with success as well as with failure, so it is shown in both cases. The
    // general message appears only when a failure brought no notice of its own.
    QString notice;
    ok = write_password(password, &notice);
    if (!notice.isEmpty())
        std::fprintf(stderr, "quorvel-settings: %s\n", notice.toLocal8Bit().constData());
    if (!ok) {
        if (notice.isEmpty())
            std::fputs(QCoreApplication::translate("quorvel-settings", "quorvel-settings: cannot write %1\n").arg(settings_file_path()).toLocal8Bit().constData(), stderr);
        return 1;
    }
    return 0;
}
