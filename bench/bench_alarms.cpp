// The alarm list over 20,000 current tests on the private test server
// (QUORVEL_TEST_SOCKET): first run and re-run against the statement's own
// time in the session and in the command-line client, and peak memory against
// the number of listed records; then the run with the tests at risk against
// the run without them (a history of 8,000 finished tests of the 40 codes).
#include "bench/benchsupport.h"
#include "db/session.h"
#include "draw/elements.h"
#include "draw/surface.h"
#include "gridview/gridctrl.h"
#include "reports/alarms.h"
#include "reports/resultgrid.h"
#include "reports/riskmodel.h"
#include "reports/thresholds.h"
#include "shell/maindlg.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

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
constexpr int HISTORY = 8000;  // finished tests, for the tests at risk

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
    // The history of the tests at risk: 200 finished tests a code, a day
    // ago; one in five took 5 hours from stage 3 to stage 4, the others 20 min.
    const QByteArray day = stamp("86400");
    ok = ok && run(m, "INSERT INTO hreqtest_tat SELECT seq,CONCAT('H',seq),CONCAT('HS',seq),CONCAT('T',seq MOD 40)," +
                          day + ",'0:10:00'," + day + ",'0:10:00'," + day + ",'0:10:00'," + day +
                          ",IF(seq MOD 10<2,'5:00:00','0:20:00')," + day +
                          ",'1:00:00','1:00:00','1:00:00','1:00:00' FROM seq_1_to_" + QByteArray::number(HISTORY));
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

// The alarm run with the tests at risk and without, the model fresh (its
// refresh, once an hour, measured apart): wall and processor time, and the
// tests listed.
bool measure_risk(const char *history)
{
    forget_listed_alarms(); // and the model
    for (int k = 0; k < 4; ++k)
        set_alarm_threshold(k, QStringLiteral("1:00:00"));
    screen_element pane{};
    pane.type = ELEMENT_RESULT_PANE;
    pane.id = 4;
    show_result_grid(&pane, 0, 0, 780, 420);
    QApplication::processEvents();
    std::vector<double> wall[2], cpu[2];
    size_t late = 0, risks = 0;
    set_alarm_show_risk(true);
    QElapsedTimer refresh;
    refresh.start();
    if (run_alarm_query() != 0) // the model made once
        return false;
    const double first_ms = refresh.nsecsElapsed() / 1e6;
    const double model_ms = last_risk_refresh().milliseconds;
    for (int round = 0; round < 7; ++round)
        for (int with : {0, 1}) {
            set_alarm_show_risk(with == 1);
            QElapsedTimer t;
            t.start();
            const double c = cpu_ms();
            if (run_alarm_query() != 0)
                return false;
            wall[with].push_back(t.nsecsElapsed() / 1e6);
            cpu[with].push_back(cpu_ms() - c);
            if (with) {
                late = listed_alarms().size();
                risks = listed_risks().size();
            }
            QApplication::processEvents();
        }
    delete pane.pane;
    panes().current_grid = nullptr;
    const double w0 = median(wall[0]), w1 = median(wall[1]), c0 = median(cpu[0]), c1 = median(cpu[1]);
    std::printf("tests at risk (%s), %d current tests, %d finished ones of 40 codes: %zu late, %zu at risk\n",
                history, RECORDS, HISTORY, late, risks);
    std::printf("  run without them %.1f ms, with them %.1f ms: ratio %.3f (+%.1f %%; goal <= +20 %%) (medians of 7)\n", w0,
                w1, w1 / w0, (w1 / w0 - 1) * 100);
    std::printf("  processor time of this program: without %.1f ms, with %.1f ms: ratio %.3f\n", c0, c1, c1 / c0);
    std::printf("  the first run, which made the model: %.1f ms (the model's statement and build %.1f ms, once an hour)\n",
                first_ms, model_ms);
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
    // The options it sets are its own, not the user's.
    QTemporaryDir settings;
    qputenv("XDG_CONFIG_HOME", settings.path().toUtf8());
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
    // The figures before the tests at risk: without them.
    set_alarm_show_risk(false);
    for (bool with_window : {false, true})
        for (const char *threshold : {"1:00:00", "1:45:00"})
            if (!measure(socket, with_window, QString::fromLatin1(threshold)))
                return 1;
    if (!measure_risk("one in five finished tests took 5 h from stage 3, the others 20 min"))
        return 1;
    // A spread history: one in twenty took 5 h, the others 10 to 58 min.
    {
        MYSQL *m = mysql_init(nullptr);
        if (!m || !mysql_real_connect(m, nullptr, "root", nullptr, DATABASE, 0, socket.constData(), 0) ||
            !run(m, "UPDATE hreqtest_tat SET timdiff34=IF(numhistoric MOD 20=0,'5:00:00',"
                    "SEC_TO_TIME(600+(numhistoric MOD 97)*30))"))
            return 1;
        mysql_close(m);
    }
    if (!measure_risk("one in twenty took 5 h, the others 10 to 58 min"))
        return 1;
    db_close();
    return 0;
}
