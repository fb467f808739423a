// The bench board over 20,000 current tests, 3,000 of them late, on the
// private test server (QUORVEL_TEST_SOCKET): a refresh from the statement's end
// to the board drawn, beside the statement's own time in the mariadb client
// and in the session; the resident memory over 1,000 refreshes. With
// --screenshots DIR, the board at 1920x1080 and 1280x720 as PNG files there.
#include "bench/benchsupport.h"
#include "db/session.h"
#include "kit/settings.h"
#include "reports/alarms.h"
#include "reports/thresholds.h"
#include "shell/board.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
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
    // 1 to 2 hours at stage seq MOD 4. The rest: waiting under an hour.
    const auto stamp = [](const QByteArray &ago) {
        return "DATE_FORMAT(NOW() - INTERVAL (" + ago + ") SECOND,'%Y-%m-%d %H:%i:%s')";
    };
    const QByteArray stage = "IF(seq<=1500,4,seq MOD 4)";
    const QByteArray waited = "IF(seq<=3000,3600+seq,seq MOD 3600)";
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
    const QString shots = argc > 2 && QByteArray(argv[1]) == "--screenshots" ? QString::fromLocal8Bit(argv[2]) : QString();
    if (!create_database(socket) || db_connect(socket, DATABASE, "root", "") != 0) {
        std::fprintf(stderr, "no bench database: %s\n", qPrintable(db_session().last_error_text));
        return 1;
    }
    write_setting(QStringLiteral("board"), QStringLiteral("laboratory"), QStringLiteral("Central laboratory"));
    for (int k = 0; k < 4; ++k)
        set_alarm_threshold(k, QStringLiteral("1:00:00"));
    const QByteArray statement = alarm_statement();
    QDateTime clock = QDateTime::currentDateTime();
    set_alarm_clock([&clock] { return clock; });

    board_window board(nullptr, false);
    board.resize(1920, 1080);
    board.show();
    QApplication::processEvents();

    mariadb_client_ms(socket, DATABASE, statement); // warms the server
    std::vector<double> client, own, refresh, drawn;
    int rows = 0;
    for (int round = 0; round < 7; ++round) {
        client.push_back(mariadb_client_ms(socket, DATABASE, statement));
        own.push_back(statement_ms(statement, &rows));
        clock = clock.addSecs(60);
        QElapsedTimer t;
        t.start();
        board.tick(); // the run and the layout
        board.repaint();
        const double total = t.nsecsElapsed() / 1e6;
        refresh.push_back(total);
        QElapsedTimer d;
        d.start();
        board.tick(); // not due: the layout alone
        board.repaint();
        drawn.push_back(d.nsecsElapsed() / 1e6);
    }
    const double s = median(own);
    std::printf("board 1920x1080, %d current tests, %d late of %d made so (%zu listed, %d lines shown, %d more)\n", RECORDS, rows, LATE,
                listed_alarms().size(), board.layout().lines, board.layout().more);
    std::printf("  statement: mariadb client %.1f ms, through the session %.1f ms (medians of 7)\n", median(client), s);
    std::printf("  refresh (statement, list, layout, drawing) %.1f ms = statement + %.1f ms (goal: + 50 ms); "
                "ratio to the client %.2f\n",
                median(refresh), median(refresh) - s, median(refresh) / median(client));
    std::printf("  layout and drawing alone %.1f ms\n", median(drawn));

    if (!shots.isEmpty()) {
        QDir().mkpath(shots);
        board.grab().save(shots + QStringLiteral("/board-1920.png"));
        board.resize(1280, 720);
        board.tick();
        board.repaint();
        board.grab().save(shots + QStringLiteral("/board-1280.png"));
        board.resize(1920, 1080);
        std::printf("  screenshots in %s\n", qPrintable(shots));
    }

    // Memory over 1,000 refreshes: the resident set after the 10th and at the end.
    long after_tenth = 0;
    for (int i = 1; i <= 1000; ++i) {
        clock = clock.addSecs(60);
        board.tick();
        board.repaint();
        if (i == 10)
            after_tenth = status_kib("VmRSS:");
    }
    const long end = status_kib("VmRSS:");
    std::printf("  resident memory: %.1f MB after the 10th refresh, %.1f MB after the 1,000th (%+.2f MB; goal: < +2 MB)\n",
                after_tenth / 1024.0, end / 1024.0, (end - after_tenth) / 1024.0);
    set_alarm_clock({});
    db_close();
    return 0;
}
