#include "shell/app.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    application.setOrganizationName(QStringLiteral("wquorvel"));
    CwinkvxApp app;
    app.InitInstance();
    return 0;
}
