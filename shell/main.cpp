#include "shell/app.h"
#include "kit/platform.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // Before anything holds the password: no core file, no ptrace by other users.
    make_process_undumpable();
    QApplication application(argc, argv);
    // The application name stays Qt's default: the executable's base name.
    application.setOrganizationName(QStringLiteral("wquorvel"));
    CwinkvxApp app;
    app.InitInstance();
    return 0;
}
