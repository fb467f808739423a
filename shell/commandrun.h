#pragma once
// What the commands that read the database share: the application object
// without a display, the connection from the stored settings, CSV output.
#include "shell/cmdline.h"

#include <QList>
#include <QtGlobal>
#include <QStringList>

#include <memory>

class QApplication;

// The program's path (argv[0]), for the application object of a command: its
// base name names the settings file, as for the window.
void set_program_path(const char *path);
// That path, as argv[0] of a command's application object.
char *command_program_path();

// "quorvel NAME: text" on err.
void command_error(std::FILE *err, const QString &name, const QString &text);

// One run of a command "quorvel NAME": the application object (offscreen, the
// window's settings) while it lasts; a failing statement's prompt is said on
// err and answered with Ignore. The session is closed at the end.
class command_run {
public:
    command_run(const QString &name, std::FILE *err);
    ~command_run();
    command_run(const command_run &) = delete;
    command_run &operator=(const command_run &) = delete;

    // "quorvel NAME: text" on err.
    void say(const QString &text) const;
    // Connects with the stored settings; false (said on err) when refused.
    bool connect() const;
    // Writes the rows as CSV to the file at path (output_file: a regular file
    // replaced whole, or left as it was on any failure; a FIFO or device
    // written in place), or to out when path is empty or "-". EXIT_OK, or
    // EXIT_FAILED said on err with the reason.
    int write_csv(const QList<QStringList> &rows, const QString &path, std::FILE *out) const;
    // To a path ending in .xlsx (any case) a workbook of shown_rows (the
    // texts for people, typed by the columns of rows' English header), named
    // sheet; else write_csv of rows.
    int write_rows(const QList<QStringList> &rows, const QList<QStringList> &shown_rows, const QString &sheet,
                   const QString &path, std::FILE *out) const;

private:
    QString m_name;
    std::FILE *m_err;
    std::unique_ptr<QApplication> m_application;
    QtMessageHandler m_previous_handler = nullptr;
};
