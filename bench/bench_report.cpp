// Date range report and alarm list over large results on the private test
// server (QUORVEL_TEST_SOCKET): time and memory of the report against the
// command-line client fetching the same statement, and the alarm re-run cost.
//
//   bench_report                      500,000 synthetic records (June 2014)
//   bench_report --tatgen N [--days D] [--from DD/MM/YYYY] [--to DD/MM/YYYY] [--rounds R] [--no-window]
//                                     N tatgen records over D days (default 30)
//                                     ending 01/12/2026, reported from..to
//                                     (default the whole of November 2026);
//                                     the data is kept for the next run with
//                                     the same N and D.
//   bench_report ... --once            one report in a fresh process, nothing
//                                     else: its time and its peak resident
//                                     set above the idle process (connected,
//                                     pane shown), as key=value figures; the
//                                     statement is printed for the client.
//                                     bench/compare-report alternates such runs
//                                     of two builds with the mariadb client.
// The documented run of the large figures: --tatgen 5000000 --days 60
// --from 01/10/2026 --to 30/11/2026.
#include "bench/benchsupport.h"
#include "db/session.h"
#include "draw/elements.h"
#include "draw/surface.h"
#include "gridview/gridctrl.h"
#include "reports/alarms.h"
#include "reports/report.h"
#include "reports/reportchart.h"
#include "reports/reportfigures.h"
#include "reports/resultgrid.h"
#include "reports/thresholds.h"
#include "shell/maindlg.h"

#include <QApplication>
#include <QChart>
#include <QDate>
#include <QImage>
#include <QPainter>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>
#include <cstdio>
#include <cstdlib>
#include <mysql.h>

namespace {

// Shared by the setup, the command-line client runs and main's db_connect. create_tatgen_database
// replaces the name, so setup has to run before anything reads it: a client run or a connection
// made earlier would go to the default database. create_database uses the name as it stands and
// drops what it held.
QByteArray DATABASE = "bench_report";
// Each of these records falls in June 2014, so this is also the number of tests the synthetic
// report should count. The July rows are numbered from RECORDS + 1 upwards, which keeps their
// primary keys clear of these.
constexpr int RECORDS = 500000;
// Must stay above 5000: the records up to there get 3600 + seq seconds and reach the threshold of
// one hour, and the other 1000 get 120 seconds and stay below it.
constexpr int ALARM_RECORDS = 6000;

// The dates matter only when tatgen is not 0; show_report_pane uses June 2014 for the synthetic
// data whatever from and to say.
struct options {
    long long tatgen = 0; // 0: the synthetic data
    int days = 30;
    QString from = QStringLiteral("01/11/2026");
    QString to = QStringLiteral("30/11/2026");
    int rounds = 3;
    bool window = true;
    bool once = false;
};

// The 16 columns common to both tables. The INSERT statements name no columns, so the order here
// has to match the order of the values in record_select; hreqtest_tat only adds numhistoric in
// front, which its INSERTs supply as a first value of their own.
const char *const SCHEMA_COLUMNS =
    "codoid VARCHAR(20) NOT NULL DEFAULT '', codsid VARCHAR(20) NOT NULL DEFAULT '', "
    "codtest VARCHAR(20) NOT NULL DEFAULT '', dattat0 VARCHAR(19) DEFAULT '', timdiff01 VARCHAR(16) DEFAULT '', "
    "dattat1 VARCHAR(19) DEFAULT '', timdiff12 VARCHAR(16) DEFAULT '', dattat2 VARCHAR(19) DEFAULT '', "
    "timdiff23 VARCHAR(16) DEFAULT '', dattat3 VARCHAR(19) DEFAULT '', timdiff34 VARCHAR(16) DEFAULT '', "
    "dattat4 VARCHAR(19) DEFAULT '', timthresholdT0 VARCHAR(16) DEFAULT '', "
    "timthresholdT1 VARCHAR(16) DEFAULT '', timthresholdT2 VARCHAR(16) DEFAULT '', "
    "timthresholdT3 VARCHAR(16) DEFAULT ''";

// Duration text H:MM:SS from an SQL integer expression of seconds.
QByteArray sql_duration(const QByteArray &seconds)
{
    // The expression is pasted in three times, each time in its own parentheses, so that an
    // operator inside it, such as the MOD in "seq MOD 5400", is not regrouped with the DIV or MOD
    // around it. 3725 seconds give 3725 DIV 3600 = 1, 125 DIV 60 = 2 and 5, hence 1:02:05; the
    // hours are not padded.
    return "CONCAT((" + seconds + ") DIV 3600, ':', LPAD(((" + seconds + ") MOD 3600) DIV 60, 2, '0'), ':', LPAD((" +
           seconds + ") MOD 60, 2, '0'))";
}

// Builds the select list only. The arguments are SQL text, not values: a fixed date has to bring
// its own quotes, and the caller has to add a FROM with a sequence table, since the expressions
// read its column seq.
QByteArray record_select(const QByteArray &date, const QByteArray &hour, const QByteArray &tube,
                         const QByteArray &t01, const QByteArray &t12, const QByteArray &t23, const QByteArray &t34)
{
    // Minutes and seconds both come from seq: 65 gives minute 5 and second 455 MOD 60 = 35. The
    // five times of a record are all this same stamp, so the durations, which have their own
    // expressions, do not equal the differences between them.
    const QByteArray stamp = "CONCAT(" + date + ", ' ', LPAD(" + hour +
                             ", 2, '0'), ':', LPAD(seq MOD 60, 2, '0'), ':', LPAD((seq * 7) MOD 60, 2, '0'))";
    // The last four values are the thresholds of the record, one hour each.
    return "CONCAT('O', seq), " + tube + ", CONCAT('T', seq MOD 40), " + stamp + ", " + sql_duration(t01) + ", " +
           stamp + ", " + sql_duration(t12) + ", " + stamp + ", " + sql_duration(t23) + ", " + stamp + ", " +
           sql_duration(t34) + ", " + stamp + ", '1:00:00', '1:00:00', '1:00:00', '1:00:00'";
}

// Rebuilds the synthetic database on each run through a connection of its own, separate from the
// one main opens later with db_connect. Three records share a tube but two share an hour: seq 3, 4
// and 5 are one tube in hours 1, 2 and 2, so there are more (tube, hour) pairs than tubes.
bool create_database(const QByteArray &socket)
{
    MYSQL *m = mysql_init(nullptr);
    if (!m || !mysql_real_connect(m, nullptr, "root", nullptr, nullptr, 0, socket.constData(), 0)) {
        std::fprintf(stderr, "cannot reach the test server: %s\n", m ? mysql_error(m) : "no memory");
        return false;
    }
    const QByteArray db = DATABASE;
    // From here each step runs only while ok holds, so the first statement that fails stops the
    // rest and its result is what the function returns.
    bool ok = run(m, "DROP DATABASE IF EXISTS " + db) && run(m, "CREATE DATABASE " + db + " CHARACTER SET utf8mb4") &&
              run(m, "USE " + db) &&
              run(m, QByteArray("CREATE TABLE hreqtest_tat (numhistoric INT NOT NULL, ") + SCHEMA_COLUMNS +
                         ", PRIMARY KEY (numhistoric), KEY dattat0 (dattat0)) DEFAULT CHARSET=utf8mb4") &&
              run(m, QByteArray("CREATE TABLE reqtest_tat (") + SCHEMA_COLUMNS + ") DEFAULT CHARSET=utf8mb4");
    // June 2014: every record matches; about 3 records per tube, tubes spread
    // over the hours, durations of seconds to a few hours.
    ok = ok && run(m, "INSERT INTO hreqtest_tat SELECT seq, " +
                          record_select("CONCAT('2014-06-', LPAD(1 + seq MOD 30, 2, '0'))", "(seq DIV 2) MOD 24",
                                        "CONCAT('S', 3000000000 + seq DIV 3)", "seq MOD 5400",
                                        "(seq * 13) MOD 3600", "(seq * 7) MOD 7200", "seq MOD 600") +
                          " FROM seq_1_to_" + QByteArray::number(RECORDS));
    // July: outside the range.
    ok = ok && run(m, "INSERT INTO hreqtest_tat SELECT " + QByteArray::number(RECORDS) + " + seq, " +
                          record_select("'2014-07-02'", "seq MOD 24", "CONCAT('S', seq)", "seq MOD 5400", "60",
                                        "60", "60") +
                          " FROM seq_1_to_50000");
    // Current tests: 5000 of them reach the default threshold of 1:00:00.
    ok = ok && run(m, "INSERT INTO reqtest_tat SELECT " +
                          record_select("'2014-06-05'", "seq MOD 24", "CONCAT('S', seq)",
                                        "IF(seq <= 5000, 3600 + seq, 120)", "60", "60", "60") +
                          " FROM seq_1_to_" + QByteArray::number(ALARM_RECORDS));
    // Reached after a failed statement too, so the handle is closed on either outcome once the
    // connection stands.
    mysql_close(m);
    return ok;
}

// Runs SQL text through the mariadb program's standard input and waits for it to end. False when
// it does not start, crashes or exits with an error; the last of these is how a failing SQL
// statement shows.
bool client(const QByteArray &socket, const QStringList &args, const QByteArray &input)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/mariadb"),
            QStringList{QStringLiteral("--no-defaults"), QStringLiteral("-S"), QString::fromUtf8(socket),
                        QStringLiteral("-uroot")} + args);
    if (!p.waitForStarted())
        return false;
    p.write(input);
    // The client reads statements until the end of its input. Without this it would wait for more,
    // and the wait without a time limit below would never return.
    p.closeWriteChannel();
    p.waitForFinished(-1);
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "mariadb failed: %s\n", p.readAllStandardError().constData());
        return false;
    }
    return true;
}

// tatgen data in a database named after its size, made once.
bool create_tatgen_database(const QByteArray &socket, const options &o)
{
    // For 5,000,000 records over 60 days the name is bench_report_5000000_60. The other generator
    // arguments are fixed below, so these two numbers are enough to tell one data set from
    // another; an argument made variable would have to go into the name as well.
    DATABASE = "bench_report_" + QByteArray::number(o.tatgen) + "_" + QByteArray::number(o.days);
    QProcess check;
    check.start(QStringLiteral("/usr/bin/mariadb"),
                {QStringLiteral("--no-defaults"), QStringLiteral("-S"), QString::fromUtf8(socket),
                 QStringLiteral("-uroot"), QStringLiteral("-N"), QStringLiteral("-e"),
                 QStringLiteral("SELECT count(*) FROM %1.hreqtest_tat").arg(QString::fromLatin1(DATABASE))});
    check.waitForFinished(-1);
    // Reuse needs the exact count. A database that does not exist makes the client exit with an
    // error, and one with another number of rows fails the comparison; both go on to be built
    // anew. Empty output reads as 0, which cannot match because main calls this only when tatgen
    // is not 0.
    if (check.exitCode() == 0 && check.readAllStandardOutput().trimmed().toLongLong() == o.tatgen)
        return true;
    // Found relative to the benchmark's own program file, not the current directory, so the build
    // tree's layout has to hold.
    const QString tatgen = QCoreApplication::applicationDirPath() + QStringLiteral("/../tools/tatgen");
    QFile schema(QStringLiteral(QUORVEL_FIXTURES "/schema.sql"));
    // Removed with its contents when the function returns. That is late enough, because load.sql
    // is read into memory and the client has finished by then.
    QTemporaryDir out;
    if (!schema.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(schema.fileName()));
        return false;
    }
    QProcess gen;
    // The fixed seed and end time make the data depend on N and D alone. The end time also ties in
    // with the default options: 30 days back from the first of December cover the November that is
    // reported.
    gen.start(tatgen, {QStringLiteral("--historic"), QString::number(o.tatgen), QStringLiteral("--current"),
                       QStringLiteral("2000"), QStringLiteral("--days"), QString::number(o.days),
                       QStringLiteral("--seed"), QStringLiteral("7"), QStringLiteral("--now"),
                       QStringLiteral("2026-12-01 00:00:00"), QStringLiteral("--out"), out.path()});
    gen.waitForFinished(-1);
    if (gen.exitCode() != 0) {
        std::fprintf(stderr, "tatgen failed\n");
        return false;
    }
    QFile load(out.filePath(QStringLiteral("load.sql")));
    if (!load.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "tatgen wrote no load.sql\n");
        return false;
    }
    // The first call drops any partial or differing database and creates the tables; the second
    // fills them, and is skipped when the first failed. The DROP is what lets an interrupted load
    // be repeated under the same name.
    return client(socket, {}, "DROP DATABASE IF EXISTS " + DATABASE + "; CREATE DATABASE " + DATABASE +
                                  " CHARACTER SET utf8mb4; USE " + DATABASE + "; " + schema.readAll()) &&
           client(socket, {QStringLiteral("--local-infile=1"), QString::fromLatin1(DATABASE)}, load.readAll());
}

// Negative values mean "not measured". measure() takes seconds below 0 as a failed run, while
// peak_kib alone stays -1 when the client succeeded but no peak was found in the output.
struct client_run {
    double seconds = -1;
    long peak_kib = -1;
};

// The command-line client fetching the whole result of the statement, run
// under /usr/bin/time: the peak of a child forked from this (large) process
// would count the pages it shares with us until its exec.
client_run run_client(const QByteArray &socket, const QByteArray &statement)
{
    client_run result;
    QProcess client;
    // The rows go to the null device, so they neither fill this process's memory, which is being
    // measured as well, nor add the cost of a reader to the client's time.
    client.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    // With --quick the client prints rows as they arrive instead of holding the whole result, so
    // its peak is that of a streaming reader. The timer was started before this, so the client's
    // seconds include process start and connecting.
    client.start(QStringLiteral("/usr/bin/time"),
                 {QStringLiteral("-f"), QStringLiteral("peak_kib=%M"), QStringLiteral("/usr/bin/mariadb"),
                  QStringLiteral("--no-defaults"), QStringLiteral("-S"), QString::fromUtf8(socket),
                  QStringLiteral("-uroot"), QStringLiteral("-N"), QStringLiteral("-B"), QStringLiteral("--quick"),
                  QString::fromLatin1(DATABASE),
                  QStringLiteral("-e"), QString::fromUtf8(statement)});
    if (!client.waitForFinished(-1) || client.exitStatus() != QProcess::NormalExit || client.exitCode() != 0)
        return result;
    result.seconds = timer.nsecsElapsed() / 1e9;
    const QByteArray err = client.readAllStandardError();
    // The time program writes its line to standard error after the client has ended, so the last
    // match is the right one even if the client wrote there too. The 9 is the length of
    // "peak_kib=": "peak_kib=5120" gives 5120.
    const int at = err.lastIndexOf("peak_kib=");
    if (at >= 0)
        result.peak_kib = err.mid(at + 9).trimmed().toLong();
    return result;
}

// The report screen's pane, and the dates of the run.
void show_report_pane(screen_element *pane, const options &o)
{
    pane->type = ELEMENT_RESULT_PANE;
    pane->id = 3;
    show_result_grid(pane, 0, 0, 780, 420);
    // These are the program's own report dates, set through references. report_statement() and the
    // report depend on them, so this function has to run before either.
    report_from_text() = o.tatgen ? o.from : QStringLiteral("01/06/2014");
    report_to_text() = o.tatgen ? o.to : QStringLiteral("30/06/2014");
}

// Reads the sums the latest report left behind, so it has to be called before another report
// replaces them.
uint64_t reported_tests()
{
    uint64_t tests = 0;
    for (int h = 0; h < 24; ++h)
        tests += report_sums().tests_per_hour[h];
    return tests;
}

} // namespace

// One report in this fresh process: no earlier run has grown the heap, so the
// peak above the idle resident set is what the report needs.
int measure_once(bool with_window, const options &o)
{
    std::unique_ptr<CwinkvxDlg> window;
    if (with_window) {
        window = std::make_unique<CwinkvxDlg>();
        window->show();
    }
    screen_element pane{};
    show_report_pane(&pane, o);
    // Lets the pending showing and drawing happen now, so that it counts towards the idle size and
    // not towards the report.
    QApplication::processEvents();
    std::printf("statement: %s\n", report_statement().constData());

    const long idle = status_kib("VmRSS:");
    // VmHWM keeps the highest resident size so far. Without the reset it could still hold a peak
    // from starting up, and the difference to idle would not be the report's.
    reset_peak();
    QElapsedTimer t;
    t.start();
    const int rc = run_date_range_report();
    const double seconds = t.nsecsElapsed() / 1e9;
    const long peak = status_kib("VmHWM:");
    if (rc != 0) {
        std::fprintf(stderr, "run_date_range_report returned %d\n", rc);
        return 1;
    }
    const uint64_t tests = reported_tests();
    // Blanks in the total cell become underscores so that every figure stays a single key=value
    // word for whoever splits the line. With no tests the bytes per test are given as 0 instead of
    // dividing by zero.
    std::printf("once: window=%d tests=%llu seconds=%.4f idle_kib=%ld peak_kib=%ld above_idle_kib=%ld "
                "bytes_per_test=%.1f cell=%s\n",
                with_window ? 1 : 0, (unsigned long long)tests, seconds, idle, peak, peak - idle,
                tests ? (peak - idle) * 1024.0 / double(tests) : 0.0,
                qPrintable(pane.pane->GetItemText(25, 4).replace(QLatin1Char(' '), QLatin1Char('_'))));
    // The grid goes before the window does. With a window it is the window's child, and would
    // otherwise be deleted by it first and then a second time here. The shared pointer is cleared
    // so that it does not keep pointing to the deleted grid.
    delete pane.pane;
    panes().current_grid = nullptr;
    return 0;
}

// The comparison's second reading beside the first, over the second half of
// the range (its previous period: the first half), and the charts: the day
// chart over 365 days (the run's days repeated) and the distribution, made
// and drawn at 1200 x 800.
void measure_compare_and_charts()
{
    // Copies, because the shared texts are changed just below; from is needed later to put the
    // whole range back, and both name the range in the chart titles.
    const QString from = report_from_text(), to = report_to_text();
    const QDate first = QDate::fromString(from, QStringLiteral("dd/MM/yyyy"));
    const QDate last = QDate::fromString(to, QStringLiteral("dd/MM/yyyy"));
    // Both ends count as days. For the 1st to the 30th this is (29 + 1) / 2 = 15: the range
    // becomes the 16th to the 30th and its previous period the 1st to the 15th. An odd number of
    // days is rounded down, which leaves out the first day.
    const qint64 half = (first.daysTo(last) + 1) / 2;
    report_from_text() = last.addDays(1 - half).toString(QStringLiteral("dd/MM/yyyy"));
    std::vector<double> alone, both;
    long peak_alone = 0, peak_both = 0;
    for (int i = 0; i < 3; ++i)
        for (bool compare : {false, true}) {
            // The two kinds take turns within each round, so that a change in the machine's load
            // touches both. The compared run comes last, which leaves the previous period's
            // figures in place for the copy made after the loop.
            set_report_compare(compare);
            reset_peak();
            const long rss = status_kib("VmRSS:");
            QElapsedTimer t;
            t.start();
            if (run_date_range_report() != 0)
                std::fprintf(stderr, "the compared report failed\n");
            (compare ? both : alone).push_back(t.nsecsElapsed() / 1e9);
            long &peak = compare ? peak_both : peak_alone;
            peak = std::max(peak, status_kib("VmHWM:") - rss);
        }
    const double a = median(alone), b = median(both);
    std::printf("comparison over %s to %s (previous period %s to %s, %llu tests): the range alone %.3f s, with the "
                "previous period %.3f s: the second reading %.3f s, %.2f x the first; peak above the RSS before "
                "%.1f MB alone, %.1f MB compared\n",
                qPrintable(report_from_text()), qPrintable(to),
                qPrintable(last.addDays(1 - 2 * half).toString(QStringLiteral("dd/MM/yyyy"))),
                qPrintable(last.addDays(-half).toString(QStringLiteral("dd/MM/yyyy"))),
                (unsigned long long)report_previous_figures().all.tests, a, b, b - a, (b - a) / a, peak_alone / 1024.0,
                peak_both / 1024.0);
    // This and previous are copied because the next report replaces the shared figures. whole
    // below is a reference and shows that later run, so no further report may run while the charts
    // use it.
    report_figures year = report_current_figures();
    const report_figures previous = report_previous_figures();
    set_report_compare(false);
    report_from_text() = from;
    run_date_range_report();
    const report_figures &whole = report_current_figures();
    year.days.assign(365, row_figures{});
    // Repeats the days of the whole range: with 30 days, entry 30 takes day 0 again and entry 364
    // takes 364 % 30 = 4. When there are no days the entries stay empty, and the modulo by zero is
    // never reached.
    for (int i = 0; i < 365 && !whole.days.empty(); ++i)
        year.days[size_t(i)] = whole.days[size_t(i) % whole.days.size()];
    struct chart_case {
        const char *name;
        report_view_id view;
        // A null before means a chart without comparison. The compared day chart sets year against
        // itself, which gives a second period of the full 365 days without another report.
        const report_figures *now, *before;
    } cases[] = {{"by day, 365 days", REPORT_BY_DAY, &year, nullptr},
                 {"by day, 365 days, compared", REPORT_BY_DAY, &year, &year},
                 {"distribution", REPORT_DISTRIBUTION, &whole, nullptr},
                 {"distribution, compared", REPORT_DISTRIBUTION, &whole, &previous},
                 {"by test", REPORT_BY_TEST, &whole, nullptr},
                 {"by hour", REPORT_BY_HOUR, &whole, nullptr}};
    QImage image(1200, 800, QImage::Format_ARGB32_Premultiplied);
    for (const chart_case &c : cases) {
        std::vector<double> make, draw;
        for (int i = 0; i < 5; ++i) {
            QElapsedTimer t;
            t.start();
            // A new chart for each of the five turns, so that no drawing profits from work an
            // earlier one did on the same chart.
            std::unique_ptr<QChart> chart(make_report_chart(c.view, *c.now, c.before, from + " - " + to, "bench"));
            make.push_back(t.nsecsElapsed() / 1e6);
            t.restart();
            image.fill(Qt::white);
            QPainter painter(&image);
            paint_chart(chart.get(), painter, QRectF(0, 0, 1200, 800), QSize(1200, 800));
            painter.end();
            draw.push_back(t.nsecsElapsed() / 1e6);
        }
        std::printf("chart %s: made in %.1f ms, drawn at 1200 x 800 in %.1f ms (medians of 5)\n", c.name, median(make),
                    median(draw));
    }
}

// One round of measurements; false when something failed.
bool measure(const QByteArray &socket, bool with_window, const options &o)
{
    std::printf("\n== %s\n", with_window ? "with the main window: the pane is its child and the percentage display "
                                            "is drawn while rows arrive"
                                          : "without a window: the work of the report and the alarm list alone");
    std::unique_ptr<CwinkvxDlg> window;
    if (with_window) {
        window = std::make_unique<CwinkvxDlg>();
        window->show();
        QApplication::processEvents();
    }

    screen_element report_pane{};
    show_report_pane(&report_pane, o);
    // Taken once after the dates are set, so each client run below fetches the same statement.
    const QByteArray statement = report_statement();

    run_client(socket, statement); // warms the server's buffers
    // The first run's peak above the RSS it began with: the memory the report
    // takes. Later runs reuse what the allocator kept of it.
    const long first_rss = status_kib("VmRSS:");
    const bool first_reset = reset_peak();
    run_date_range_report();
    const long first_peak = status_kib("VmHWM:");
    const int rounds = o.rounds;
    std::vector<double> client_times, report_times;
    long client_peak = 0, report_peak_delta = 0, report_rss_before = 0;
    bool rounds_reset = true;
    for (int i = 0; i < rounds; ++i) {
        const client_run c = run_client(socket, statement);
        if (c.seconds < 0) {
            std::fprintf(stderr, "the mariadb client failed\n");
            return false;
        }
        client_times.push_back(c.seconds);
        client_peak = std::max(client_peak, c.peak_kib);

        const long rss = status_kib("VmRSS:");
        // reset_peak() stands first so that it is called in each round; the other way round, one
        // failed reset would skip all later ones. The flag ends false if a single round could not
        // be reset.
        rounds_reset = reset_peak() && rounds_reset;
        QElapsedTimer t;
        t.start();
        const int rc = run_date_range_report();
        report_times.push_back(t.nsecsElapsed() / 1e9);
        const long peak = status_kib("VmHWM:");
        if (rc != 0) {
            std::fprintf(stderr, "run_date_range_report returned %d\n", rc);
            return false;
        }
        // Keeps the rise and the starting size of the same round together, since the peak printed
        // later is their sum. The test for the first round stores its values even when the rise is
        // not above 0.
        if (i == 0 || peak - rss > report_peak_delta) {
            report_peak_delta = peak - rss;
            report_rss_before = rss;
        }
    }
    uint64_t tests = 0, tubes = 0;
    for (int h = 0; h < 24; ++h) {
        tests += report_sums().tests_per_hour[h];
        // A tube is counted once in each hour it appears in, so this total is of pairs and not of
        // distinct tubes.
        tubes += report_sums().tubes_per_hour[h];
    }
    const double client_s = median(client_times), report_s = median(report_times);
    std::printf("report %s to %s: %llu tests, %llu (tube, hour) pairs; grid total cell: %s\n",
                qPrintable(report_from_text()), qPrintable(report_to_text()), (unsigned long long)tests,
                (unsigned long long)tubes, qPrintable(report_pane.pane->GetItemText(25, 4)));
    std::printf("report time (median of %d): %.3f s (fastest %.3f s); mariadb client: %.3f s; ratio %.2f\n", rounds,
                report_s, *std::min_element(report_times.begin(), report_times.end()), client_s, report_s / client_s);
    std::printf("report peak memory, first run: %s\n",
                peak_rise_text(first_reset, first_rss, first_peak, tests).constData());
    std::printf("report peak memory, the timed runs (largest rise): %s\n",
                peak_rise_text(rounds_reset, report_rss_before, report_rss_before + report_peak_delta, tests)
                    .constData());
    std::printf("mariadb client peak (/usr/bin/time %%M) = %.1f MB\n", client_peak / 1024.0);
    if (!with_window)
        measure_compare_and_charts();
    // The alarm part relies on the 5000 late records that create_database writes, so tatgen data
    // ends here, with the grid deleted before the window.
    if (o.tatgen) {
        delete report_pane.pane;
        report_pane.pane = nullptr;
        panes().current_grid = nullptr;
        return true;
    }

    // The alarm screen's pane: the first run lists 5000 records, the second
    // finds every one listed already.
    delete report_pane.pane;
    report_pane.pane = nullptr;
    panes().current_grid = nullptr;
    screen_element alarm_pane{};
    alarm_pane.type = ELEMENT_RESULT_PANE;
    alarm_pane.id = 4;
    show_result_grid(&alarm_pane, 0, 0, 780, 420);
    // One threshold for each of the four durations. In the synthetic data only the first duration
    // reaches an hour, in records 1 to 5000; the other three are 60 seconds.
    for (int k = 0; k < 4; ++k)
        set_alarm_threshold(k, QStringLiteral("1:00:00"));
    QElapsedTimer t;
    t.start();
    const int first_rc = run_alarm_query();
    const double first = t.nsecsElapsed() / 1e9;
    // Row 0 is the heading, so it is taken off the row count.
    const int listed = alarm_pane.pane->GetRowCount() - 1;
    t.restart();
    // Same query, with the grid left as the first run filled it. When every record is recognised,
    // the row count printed below equals the number listed before.
    const int second_rc = run_alarm_query();
    const double second = t.nsecsElapsed() / 1e9;
    std::printf("alarms: first run %.3f s (%d listed, rc %d); re-run over the %d listed %.3f s (rows now %d, rc %d); "
                "ratio %.2f\n",
                first, listed, first_rc, listed, second, alarm_pane.pane->GetRowCount() - 1, second_rc,
                second / first);

    // For scale: the row-by-row check of every record against the listed rows.
    struct naive_state {
        // Handed through db_execute's user pointer, because the callback captures nothing.
        CGridCtrl *grid;
        long long compared = 0;
        int found = 0;
    } naive{alarm_pane.pane};
    t.restart();
    db_execute(alarm_statement(),
               [](void *user, int count, char **values) {
                   auto *n = static_cast<naive_state *>(user);
                   if (count < 16)
                       return 0;
                   // Compares cells until the first difference. If a record sits in row r and each
                   // earlier row differs in its first cell, it costs r - 1 + 16 comparisons, so
                   // one in row 5000 takes 5015; this growth is what the re-run is set against.
                   for (int r = 1; r < n->grid->GetRowCount(); ++r) {
                       int i = 0;
                       for (; i < 16; ++i) {
                           ++n->compared;
                           if (n->grid->GetItemText(r, i + 1) != QString::fromUtf8(values[i]))
                               break;
                       }
                       // i gets to 16 only when no cell differed, so the row is the whole record
                       // and the search can stop.
                       if (i == 16) {
                           ++n->found;
                           break;
                       }
                   }
                   return 0;
               },
               &naive);
    std::printf("alarms: a row-by-row check of the same re-run would take %.3f s (%lld cell comparisons, %d found)\n",
                t.nsecsElapsed() / 1e9, naive.compared, naive.found);
    delete alarm_pane.pane;
    panes().current_grid = nullptr;
    return true;
}

int main(int argc, char *argv[])
{
    options o;
    for (int i = 1; i < argc; ++i) {
        const QByteArray a = argv[i];
        // An option that needs a value but comes last matches none of the branches that take one,
        // so it ends in the usage text with exit code 2.
        const bool has_value = i + 1 < argc;
        if (a == "--tatgen" && has_value)
            o.tatgen = QByteArray(argv[++i]).toLongLong();
        else if (a == "--days" && has_value)
            o.days = QByteArray(argv[++i]).toInt();
        else if (a == "--from" && has_value)
            o.from = QString::fromLocal8Bit(argv[++i]);
        else if (a == "--to" && has_value)
            o.to = QString::fromLocal8Bit(argv[++i]);
        else if (a == "--rounds" && has_value)
            o.rounds = std::max(1, QByteArray(argv[++i]).toInt());
        else if (a == "--no-window")
            o.window = false;
        else if (a == "--once")
            o.once = true;
        else {
            std::fprintf(stderr, "usage: bench_report [--tatgen N [--days D] [--from D/M/Y] [--to D/M/Y]] "
                                 "[--rounds R] [--no-window] [--once]\n");
            return 2;
        }
    }
    const QByteArray socket = qgetenv("QUORVEL_TEST_SOCKET");
    if (socket.isEmpty()) {
        std::fprintf(stderr, "bench_report needs QUORVEL_TEST_SOCKET (scripts/db-server start; source build/test-db/env)\n");
        return 2;
    }
    // Has to be set before the QApplication is made, which picks its platform then. A platform
    // chosen by the user is kept, so the windows can be watched on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    QElapsedTimer setup;
    setup.start();
    if (o.tatgen) {
        if (!create_tatgen_database(socket, o))
            return 1;
        std::printf("setup: %lld tatgen records over %d days, %.1f s\n", o.tatgen, o.days,
                    setup.nsecsElapsed() / 1e9);
    } else {
        if (!create_database(socket))
            return 1;
        std::printf("setup: %d matching hreqtest_tat records (+50000 outside the range), %d reqtest_tat records, "
                    "%.1f s\n",
                    RECORDS, ALARM_RECORDS, setup.nsecsElapsed() / 1e9);
    }
    std::printf("idle process: VmRSS %.1f MB\n", status_kib("VmRSS:") / 1024.0);
    // The program's own connection, which the reports and alarm queries use. It comes after setup
    // because only then does the database exist and DATABASE hold its final name.
    if (db_connect(socket, DATABASE, "root", "") != 0) {
        std::fprintf(stderr, "db_connect failed: %s\n", qPrintable(db_session().last_error_text));
        return 1;
    }
    // Leaves before the rounds, so that nothing but one report has run in the process when its
    // peak is read.
    if (o.once) {
        const int rc = measure_once(o.window, o);
        db_close();
        return rc;
    }

    // The pass without a window always runs and comes first; --no-window drops only the second. A
    // failed pass ends the program with 1 and skips what is left.
    for (bool with_window : {false, true})
        if ((with_window ? o.window : true) && !measure(socket, with_window, o))
            return 1;
    db_close();
    return 0;
}
