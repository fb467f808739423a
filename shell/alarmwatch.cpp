#include "shell/alarmwatch.h"

#include "db/session.h"
#include "draw/surface.h"
#include "gridview/gridctrl.h"
#include "kit/painting.h"
#include "kit/platform.h"
#include "kit/settings.h"
#include "kit/text.h"
#include "kit/waiting.h"
#include "reports/alarms.h"
#include "shell/board.h"
#include "shell/maindlg.h"
#include "shell/screens.h"

#include <QApplication>
#include <QCoreApplication>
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
    QDateTime since;        // last run, or when the connection was first seen open
    bool was_open = false;  // the connection was open at the last tick
    QDateTime stale_since;  // the replica was first found stopped or behind
    QString freshness;      // the replica's line after the last run
    QString tile;           // the main screen's alarm tile at the last tick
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

QString translated(const char *text)
{
    return QCoreApplication::translate("alarms", text);
}

// Seconds of the refresh interval: the setting, a minute when it is off.
qint64 interval_seconds()
{
    return qint64(watch().refresh_minutes > 0 ? watch().refresh_minutes : 1) * watch().minute_seconds;
}

// With each run: the replica's status read again, its line made.
void read_freshness()
{
    watch_state &w = watch();
    if (!db_is_open()) {
        w.freshness.clear();
        return;
    }
    db_read_replica_lag();
    if (db_statement_cancelled())
        return; // not read: the last line stands
    const db_session_t &s = db_session();
    const bool stale = s.replica && (!s.replicating || s.replica_seconds > interval_seconds());
    if (!stale) {
        w.stale_since = QDateTime();
        w.freshness.clear();
        return;
    }
    if (!w.stale_since.isValid())
        w.stale_since = s.replicating ? now().addSecs(-s.replica_seconds) : now();
    const QString since = w.stale_since.toString(QStringLiteral("HH:mm"));
    w.freshness = s.replicating ? translated(QT_TRANSLATE_NOOP("alarms", "Replica %1 behind since %2: late tests may be missing"))
                                      .arg(format_duration_seconds(uint64_t(s.replica_seconds)), since)
                                : translated(QT_TRANSLATE_NOOP("alarms", "Replica not replicating since %1: late tests may be missing")).arg(since);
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

// Only an exact choice passes: "5" gives 5, while "7" or text that is no number gives 0, which is
// off.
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
    // Goes through the same filter as the stored text, so 7 is held and saved as 0. The held value
    // changes first and applies even if the write fails.
    watch().refresh_minutes = read_minutes(QString::number(minutes));
    report_settings_saved(
        write_setting(ALARMS_SECTION, QStringLiteral("refresh"), QString::number(watch().refresh_minutes)));
}

// Steps round the table: 5 gives 10, and 15 at index 5 wraps to index 0. A value not in the table
// also gives 0.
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
    if (alarm_query_running())
        return -4; // another run is under way
    set_wait_cursor();
    // The replica's status first: once the run has settled its list, no
    // other statement follows.
    if (alarm_threshold_fault() == 0)
        read_freshness();
    const int rc = run_alarm_query();
    if (rc == -4)
        return rc;
    watch_state &w = watch();
    w.since = now();
    announce(last_alarm_run());
    // Tests that left the list leave the count with them.
    show_title();
    return rc;
}

bool alarm_refresh_tick()
{
    watch_state &w = watch();
    // The main screen's count says its age as it grows old, with nobody
    // pressing anything.
    const QString tile = alarm_tile_text(true) + alarm_tile_text(false);
    if (tile != w.tile) {
        w.tile = tile;
        if (main_window() && screen_machine().screen_state == SCREEN_MAIN && !painting_now())
            invalidate_surface();
    }
    if (!db_is_open()) {
        w.was_open = false;
        return false;
    }
    // The interval counts from the connection.
    if (!w.was_open || !w.since.isValid()) {
        w.was_open = true;
        w.since = now();
        return false;
    }
    // The board, when shown, runs the list's refreshes itself; another
    // statement (a page, a count, an order read ahead) or a wait that is not
    // a statement's (the report reading the local copy) goes first.
    if (w.refresh_minutes <= 0 || alarm_query_running() || shown_board() || db_busy() || db_background_running() ||
        wait_display_active() || painting_now())
        return false;
    // A dialog or menu open above the main window (the main window itself
    // runs modally and does not count).
    const QWidget *modal = QApplication::activeModalWidget();
    if ((modal && modal != main_window()) || QApplication::activePopupWidget())
        return false;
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
    // A second call while the timer lives does nothing, so there is one tick a second.
    if (w.timer || !main)
        return;
    w.timer = new QTimer(main);
    QObject::connect(w.timer, &QTimer::timeout, [] { alarm_refresh_tick(); });
    w.timer->start(TICK_MS);
}

QString alarm_updated_label()
{
    const QDateTime updated = last_alarm_run_time();
    if (!updated.isValid())
        return QString("");
    return QCoreApplication::translate("alarmwatch", "Updated ") + updated.toString(QStringLiteral("HH:mm"));
}

QString alarm_tile_text(bool late)
{
    const QDateTime ran = last_alarm_run_time();
    const int n = int(listed_alarms().size());
    if (!ran.isValid() || (n > 0) != late)
        return QString();
    QString text = QCoreApplication::translate("alarmwatch", "%1 late \u00b7 %2").arg(n).arg(ran.toString(QStringLiteral("HH:mm")));
    // Older than two intervals: how old.
    const qint64 age = ran.secsTo(now());
    if (age > 2 * interval_seconds())
        text += age >= 3600 ? translated(QT_TRANSLATE_NOOP("alarms", " (%1 h %2 min ago)")).arg(age / 3600).arg(age % 3600 / 60)
                            : translated(QT_TRANSLATE_NOOP("alarms", " (%1 min ago)")).arg(age / 60);
    return text;
}

QString alarm_freshness_text()
{
    return db_is_open() ? watch().freshness : QString();
}

QString alarm_warning_text()
{
    QStringList lines;
    const QString note = alarm_stamps_note();
    if (!note.isEmpty())
        lines << note;
    const QString risk = alarm_risk_note();
    if (!risk.isEmpty())
        lines << risk;
    const QString fresh = alarm_freshness_text();
    if (!fresh.isEmpty())
        lines << fresh;
    return lines.join(QStringLiteral(" \u00b7 "));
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

QString show_risk_label()
{
    return (alarm_show_risk() ? QStringLiteral("\u2611 ") : QStringLiteral("\u2610 ")) +
           QCoreApplication::translate("alarmwatch", "Show tests at risk");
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
    // Stored even when the user is not looking; otherwise the next visit would not count as the
    // beginning of a new look.
    w.looking = looking;
    if (!looking)
        return;
    // Read before the alarms are marked as looked at, since that clears the count; the title is
    // rewritten only if it had something to drop.
    const int unseen = unseen_alarm_count();
    alarms_looked_at(now(), begins);
    if (unseen > 0)
        show_title();
}

const alarm_notice &last_alarm_notice()
{
    return watch().notice;
}
