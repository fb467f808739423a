// Waits counted in the stamps' own time zone, whatever the server's: a
// primary started in UTC and its replica started in the workstation's zone
// (Europe/Paris, set for this test) list the same tests with the same waits;
// "server" gives the server's own figures; a wait across a daylight-saving
// change is real elapsed time; the sanity line; the replica's line on the
// alarm screen and the board, on while it is stopped.
#include "tests/support/panes.h"
#include "tests/support/privateserver.h"
#include "tests/support/testsupport.h"

#include "db/session.h"
#include "kit/settings.h"
#include "kit/text.h"
#include "reports/alarms.h"
#include "reports/thresholds.h"
#include "shell/alarmwatch.h"
#include "shell/board.h"
#include "shell/screen_tables.h"
#include "shell/screens.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

namespace {

const QByteArray DATABASE = "quorvel_t_stampzones";
const QByteArray WORKSTATION_ZONE = "Europe/Paris";

QByteArray session_value(const QByteArray &sql)
{
    QByteArray value;
    db_execute(sql,
               [](void *user, int count, char **values) {
                   if (count > 0 && values[0])
                       *static_cast<QByteArray *>(user) = values[0];
                   return 0;
               },
               &value);
    return value;
}

// A test waiting at stage 1 since `stamp1` (stage 0 an hour earlier, its
// recorded duration short), or with timdiff01 `duration` and no wait.
QByteArray waiting_row(const QByteArray &order, const QByteArray &stamp1)
{
    return "('" + order + "','S" + order + "','GLU','2000-01-01 00:00:00','0:00:01','" + stamp1 +
           "','','','','','','','','','','')";
}

QByteArray wall(const QDateTime &when)
{
    return when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toLatin1();
}

} // namespace

class TestStampZones : public QObject {
    Q_OBJECT
    QTemporaryDir temp;
    private_server utc_server{temp.filePath(QStringLiteral("utc"))};
    private_server local_server{temp.filePath(QStringLiteral("local"))};
    QDateTime clock_now;
    qint64 present = 0; // the servers' held clock, seconds since 1970
    CGridCtrl *grid = nullptr;

    bool connect_to(const private_server &server)
    {
        if (db_is_open())
            db_close();
        if (db_connect(server.socket(), DATABASE, "root", "") != 0) {
            qWarning("connect: %s", qPrintable(last_error_text()));
            return false;
        }
        return db_execute("SET TIMESTAMP=" + QByteArray::number(present), nullptr, nullptr).done();
    }

    // reqtest_tat on the primary, then on the replica once it has caught up.
    void load(const QList<QByteArray> &rows)
    {
        QByteArray sql = "DELETE FROM " + DATABASE + ".reqtest_tat;";
        if (!rows.isEmpty())
            sql += "INSERT INTO " + DATABASE + ".reqtest_tat VALUES " + rows.join(',') + ";";
        QVERIFY(utc_server.exec(sql));
        QVERIFY(connect_to(utc_server));
        const QByteArray position = session_value("SELECT @@gtid_binlog_pos");
        QVERIFY(connect_to(local_server));
        QCOMPARE(session_value("SELECT MASTER_GTID_WAIT('" + position + "',30)"), QByteArray("0"));
    }

    // The listed rows as the screen shows them.
    QList<QStringList> listed(const private_server &server)
    {
        if (!connect_to(server))
            return {};
        if (press_alarm_go() != 0)
            qWarning("run: %s", qPrintable(alarm_status_text()));
        QList<QStringList> rows = grid_rows(grid);
        return rows;
    }

    QString waiting_of(const QString &order)
    {
        for (int r = 1; r < grid->GetRowCount(); ++r)
            if (grid->GetItemText(r, ALARM_ORDER_COLUMN) == order)
                return grid->GetItemText(r, ALARM_WAITING_COLUMN);
        return QStringLiteral("not listed");
    }

    void set_thresholds(const QString &t)
    {
        for (int k = 0; k < 4; ++k)
            set_alarm_threshold(k, t);
    }

private slots:
    void initTestCase()
    {
        QCOMPARE(QTimeZone::systemTimeZoneId(), WORKSTATION_ZONE);
        QVERIFY(temp.isValid());
        utc_server.binlog = true;
        qputenv("TZ", "UTC");
        const bool started = utc_server.start();
        qputenv("TZ", WORKSTATION_ZONE);
        QVERIFY(started);
        QFile schema(QStringLiteral(QUORVEL_FIXTURES "/schema.sql"));
        QVERIFY(schema.open(QIODevice::ReadOnly));
        QVERIFY(utc_server.exec("CREATE DATABASE " + DATABASE + " CHARACTER SET utf8mb4; USE " + DATABASE + "; " +
                                schema.readAll()));
        QVERIFY(local_server.start_replica_of(utc_server));
        present = QDateTime::currentSecsSinceEpoch();
        // The two servers' clocks: UTC, and the workstation's zone.
        QVERIFY(connect_to(utc_server));
        QCOMPARE(session_value("SELECT TIMESTAMPDIFF(SECOND,UTC_TIMESTAMP(),NOW())"), QByteArray("0"));
        QVERIFY(connect_to(local_server));
        const int offset = QTimeZone(WORKSTATION_ZONE).offsetFromUtc(QDateTime::fromSecsSinceEpoch(present));
        QCOMPARE(session_value("SELECT TIMESTAMPDIFF(SECOND,UTC_TIMESTAMP(),NOW())"), QByteArray::number(offset));
        clock_now = QDateTime(QDate(2027, 1, 5), QTime(14, 0));
        set_watch_clock([this] { return clock_now; });
    }

    void cleanupTestCase()
    {
        set_watch_clock({});
        if (db_is_open())
            db_close();
        local_server.stop();
        utc_server.stop();
    }

    void init()
    {
        present = QDateTime::currentSecsSinceEpoch();
        set_alarm_stamp_zone_setting(QString());
        set_thresholds(QStringLiteral("1:00:00"));
        forget_listed_alarms();
        screen_machine().screen_state = SCREEN_ALARMS;
        grid = open_pane(4);
        QVERIFY(grid);
    }

    void cleanup()
    {
        remove_pane(result_pane_element(4));
        screen_machine().screen_state = SCREEN_MAIN;
    }

    // Stamps written in the workstation's wall-clock time: the same list,
    // waits and "Alarm time" from the server in UTC and the one in the
    // workstation's zone; "server" gives each server's own figures (an hour
    // short on the one in UTC, as the statement counted before).
    void same_list_in_both_zones()
    {
        const QDateTime here = QDateTime::fromSecsSinceEpoch(present, QTimeZone(WORKSTATION_ZONE));
        const QByteArray z1 = wall(here.addSecs(-(90 * 60 + 5)));
        load({waiting_row("Z1", z1), waiting_row("Z2", wall(here.addSecs(-40 * 60))),
              waiting_row("Z3", wall(here.addSecs(-(3 * 3600 + 59)))),
              "('Z4','SZ4','GLU','2000-01-01 00:00:00','2:00:00','2000-01-01 02:00:00','','','','','','','','','','')"});
        const QList<QStringList> in_utc = listed(utc_server);
        QCOMPARE(waiting_of("Z1"), QStringLiteral("1:30:05"));
        QCOMPARE(waiting_of("Z2"), QStringLiteral("not listed"));
        QCOMPARE(waiting_of("Z3"), QStringLiteral("3:00:59"));
        QCOMPARE(in_utc.size(), 4); // the header and Z3, Z1, Z4
        QCOMPARE(alarm_stamps_note(), QString());
        forget_listed_alarms();
        const QList<QStringList> in_zone = listed(local_server);
        QCOMPARE(in_zone, in_utc);

        // The server's own clock: the figures of TIMESTAMPDIFF(.., NOW()).
        set_alarm_stamp_zone_setting(QStringLiteral("server"));
        set_thresholds(QStringLiteral("0:10:00"));
        for (const private_server *server : {&utc_server, &local_server}) {
            forget_listed_alarms();
            listed(*server);
            const QByteArray before = session_value("SELECT TIMESTAMPDIFF(SECOND,'" + z1 + "',NOW())");
            QCOMPARE(waiting_of("Z1"), format_duration_seconds(before.toULongLong()));
            QCOMPARE(waiting_of("Z1"),
                     server == &utc_server ? QStringLiteral("0:30:05") : QStringLiteral("1:30:05"));
        }
    }

    // A wait across a change of the zone's offset is real elapsed time,
    // also where the wall-clock difference is shorter than the threshold.
    void across_daylight_saving_data()
    {
        QTest::addColumn<QByteArray>("present"); // UTC
        QTest::addColumn<QByteArray>("stamp");   // Europe/Paris
        QTest::addColumn<QString>("threshold");
        QTest::addColumn<QString>("waiting");
        // 00:45 UTC to 01:30 UTC (01:45 CET to 03:30 CEST: 1:45 on the wall).
        QTest::newRow("spring, listed") << QByteArray("2026-03-29 01:30:00") << QByteArray("2026-03-29 01:45:00")
                                        << "0:40:00" << "0:45:00";
        QTest::newRow("spring, not late") << QByteArray("2026-03-29 01:30:00") << QByteArray("2026-03-29 01:45:00")
                                          << "0:50:00" << "not listed";
        // 23:45 UTC to 02:30 UTC (01:45 CEST to 03:30 CET: 1:45 on the wall).
        QTest::newRow("autumn, listed") << QByteArray("2026-10-25 02:30:00") << QByteArray("2026-10-25 01:45:00")
                                        << "2:30:00" << "2:45:00";
        // The repeated hour: its earlier pass (00:30 UTC).
        QTest::newRow("autumn, repeated hour") << QByteArray("2026-10-25 02:30:00")
                                               << QByteArray("2026-10-25 02:30:00") << "1:00:00" << "2:00:00";
    }

    void across_daylight_saving()
    {
        QFETCH(QByteArray, present);
        QFETCH(QByteArray, stamp);
        QFETCH(QString, threshold);
        QFETCH(QString, waiting);
        this->present = stamp_wall_time(present).toSecsSinceEpoch();
        set_alarm_stamp_zone_setting(QString::fromLatin1(WORKSTATION_ZONE));
        set_thresholds(threshold);
        load({waiting_row("D1", stamp)});
        listed(utc_server);
        QCOMPARE(waiting_of("D1"), waiting);
    }

    // A stamp an hour ahead of the present read in the stamps' zone is said;
    // sound stamps are not.
    void sanity_line_data()
    {
        QTest::addColumn<bool>("on_utc_server");
        QTest::addColumn<QString>("zone");
        QTest::addColumn<int>("stamp_ago"); // seconds before the present, workstation's time; -1: none recent
        QTest::addColumn<QString>("line");
        const QString hour_ahead =
            QStringLiteral("Stamps are 1 h ahead of the server's clock: check the stamps' time zone");
        QTest::newRow("workstation's zone") << true << "" << 60 << "";
        QTest::newRow("named zone") << true << "Europe/Paris" << 60 << "";
        QTest::newRow("UTC named for Paris stamps") << true << "UTC" << 60 << hour_ahead;
        QTest::newRow("server in UTC") << true << "server" << 60 << hour_ahead;
        QTest::newRow("server in the workstation's zone") << false << "server" << 60 << "";
        QTest::newRow("server in UTC, old stamps only")
            << true << "server" << -1
            << "The server's clock is 1 h behind this workstation's: check the stamps' time zone";
        QTest::newRow("unknown zone") << true << "Mars/Olympus" << 60
                                      << "Unknown stamps' time zone \"Mars/Olympus\": this workstation's zone "
                                         "(Europe/Paris) is used";
    }

    void sanity_line()
    {
        QFETCH(bool, on_utc_server);
        QFETCH(QString, zone);
        QFETCH(int, stamp_ago);
        QFETCH(QString, line);
        const QDateTime here = QDateTime::fromSecsSinceEpoch(present, QTimeZone(WORKSTATION_ZONE));
        load({waiting_row("N1", stamp_ago < 0 ? QByteArray("2020-01-01 10:00:00") : wall(here.addSecs(-stamp_ago)))});
        set_alarm_stamp_zone_setting(zone);
        listed(on_utc_server ? utc_server : local_server);
        QCOMPARE(alarm_stamps_note(), line);
        // On the alarm screen, under the grid in the alarm colour, and on the board.
        const screen_element &warning = alarm_screen.children[13];
        QCOMPARE(warning.colours, &colour_set_alarm);
        QCOMPARE(warning.text_source(), line);
        QCOMPARE(lay_out_board(QSize(1280, 720), clock_now).warning, line);
        // The setting as stored and as the screen names it.
        load_alarm_options();
        QCOMPARE(alarm_stamp_zone_setting(), zone);
    }

    // Read from a replica that does not replicate, the list may miss tests:
    // both screens say so until it replicates again.
    void replica_stopped()
    {
        load({waiting_row("R1", "2020-01-01 10:00:00")});
        QVERIFY(connect_to(local_server));
        QCOMPARE(press_alarm_go(), 0);
        QCOMPARE(alarm_freshness_text(), QString());
        // Its lag beside the time of the run, on the alarm screen and the board.
        QCOMPARE(alarm_screen.children[10].text_source(), QStringLiteral("Updated 14:00 \u00b7 Replica, 0 s behind"));
        bool lag_shown = false;
        for (const board_text &t : lay_out_board(QSize(1920, 1080), clock_now).texts)
            lag_shown = lag_shown || t.text == QStringLiteral("Replica, 0 s behind");
        QVERIFY(lag_shown);
        QVERIFY(local_server.exec("STOP REPLICA"));
        QCOMPARE(press_alarm_go(), 0);
        const QString line = QStringLiteral("Replica not replicating since 14:00: late tests may be missing");
        QCOMPARE(alarm_freshness_text(), line);
        QCOMPARE(alarm_screen.children[13].text_source(), line);
        QCOMPARE(alarm_screen.children[11].text_source(), QString()); // the legend gives way
        const board_layout board = lay_out_board(QSize(1280, 720), clock_now);
        QCOMPARE(board.warning, line);
        bool drawn = false;
        for (const board_text &t : board.texts)
            drawn = drawn || t.text == line;
        QVERIFY(drawn);
        // Still stopped a minute later: since when it was first found so.
        clock_now = clock_now.addSecs(60);
        QCOMPARE(press_alarm_go(), 0);
        QCOMPARE(alarm_freshness_text(), line);
        QVERIFY(local_server.exec("START REPLICA"));
        QTRY_VERIFY_WITH_TIMEOUT((press_alarm_go(), alarm_freshness_text().isEmpty()), 15000);
        QCOMPARE(lay_out_board(QSize(1280, 720), clock_now).warning, QString());
        QVERIFY(!alarm_screen.children[11].text_source().isEmpty());
        // The primary is no replica: no line.
        QVERIFY(connect_to(utc_server));
        QCOMPARE(press_alarm_go(), 0);
        QCOMPARE(alarm_freshness_text(), QString());
    }

    // A replica that lags by more than the refresh interval (a second here:
    // refresh off, a refresh minute of one second) says so too.
    void replica_behind()
    {
        clock_now = QDateTime(QDate(2027, 1, 5), QTime(14, 10, 30));
        qputenv("QUORVEL_TEST_REFRESH_MINUTE", "1");
        load_alarm_watch_settings();
        set_alarm_refresh_minutes(0);
        QVERIFY(local_server.exec("STOP REPLICA; CHANGE MASTER TO MASTER_DELAY=3600; START REPLICA"));
        QVERIFY(utc_server.exec("INSERT INTO " + DATABASE + ".reqtest_tat VALUES " +
                                waiting_row("R2", "2020-01-01 10:00:00")));
        QVERIFY(connect_to(local_server));
        QTRY_VERIFY_WITH_TIMEOUT((press_alarm_go(), alarm_freshness_text().startsWith(QStringLiteral("Replica 0:00:"))),
                                 15000);
        QVERIFY2(alarm_freshness_text().endsWith(QStringLiteral(" behind since 14:10: late tests may be missing")),
                 qPrintable(alarm_freshness_text()));
        QCOMPARE(lay_out_board(QSize(1280, 720), clock_now).warning, alarm_freshness_text());
        QVERIFY(local_server.exec("STOP REPLICA; CHANGE MASTER TO MASTER_DELAY=0; START REPLICA"));
        QTRY_VERIFY_WITH_TIMEOUT((press_alarm_go(), alarm_freshness_text().isEmpty()), 15000);
        qunsetenv("QUORVEL_TEST_REFRESH_MINUTE");
        load_alarm_watch_settings();
    }
};

QUORVEL_TEST_MAIN(TestStampZones)
#include "test_stampzones.moc"
