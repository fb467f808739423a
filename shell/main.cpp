#include "shell/app.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    // The application name stays Qt's default: the executable's base name.
    application.setOrganizationName(QStringLiteral("wquorvel"));
    CwinkvxApp app;
    app.InitInstance();
    return 0;
}
