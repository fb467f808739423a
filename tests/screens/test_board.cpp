// The bench board against the private server: its tiles and lines are the
// alarm run's, every text inside its box at the screens it is made for, the
// banner of a board that is not current, F11 and Escape, the board command
// and the main screen's alarm tile.
#include "db/session.h"
#include "draw/elements.h"
#include "kit/platform.h"
#include "kit/settings.h"
#include "kit/text.h"
#include "kit/translation.h"
#include "reports/alarms.h"
#include "reports/thresholds.h"
#include "shell/alarmwatch.h"
#include "shell/board.h"
#include "shell/cmdline.h"
#include "shell/dbprompt.h"
#include "shell/screen_tables.h"
#include "tests/support/cutproxy.h"
#include "tests/support/deadline.h"
#include "tests/support/mainwindow.h"
#include "tests/support/testsupport.h"

#include <QElapsedTimer>
#include <QImage>
#include <QTimer>

#include <mysql.h>

namespace {

// Its own database for each language, so that both runs can go at once.
const QByteArray DATABASE = qEnvironmentVariableIsEmpty("QUORVEL_TEST_LANG") ? "quorvel_t_board" : "quorvel_t_board_fr";

// A current test with its first `stamps` stage stamps, the last one
// `waited` seconds before the server's NOW() and the earlier ones an hour
// apart before it; sound short durations between them.
QByteArray waiting_test(const QByteArray &order, int stamps, int waited, const QByteArray &t12 = "0:00:01")
{
    QByteArray sql = "('" + order + "','S" + order + "','GLU'";
    for (int i = 0; i < 5; ++i) {
        if (i < stamps)
            sql += ",DATE_FORMAT(NOW() - INTERVAL " + QByteArray::number(waited + 3600 * (stamps - 1 - i)) +
                   " SECOND,'%Y-%m-%d %H:%i:%s')";
        else
            sql += ",''";
        if (i < 4)
            sql += i + 1 < stamps ? (i == 1 ? ",'" + t12 + "'" : ",'0:00:01'") : ",''";
    }
    return sql + ",'','','','')";
}

// Tests late at each stage (2, 2, 3 and 1 of them, one of stage 1 for a
// recorded duration) and one that is not late.
bool load_fixture()
{
    const QList<QByteArray> rows = {
        waiting_test("W0A", 1, 7200),  waiting_test("W0B", 1, 10800), waiting_test("W1A", 2, 5400),
        waiting_test("W2A", 3, 18000), waiting_test("W2B", 3, 5400),  waiting_test("W2C", 3, 4200),
        waiting_test("W3A", 4, 14400), waiting_test("D1", 5, 60, "2:30:00"), waiting_test("OK1", 1, 600),
    };
    QByteArray sql = "INSERT INTO `" + DATABASE + "`.reqtest_tat VALUES ";
    for (qsizetype i = 0; i < rows.size(); ++i)
        sql += (i ? "," : "") + rows[i];
    return fixture_exec("DELETE FROM `" + DATABASE + "`.reqtest_tat") && fixture_exec(sql);
}

QString texts_outside(const board_layout &b, QSize size)
{
    QStringList out;
    for (const board_text &t : b.texts) {
        if (t.text.isEmpty())
            continue;
        if (!t.box.contains(t.drawn) || !QRect(QPoint(0, 0), size).contains(t.box))
            out << QStringLiteral("'%1' (%2,%3 %4x%5) outside (%6,%7 %8x%9)")
                       .arg(t.text)
                       .arg(t.drawn.x()).arg(t.drawn.y()).arg(t.drawn.width()).arg(t.drawn.height())
                       .arg(t.box.x()).arg(t.box.y()).arg(t.box.width()).arg(t.box.height());
    }
    return out.join(QStringLiteral("; "));
}

// The texts of the board's lines: six a line after the column names.
QStringList line_texts(const board_layout &b, int line)
{
    int first = -1;
    for (size_t i = 0; i < b.texts.size(); ++i)
        if (b.texts[i].text == QCoreApplication::translate("board", "Threshold")) {
            first = int(i) + 1;
            break;
        }
    QStringList texts;
    for (int c = 0; c < 6 && first >= 0; ++c)
        texts << b.texts[size_t(first + line * 6 + c)].text;
    return texts;
}

bool has_text(const board_layout &b, const QString &text)
{
    for (const board_text &t : b.texts)
        if (t.text == text)
            return true;
    return false;
}

} // namespace

class TestBoard : public QObject {
    Q_OBJECT
    QDateTime clock_now;

private slots:
    void initTestCase()
    {
        // renders() again in French (QUORVEL_TEST_LANG=fr_FR.UTF-8): the
        // longer texts still in their boxes and large.
        const QString language = install_translations();
        if (!qEnvironmentVariableIsEmpty("QUORVEL_TEST_LANG"))
            QVERIFY2(language.startsWith(QLatin1String("fr")), qPrintable(language));
        QUORVEL_OPEN_TEST_DATABASE(DATABASE);
        set_message_box_handler([](const QString &, unsigned) { return int(IDIGNORE); });
        install_database_prompt(); // the window's prompt, answered Ignore as on the wall
    }

    void init()
    {
        clock_now = QDateTime(QDate(2026, 12, 16), QTime(14, 0));
        set_alarm_clock([this] { return clock_now; });
        for (int k = 0; k < 4; ++k)
            set_alarm_threshold(k, QStringLiteral("1:00:00"));
        set_alarm_own_thresholds(false);
        set_alarm_refresh_minutes(0);
        forget_listed_alarms();
        QVERIFY(load_fixture());
        if (!db_is_open())
            QVERIFY(connect_session(DATABASE));
    }

    void cleanup()
    {
        if (board_window *board = shown_board())
            delete board;
        set_alarm_clock({});
    }

    void renders_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1920x1080") << QSize(1920, 1080);
        QTest::newRow("1280x720") << QSize(1280, 720);
        QTest::newRow("1024x600") << QSize(1024, 600);
    }

    // Offscreen renders: the tiles count the run's late tests by stage, the
    // lines are the run's tests longest late first, every text lies in its
    // box, the type is large, nothing is bright.
    void renders()
    {
        QFETCH(QSize, size);
        board_window board(nullptr, false);
        board.resize(size);
        board.show();
        QVERIFY(QTest::qWaitForWindowExposed(&board));
        board.tick(); // the first run, unless the opening ran it already
        QVERIFY(last_alarm_run_time().isValid());
        const board_layout &b = board.layout();
        const std::vector<alarm_entry> &run = listed_alarms();
        QCOMPARE(int(run.size()), 8);
        const int tiles[4] = {2, 2, 3, 1};
        for (int k = 0; k < 4; ++k)
            QCOMPARE(b.tile_counts[k], tiles[k]);
        QCOMPARE(b.lines + b.more, 8);
        QCOMPARE(b.more, 0);
        for (int i = 0; i < b.lines; ++i) {
            const alarm_entry &e = run[size_t(i)];
            QCOMPARE(line_texts(b, i),
                     (QStringList{e.values.at(0), e.values.at(1), e.values.at(2), alarm_stage_text(e.stage),
                                  format_duration_seconds(uint64_t(e.late)), format_duration_seconds(uint64_t(e.threshold))}));
        }
        // Longest late first: W2A waits 5 h, then W3A 4 h, then W0B 3 h (the
        // server's clock has moved on since the fixture was written).
        QCOMPARE(line_texts(b, 0).mid(0, 4), (QStringList{"W2A", "SW2A", "GLU", QStringLiteral("2 \u2192 3")}));
        const QString waited = line_texts(b, 0).value(4);
        QVERIFY2(waited.startsWith(QStringLiteral("5:00:")) || waited.startsWith(QStringLiteral("5:01:")), qPrintable(waited));
        QCOMPARE(line_texts(b, 1).value(0), QStringLiteral("W3A"));
        // D1 is late for its recorded 2 h 30 from stage 1 to 2.
        const QStringList d1 = line_texts(b, 3);
        QCOMPARE(d1.mid(0, 1) + d1.mid(3), (QStringList{"D1", QStringLiteral("1 \u2192 2"), "2:30:00", "1:00:00"}));
        QVERIFY(has_text(b, QCoreApplication::translate("board", "Updated ") + QStringLiteral("14:00")));
        QVERIFY(b.banner.isEmpty());

        const QString outside = texts_outside(b, size);
        QVERIFY2(outside.isEmpty(), qPrintable(outside));
        if (size == QSize(1920, 1080)) {
            for (const board_text &t : b.texts)
                if (!t.text.isEmpty())
                    QVERIFY2(t.pixel_size >= 24, qPrintable(t.text + " " + QString::number(t.pixel_size)));
        }
        // Dark: no pixel near white anywhere.
        const QImage image = board.grab().toImage();
        QCOMPARE(image.size(), size);
        int brightest = 0;
        for (int y = 0; y < image.height(); y += 2)
            for (int x = 0; x < image.width(); x += 2)
                brightest = std::max(brightest, qGray(image.pixel(x, y)));
        QVERIFY2(brightest <= 215, qPrintable(QString::number(brightest)));
    }

    // More late tests than lines: as many as fit, then "and N more".
    void and_n_more()
    {
        QByteArray sql = "INSERT INTO `" + DATABASE + "`.reqtest_tat VALUES ";
        for (int i = 0; i < 60; ++i)
            sql += (i ? "," : "") + waiting_test("M" + QByteArray::number(i), 2, 4000 + i);
        QVERIFY(fixture_exec(sql));
        board_window board(nullptr, false);
        board.resize(1280, 720);
        QVERIFY(board.tick());
        const board_layout &b = board.layout();
        QVERIFY(b.lines > 5);
        QCOMPARE(b.lines + b.more, 68);
        QVERIFY(has_text(b, QStringLiteral("and %1 more").arg(b.more)));
        QCOMPARE(b.tile_counts[1], 62);
        const QString outside = texts_outside(b, QSize(1280, 720));
        QVERIFY2(outside.isEmpty(), qPrintable(outside));
    }

    // Not current: two refreshes missed (a failing statement), or the
    // connection lost; a refresh that works takes the banner away.
    void banner()
    {
        set_alarm_refresh_minutes(1);
        board_window board(nullptr, false);
        board.resize(1280, 720);
        QVERIFY(board.tick());
        QVERIFY(board.layout().banner.isEmpty());
        QVERIFY(fixture_exec("RENAME TABLE `" + DATABASE + "`.reqtest_tat TO `" + DATABASE + "`.reqtest_away"));
        clock_now = clock_now.addSecs(30);
        QVERIFY(!board.tick()); // not due
        clock_now = clock_now.addSecs(30);
        QVERIFY(board.tick()); // fails: one refresh missed
        QVERIFY(board.layout().banner.isEmpty());
        clock_now = clock_now.addSecs(60);
        QVERIFY(board.tick()); // fails again
        QCOMPARE(board.layout().banner, QStringLiteral("Not updated since 14:00"));
        QVERIFY(has_text(board.layout(), QStringLiteral("Not updated since 14:00")));
        QVERIFY(has_text(board.layout(), QStringLiteral("Updated 14:00")));
        // The list still shows what the last run found.
        QCOMPARE(board.layout().lines, 8);
        QVERIFY(fixture_exec("RENAME TABLE `" + DATABASE + "`.reqtest_away TO `" + DATABASE + "`.reqtest_tat"));
        clock_now = clock_now.addSecs(60);
        QVERIFY(board.tick());
        QVERIFY(board.layout().banner.isEmpty());
        QVERIFY(has_text(board.layout(), QStringLiteral("Updated 14:03")));

        // The connection cut under a refresh (the table held by another
        // session, the session's connection killed while it waits): the
        // prompt's Ignore leaves it lost, and the board says so at once.
        // (The session reopens a connection lost before any row once without
        // asking, and that reopened statement waits out the read timeout: a
        // short one here. Then it is cut too.)
        db_connect_options quick;
        quick.read_timeout = quick.write_timeout = 2;
        QCOMPARE(db_connect(test_server(), DATABASE, "root", "", quick), 0);
        QVERIFY(fixture_exec("LOCK TABLES `" + DATABASE + "`.reqtest_tat WRITE"));
        QTimer cutter;
        int cuts = 0;
        connect(&cutter, &QTimer::timeout, [&cuts] {
            if (cuts++ < 4 && db_busy())
                fixture_exec("KILL CONNECTION " + QByteArray::number(qulonglong(db_connection_id())));
        });
        cutter.start(300);
        clock_now = clock_now.addSecs(60);
        board.tick();
        cutter.stop();
        fixture_exec("UNLOCK TABLES");
        QCOMPARE(db_connection_state(), int(CONNECTION_LOST));
        QCOMPARE(board.layout().banner, QStringLiteral("Not updated since 14:03"));
        QVERIFY(board.layout().texts[1].text.contains(QStringLiteral("Connection lost")));
        QVERIFY(connect_session(DATABASE));
    }

    // Behind the proxy of tests/support/cut-proxy.py, two servers listed:
    // a refresh whose connection is cut in the middle of its rows, or whose
    // rows trickle (a byte every 0.5 s after 20 kB, timeout 3), moves to the
    // next server and lists every late test once, without a prompt; with the
    // trickling server alone, the refresh ends within twice the timeout and
    // the board says it missed it.
    void refresh_moves_on_data()
    {
        QTest::addColumn<QStringList>("mode");
        QTest::addColumn<bool>("next_server");
        QTest::newRow("cut after 100 kB, then the next server") << QStringList{"cut", "100000"} << true;
        QTest::newRow("trickle, then the next server") << QStringList{"trickle", "20000", "0.5"} << true;
        QTest::newRow("trickle, one server") << QStringList{"trickle", "20000", "0.5"} << false;
    }
    // The tests at risk get a tile of their own, amber, while the list
    // shows them: here one test of a code whose history (85 of 100 took 5 h
    // from stage 3) says it will miss its target.
    void risk_tile()
    {
        QByteArray history = "INSERT INTO `" + DATABASE + "`.hreqtest_tat VALUES ";
        for (int i = 1; i <= 100; ++i) {
            const QByteArray key = QByteArray::number(i);
            const QByteArray day = "DATE_FORMAT(NOW() - INTERVAL 1 DAY,'%Y-%m-%d %H:%i:%s')";
            history += (i > 1 ? "," : "") + QByteArray("(") + key + ",'H','HS','RSK'," + day + ",'0:10:00'," + day +
                       ",'0:10:00'," + day + ",'0:10:00'," + day + (i <= 15 ? ",'0:30:00'," : ",'5:00:00',") + day +
                       ",'1:00:00','1:00:00','1:00:00','1:00:00')";
        }
        QVERIFY(fixture_exec("DELETE FROM `" + DATABASE + "`.hreqtest_tat"));
        QVERIFY(fixture_exec(history));
        const auto ago = [](int s) {
            return "DATE_FORMAT(NOW() - INTERVAL " + QByteArray::number(s) + " SECOND,'%Y-%m-%d %H:%i:%s')";
        };
        QVERIFY(fixture_exec("INSERT INTO `" + DATABASE + "`.reqtest_tat VALUES ('R1','SR1','RSK'," + ago(3000) +
                             ",'0:10:00'," + ago(2400) + ",'0:10:00'," + ago(1800) + ",'0:10:00'," + ago(1200) +
                             ",'','','1:00:00','1:00:00','1:00:00','1:00:00')"));
        set_alarm_show_risk(true);
        board_window board(nullptr, false);
        board.resize(1280, 720);
        board.show();
        QVERIFY(QTest::qWaitForWindowExposed(&board));
        board.tick();
        QCOMPARE(int(listed_risks().size()), 1);
        const board_layout &b = board.layout();
        QVERIFY(b.risk_tile);
        QCOMPARE(b.risk_count, 1);
        QCOMPARE(int(listed_alarms().size()), 8); // the late ones as before
        const QString label = QCoreApplication::translate("board", "At risk");
        bool amber_count = false;
        for (size_t i = 0; i + 1 < b.texts.size(); ++i)
            if (b.texts[i].text == label && b.texts[i + 1].text == QStringLiteral("1"))
                amber_count = b.texts[i + 1].colour == QColor(0xFF, 0xB0, 0x00);
        QVERIFY(amber_count);
        const QString outside = texts_outside(b, QSize(1280, 720));
        QVERIFY2(outside.isEmpty(), qPrintable(outside));
        // Not shown: no tile.
        set_alarm_show_risk(false);
        board.tick();
        QVERIFY(!board.layout().risk_tile);
        set_alarm_show_risk(true);
        QVERIFY(fixture_exec("DELETE FROM `" + DATABASE + "`.hreqtest_tat"));
    }

    void refresh_moves_on()
    {
        QFETCH(QStringList, mode);
        QFETCH(bool, next_server);
        if (qEnvironmentVariableIsEmpty("QUORVEL_TEST_PORT"))
            QSKIP("no TCP port of the test server");
        constexpr int MANY = 3000; // about 600 kB of late tests
        QByteArray sql = "INSERT INTO `" + DATABASE + "`.reqtest_tat VALUES ";
        for (int i = 0; i < MANY; ++i)
            sql += (i ? "," : "") + waiting_test("M" + QByteArray::number(i), 2, 4000 + i);
        QVERIFY(fixture_exec(sql));
        const QByteArray server = "127.0.0.1:" + qgetenv("QUORVEL_TEST_PORT");
        cut_proxy proxy;
        QVERIFY(proxy.start(server, mode));
        db_connect_options quick;
        quick.read_timeout = quick.write_timeout = 3;
        quick.keepalive = 0;
        QCOMPARE(db_connect(proxy.server() + (next_server ? "," + server : QByteArray()), DATABASE, "root", "", quick),
                 0);
        static int prompts;
        prompts = 0;
        set_message_box_handler([](const QString &, unsigned) { return ++prompts, int(IDIGNORE); });
        set_alarm_refresh_minutes(1);
        board_window board(nullptr, false);
        board.resize(1280, 720);
        QElapsedTimer clock;
        clock.start();
        {
            const deadline guard(10000, proxy.killer()); // a broken bound fails below, not by a hang
            board.tick();
        }
        const qint64 took = clock.elapsed();
        QVERIFY2(proxy.output().contains(mode.first() == "cut" ? "cut 1" : "trickle 1"), proxy.output().constData());
        if (next_server) {
            QCOMPARE(prompts, 0);
            QCOMPARE(db_session().server, server);
            QCOMPARE(int(listed_alarms().size()), MANY + 8);
            QCOMPARE(board.layout().lines + board.layout().more, MANY + 8);
            QVERIFY(board.layout().banner.isEmpty());
            QVERIFY2(took < 8000, qPrintable(QString::number(took)));
        } else {
            QCOMPARE(prompts, 1); // answered Ignore, as on the wall
            QVERIFY2(took < 6500, qPrintable(QString::number(took)));
            QVERIFY(board.layout().texts[1].text.contains(QStringLiteral("Connection lost")));
        }
        set_message_box_handler([](const QString &, unsigned) { return int(IDIGNORE); });
        db_close();
        QVERIFY(connect_session(DATABASE));
    }

    // F11 on the alarm screen of the real window opens the board full
    // screen; Escape closes it. Elsewhere F11 does nothing.
    void f11_and_escape()
    {
        main_window_fixture window;
        QVERIFY(window.open());
        main_window_fixture::show_main_screen(false);
        QTest::keyClick(window.window.data(), Qt::Key_F11);
        QVERIFY(!shown_board());
        screen_machine().screen_state = SCREEN_ALARMS;
        screen_redraw();
        QTest::keyClick(window.window.data(), Qt::Key_F11);
        QPointer<board_window> board = shown_board();
        QVERIFY(board);
        QVERIFY(board->isFullScreen());
        QVERIFY(QTest::qWaitForWindowExposed(board));
        // Its first run, the one the alarm list shows too.
        QTRY_VERIFY(last_alarm_run_time().isValid());
        QCOMPARE(int(listed_alarms().size()), 8);
        QTest::keyClick(board, Qt::Key_Escape);
        QTRY_VERIFY(!board);
        QVERIFY(!shown_board());
        window.close();
    }

    // `quorvel board` through the command line entry of main: the stored
    // settings, full screen, the run shown, Escape ends it with status 0.
    void board_command()
    {
        QVERIFY(write_setting("wkvx", "server", QString::fromUtf8(test_server())));
        QVERIFY(write_setting("wkvx", "dbname", QString::fromUtf8(DATABASE)));
        QVERIFY(write_setting("wkvx", "username", "root"));
        QVERIFY(write_setting("board", "laboratory", QStringLiteral("Central laboratory")));
        for (int k = 0; k < 4; ++k)
            QVERIFY(write_setting("alarms", ALARM_KEYS[k], "1:00:00"));
        db_close();
        bool seen = false;
        QStringList shown;
        std::function<void()> look = [&] {
            board_window *board = shown_board();
            if (!board || !last_alarm_run_time().isValid()) {
                QTimer::singleShot(50, look);
                return;
            }
            seen = board->isFullScreen();
            for (const board_text &t : board->layout().texts)
                shown << t.text;
            QTest::keyClick(board, Qt::Key_Escape);
        };
        QTimer::singleShot(0, look);
        const std::optional<int> status = run_command_line({QStringLiteral("board")}, stdout, stderr);
        QCOMPARE(status, std::optional<int>(EXIT_OK));
        QVERIFY(seen);
        QVERIFY(shown.contains(QStringLiteral("Central laboratory")));
        QVERIFY(shown.contains(QStringLiteral("W2A")));
        QVERIFY(!db_is_open());
        QVERIFY(connect_session(DATABASE));
        write_setting("board", "laboratory", QString());
        set_message_box_handler([](const QString &, unsigned) { return int(IDIGNORE); });
    }

    // The main screen's "Alarms list" tile: nothing before a run, then the
    // late tests of the last run and its time, red while any is late.
    void main_screen_tile()
    {
        screen_element &tile = main_screen.children[3];
        QCOMPARE(tile.child_count, 2u);
        QVERIFY(alarm_tile_text(true).isNull() && alarm_tile_text(false).isNull());
        QCOMPARE(run_alarm_query(), 0);
        QCOMPARE(tile.children[0].text_source(), QStringLiteral("8 late \u00b7 14:00"));
        QCOMPARE(tile.children[0].colours, &colour_set_alarm);
        QVERIFY(tile.children[1].text_source().isNull());
        QVERIFY(fixture_exec("DELETE FROM `" + DATABASE + "`.reqtest_tat"));
        clock_now = clock_now.addSecs(300);
        QCOMPARE(run_alarm_query(), 0);
        QVERIFY(tile.children[0].text_source().isNull());
        QCOMPARE(tile.children[1].text_source(), QStringLiteral("0 late \u00b7 14:05"));
    }
};

QUORVEL_TEST_MAIN(TestBoard)
#include "test_board.moc"
