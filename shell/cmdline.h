#pragma once
// The command line, handled before any window or display exists.
//
// Each command is one row of a table (see cmdline.cpp): its name, a summary,
// its options and the function that runs it. The program itself is the row
// with the empty name; "--help" lists the other rows.
#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <optional>
#include <vector>

// Exit statuses of the command line.
enum CommandLineStatus { EXIT_OK = 0, EXIT_FAILED = 1, EXIT_USAGE = 2 };

struct CommandOption {
    QString name;       // long name without the dashes: "out"
    QString value_name; // empty for a flag; otherwise the value's name in the help: "FILE.csv"
    QString help;
    bool optional = true; // the help marks it "(optional)"; the synopsis brackets it
};

// A command's options as given: name -> value ("" for a flag).
using CommandValues = QHash<QString, QString>;

struct Command {
    QString name; // empty: the program itself
    QString summary;
    std::vector<CommandOption> options;
    // Runs the command; returns its exit status.
    int (*run)(const CommandValues &values, std::FILE *out, std::FILE *err);
    // The synopsis of the options that are not optional, such as a choice
    // between two forms; empty: none.
    QString required = QString();
};

// "quorvel 1.001 beta": the version from the build.
QString program_version_line();

// The arguments after the program name, decoded from the locale's encoding.
QStringList command_line_arguments(int argc, char *argv[]);

// Handles the arguments. Returns the exit status when they ask for something
// other than the window (help, version, a command, a bad option); std::nullopt
// when the window should open. Qt's own display options are left for the window.
std::optional<int> run_command_line(const QStringList &arguments, std::FILE *out, std::FILE *err);
