// `quorvel board` on an X display of its own with no window manager, as a
// wall screen runs it alone: the board covers the whole screen and draws its
// run there. On the same display, the window's export loses its connection
// (behind the proxy of tests/support/cut-proxy.py): the prompt and the final
// box stand above the export's progress window and are answered by real X
// input (xdotool), which reaches only what is on top and has the focus.
// Run under xvfb-run with the xcb platform (tests/scenarios/CMakeLists.txt).
#include "db/session.h"
#include "reports/alarms.h"
#include "reports/thresholds.h"
#include "shell/board.h"
#include "shell/cmdline.h"
#include "tests/scenarios/scenario.h"
#include "tests/support/cutproxy.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <memory>

#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTest>
#include <QStandardPaths>
#include <QTimer>

namespace {

const QByteArray DATABASE = "quorvel_t_wall";
const QByteArray BASE_EXPORT_DATABASE = "quorvel_t_wall_export";
constexpr int EXPORT_ROWS = 20000;

// The window of the program on top at the centre of w, as the X server
// stacks them.
QWidget *on_top_at(QWidget *w)
{
    return QApplication::topLevelAt(w->mapToGlobal(w->rect().center()));
}

// Real X input: xdotool with these arguments.
bool x_input(const QStringList &arguments)
{
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

} // namespace

class TestWallDisplay : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        if (!test_server_available())
            QSKIP("no test server (QUORVEL_TEST_SOCKET)");
    }

    void board_covers_the_screen()
    {
        QVERIFY(create_tat_database(DATABASE));
        // One test waiting two hours for stage 1.
        QVERIFY(fixture_exec("INSERT INTO `" + DATABASE +
                             "`.reqtest_tat VALUES ('O1','S1','GLU',DATE_FORMAT(NOW() - INTERVAL 2 HOUR,"
                             "'%Y-%m-%d %H:%i:%s'),'','','','','','','','','','','','')"));
        QVERIFY(scenario::write_settings(DATABASE, "root", ""));
        for (const char *key : ALARM_KEYS)
            QVERIFY(scenario::write_setting_line(QStringLiteral("alarms"), QString::fromLatin1(key),
                                                 QStringLiteral("1:00:00")));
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

    // The export's reading is cut; the prompt comes (one server). Answered
    // Retry by the Enter key, the export is read again from the start and the
    // file holds every row once; answered Ignore by a click on its button,
    // "Reading the rows to export failed." comes above everything and takes
    // Enter. Each time, the box is what the X server shows on top, also once
    // the progress window has had time to appear.
    void export_prompt_above_its_progress_data()
    {
        QTest::addColumn<bool>("retry");
        QTest::newRow("Retry by Enter") << true;
        QTest::newRow("Ignore by a click, then the final box") << false;
    }
    void export_prompt_above_its_progress()
    {
        QFETCH(bool, retry);
        // Each row in a database and file of its own (they run side by side).
        const QByteArray EXPORT_DATABASE = BASE_EXPORT_DATABASE + (retry ? "_retry" : "_ignore");
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            QSKIP("no xdotool");
        QVERIFY(create_tat_database(EXPORT_DATABASE));
        QVERIFY(fixture_exec("INSERT INTO `" + EXPORT_DATABASE + "`.hreqtest_tat SELECT seq, CONCAT('O', seq), "
                             "CONCAT('S', seq), 'GLU', '2026-12-01 08:00:00', '0:10:00', '', '0:01:00', '', '0:01:00', "
                             "'', '0:01:00', '', '1:00:00', '1:00:00', '1:00:00', '1:00:00' FROM seq_1_to_" +
                             QByteArray::number(EXPORT_ROWS)));
        cut_proxy proxy;
        QVERIFY(proxy.start("127.0.0.1:" + qgetenv("QUORVEL_TEST_PORT"),
                            {retry ? QStringLiteral("cut-once") : QStringLiteral("cut"), QStringLiteral("400000")}));
        QVERIFY(scenario::write_settings(EXPORT_DATABASE, "root", "", proxy.server()));
        const QString exported = QDir::temp().filePath(retry ? QStringLiteral("quorvel-wall-export-retry.csv") : QStringLiteral("quorvel-wall-export-ignore.csv"));
        QFile::remove(exported);
        QStringList boxes;       // the texts of the boxes answered
        QStringList not_on_top;  // those that were not on top
        QStringList not_answered; // those the X input did not answer
        QList<void *> boxes_seen;
        scenario::run([&] {
            QVERIFY(scenario::connect());
            QVERIFY(scenario::click_text(QStringLiteral("Hreqtest (raw datas)")));
            QVERIFY(scenario::wait_until([] { return scenario::grid() && scenario::cell(1, 1) == "1"; }));
            scenario::on_next_dialog([&](QWidget *dialog) {
                auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
                QVERIFY(name);
                scenario::type_into(name, exported);
                QTest::keyClick(name, Qt::Key_Return);
            });
            // The modal windows of the export: its progress window is let be;
            // each box is looked at once the progress window had its time to
            // show (0.5 s), then answered by X input.
            auto answer = std::make_shared<std::function<void(QWidget *)>>();
            // It asks for the next box again through a weak reference: a
            // strong one would hold itself for ever.
            std::weak_ptr<std::function<void(QWidget *)>> again = answer;
            *answer = [&, again](QWidget *dialog) {
                if (const auto next = again.lock())
                    scenario::on_next_dialog(*next);
                QPointer<QMessageBox> box = qobject_cast<QMessageBox *>(dialog);
                if (!box || boxes_seen.contains(box.data()))
                    return;
                boxes_seen << box.data();
                scenario::wait(900);
                if (!box || !box->isVisible())
                    return;
                boxes << box->text();
                if (on_top_at(box) != box)
                    not_on_top << box->text();
                QAbstractButton *ignore = box->button(QMessageBox::Ignore);
                if (ignore && !retry) {
                    const QPoint at = ignore->mapToGlobal(ignore->rect().center());
                    x_input({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                             QStringLiteral("click"), QStringLiteral("1")});
                } else {
                    x_input({QStringLiteral("key"), QStringLiteral("Return")});
                }
                // Answered only by what the X server delivers.
                if (!scenario::wait_until([&] { return !box || !box->isVisible(); }, 5000)) {
                    not_answered << box->text();
                    // Answered all the same, so that the run ends and fails.
                    if (QAbstractButton *b = box->button(retry ? QMessageBox::Retry : QMessageBox::Ignore))
                        b->click();
                    else if (QAbstractButton *ok = box->button(QMessageBox::Ok))
                        ok->click();
                }
            };
            scenario::on_next_dialog(*answer);
            scenario::key(Qt::Key_S, Qt::ControlModifier);
            QVERIFY(scenario::wait_until([&] { return boxes.size() >= (retry ? 1 : 2) && !db_busy(); }, 30000));
            if (retry)
                QVERIFY(scenario::wait_until([&] { return QFile::exists(exported); }, 20000));
        });
        db_close();
        QVERIFY2(not_on_top.isEmpty(), qPrintable(not_on_top.join(QStringLiteral(" | "))));
        QVERIFY2(not_answered.isEmpty(), qPrintable(not_answered.join(QStringLiteral(" | "))));
        QVERIFY2(!boxes.isEmpty() && boxes.first().contains(QStringLiteral("Lost connection")),
                 qPrintable(boxes.join(QStringLiteral(" | "))));
        QVERIFY2(proxy.output().contains("cut 1"), proxy.output().constData());
        if (retry) {
            QFile file(exported);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(int(file.readAll().count('\n')), EXPORT_ROWS + 1); // the header, each row once
        } else {
            QCOMPARE(boxes.value(1), QStringLiteral("Reading the rows to export failed."));
            QVERIFY(!QFile::exists(exported));
        }
        QFile::remove(exported);
    }
};

QUORVEL_TEST_MAIN(TestWallDisplay)
#include "wall_display.moc"
