#include "shell/reportcmd.h"

#include "db/connect.h"
#include "db/session.h"
#include "kit/csv.h"
#include "kit/platform.h"
#include "reports/report.h"

#include <QApplication>
#include <QDate>
#include <QSaveFile>

#include <memory>

namespace {

QByteArray &program_path()
{
    static QByteArray path = "quorvel";
    return path;
}

void say(std::FILE *err, const QString &text)
{
    std::fputs(QStringLiteral("quorvel report: %1\n").arg(text).toLocal8Bit().constData(), err);
}

// A date as the report reads it: dd/mm/yyyy of a real day.
bool report_date(const QString &text)
{
    return QDate::fromString(text, QStringLiteral("dd/MM/yyyy")).isValid();
}

} // namespace

void set_program_path(const char *path)
{
    if (path && *path)
        program_path() = path;
}

int run_report_command(const CommandValues &values, std::FILE *out, std::FILE *err)
{
    const QString from = values.value(QStringLiteral("from"));
    const QString to = values.value(QStringLiteral("to"));
    const QString by = values.value(QStringLiteral("by"), QStringLiteral("hour"));
    if (!report_date(from)) {
        say(err, QStringLiteral("--from needs a date DD/MM/YYYY, not '%1'").arg(from));
        return EXIT_USAGE;
    }
    if (!report_date(to)) {
        say(err, QStringLiteral("--to needs a date DD/MM/YYYY, not '%1'").arg(to));
        return EXIT_USAGE;
    }
    if (by != QLatin1String("hour") && by != QLatin1String("test")) {
        say(err, QStringLiteral("--by takes hour or test, not '%1'").arg(by));
        return EXIT_USAGE;
    }

    // No display: the application object only for the settings, texts and
    // fonts. A failing statement is said on stderr, never asked about.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char *argv[] = {program_path().data(), nullptr};
    std::unique_ptr<QApplication> application;
    if (!QCoreApplication::instance()) {
        application = std::make_unique<QApplication>(argc, argv);
        QCoreApplication::setOrganizationName(QStringLiteral("wquorvel"));
    }
    set_message_box_handler([err](const QString &text, unsigned) {
        say(err, text);
        return int(IDIGNORE);
    });

    int status = EXIT_OK;
    if (connect_stored() != 0) {
        say(err, QStringLiteral("can't connect (%1)").arg(last_error_text()));
        status = EXIT_FAILED;
    } else {
        report_from_text() = from;
        report_to_text() = to;
        if (run_date_range_report() != 0) {
            say(err, report_status_text().isEmpty() ? QStringLiteral("the report did not complete")
                                                     : report_status_text());
            status = EXIT_FAILED;
        } else {
            QByteArray csv;
            for (const QStringList &row : report_rows(by == QLatin1String("test") ? REPORT_BY_TEST : REPORT_BY_HOUR))
                csv += csv_line(row);
            const QString path = values.value(QStringLiteral("out"));
            if (path.isEmpty()) {
                std::fwrite(csv.constData(), 1, size_t(csv.size()), out);
                std::fflush(out);
            } else {
                QSaveFile file(path);
                if (!file.open(QIODevice::WriteOnly) || file.write(csv) != csv.size() || !file.commit()) {
                    say(err, QStringLiteral("can't write %1 (%2)").arg(path, file.errorString()));
                    status = EXIT_FAILED;
                }
            }
        }
        db_close();
    }
    set_message_box_handler({});
    return status;
}
