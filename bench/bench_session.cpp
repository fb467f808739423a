// The window during statements and server faults, on a private MariaDB server
// started here (scripts/db-server in a temporary folder):
//   - repaints per second of the main window while SELECT SLEEP(3) runs
//     (repaints asked at 60 per second, as a busy desktop would);
//   - time from Escape to db_execute's return, for SELECT SLEEP(30) and for a
//     server frozen with SIGSTOP; beside it, the mariadb client's own KILL
//     QUERY sent from a second process;
//   - with the server stopped, the pointer moving over the main screen for
//     10 s (60 moves a second): the prompts shown (answered Ignore);
//   - server restarted while idle: the prompts shown by the next action.
//   bench_session [seconds of pointer movement, default 10]
#include "db/rowcache.h"
#include "db/session.h"
#include "draw/elements.h"
#include "draw/surface.h"
#include "kit/platform.h"
#include "shell/maindlg.h"
#include "shell/screens.h"
#include "tests/support/screenhelpers.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <vector>

namespace {

QTemporaryDir *folder = nullptr;

bool db_server(const char *command)
{
    QProcess p;
    p.start(QStringLiteral(QUORVEL_SCRIPTS "/db-server"), {QString::fromLatin1(command), folder->path()});
    return p.waitForFinished(180000) && p.exitCode() == 0;
}

QByteArray socket_path()
{
    return QFile::encodeName(folder->filePath(QStringLiteral("mysqld.sock")));
}

pid_t server_pid()
{
    QFile f(folder->filePath(QStringLiteral("mysqld.pid")));
    return f.open(QIODevice::ReadOnly) ? pid_t(f.readAll().trimmed().toLong()) : 0;
}


void press_escape(QWidget *w)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
}

void move_to(QWidget *w, int i)
{
    const QPointF p(10 + (i * 37) % 760, 10 + (i * 53) % 460);
    QMouseEvent move(QEvent::MouseMove, p, w->mapToGlobal(p), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &move);
}

// Milliseconds from Escape (pressed `after_ms` into the statement) to the
// return of db_execute.
double cancel_ms(QWidget *window, const QByteArray &statement, int after_ms, int *code)
{
    QElapsedTimer since;
    QTimer::singleShot(after_ms, [&] {
        since.start();
        press_escape(window);
    });
    *code = int(db_execute(statement, nullptr, nullptr).outcome);
    return since.isValid() ? double(since.nsecsElapsed()) / 1e6 : -1.0; // -1: ended before Escape
}

double median(std::vector<double> v)
{
    v.erase(std::remove(v.begin(), v.end(), -1.0), v.end());
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    QApplication app(argc, argv);
    const int move_seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
    QTemporaryDir dir;
    folder = &dir;
    if (!db_server("start")) {
        std::fprintf(stderr, "the private server did not start\n");
        return 1;
    }
    {
        QProcess p;
        p.start(QStringLiteral("mariadb"), {"--no-defaults", "--socket=" + QString::fromUtf8(socket_path()), "-uroot",
                                            "-e", "CREATE DATABASE IF NOT EXISTS b; USE b; "
                                                  "CREATE TABLE IF NOT EXISTS hreqtest_tat (numhistoric INT);"
                                                  "CREATE TABLE IF NOT EXISTS reqtest_tat (codoid INT);"});
        p.waitForFinished();
    }
    int prompts = 0;
    set_message_box_handler([&](const QString &, unsigned) {
        ++prompts;
        return int(IDIGNORE);
    });

    CwinkvxDlg window;
    window.show();
    app.processEvents();
    window.resize(800, 500);
    app.processEvents();
    QWidget *surface_widget = surface().surface_widget;
    if (db_connect(socket_path(), "b", "root", "") != 0) {
        std::fprintf(stderr, "db_connect: %s\n", qPrintable(last_error_text()));
        db_server("stop");
        return 1;
    }
    for (int i = 0; i < 4; ++i)
        main_screen.children[i].state &= ~STATE_HIDDEN;
    screen_redraw();

    // Repaints during a long statement.
    {
        PaintCounter counter;
        surface_widget->installEventFilter(&counter);
        QTimer ask;
        QObject::connect(&ask, &QTimer::timeout, surface_widget, [surface_widget] { surface_widget->update(); });
        ask.start(16);
        QElapsedTimer timer;
        timer.start();
        const int rc = int(db_execute("SELECT SLEEP(3)", nullptr, nullptr).outcome);
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        ask.stop();
        surface_widget->removeEventFilter(&counter);
        std::printf("repaints during SELECT SLEEP(3): %.1f per second (%d in %.2f s, outcome %d)\n",
                    counter.paints / seconds, counter.paints, seconds, rc);
    }

    // Cancel: SLEEP, then a frozen server.
    std::vector<double> sleep_ms, frozen_ms;
    int code = 0;
    for (int i = 0; i < 5; ++i)
        sleep_ms.push_back(cancel_ms(&window, "SELECT SLEEP(30)", 400, &code));
    std::printf("Escape to return, SELECT SLEEP(30): median %.1f ms, max %.1f ms (outcome %d)\n", median(sleep_ms),
                *std::max_element(sleep_ms.begin(), sleep_ms.end()), code);
    int early = 0;
    for (int i = 0; i < 5; ++i) {
        const pid_t pid = server_pid();
        ::kill(pid, SIGSTOP);
        frozen_ms.push_back(cancel_ms(&window, "SELECT 1", 400, &code));
        early += frozen_ms.back() < 0;
        ::kill(pid, SIGCONT);
    }
    std::printf("Escape to return, frozen server:   median %.1f ms, max %.1f ms (outcome %d; %d of 5 ended "
                "before Escape)\n",
                median(frozen_ms), *std::max_element(frozen_ms.begin(), frozen_ms.end()), code, early);
    prompts = 0;
    std::printf("after the frozen runs, SELECT 1: outcome %d, prompts %d\n", int(db_execute("SELECT 1", nullptr, nullptr).outcome),
                prompts);

    // The mariadb client's KILL QUERY from a second process, for comparison.
    {
        const unsigned long id = db_connection_id();
        QElapsedTimer since;
        QTimer::singleShot(400, [&] {
            since.start();
            QProcess::execute(QStringLiteral("mariadb"), {"--no-defaults",
                                                           "--socket=" + QString::fromUtf8(socket_path()), "-uroot",
                                                           "-e", QStringLiteral("KILL QUERY %1").arg(id)});
        });
        db_execute("SELECT SLEEP(30)", nullptr, nullptr);
        std::printf("mariadb client KILL QUERY to return, SELECT SLEEP(30): %.1f ms\n",
                    double(since.nsecsElapsed()) / 1e6);
    }

    // Server stopped: the pointer moving over the main screen.
    db_server("stop");
    prompts = 0;
    QElapsedTimer moving;
    moving.start();
    int moves = 0;
    while (moving.elapsed() < move_seconds * 1000) {
        move_to(surface_widget, moves++);
        app.processEvents();
        QThread::msleep(16);
    }
    std::printf("server stopped, pointer moving %d s (%d moves): %d prompt(s), state line \"%s\", count \"%s\"\n",
                move_seconds, moves, prompts, qPrintable(connection_caption()),
                qPrintable(historic_row_count_text()));

    // Server restarted while idle.
    db_server("start");
    db_connect(socket_path(), "b", "root", "");
    for (int i = 0; i < 4; ++i)
        main_screen.children[i].state &= ~STATE_HIDDEN;
    screen_redraw();
    db_server("stop");
    db_server("start");
    prompts = 0;
    move_to(surface_widget, 1);
    app.processEvents();
    std::printf("server restarted while idle, next action: %d prompt(s), state line \"%s\", count \"%s\"\n", prompts,
                qPrintable(connection_caption()), qPrintable(historic_row_count_text()));
    db_close();
    db_server("stop");
    return 0;
}
