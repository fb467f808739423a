#include "shell/app.h"
#include "kit/platform.h"
#include "shell/cmdline.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    // Before anything holds the password: no core file, no ptrace by other users.
    make_process_undumpable();
    // Help, version and bad options are answered before any display is opened.
    if (const std::optional<int> status = run_command_line(command_line_arguments(argc, argv), stdout, stderr))
        return *status;

    // Qt ends the process (status 134) when no display can be opened.
    if (const QString why = display_unavailable_reason(argc, argv); !why.isEmpty()) {
        std::fputs(QCoreApplication::translate("display", "quorvel: the window needs a display: %1\n")
                       .arg(why)
                       .toLocal8Bit()
                       .constData(),
                   stderr);
        return EXIT_FAILED;
    }
    QApplication application(argc, argv);
    return run_window();
}
