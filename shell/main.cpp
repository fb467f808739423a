#include "shell/app.h"
#include "kit/platform.h"
#include "shell/cmdline.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // Before anything holds the password: no core file, no ptrace by other users.
    make_process_undumpable();
    // Help, version and bad options are answered before any display is opened.
    if (const std::optional<int> status = run_command_line(command_line_arguments(argc, argv), stdout, stderr))
        return *status;

    QApplication application(argc, argv);
    return run_window();
}
