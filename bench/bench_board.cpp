// The bench board over 20,000 current tests, 3,000 of them late, on the
// private test server (QUORVEL_TEST_SOCKET): a refresh from the statement's end
// to the board drawn, beside the statement's own time in the mariadb client
// and in the session, the board alone and over the alarm screen with its grid
// (F11); the resident memory over 1,000 refreshes of the same run and of
// alternating runs. With --screenshots DIR, the board at 1920x1080 and
// 1280x720 as PNG files there; --refreshes N shortens the memory loops.
#include "bench/benchsupport.h"
#include "db/session.h"
#include "draw/elements.h"
#include "draw/surface.h"
#include "kit/settings.h"
#include "reports/alarms.h"
#include "reports/resultgrid.h"
#include "reports/thresholds.h"
#include "shell/board.h"
#include "shell/maindlg.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <ctime>
#include <memory>
#include <mysql.h>
#include <vector>

namespace {

const char *const DATABASE = "bench_board";
constexpr int RECORDS = 20000;
constexpr int LATE = 3000; // 1,500 for a recorded duration, 1,500 waiting past 1:00:00

bool create_database(const QByteArray &socket)
{
    MYSQL *m = open_tat_database(socket, DATABASE);
    if (!m)
        return false;
    bool ok = true;
    // seq 1..1500: five stamps, timdiff01 past 1:00:00. 1501..3000: waiting
    // 1 to 2 hours at stage seq MOD 4. The rest: waiting under half an hour,
    // so that none reaches the hour while the benchmark runs (the session may
    // reopen its connection, so the server's clock cannot be held still).
    const auto stamp = [](const QByteArray &ago) {
        return "DATE_FORMAT(NOW() - INTERVAL (" + ago + ") SECOND,'%Y-%m-%d %H:%i:%s')";
    };
    const QByteArray stage = "IF(seq<=1500,4,seq MOD 4)";
    const QByteArray waited = "IF(seq<=3000,3600+seq,seq MOD 1800)";
    QByteArray select = "CONCAT('O',seq),CONCAT('S',seq DIV 3),CONCAT('T',seq MOD 40)";
    for (int i = 0; i < 5; ++i) {
        const QByteArray n = QByteArray::number(i);
        select += ",IF(" + n + "<=" + stage + "," + stamp(waited + "+(" + stage + "-" + n + ")*600") + ",'')";
        if (i < 4)
            select += ",IF(" + n + "<" + stage + "," +
                      (i == 0 ? QByteArray("IF(seq<=1500,CONCAT('1:',LPAD(seq MOD 60,2,'0'),':00'),'0:10:00')")
                              : QByteArray("'0:10:00'")) +
                      ",'')";
    }
    select += ",'1:00:00','1:00:00','1:00:00','1:00:00'";
    ok = ok && run(m, "INSERT INTO reqtest_tat SELECT " + select + " FROM seq_1_to_" + QByteArray::number(RECORDS));
    mysql_close(m);
    return ok;
}

// When the last statement ended: the session makes its wait view as a
// statement starts and drops it as the statement ends.
QElapsedTimer statement_end;
double statement_end_cpu = 0;

// Processor time of this process (ms): on a shared machine the wall time also
// counts the waits for a processor.
double cpu_ms()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

struct end_marker : db_wait_view {
    ~end_marker() override
    {
        statement_end.start();
        statement_end_cpu = cpu_ms();
    }
};

struct board_figures {
    std::vector<double> client, own, refresh, refresh_cpu, drawn;
    int rows = 0;
};

// Seven refreshes: the statement in the client and through the session, then
// the board's refresh (run, list, layout, drawing) from the statement's end,
// then a tick that is not due (layout and drawing alone).
board_figures measure(board_window &board, const QByteArray &socket, const QByteArray &statement, QDateTime &clock)
{
    board_figures f;
    mariadb_client_ms(socket, DATABASE, statement); // warms the server
    for (int round = 0; round < 7; ++round) {
        f.client.push_back(mariadb_client_ms(socket, DATABASE, statement));
        f.own.push_back(statement_ms(statement, &f.rows));
        clock = clock.addSecs(60);
        board.tick(); // the run and the layout
        board.repaint();
        QApplication::processEvents(); // the alarm grid behind, when shown
        f.refresh.push_back(statement_end.nsecsElapsed() / 1e6);
        f.refresh_cpu.push_back(cpu_ms() - statement_end_cpu);
        QElapsedTimer d;
        d.start();
        board.tick(); // not due: the layout alone
        board.repaint();
        f.drawn.push_back(d.nsecsElapsed() / 1e6);
    }
    return f;
}

void print_figures(const char *title, const board_window &board, const board_figures &f)
{
    std::printf("%s: %d current tests, %d late of %d made so (%zu listed, %d lines shown, %d more)\n", title, RECORDS,
                f.rows, LATE, listed_alarms().size(), board.layout().lines, board.layout().more);
    std::printf("  statement: mariadb client %.1f ms, through the session %.1f ms (medians of 7)\n", median(f.client),
                median(f.own));
    std::printf("  refresh from the statement's end to the board drawn %.1f ms, processor time %.1f ms (goal: < 50 ms); "
                "statement + refresh %.2f times the client's statement\n",
                median(f.refresh), median(f.refresh_cpu), (median(f.own) + median(f.refresh)) / median(f.client));
    std::printf("  layout and drawing alone %.1f ms\n", median(f.drawn));
}

// The resident set over `count` refreshes, after the 10th and the last; with
// `alternate`, every other run holds the tests against other thresholds (a
// third of the list leaves and comes back).
void measure_memory(board_window &board, QDateTime &clock, int count, bool alternate)
{
    long after_tenth = 0;
    size_t listed_tenth = 0;
    for (int i = 1; i <= count; ++i) {
        if (alternate)
            for (int k = 0; k < 4; ++k)
                set_alarm_threshold(k, i % 2 ? QStringLiteral("1:00:00") : QStringLiteral("1:20:00"));
        clock = clock.addSecs(60);
        board.tick();
        board.repaint();
        QApplication::processEvents();
        if (i == 10) {
            after_tenth = status_kib("VmRSS:");
            listed_tenth = listed_alarms().size();
        }
    }
    const long end = status_kib("VmRSS:");
    std::printf("  resident memory over %d refreshes%s: %.1f MB after the 10th, %.1f MB after the last (%+.2f MB; goal: "
                "< +2 MB); %zu then %zu listed\n",
                count, alternate ? " of alternating runs" : " of the same run", after_tenth / 1024.0, end / 1024.0,
                (end - after_tenth) / 1024.0, listed_tenth, listed_alarms().size());
    for (int k = 0; k < 4; ++k)
        set_alarm_threshold(k, QStringLiteral("1:00:00"));
}

} // namespace

int main(int argc, char *argv[])
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // each figure as soon as it is known
    const QByteArray socket = qgetenv("QUORVEL_TEST_SOCKET");
    if (socket.isEmpty()) {
        std::fprintf(stderr, "bench_board needs QUORVEL_TEST_SOCKET (scripts/db-server start; source build/test-db/env)\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Settings of its own: the user's are never touched.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("wquorvel"));
    QString shots;
    int refreshes = 1000;
    for (int i = 1; i + 1 < argc; ++i) {
        if (QByteArray(argv[i]) == "--screenshots")
            shots = QString::fromLocal8Bit(argv[++i]);
        else if (QByteArray(argv[i]) == "--refreshes")
            refreshes = std::max(10, QByteArray(argv[++i]).toInt());
    }
    if (!create_database(socket) || db_connect(socket, DATABASE, "root", "") != 0) {
        std::fprintf(stderr, "no bench database: %s\n", qPrintable(db_session().last_error_text));
        return 1;
    }
    const auto mark_statement_ends = [] {
        db_set_wait_view(
            [](std::function<void()>) -> std::unique_ptr<db_wait_view> { return std::make_unique<end_marker>(); });
    };
    mark_statement_ends();
    write_setting(QStringLiteral("board"), QStringLiteral("laboratory"), QStringLiteral("Central laboratory"));
    for (int k = 0; k < 4; ++k)
        set_alarm_threshold(k, QStringLiteral("1:00:00"));
    const QByteArray statement = alarm_statement();
    QDateTime clock = QDateTime::currentDateTime();
    set_alarm_clock([&clock] { return clock; });

    {
        board_window board(nullptr, false);
        board.resize(1920, 1080);
        board.show();
        QApplication::processEvents();
        print_figures("board 1920x1080 alone", board, measure(board, socket, statement, clock));
    }

    // F11 on the alarm screen: the alarm grid behind the board takes each run too.
    CwinkvxDlg window;
    window.show();
    QApplication::processEvents();
    mark_statement_ends(); // in place of the window's waiting display
    screen_element pane{};
    pane.type = ELEMENT_RESULT_PANE;
    pane.id = ALARM_PANE_ID;
    show_result_grid(&pane, 0, 0, 780, 420);
    board_window board(nullptr, false);
    board.resize(1920, 1080);
    board.show();
    QApplication::processEvents();
    print_figures("board 1920x1080 over the alarm grid", board, measure(board, socket, statement, clock));
    std::printf("  alarm grid: %d rows\n", pane.pane ? pane.pane->GetRowCount() - 1 : -1);

    if (!shots.isEmpty()) {
        QDir().mkpath(shots);
        board.grab().save(shots + QStringLiteral("/board-1920x1080.png"));
        board.resize(1280, 720);
        board.tick();
        board.repaint();
        board.grab().save(shots + QStringLiteral("/board-1280x720.png"));
        board.resize(1920, 1080);
        std::printf("  screenshots in %s\n", qPrintable(shots));
    }

    measure_memory(board, clock, refreshes, false);
    measure_memory(board, clock, refreshes, true);
    set_alarm_clock({});
    db_close();
    return 0;
}
