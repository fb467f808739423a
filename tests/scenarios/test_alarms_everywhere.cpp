// A technician in Europe/Paris whose laboratory stamps its tests in Paris
// time, on a server that may run in another zone: the alarm list counts the
// waits in the stamps' zone (chosen on the alarm screen), a late test that
// appears while the technician works on the report screen changes the title
// and sends the desktop notice (to a notification service on a private
// session bus) within one refresh interval, the main screen's count follows,
// and the list with its chosen order is there again on coming back.
#include "tests/scenarios/scenario.h"

#include "gridview/gridctrl.h"
#include "kit/settings.h"
#include "kit/text.h"
#include "reports/alarms.h"
#include "shell/alarmwatch.h"
#include "tests/support/privatekeyring.h"

#include <QComboBox>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QLineEdit>
#include <QTimeZone>
#include <QWidget>

namespace {
const QByteArray DATABASE = "quorvel_scenario_everywhere";
const QByteArray USER = "scenario_everywhere";
const QByteArray PASSWORD = "everywhere-reader-1";
const QByteArray ZONE = "Europe/Paris";

// A current test waiting at stage 1 since `seconds` ago by the workstation's
// wall clock (Europe/Paris), whatever the server's zone.
bool insert_waiting(const QByteArray &order, int seconds)
{
    const QDateTime stamp = QDateTime::currentDateTime().addSecs(-seconds);
    return fixture_exec("INSERT INTO `" + DATABASE + "`.reqtest_tat VALUES ('" + order + "','S" + order +
                        "','GLU','2000-01-01 00:00:00','0:00:01','" +
                        stamp.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toLatin1() +
                        "','','','','','','','','','','')");
}

int row_of(const QString &order)
{
    const CGridCtrl *grid = scenario::grid();
    for (int r = 1; grid && r < grid->GetRowCount(); ++r)
        if (scenario::cell(r, ALARM_ORDER_COLUMN) == order)
            return r;
    return -1;
}

int64_t waited_seconds(const QString &order)
{
    int64_t seconds = -1;
    const int r = row_of(order);
    if (r < 0 || !duration_seconds(scenario::cell(r, ALARM_WAITING_COLUMN), &seconds))
        return -1;
    return seconds;
}

// Picks the stamps' time zone in its dialog by typing it.
void choose_zone(const QString &name)
{
    scenario::on_next_dialog([name](QWidget *dialog) {
        auto *combo = dialog->findChild<QComboBox *>();
        QVERIFY(combo && combo->lineEdit());
        scenario::type_into(combo->lineEdit(), name);
        scenario::press_button(dialog, QStringLiteral("OK"));
    });
}

} // namespace

// The desktop's notification service, as seen on the bus: it records calls.
class notification_service : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    QStringList received; // "summary: body"
public slots:
    uint Notify(const QString &, uint, const QString &, const QString &summary, const QString &body,
                const QStringList &, const QVariantMap &, int)
    {
        received << summary + QStringLiteral(": ") + body;
        return uint(received.size());
    }
};

class TestAlarmsEverywhere : public QObject {
    Q_OBJECT
    private_keyring bus;
    notification_service notices;

private slots:
    void initTestCase()
    {
        if (!test_server_available())
            QSKIP("no test server (QUORVEL_TEST_SOCKET)");
        QCOMPARE(QTimeZone::systemTimeZoneId(), ZONE);
        const QString started = bus.start_bus();
        QVERIFY2(started.isEmpty(), qPrintable(started));
        QDBusConnection service = QDBusConnection::connectToBus(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"),
                                                                QStringLiteral("notification-service"));
        QVERIFY(service.isConnected());
        QVERIFY(service.registerService(QStringLiteral("org.freedesktop.Notifications")));
        QVERIFY(service.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &notices,
                                       QDBusConnection::ExportAllSlots));
        QVERIFY(create_tat_database(DATABASE));
        QVERIFY(insert_waiting("W1", 90 * 60 + 5));
        QVERIFY(insert_waiting("W2", 40 * 60)); // not late
        QVERIFY(scenario::create_reader(DATABASE, USER, PASSWORD));
        QVERIFY(scenario::write_settings(DATABASE, USER, PASSWORD));
        QVERIFY(scenario::write_setting_line(QStringLiteral("alarms"), QStringLiteral("refresh"), QStringLiteral("1")));
        qputenv("QUORVEL_TEST_REFRESH_MINUTE", "2");
        QVERIFY(scenario::log_statements());
    }

    void late_tests_found_on_every_screen()
    {
        scenario::run([this] {
            QVERIFY(scenario::connect());
            scenario::window()->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(scenario::window()));
            QVERIFY(scenario::click_text(QStringLiteral("Alarms list")));
            QVERIFY(scenario::wait_until([] { return scenario::grid() != nullptr; }));
            // The stamps' zone: the workstation's by default; the server's
            // clock chosen, then the laboratory's zone by name.
            QVERIFY2(scenario::texts().contains(QStringLiteral("Stamps' time: Europe/Paris")),
                     qPrintable(scenario::texts().join(" | ")));
            choose_zone(QStringLiteral("server"));
            QVERIFY(scenario::click_text(QStringLiteral("Stamps' time: Europe/Paris")));
            QVERIFY(scenario::wait_until(
                [] { return scenario::texts().contains(QStringLiteral("Stamps' time: the server's clock")); }));
            QCOMPARE(read_setting("alarms", "stamp_time_zone", ""), QStringLiteral("server"));
            choose_zone(QStringLiteral("Europe/Paris"));
            QVERIFY(scenario::click_text(QStringLiteral("Stamps' time: the server's clock")));
            QVERIFY(scenario::wait_until(
                [] { return scenario::texts().contains(QStringLiteral("Stamps' time: Europe/Paris")); }));
            QCOMPARE(read_setting("alarms", "stamp_time_zone", ""), QStringLiteral("Europe/Paris"));
            // The technician looks at the list (the dialogs took the focus).
            scenario::window()->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(scenario::window()));
            const int notices_before = last_alarm_notice().given;

            QVERIFY(scenario::click_text(QStringLiteral("GO")));
            QVERIFY(scenario::wait_until([] { return row_of("W1") > 0; }));
            QCOMPARE(row_of("W2"), -1);
            // Found while looked at: no notice, no count.
            QCOMPARE(last_alarm_notice().given, notices_before);
            QCOMPARE(scenario::window()->windowTitle(), QStringLiteral("Quorvel"));
            const int64_t wait = waited_seconds("W1");
            QVERIFY2(wait >= 90 * 60 + 5 && wait < 90 * 60 + 60, qPrintable(QString::number(wait)));
            // The list ordered by its codes, descending.
            QVERIFY(scenario::click_cell(0, ALARM_ORDER_COLUMN));
            QVERIFY(scenario::click_cell(0, ALARM_ORDER_COLUMN));

            // On the report screen: a test becomes late, the title and the
            // notice come within the interval (two seconds, and the run).
            QVERIFY(scenario::click_text(QStringLiteral("\u2191")));
            QVERIFY(scenario::wait_until([] { return !scenario::text_containing(QStringLiteral("1 late \u00b7 ")).isEmpty(); }));
            QVERIFY(scenario::click_text(QStringLiteral("Date range report")));
            QVERIFY(scenario::wait_until([] { return scenario::texts().contains(QStringLiteral("GO")); }));
            const int before = int(notices.received.size());
            QCOMPARE(scenario::window()->windowTitle(), QStringLiteral("Quorvel"));
            QVERIFY(insert_waiting("W3", 2 * 3600));
            QVERIFY(scenario::wait_until(
                [] { return scenario::window()->windowTitle() == QStringLiteral("Quorvel - 1 new alarm"); }, 5000));
            QVERIFY(scenario::wait_until([&] { return notices.received.size() > before; }, 2000));
            QCOMPARE(notices.received.last(), QStringLiteral("1 new alarm: W3 GLU"));

            // The main screen's count follows.
            QVERIFY(scenario::click_text(QStringLiteral("\u2191")));
            QVERIFY(scenario::wait_until([] { return !scenario::text_containing(QStringLiteral("2 late \u00b7 ")).isEmpty(); }));

            // The list again, at once, in the order chosen; looked at.
            scenario::clear_statements();
            QVERIFY(scenario::click_text(QStringLiteral("Alarms list")));
            QVERIFY(scenario::wait_until([] { return scenario::grid() != nullptr; }));
            QCOMPARE(scenario::grid()->GetRowCount(), 3);
            QCOMPARE(scenario::cell(1, ALARM_ORDER_COLUMN), QStringLiteral("W3"));
            QCOMPARE(scenario::cell(2, ALARM_ORDER_COLUMN), QStringLiteral("W1"));
            QVERIFY(!scenario::text_containing(QStringLiteral("Updated ")).isEmpty());
            QTest::mouseMove(scenario::surface(), QPoint(20, 20));
            QVERIFY(scenario::wait_until(
                [] { return scenario::window()->windowTitle() == QStringLiteral("Quorvel"); }, 3000));
        });
    }
};

QUORVEL_TEST_MAIN(TestAlarmsEverywhere)
#include "test_alarms_everywhere.moc"
