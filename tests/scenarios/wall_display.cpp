// `quorvel board` on an X display of its own with no window manager, as a
// wall screen runs it alone: the board covers the whole screen and draws its
// run there. Run under xvfb-run with the xcb platform (tests/scenarios/CMakeLists.txt).
#include "reports/alarms.h"
#include "reports/thresholds.h"
#include "shell/board.h"
#include "shell/cmdline.h"
#include "tests/scenarios/scenario.h"

#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTest>
#include <QTimer>

namespace {

const QByteArray DATABASE = "quorvel_t_wall";

} // namespace

class TestWallDisplay : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        if (!test_server_available())
            QSKIP("no test server (QUORVEL_TEST_SOCKET)");
        QVERIFY(create_tat_database(DATABASE));
        // One test waiting two hours for stage 1.
        QVERIFY(fixture_exec("INSERT INTO `" + DATABASE +
                             "`.reqtest_tat VALUES ('O1','S1','GLU',DATE_FORMAT(NOW() - INTERVAL 2 HOUR,"
                             "'%Y-%m-%d %H:%i:%s'),'','','','','','','','','','','','')"));
        QVERIFY(scenario::write_settings(DATABASE, "root", ""));
        for (const char *key : ALARM_KEYS)
            QVERIFY(scenario::write_setting_line(QStringLiteral("alarms"), QString::fromLatin1(key),
                                                 QStringLiteral("1:00:00")));
    }

    void board_covers_the_screen()
    {
        QRect geometry, screen;
        QImage shown;
        std::function<void()> look = [&] {
            board_window *board = shown_board();
            if (!board || !board->isVisible() || !last_alarm_run_time().isValid()) {
                QTimer::singleShot(50, look);
                return;
            }
            geometry = board->geometry();
            screen = board->screen()->geometry();
            shown = board->grab().toImage();
            QTest::keyClick(board, Qt::Key_Escape);
        };
        QTimer::singleShot(0, look);
        const std::optional<int> status = run_command_line({QStringLiteral("board")}, stdout, stderr);
        QCOMPARE(status, std::optional<int>(0));
        QVERIFY(!screen.isEmpty());
        QCOMPARE(geometry, screen);
        QCOMPARE(shown.size(), screen.size());
        // The late test's red line is on it.
        bool red = false;
        for (int y = 0; y < shown.height() && !red; y += 2)
            for (int x = 0; x < shown.width() && !red; x += 2) {
                const QColor c = shown.pixelColor(x, y);
                red = c.red() > 200 && c.green() < 120 && c.blue() < 120;
            }
        QVERIFY(red);
    }
};

QUORVEL_TEST_MAIN(TestWallDisplay)
#include "wall_display.moc"
