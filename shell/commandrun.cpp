/*
 * Gives a command what it needs to work without a window, and takes it down again afterwards: an
 * offscreen application object, a filter on Qt's messages, and a handler that turns message boxes
 * into lines on the error stream. In between, the command connects and writes its rows as CSV or
 * as a workbook; failures are said on that stream and come back as false or EXIT_FAILED.
 */
#include "shell/commandrun.h"

#include "shell/connect.h"
#include "shell/dbprompt.h"
#include "db/session.h"
#include "kit/csv.h"
#include "kit/outfile.h"
#include "kit/platform.h"
#include "kit/translation.h"
#include "kit/workbook.h"

#include <QApplication>

#include <csignal>

namespace {

// The argv arrays of the application objects point into this array's buffer and are filled once,
// so the path has to be set before the first of them is made and left alone afterwards.
QByteArray &program_path()
{
    static QByteArray path = "quorvel";
    return path;
}

// Qt's own notes (a missing runtime folder, fonts) are no concern of a
// command's user: only its critical messages reach stderr.
void critical_messages_only(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fputs((message + QLatin1Char('\n')).toLocal8Bit().constData(), stderr);
}

} // namespace

void set_program_path(const char *path)
{
    if (path && *path)
        program_path() = path;
}

command_run::command_run(const QString &name, std::FILE *err) : m_name(name), m_err(err)
{
    // No display: the application object only for the settings, texts and fonts.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    m_previous_handler = qInstallMessageHandler(critical_messages_only);
    // A reader that went away (a pipe, a FIFO) is a failed write said with
    // its reason, not a silent end by the signal.
    std::signal(SIGPIPE, SIG_IGN);
    static int argc = 1;
    static char *argv[] = {command_program_path(), nullptr};
    // If an application object already exists, m_application stays null and the organization name
    // is left as it is.
    if (!QCoreApplication::instance()) {
        m_application = std::make_unique<QApplication>(argc, argv);
        QCoreApplication::setOrganizationName(QStringLiteral("wquorvel"));
    }
    install_translations();
    // The handler captures this, so it must not outlive the object: the destructor clears it.
    set_message_box_handler([this](const QString &text, unsigned) {
        say(text);
        return int(IDIGNORE);
    });
    install_database_prompt();
}

// The session is closed while message boxes can still be said on err. The message filter is lifted
// last, so it also covers the end of the application object.
command_run::~command_run()
{
    if (db_is_open())
        db_close();
    set_message_box_handler({});
    m_application.reset();
    qInstallMessageHandler(m_previous_handler);
}

char *command_program_path()
{
    return program_path().data();
}

void command_error(std::FILE *err, const QString &name, const QString &text)
{
    std::fputs(QCoreApplication::translate("commandrun", "quorvel %1: %2\n").arg(name, text).toLocal8Bit().constData(), err);
}

void command_run::say(const QString &text) const
{
    command_error(m_err, m_name, text);
}

bool command_run::connect() const
{
    if (connect_stored() == 0)
        return true;
    say(QCoreApplication::translate("commandrun", "can't connect (%1)").arg(last_error_text()));
    return false;
}

int command_run::write_rows(const QList<QStringList> &rows, const QList<QStringList> &shown_rows,
                            const QString &sheet, const QString &path, std::FILE *out) const
{
    if (path.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive)) {
        QString reason;
        // The header is the first of rows; an empty list has none, and front() must not be called
        // on it.
        if (!write_workbook(path, sheet, shown_rows, rows.isEmpty() ? QStringList() : rows.front(), &reason)) {
            say(QCoreApplication::translate("commandrun", "can't write %1 (%2)").arg(path, reason));
            return EXIT_FAILED;
        }
        return EXIT_OK;
    }
    return write_csv(rows, path, out);
}

int command_run::write_csv(const QList<QStringList> &rows, const QString &path, std::FILE *out) const
{
    QByteArray csv;
    for (const QStringList &row : rows)
        csv += csv_line(row);
    if (path.isEmpty() || path == QLatin1String("-")) {
        QString reason;
        if (!write_stream(out, csv, &reason)) {
            say(QCoreApplication::translate("command_run", "can't write the standard output (%1)").arg(reason));
            return EXIT_FAILED;
        }
        return EXIT_OK;
    }
    output_file file(path);
    // The tests stop at the first failure, so a short write never reaches commit.
    if (!file.open_for_writing() || file.write(csv) != csv.size() || !file.commit()) {
        say(QCoreApplication::translate("commandrun", "can't write %1 (%2)").arg(path, file.error()));
        return EXIT_FAILED;
    }
    return EXIT_OK;
}
