#include "shell/alarmwatch.h"

#include "db/session.h"
#include "draw/surface.h"
#include "gridview/gridctrl.h"
#include "kit/platform.h"
#include "kit/settings.h"
#include "reports/alarms.h"
#include "shell/board.h"
#include "shell/maindlg.h"
#include "shell/screens.h"

#include <QApplication>
#include <QIcon>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>

#ifdef QUORVEL_HAVE_DBUS
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#endif

namespace {

const QString ALARMS_SECTION = QStringLiteral("alarms");
constexpr int REFRESH_CHOICES[] = {0, 1, 2, 5, 10, 15};
constexpr int TICK_MS = 1000;

struct watch_state {
    int refresh_minutes = 0;
    int minute_seconds = 60; // a refresh minute (shortened for scenario tests)
    bool sound = false;
    // The list the times below belong to (a new visit starts a new list).
    const CGridCtrl *list = nullptr;
    QDateTime since;   // last run on the list, or when it was first seen
    QDateTime updated; // last completed run on the list
    bool looking = false; // the user looked at the list at the last check
    alarm_notice notice;
    QPointer<QTimer> timer;
    QSystemTrayIcon *tray = nullptr;
};

watch_state &watch()
{
    static watch_state w;
    return w;
}

QDateTime now()
{
    return alarm_clock_now();
}

const CGridCtrl *alarm_list()
{
    if (screen_machine().screen_state != SCREEN_ALARMS)
        return nullptr;
    const CGridCtrl *grid = panes().current_grid;
    return grid && grid->GetDlgCtrlID() == 1004 ? grid : nullptr;
}

// Follows the list shown: a new list has not been run or updated yet.
void follow(const CGridCtrl *list)
{
    watch_state &w = watch();
    if (list && list != w.list) {
        w.list = list;
        w.since = now();
        w.updated = QDateTime();
    }
}

bool looking_at_list()
{
    QWidget *main = main_window();
    return main && main->isActiveWindow() && screen_machine().screen_state == SCREEN_ALARMS;
}

void show_title()
{
    if (QWidget *main = main_window())
        main->setWindowTitle(main_window_title());
}

// The desktop message: the tray when there is one, else the notification
// service of the session bus when it runs; nothing otherwise.
void desktop_message(const QString &title, const QString &text)
{
    watch_state &w = watch();
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        if (!w.tray) {
            w.tray = new QSystemTrayIcon(QIcon(QStringLiteral(":/icon.png")), qApp);
            w.tray->setToolTip(QCoreApplication::translate("alarmwatch", "Quorvel"));
            w.tray->show();
        }
        w.tray->showMessage(title, text, QSystemTrayIcon::Warning);
        return;
    }
#ifdef QUORVEL_HAVE_DBUS
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QString service = QStringLiteral("org.freedesktop.Notifications");
    if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(service))
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/Notifications"),
                                                       service, QStringLiteral("Notify"));
    call << QStringLiteral("Quorvel") << 0u << QString() << title << text << QStringList() << QVariantMap()
         << -1;
    bus.call(call, QDBus::NoBlock);
#endif
}

void announce(const alarm_run_summary &run)
{
    watch_state &w = watch();
    if (run.added <= 0)
        return;
    if (looking_at_list()) {
        alarm_list_looked_at();
        return;
    }
    show_title();
    QString text = run.tests.join(QStringLiteral(", "));
    if (run.added > run.tests.size())
        text += QCoreApplication::translate("alarmwatch", " and %1 more").arg(run.added - run.tests.size());
    const QString title = run.added == 1 ? QCoreApplication::translate("alarmwatch", "1 new alarm")
                                         : QCoreApplication::translate("alarmwatch", "%1 new alarms").arg(run.added);
    w.notice.given++;
    w.notice.text = title + QStringLiteral(": ") + text;
    w.notice.sound = w.sound;
    desktop_message(title, text);
    if (w.sound)
        QApplication::beep();
}

int read_minutes(const QString &text)
{
    bool ok = false;
    const int minutes = text.toInt(&ok);
    for (int choice : REFRESH_CHOICES)
        if (ok && minutes == choice)
            return minutes;
    return 0;
}

} // namespace

void set_watch_clock(watch_clock clock)
{
    set_alarm_clock(std::move(clock));
}

int alarm_refresh_minutes()
{
    return watch().refresh_minutes;
}

void set_alarm_refresh_minutes(int minutes)
{
    watch().refresh_minutes = read_minutes(QString::number(minutes));
    report_settings_saved(
        write_setting(ALARMS_SECTION, QStringLiteral("refresh"), QString::number(watch().refresh_minutes)));
}

int next_refresh_minutes(int minutes)
{
    const int n = int(std::size(REFRESH_CHOICES));
    for (int i = 0; i < n; ++i)
        if (REFRESH_CHOICES[i] == minutes)
            return REFRESH_CHOICES[(i + 1) % n];
    return REFRESH_CHOICES[0];
}

bool alarm_sound_enabled()
{
    return watch().sound;
}

void set_alarm_sound_enabled(bool on)
{
    watch().sound = on;
    report_settings_saved(
        write_setting(ALARMS_SECTION, QStringLiteral("sound"), on ? QStringLiteral("1") : QStringLiteral("0")));
}

int refresh_minute_seconds()
{
    return watch().minute_seconds;
}

void load_alarm_watch_settings()
{
    watch_state &w = watch();
    // For scenario tests only: QUORVEL_TEST_REFRESH_MINUTE=N (1 to 60) makes a
    // refresh minute last N seconds.
    bool ok = false;
    const int seconds = qEnvironmentVariableIntValue("QUORVEL_TEST_REFRESH_MINUTE", &ok);
    w.minute_seconds = ok && seconds >= 1 && seconds <= 60 ? seconds : 60;
    w.refresh_minutes = read_minutes(read_setting(ALARMS_SECTION, QStringLiteral("refresh"), QStringLiteral("0")));
    w.sound = read_setting(ALARMS_SECTION, QStringLiteral("sound"), QStringLiteral("0")) == QLatin1String("1");
}

int press_alarm_go()
{
    follow(alarm_list());
    set_wait_cursor();
    const int rc = run_alarm_query();
    if (rc == -4)
        return rc; // another run is under way
    watch_state &w = watch();
    const CGridCtrl *list = alarm_list();
    follow(list);
    w.since = now();
    if (rc == 0 && list)
        w.updated = w.since;
    announce(last_alarm_run());
    // Tests that left the list leave the count with them.
    show_title();
    return rc;
}

bool alarm_refresh_tick()
{
    watch_state &w = watch();
    const CGridCtrl *list = alarm_list();
    // The board, when shown, runs the list's refreshes itself.
    if (!list || !db_is_open() || w.refresh_minutes <= 0 || alarm_query_running() || shown_board())
        return false;
    // A dialog or menu open above the main window (the main window itself
    // runs modally and does not count).
    const QWidget *modal = QApplication::activeModalWidget();
    if ((modal && modal != main_window()) || QApplication::activePopupWidget())
        return false;
    follow(list);
    if (w.since.secsTo(now()) < qint64(w.refresh_minutes) * refresh_minute_seconds())
        return false;
    press_alarm_go();
    restore_cursor(); // nobody pressed anything: no wait cursor left behind
    // Redraw the screen (the labels) the way a screen event does.
    if (main_window())
        invalidate_surface();
    return true;
}

void start_alarm_watch(QWidget *main)
{
    watch_state &w = watch();
    if (w.timer || !main)
        return;
    w.timer = new QTimer(main);
    QObject::connect(w.timer, &QTimer::timeout, [] { alarm_refresh_tick(); });
    w.timer->start(TICK_MS);
}

QString alarm_updated_label()
{
    const watch_state &w = watch();
    const CGridCtrl *list = alarm_list();
    if (!list || list != w.list || !w.updated.isValid())
        return QString("");
    return QCoreApplication::translate("alarmwatch", "Updated ") + w.updated.toString(QStringLiteral("HH:mm"));
}

QString alarm_tile_text(bool late)
{
    const QDateTime ran = last_alarm_run_time();
    const int n = int(listed_alarms().size());
    if (!ran.isValid() || (n > 0) != late)
        return QString();
    return QCoreApplication::translate("alarmwatch", "%1 late \u00b7 %2").arg(n).arg(ran.toString(QStringLiteral("HH:mm")));
}

QString alarm_refresh_label()
{
    const int minutes = watch().refresh_minutes;
    if (minutes <= 0)
        return QCoreApplication::translate("alarmwatch", "Refresh off");
    return QCoreApplication::translate("alarmwatch", "Refresh every %1 min").arg(minutes);
}

QString own_thresholds_label()
{
    return (alarm_own_thresholds() ? QStringLiteral("\u2611 ") : QStringLiteral("\u2610 ")) +
           QCoreApplication::translate("alarmwatch", "Use each test's own thresholds");
}

int new_alarm_count()
{
    return unseen_alarm_count();
}

QString main_window_title()
{
    const int n = unseen_alarm_count();
    if (n <= 0)
        return QCoreApplication::translate("alarmwatch", "Quorvel");
    return n == 1 ? QCoreApplication::translate("alarmwatch", "Quorvel - 1 new alarm") : QCoreApplication::translate("alarmwatch", "Quorvel - %1 new alarms").arg(n);
}

void alarm_list_looked_at()
{
    watch_state &w = watch();
    const bool looking = looking_at_list();
    const bool begins = looking && !w.looking;
    w.looking = looking;
    if (!looking)
        return;
    const int unseen = unseen_alarm_count();
    alarms_looked_at(now(), begins);
    if (unseen > 0)
        show_title();
}

const alarm_notice &last_alarm_notice()
{
    return watch().notice;
}
