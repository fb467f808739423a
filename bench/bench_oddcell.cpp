// A screen change (the historic screen entered by a click, then left by the
// back arrow) with one odd cell in view beside the same change on clean data:
// 1,000 rows, the first row's codtest 1 MB (and 100 kB) long in the odd
// databases. Prints the median time per change of alternating rounds and the
// ratio to clean data (goal: within 1.2x).
// Needs QUORVEL_TEST_SOCKET (scripts/db-server start, then source DIR/env).
#include "bench/benchsupport.h"
#include "db/session.h"
#include "draw/elements.h"
#include "shell/maindlg.h"
#include "shell/screen_tables.h"
#include "shell/screens.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <ctime>

namespace {

const char *const fill_historic =
    "INSERT INTO hreqtest_tat SELECT seq, LPAD(seq, 10, '0'), LPAD(seq DIV 3, 10, '0'), CONCAT('T', seq % 50), "
    "'2014-01-01 08:00:00', '0:10:00', '2014-01-01 08:10:00', '0:20:00', '2014-01-01 08:30:00', '1:00:00', "
    "'2014-01-01 09:30:00', '0:05:00', '2014-01-01 09:35:00', '0:15:00', '0:20:00', '1:30:00', '0:01:00' "
    "FROM seq_1_to_1000";

// The database `name` with 1,000 rows; a codtest of `odd_bytes` in the first
// row when not 0 (a word of varied letters repeated, no blank).
bool prepare(MYSQL *m, const QByteArray &name, int odd_bytes)
{
    QFile schema(QStringLiteral(QUORVEL_FIXTURES "/schema.sql"));
    if (!schema.open(QIODevice::ReadOnly))
        return false;
    bool ok = run(m, "DROP DATABASE IF EXISTS " + name) &&
              run(m, "CREATE DATABASE " + name + " CHARACTER SET utf8mb4") && run(m, "USE " + name);
    for (const QByteArray &statement : schema.readAll().split(';'))
        if (ok && statement.contains("CREATE TABLE"))
            ok = run(m, statement);
    ok = ok && run(m, "ALTER TABLE hreqtest_tat MODIFY codtest MEDIUMTEXT NOT NULL") && run(m, fill_historic);
    if (ok && odd_bytes > 0)
        ok = run(m, "UPDATE hreqtest_tat SET codtest=LEFT(REPEAT('Wkq7Lmzi', " + QByteArray::number(odd_bytes / 8 + 1) +
                        "), " + QByteArray::number(odd_bytes) + ") WHERE numhistoric=1");
    return ok;
}

void click_at(const screen_element &e)
{
    const int x = e.left + e.width_px / 2, y = e.top + e.height_px / 2;
    screen_event(POINTER_MOVE, x, y, BUTTON_UP);
    screen_event(POINTER_MOVE, x, y, BUTTON_DOWN);
    screen_event(POINTER_RELEASE, x, y, BUTTON_UP);
}

// CPU time of this process in milliseconds (the machine's other load left out).
double cpu_ms()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double last_cpu_ms = 0;

// Milliseconds of `changes` visits of the historic screen on database `name`
// (wall clock; the CPU time per change in last_cpu_ms).
double visits_ms(const QByteArray &socket, const QByteArray &name, int changes)
{
    db_close();
    if (db_connect(socket, name, "root", "") != 0) {
        std::fprintf(stderr, "bench_oddcell: cannot connect to %s: %s\n", name.constData(),
                     qPrintable(last_error_text()));
        std::exit(1);
    }
    set_main_entries_hidden(false);
    screen_redraw();
    QElapsedTimer timer;
    timer.start();
    const double cpu_start = cpu_ms();
    for (int i = 0; i < changes; ++i) {
        click_at(main_screen.children[0]);
        QApplication::processEvents();
        click_at(historic_table_screen.children[1]);
        QApplication::processEvents();
    }
    const double ms = double(timer.nsecsElapsed()) / 1e6 / changes;
    last_cpu_ms = (cpu_ms() - cpu_start) / changes;
    if (screen_machine().screen_state != SCREEN_MAIN) {
        std::fprintf(stderr, "bench_oddcell: a visit did not return to the main screen\n");
        std::exit(1);
    }
    return ms;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QByteArray socket = qgetenv("QUORVEL_TEST_SOCKET");
    if (socket.isEmpty()) {
        std::fprintf(stderr, "bench_oddcell: QUORVEL_TEST_SOCKET is not set (scripts/db-server start)\n");
        return 1;
    }
    MYSQL *m = mysql_init(nullptr);
    if (!mysql_real_connect(m, nullptr, "root", "", nullptr, 0, socket.constData(), 0) ||
        !prepare(m, "oddcell_clean", 0) || !prepare(m, "oddcell_1mb", 1 << 20) ||
        !prepare(m, "oddcell_100kb", 100000))
        return 1;
    mysql_close(m);

    CwinkvxDlg window;
    window.show();
    QApplication::processEvents();
    window.resize(800, 500);
    QApplication::processEvents();
    screen_machine().screen_state = SCREEN_MAIN;

    const int rounds = 9, changes = 6;
    std::vector<double> clean, big, medium, clean_cpu, big_cpu, medium_cpu;
    visits_ms(socket, "oddcell_clean", 1); // warm-up
    for (int r = 0; r < rounds; ++r) {
        clean.push_back(visits_ms(socket, "oddcell_clean", changes));
        clean_cpu.push_back(last_cpu_ms);
        big.push_back(visits_ms(socket, "oddcell_1mb", changes));
        big_cpu.push_back(last_cpu_ms);
        medium.push_back(visits_ms(socket, "oddcell_100kb", changes));
        medium_cpu.push_back(last_cpu_ms);
    }
    db_close();
    const double c = median(clean), b = median(big), h = median(medium);
    std::printf("historic screen entered and left, 1,000 rows, window 800x500, median of %d alternating rounds\n",
                rounds);
    std::printf("clean data:              %8.1f ms per screen change\n", c);
    std::printf("1 MB codtest in view:    %8.1f ms per screen change (%.2fx clean; goal <= 1.2x)\n", b, b / c);
    std::printf("100 kB codtest in view:  %8.1f ms per screen change (%.2fx clean)\n", h, h / c);
    const double cc = median(clean_cpu), bc = median(big_cpu), hc = median(medium_cpu);
    std::printf("CPU of Quorvel's process: clean %.1f ms, 1 MB %.1f ms (%.2fx), 100 kB %.1f ms (%.2fx)\n", cc, bc,
                bc / cc, hc, hc / cc);
    return 0;
}
