/*
 * Turns the argument list into an exit status, or into no value when the window should open. One
 * static table, whose first row is the program itself, drives both halves: the parser looks up
 * options in it, and the help texts are built from the same rows. The parser picks a row by the
 * first argument, collects its options in a map of name to value, and then runs that row's
 * function or answers the program's own help and version. Translations have to be installed before
 * the table is first read, because its texts are translated once.
 */
#include "shell/cmdline.h"

#include "shell/board.h"
#include "shell/commandrun.h"
#include "shell/reportcmd.h"
#include "kit/translation.h"

#include <QCoreApplication>
#include <memory>
#include "reports/reportviews.h"

#include <QSet>

#include <algorithm>

#ifndef QUORVEL_VERSION_TEXT
#error "QUORVEL_VERSION_TEXT comes from the build"
#endif

namespace {

const QString PROGRAM = QStringLiteral("quorvel");

// Qt's own options of QGuiApplication and QApplication, given to the window.
const QSet<QString> QT_OPTIONS_WITH_VALUE = {
    QStringLiteral("platform"),   QStringLiteral("platformpluginpath"), QStringLiteral("platformtheme"),
    QStringLiteral("plugin"),     QStringLiteral("qwindowgeometry"),    QStringLiteral("qwindowicon"),
    QStringLiteral("qwindowtitle"), QStringLiteral("session"),          QStringLiteral("display"),
    QStringLiteral("geometry"),   QStringLiteral("title"),              QStringLiteral("icon"),
    QStringLiteral("style"),      QStringLiteral("stylesheet"),
};
// These take up one argument, the options above two. A name in the wrong set would make the parser
// swallow the next argument, or refuse the option's value as unexpected.
const QSet<QString> QT_FLAGS = {
    QStringLiteral("reverse"), QStringLiteral("widgetcount"), QStringLiteral("nograb"), QStringLiteral("dograb"),
};

void print(std::FILE *stream, const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
}

// Both texts go into one arg call, so a "%1" typed by the user and quoted in the message is not
// expanded again.
int usage_error(std::FILE *err, const QString &message)
{
    print(err, QCoreApplication::translate("cmdline", "%1: %2\nTry '%1 --help'.\n").arg(PROGRAM, message));
    return EXIT_USAGE;
}

const std::vector<Command> &commands();

// Shared by the help's left column and the synopsis: "--out FILE.csv|FILE.xlsx" for an option with
// a value, "--compare" for a flag.
QString option_column(const CommandOption &option)
{
    QString text = QStringLiteral("--") + option.name;
    if (!option.value_name.isEmpty())
        text += QLatin1Char(' ') + option.value_name;
    return text;
}

// The options' lines; a command's optional ones are marked "(optional)" (the
// program's own, help and version, are all optional and unmarked).
QString options_help(const std::vector<CommandOption> &options, bool marked)
{
    // The widest entry sets the column: beside "--from DD/MM/YYYY" (17 characters), "--to
    // DD/MM/YYYY" (15) is padded by two spaces.
    qsizetype width = 0;
    for (const CommandOption &option : options)
        width = std::max(width, option_column(option).size());
    QString text;
    for (const CommandOption &option : options)
        text += QStringLiteral("  %1  %2%3\n")
                    .arg(option_column(option).leftJustified(width),
                         marked && option.optional ? QCoreApplication::translate("cmdline", "(optional) ") : QString(), option.help);
    return text;
}

// Optional options are bracketed from the table; the others appear only through the row's
// hand-written required text, which can express a choice between two forms. A new option marked as
// not optional stays out of the synopsis until that text names it.
QString command_synopsis(const Command &command)
{
    QString text = PROGRAM + QLatin1Char(' ') + command.name;
    if (!command.required.isEmpty())
        text += QLatin1Char(' ') + command.required;
    for (const CommandOption &option : command.options)
        if (option.optional)
            text += QStringLiteral(" [") + option_column(option) + QLatin1Char(']');
    return text;
}

int show_program_help(const CommandValues &, std::FILE *out, std::FILE *)
{
    const Command &program = commands().front();
    QString text = QCoreApplication::translate("cmdline", "Usage: %1 [OPTION]\n").arg(PROGRAM);
    if (commands().size() > 1)
        text += QCoreApplication::translate("cmdline", "       %1 COMMAND [OPTION]...\n").arg(PROGRAM);
    text += QLatin1Char('\n') + program.summary + QCoreApplication::translate("cmdline", "\n\nOptions:\n") + options_help(program.options, false);
    if (commands().size() > 1) {
        text += QCoreApplication::translate("cmdline", "\nCommands:\n");
        for (auto it = commands().begin() + 1; it != commands().end(); ++it)
            text += QStringLiteral("  %1\n      %2\n").arg(command_synopsis(*it), it->summary);
        text += QCoreApplication::translate("cmdline", "\n'%1 COMMAND --help' describes a command's options.\n").arg(PROGRAM);
    }
    text += QCoreApplication::translate("cmdline", "\nQt's display options (-platform, -style, ...) are passed to the window.\n");
    print(out, text);
    return EXIT_OK;
}

int show_version(const CommandValues &, std::FILE *out, std::FILE *)
{
    print(out, program_version_line() + QLatin1Char('\n'));
    return EXIT_OK;
}

// Built on the first call and kept, so pointers into it stay valid. The program's row has to come
// first: the parser and the help take front() as the program and look for commands from the second
// row on. Its run function is null because the parser answers that row itself.
const std::vector<Command> &commands()
{
    static const std::vector<Command> table = {
        {QString(),
         QCoreApplication::translate("cmdline", "Watches the turnaround times of laboratory tests. Without options, opens the window."),
         {{QStringLiteral("help"), QString(), QCoreApplication::translate("cmdline", "show this help and exit")},
          {QStringLiteral("version"), QString(), QCoreApplication::translate("cmdline", "show the version and exit")}},
         nullptr},
        {QStringLiteral("report"),
         QCoreApplication::translate("cmdline", "Writes the date range report as CSV, with the stored connection settings."),
         {{QStringLiteral("from"), QStringLiteral("DD/MM/YYYY"), QCoreApplication::translate("cmdline", "first day of the range"), false},
          {QStringLiteral("to"), QStringLiteral("DD/MM/YYYY"), QCoreApplication::translate("cmdline", "last day of the range"), false},
          {QStringLiteral("range"), QStringLiteral("NAME"),
           QCoreApplication::translate("cmdline", "instead of --from and --to, a named range (workstation calendar): today, "
                          "yesterday, last-7-days and last-30-days (ending today), this-month (from its first "
                          "day to today), last-month (the whole month before)"),
           false},
          {QStringLiteral("by"), view_keys_text(QStringLiteral("|")),
           QCoreApplication::translate("cmdline", "one row per hour of stage 0 (default), per test code, per day, or per bin of the "
                          "global TAT")},
          {QStringLiteral("compare"), QString(),
           QCoreApplication::translate("cmdline", "add the columns \u0394 Median, \u0394 90th pct and \u0394 Within target against "
                          "the period of equal length just before")},
          {QStringLiteral("chart"), QStringLiteral("FILE.svg|FILE.png"), QCoreApplication::translate("cmdline", "also draw the chart of the view into FILE")},
          {QStringLiteral("chart-size"), QStringLiteral("WIDTHxHEIGHT"),
           QCoreApplication::translate("cmdline", "the chart's size in pixels (default 1200x800)")},
          {QStringLiteral("out"), QStringLiteral("FILE.csv|FILE.xlsx"), QCoreApplication::translate("cmdline", "write to FILE instead of the standard output: CSV, or a workbook with typed cells when FILE ends in .xlsx")}},
         run_report_command,
         QCoreApplication::translate("cmdline", "(--from DD/MM/YYYY --to DD/MM/YYYY | --range NAME)")},
        {QStringLiteral("alarms"),
         QCoreApplication::translate("cmdline", "Writes the current alarm list as CSV, with the stored thresholds and connection settings."),
         {{QStringLiteral("out"), QStringLiteral("FILE.csv|FILE.xlsx"), QCoreApplication::translate("cmdline", "write to FILE instead of the standard output: CSV, or a workbook with typed cells when FILE ends in .xlsx")}},
         run_alarms_command},
        {QStringLiteral("board"),
         QCoreApplication::translate("cmdline", "Shows the late tests full screen for the bench (needs a display; Escape ends it), with the "
                        "stored alarm and connection settings."),
         {},
         run_board_command},
        {QStringLiteral("risk-check"),
         QCoreApplication::translate("cmdline", "Replays the finished tests of a past range as if in progress and prints how well the tests "
                        "at risk were flagged: precision, recall, lead time, base rate (stored alarm settings)."),
         {{QStringLiteral("from"), QStringLiteral("DD/MM/YYYY"), QCoreApplication::translate("cmdline", "first day of the range"), false},
          {QStringLiteral("to"), QStringLiteral("DD/MM/YYYY"), QCoreApplication::translate("cmdline", "last day of the range"), false}},
         run_risk_check_command,
         QStringLiteral("--from DD/MM/YYYY --to DD/MM/YYYY")},
        // Further commands go here, each with its options and run function.
    };
    return table;
}

// Null when nothing matches. An empty name, which option_name gives for a positional argument,
// finds nothing, since no option in the table is nameless.
const CommandOption *find_option(const Command &command, const QString &name)
{
    for (const CommandOption &option : command.options)
        if (option.name == name)
            return &option;
    return nullptr;
}

// The long name of "--name", "--name=value" or Qt's "-name"; empty for anything else.
QString option_name(const QString &argument, bool single_dash_too)
{
    if (argument.startsWith(QLatin1String("--")) && argument.size() > 2)
        return argument.mid(2).section(QLatin1Char('='), 0, 0);
    if (single_dash_too && argument.startsWith(QLatin1Char('-')) && argument.size() > 1)
        return argument.mid(1);
    return QString();
}

} // namespace

QString program_version_line()
{
    return PROGRAM + QStringLiteral(" " QUORVEL_VERSION_TEXT);
}

// Also stores argv[0], which run_command_line hands to the application object it makes, so this
// has to be called first. With an argc of 0 the default path stays.
QStringList command_line_arguments(int argc, char *argv[])
{
    QStringList arguments;
    if (argc > 0)
        set_program_path(argv[0]);
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

std::optional<int> run_command_line(const QStringList &arguments, std::FILE *out, std::FILE *err)
{
    // The help and the usage messages in the user's language: an application
    // object for the translators while the arguments are read (a command
    // makes its own).
    std::unique_ptr<QCoreApplication> texts;
    // QCoreApplication keeps using argc and argv for as long as it lives, hence the statics. If an
    // application object already exists, it is used and texts stays null.
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char *argv[] = {command_program_path(), nullptr};
        texts = std::make_unique<QCoreApplication>(argc, argv);
    }
    install_translations();
    const Command *command = &commands().front();
    qsizetype i = 0;
    if (!arguments.isEmpty()) {
        // Only the first argument can name a command: in "--version report" the second word is
        // refused as unexpected. The search does not stop at a match, so names have to be unique;
        // of two equal ones the later row would win.
        for (auto it = commands().begin() + 1; it != commands().end(); ++it)
            if (arguments.front() == it->name) {
                command = &*it;
                i = 1;
            }
    }
    const bool program = command == &commands().front();

    CommandValues values;
    for (; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        const QString name = argument == QLatin1String("-h") ? QStringLiteral("help") : option_name(argument, false);
        // A command's help is answered as soon as it is reached, so nothing after it is checked,
        // while an error before it is reported instead. The program's own help is only noted in
        // values and answered once the whole list has been accepted.
        if (name == QLatin1String("help") && !program) {
            QString text = QCoreApplication::translate("cmdline", "Usage: %1\n\n%2\n").arg(command_synopsis(*command), command->summary);
            if (!command->options.empty())
                text += QCoreApplication::translate("cmdline", "\nOptions:\n") + options_help(command->options, true);
            print(out, text);
            return EXIT_OK;
        }
        if (const CommandOption *option = find_option(*command, name)) {
            QString value;
            // Only the first "=" separates, so "--out=a=b.csv" gives the value "a=b.csv". "--out="
            // gives an empty value, which is not refused here.
            const qsizetype equals = argument.indexOf(QLatin1Char('='));
            if (option->value_name.isEmpty()) {
                if (equals >= 0)
                    return usage_error(err, QCoreApplication::translate("cmdline", "option '--%1' takes no value").arg(name));
            } else if (equals >= 0) {
                value = argument.mid(equals + 1);
            } else if (i + 1 < arguments.size()) {
                // The next argument is taken whatever it looks like, so that "--out -" works; in
                // the same way "--out --compare" makes "--compare" the file name.
                value = arguments[++i];
            } else {
                return usage_error(err, QCoreApplication::translate("cmdline", "option '--%1' needs a value (%2)").arg(name, option->value_name));
            }
            // A repeated option replaces the earlier value, so the last one counts. A flag is
            // stored with an empty string, so test for it with contains, not by its value.
            values.insert(name, value);
            continue;
        }
        // Qt's options are accepted only without a command; after a command name they end in the
        // usage error below. They are stepped over and not stored.
        if (program) {
            const QString qt_name = option_name(argument, true);
            if (QT_FLAGS.contains(qt_name))
                continue;
            if (QT_OPTIONS_WITH_VALUE.contains(qt_name) && !argument.contains(QLatin1Char('='))) {
                // If the option is the last argument, i moves past the end and the loop stops; the
                // absent value is not reported here.
                ++i; // its value
                continue;
            }
        }
        if (argument.startsWith(QLatin1Char('-')) && argument.size() > 1)
            return usage_error(err, QCoreApplication::translate("cmdline", "unknown option '%1'").arg(argument));
        return usage_error(err, QCoreApplication::translate("cmdline", "unexpected argument '%1'").arg(argument));
    }

    if (!program) {
        // Has to happen before the command runs: command_run makes its QApplication only when no
        // application object exists, so with this one alive the command would be left with a plain
        // QCoreApplication.
        texts.reset();
        // Options marked as not optional are not checked for above, so a run function can't take
        // their presence in values for granted.
        return command->run(values, out, err);
    }
    // Help wins when both help and version are given, in either order.
    if (values.contains(QStringLiteral("help")))
        return show_program_help(values, out, err);
    if (values.contains(QStringLiteral("version")))
        return show_version(values, out, err);
    return std::nullopt;
}
