#include "shell/app.h"

#include "reports/thresholds.h"
#include "shell/maindlg.h"

bool CwinkvxApp::InitInstance()
{
    load_alarm_thresholds();
    {
        CwinkvxDlg dialog;
        dialog.exec();
    }
    save_alarm_thresholds();
    return false;
}
