// quorvel-settings: writes the connection settings of Quorvel for the current
// user, in the same store the application reads.
//
//   quorvel-settings SERVER DBNAME USERNAME < password
//
// The password is read from the first line of standard input, never from the
// command line, and stored protected.
#include "kit/settings.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // The application's own names, so that the settings land in its file.
    QCoreApplication::setOrganizationName(QStringLiteral("wquorvel"));
    QCoreApplication::setApplicationName(QStringLiteral("quorvel"));

    const QStringList args = QCoreApplication::arguments();
    if (args.size() == 2 && args[1] == QLatin1String("--path")) {
        std::printf("%s\n", qPrintable(settings_file_path()));
        return 0;
    }
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: quorvel-settings SERVER DBNAME USERNAME < password\n"
                             "       quorvel-settings --path\n");
        return 2;
    }

    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly)) {
        std::fprintf(stderr, "quorvel-settings: cannot read the password from standard input\n");
        return 1;
    }
    QByteArray line = in.readLine(4096);
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    const QString password = QString::fromUtf8(line);

    const QString section = QStringLiteral("wkvx");
    const bool ok = write_setting(section, QStringLiteral("server"), args[1]) &&
                    write_setting(section, QStringLiteral("dbname"), args[2]) &&
                    write_setting(section, QStringLiteral("username"), args[3]) &&
                    write_password(password);
    if (!ok) {
        std::fprintf(stderr, "quorvel-settings: cannot write %s\n", qPrintable(settings_file_path()));
        return 1;
    }
    return 0;
}
