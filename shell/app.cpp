#include "shell/app.h"

#include "reports/alarms.h"
#include "reports/thresholds.h"
#include "shell/alarmwatch.h"
#include "shell/maindlg.h"
#include "kit/translation.h"

#include <QApplication>

bool CwinkvxApp::InitInstance()
{
    load_alarm_thresholds();
    load_alarm_options();
    load_alarm_watch_settings();
    {
        // The block destroys the dialog before the thresholds are saved.
        CwinkvxDlg dialog;
        dialog.exec();
    }
    save_alarm_thresholds();
    return false;
}

int run_window()
{
    // The application name stays Qt's default: the executable's base name.
    QApplication::setOrganizationName(QStringLiteral("wquorvel"));
    // The launcher entry io.github.quorvel.Quorvel.desktop: the desktop ties the window to it.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.quorvel.Quorvel"));
    install_translations();
    CwinkvxApp app;
    app.InitInstance();
    return 0;
}
