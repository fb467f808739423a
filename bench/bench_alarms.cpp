// The alarm list over 20,000 current tests on the private test server
// (QUORVEL_TEST_SOCKET): first run and re-run against the statement's own
// time in the session and in the command-line client, and peak memory against
// the number of listed records.
#include "bench/benchsupport.h"
#include "db/session.h"
#include "draw/elements.h"
#include "draw/surface.h"
#include "gridview/gridctrl.h"
#include "reports/alarms.h"
#include "reports/resultgrid.h"
#include "reports/thresholds.h"
#include "shell/maindlg.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <memory>
#include <mysql.h>
#include <vector>

namespace {

const char *const DATABASE = "bench_alarms";
constexpr int RECORDS = 20000;
constexpr int RECORDED = 1500; // reach on a recorded duration
constexpr int WAITING = 1500;  // reach on the time waited at their stage

QByteArray duration(const QByteArray &seconds)
{
    return "CONCAT((" + seconds + ") DIV 3600,':',LPAD(((" + seconds + ") MOD 3600) DIV 60,2,'0'),':',LPAD((" +
           seconds + ") MOD 60,2,'0'))";
}

QByteArray stamp(const QByteArray &seconds_ago)
{
    return "DATE_FORMAT(NOW() - INTERVAL (" + seconds_ago + ") SECOND,'%Y-%m-%d %H:%i:%s')";
}

// Stamp i of a record waiting at stage `stage` for `waited` seconds (earlier
// stamps ten minutes apart), empty after it.
QByteArray stage_stamp(int i, const QByteArray &stage, const QByteArray &waited)
{
    return "IF(" + QByteArray::number(i) + "<=" + stage + "," + stamp(waited + "+(" + stage + "-" +
                                                                      QByteArray::number(i) + ")*600") +
           ",'')";
}

bool create_database(const QByteArray &socket)
{
    MYSQL *m = open_tat_database(socket, DATABASE);
    if (!m)
        return false;
    bool ok = true;
    // seq 1..1500: all five stamps, timdiff01 past 1:00:00. 1501..3000: waiting
    // past 1:00:00 at stage seq MOD 4. The rest: waiting 0 to 59 minutes, or
    // finished within the thresholds.
    const QByteArray stage = "(seq MOD 4)";
    const QByteArray waited = "IF(seq<=" + QByteArray::number(RECORDED) + ",0,IF(seq<=" +
                              QByteArray::number(RECORDED + WAITING) + ",3600+seq,seq MOD 3600))";
    const QByteArray finished = "(seq<=" + QByteArray::number(RECORDED) + " OR (seq>" +
                                QByteArray::number(RECORDED + WAITING) + " AND seq MOD 2=0))";
    QByteArray select = "CONCAT('O',seq),CONCAT('S',seq DIV 3),CONCAT('T',seq MOD 40)";
    for (int i = 0; i < 5; ++i) {
        select += ",IF(" + finished + "," + stamp(QByteArray::number(5 - i) + "*600") + "," +
                  stage_stamp(i, stage, waited) + ")";
        if (i < 4) {
            const QByteArray recorded =
                i == 0 ? "IF(seq<=" + QByteArray::number(RECORDED) + ",3600+seq,600)" : QByteArray("600");
            select += ",IF(" + finished + " OR " + QByteArray::number(i) + "<" + stage + "," + duration(recorded) +
                      ",'')";
        }
    }
    select += ",'1:00:00','1:00:00','1:00:00','1:00:00'";
    ok = ok && run(m, "INSERT INTO reqtest_tat SELECT " + select + " FROM seq_1_to_" + QByteArray::number(RECORDS));
    mysql_close(m);
    return ok;
}

// CPU time of this process: on a machine shared with other work the wall time
// of a run also counts the time it waits for a processor.
double cpu_ms()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}


bool measure(const QByteArray &socket, bool with_window, const QString &threshold)
{
    std::unique_ptr<CwinkvxDlg> window;
    if (with_window) {
        window = std::make_unique<CwinkvxDlg>();
        window->show();
        QApplication::processEvents();
    }
    for (int k = 0; k < 4; ++k)
        set_alarm_threshold(k, threshold);
    const QByteArray statement = alarm_statement();

    mariadb_client_ms(socket, DATABASE, statement); // warms the server
    std::vector<double> client, own, first, again, own_cpu, first_cpu, again_cpu;
    int matching = 0, listed = 0;
    long peak_first = 0, peak_again = 0;
    for (int round = 0; round < 5; ++round) {
        const double c = mariadb_client_ms(socket, DATABASE, statement);
        if (c < 0) {
            std::fprintf(stderr, "the mariadb client failed\n");
            return false;
        }
        client.push_back(c);
        const double c0 = cpu_ms();
        own.push_back(statement_ms(statement, &matching));
        own_cpu.push_back(cpu_ms() - c0);

        screen_element pane{};
        pane.type = ELEMENT_RESULT_PANE;
        pane.id = 4;
        show_result_grid(&pane, 0, 0, 780, 420);
        QApplication::processEvents();
        // One run: wall time, processor time and peak memory above the start.
        const auto measure_run = [](std::vector<double> &wall, std::vector<double> &cpu, long &peak) {
            reset_peak();
            const long rss = status_kib("VmRSS:");
            QElapsedTimer t;
            t.start();
            const double c = cpu_ms();
            if (run_alarm_query() != 0)
                return false;
            wall.push_back(t.nsecsElapsed() / 1e6);
            cpu.push_back(cpu_ms() - c);
            peak = std::max(peak, status_kib("VmHWM:") - rss);
            QApplication::processEvents();
            return true;
        };
        if (!measure_run(first, first_cpu, peak_first))
            return false;
        listed = pane.pane->GetRowCount() - 1;
        if (!measure_run(again, again_cpu, peak_again))
            return false;
        delete pane.pane;
        panes().current_grid = nullptr;
    }
    const double s = median(own);
    std::printf("%-14s thresholds %s: %d of %d records match, %d listed\n",
                with_window ? "with window," : "without window,", qPrintable(threshold), matching, RECORDS, listed);
    std::printf("  statement: mariadb client %.1f ms, through the session %.1f ms (medians of 5)\n", median(client), s);
    std::printf("  first run %.1f ms = statement + %.1f ms; re-run %.1f ms = statement + %.1f ms (limit: + 150 ms)\n",
                median(first), median(first) - s, median(again), median(again) - s);
    // The percentage display of the design, drawn at each new percent while
    // the rows are taken: its part of every run.
    const double d0 = cpu_ms();
    for (unsigned percent = 0; percent <= 100; ++percent)
        show_progress(percent);
    const double display = cpu_ms() - d0;
    const double sc = median(own_cpu);
    std::printf("  processor time of this program: statement alone %.1f ms; first run %.1f ms (+ %.1f ms); re-run "
                "%.1f ms (+ %.1f ms)\n",
                sc, median(first_cpu), median(first_cpu) - sc, median(again_cpu), median(again_cpu) - sc);
    std::printf("  for scale: the percentage display drawn at every percent from 0 to 100 takes %.1f ms (a run draws "
                "a new percent at most every 50 ms)\n",
                display);
    std::printf("  peak memory above the resident set: first run %.1f MB (%.2f kB per listed record), re-run %.1f MB\n",
                peak_first / 1024.0, listed > 0 ? double(peak_first) / listed : 0.0, peak_again / 1024.0);
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    const QByteArray socket = qgetenv("QUORVEL_TEST_SOCKET");
    if (socket.isEmpty()) {
        std::fprintf(stderr, "bench_alarms needs QUORVEL_TEST_SOCKET (scripts/db-server start; source build/test-db/env)\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc > 1 && QByteArray(argv[1]) == "--statement") {
        // The statement alone, for trying it in the client.
        std::printf("%s\n", alarm_statement().constData());
        return 0;
    }
    if (!create_database(socket))
        return 1;
    if (db_connect(socket, DATABASE, "root", "") != 0) {
        std::fprintf(stderr, "db_connect failed: %s\n", qPrintable(db_session().last_error_text));
        return 1;
    }
    for (bool with_window : {false, true})
        for (const char *threshold : {"1:00:00", "1:45:00"})
            if (!measure(socket, with_window, QString::fromLatin1(threshold)))
                return 1;
    db_close();
    return 0;
}
