// The program's command line, run as its own process without a display: a
// window opened by mistake fails at once on the xcb platform with no display.
#include "res/strings.h"
#include "db/session.h"
#include "kit/text.h"
#include "reports/alarms.h"
#include "reports/report.h"
#include "reports/resultgrid.h"
#include "reports/thresholds.h"
#include "shell/cmdline.h"
#include "tests/support/csvread.h"
#include "tests/support/panes.h"
#include "tests/support/programrun.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <cstdlib>

namespace {

const QByteArray ALARM_DB = "quorvel_t_cmd_alarms";
const QByteArray REPORT_DB = "quorvel_t_cmd_report";

// The alarm time and the waiting time of alarm list
// rows taken out: they depend on the moment of the run. Fails the test when
// an alarm time is not a date and time (in ISO 8601 with its seconds for
// machines, the CSV; as the window shows it otherwise) or a waiting time not
// a duration.
QList<QStringList> without_moments(QList<QStringList> rows, QStringList *waiting, bool machine = false)
{
    for (qsizetype r = 1; r < rows.size(); ++r) {
        QStringList &row = rows[r];
        if (row.size() <= ALARM_TIME_COLUMN)
            continue;
        QString &time = row[ALARM_TIME_COLUMN];
        const bool valid = machine ? time.size() == 19 && QDateTime::fromString(time, QStringLiteral("yyyy-MM-dd HH:mm:ss")).isValid()
                                   : QLocale::system().toDateTime(time, QLocale::ShortFormat).isValid();
        if (!valid)
            time = QStringLiteral("not a time: ") + time;
        else
            time.clear();
        waiting->append(row[ALARM_WAITING_COLUMN]);
        row[ALARM_WAITING_COLUMN].clear();
    }
    return rows;
}

} // namespace

class TestCmdline : public QObject {
    Q_OBJECT
private slots:
    void exit_status_and_output_data();
    void exit_status_and_output();
    void version_is_the_window_text();
    void report_without_a_server();
    void alarms_as_the_window();
    void report_by_day_compared_as_the_window();
    void alarms_errors_data();
    void alarms_errors();
};

void TestCmdline::exit_status_and_output_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");  // regular expression, whole output
    QTest::addColumn<QString>("err");

    const QString version = program_version_line() + QLatin1Char('\n');
    const QString help = QStringLiteral("Usage: quorvel \\[OPTION\\]\n(.|\n)*--help +show this help and exit\n"
                                        "(.|\n)*--version +show the version and exit\n(.|\n)*");
    const QString try_help = QStringLiteral("\nTry 'quorvel --help'.\n");

    QTest::newRow("--version") << QStringList{"--version"} << 0 << QRegularExpression::escape(version) << "";
    QTest::newRow("--help") << QStringList{"--help"} << 0 << help << "";
    QTest::newRow("-h") << QStringList{"-h"} << 0 << help << "";
    QTest::newRow("help before version") << QStringList{"--help", "--version"} << 0 << help << "";
    QTest::newRow("with Qt's options") << QStringList{"-platform", "xcb", "-reverse", "--version"} << 0
                                       << QRegularExpression::escape(version) << "";
    QTest::newRow("unknown long option") << QStringList{"--frobnicate"} << 2 << ""
                                         << "quorvel: unknown option '--frobnicate'" + try_help;
    QTest::newRow("unknown after version") << QStringList{"--version", "-x"} << 2 << ""
                                           << "quorvel: unknown option '-x'" + try_help;
    QTest::newRow("stray argument") << QStringList{"report.csv"} << 2 << ""
                                    << "quorvel: unexpected argument 'report.csv'" + try_help;
    QTest::newRow("value on a flag") << QStringList{"--version=2"} << 2 << ""
                                     << "quorvel: option '--version' takes no value" + try_help;
    QTest::newRow("report: no such day") << QStringList{"report", "--from", "31/02/2026", "--to", "28/02/2026"} << 2
                                         << "" << "quorvel report: --from needs a date DD/MM/YYYY, not '31/02/2026'\n";
    QTest::newRow("report: no To") << QStringList{"report", "--from", "01/02/2026"} << 2 << ""
                                   << "quorvel report: --to needs a date DD/MM/YYYY, not ''\n";
    QTest::newRow("report: From after To") << QStringList{"report", "--from", "02/03/2026", "--to", "28/02/2026"} << 2
                                           << "" << "quorvel report: --from 02/03/2026 is after --to 28/02/2026: "
                                                    "give the earlier date first\n";
    QTest::newRow("report: other view") << QStringList{"report", "--from", "01/02/2026", "--to", "28/02/2026", "--by", "week"}
                                        << 2 << "" << "quorvel report: --by takes hour, test, day or distribution, not 'week'\n";
    QTest::newRow("report: help") << QStringList{"report", "--help"} << 0
                                  << "Usage: quorvel report \\(--from DD/MM/YYYY --to DD/MM/YYYY \\| --range NAME\\) "
                                     "\\[--by (.|\n)*--range NAME +instead(.|\n)*--compare +\\(optional\\) (.|\n)*" << "";
    QTest::newRow("report: range and dates") << QStringList{"report", "--range", "today", "--from", "01/02/2026"} << 2 << ""
                                             << "quorvel report: --range replaces --from and --to\n";
    QTest::newRow("report: unknown range") << QStringList{"report", "--range", "last-week"} << 2 << ""
                                           << "quorvel report: --range takes today|yesterday|last-7-days|last-30-days|"
                                              "this-month|last-month, not 'last-week'\n";
    QTest::newRow("report: chart file") << QStringList{"report", "--range", "today", "--chart", "chart.jpg"} << 2 << ""
                                        << "quorvel report: --chart needs a file name ending in .svg or .png, not 'chart.jpg'\n";
}

void TestCmdline::exit_status_and_output()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);

    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(QUORVEL_BINARY), arguments);
    QVERIFY(process.waitForFinished(30000));
    const QString stdout_text = QString::fromLocal8Bit(process.readAllStandardOutput());
    const QString stderr_text = QString::fromLocal8Bit(process.readAllStandardError());
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), status);
    QVERIFY2(QRegularExpression(QRegularExpression::anchoredPattern(out)).match(stdout_text).hasMatch(),
             qPrintable(stdout_text));
    QCOMPARE(stderr_text, err);
}

void TestCmdline::version_is_the_window_text()
{
    // The main screen's designed text carries the same version as --version.
    QCOMPARE(QStringLiteral("Quorvel V ") + program_version_line().section(QLatin1Char(' '), 1), resource_text(STR_VERSION_TITLE));
}

// A refused connection is said on stderr with status 1; nothing on stdout.
void TestCmdline::report_without_a_server()
{
    const program_run run = run_program("[wkvx]\nserver=127.0.0.1:1\ndbname=lab\nusername=reader\n",
                                        {"report", "--from", "01/11/2026", "--to", "30/11/2026"});
    QCOMPARE(run.status, 1);
    QCOMPARE(run.out, QByteArray());
    QVERIFY2(run.err.startsWith(QStringLiteral("quorvel report: can't connect (")), qPrintable(run.err));
}

// "quorvel alarms" lists what the alarm screen's run lists on the same
// records, with the stored thresholds and the stored "own thresholds" choice.
void TestCmdline::alarms_as_the_window()
{
    if (!test_server_available())
        QSKIP("no test server");
    QVERIFY(create_tat_database(ALARM_DB));
    const auto record = [](const QByteArray &order, const QByteArray &code, const QByteArray &t01,
                           const QByteArray &t23, const QByteArray &own23) -> QList<QByteArray> {
        return {order, "S" + order, code, "2014-06-05 08:00:00", t01, "2014-06-05 08:10:00", "0:10:00",
                "2014-06-05 08:20:00", t23, "2014-06-05 08:30:00", "0:10:00", "2014-06-05 10:00:00",
                "", "", own23, ""};
    };
    QVERIFY(insert_rows(ALARM_DB, "reqtest_tat",
                        {record("A1", "GLU", "2:00:00", "0:10:00", ""),           // over 1:30:00
                         record("A2", "=1+1,\"x\"", "1:45:00", "0:10:00", ""),    // over; a tricky code
                         record("A3", "NA", "1:15:00", "0:10:00", ""),            // under 1:30:00
                         record("A4", "K", "0:10:00", "0:10:00", "0:05:00"),      // over its own threshold
                         {"A5", "SA5", "CL", "2020-01-01 00:00:00", "", "", "", "", "", "", "", "", "", "", "",
                          ""}})); // waiting at its first stage since 2020
    const QStringList thresholds = {"1:30:00", "1:00:00", "1:00:00", "1:00:00"};
    const QByteArray stored = test_connection(ALARM_DB) + "[alarms]\nalarm01=1:30:00\nalarm12=1:00:00\n"
                              "alarm23=1:00:00\nalarm34=1:00:00\nownthresholds=1\n";

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("alarms.csv"));
    const program_run to_stdout = run_program(stored, {"alarms"});
    const program_run to_file = run_program(stored, {"alarms", "--out", path});

    // The alarm screen's run in this process, on the same records.
    for (int k = 0; k < 4; ++k)
        set_alarm_threshold(k, thresholds[k]);
    set_alarm_own_thresholds(true);
    QVERIFY(connect_session(ALARM_DB));
    CGridCtrl *grid = open_pane(ALARM_PANE_ID);
    QVERIFY(grid);
    QCOMPARE(run_alarm_query(), 0);
    QStringList window_waiting;
    const QList<QStringList> window = without_moments(grid_rows(grid), &window_waiting);
    remove_pane(result_pane_element(ALARM_PANE_ID));
    set_alarm_own_thresholds(false);
    db_close();
    QCOMPARE(window.size(), 5); // the header, A5, A1, A2, A4

    QVERIFY2(to_stdout.status == 0, qPrintable(to_stdout.err));
    QVERIFY2(to_file.status == 0, qPrintable(to_file.err));
    QCOMPARE(to_file.out, QByteArray());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    for (const QByteArray &csv : {to_stdout.out, file.readAll()}) {
        QList<QStringList> listed = parse_csv(csv);
        for (QStringList &row : listed)
            for (QString &cell : row)
                cell = read_back(cell);
        QStringList listed_waiting;
        QCOMPARE(without_moments(listed, &listed_waiting, true), window);
        // The waiting times, seconds apart.
        QCOMPARE(listed_waiting.size(), window_waiting.size());
        for (qsizetype i = 0; i < listed_waiting.size(); ++i) {
            int64_t listed_seconds = 0, window_seconds = 0;
            if (window_waiting[i].isEmpty()) {
                QCOMPARE(listed_waiting[i], QString());
                continue;
            }
            QVERIFY(duration_seconds(listed_waiting[i], &listed_seconds));
            QVERIFY(duration_seconds(window_waiting[i], &window_seconds));
            QVERIFY2(std::abs(window_seconds - listed_seconds) <= 60, qPrintable(listed_waiting[i]));
        }
    }
}

// Exit statuses and messages of the alarm list's failures; nothing on stdout.
void TestCmdline::alarms_errors_data()
{
    QTest::addColumn<QByteArray>("database"); // empty: a server that refuses
    QTest::addColumn<QByteArray>("settings"); // after the connection section
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("err"); // regular expression, the end of stderr

    const QStringList alarms = {"alarms"};
    QTest::newRow("refused") << QByteArray() << QByteArray() << alarms << 1
                             << "quorvel alarms: can't connect \\(.*\\)\n";
    QTest::newRow("malformed alarm01") << QByteArray() << QByteArray("[alarms]\nalarm01=1 hour\n") << alarms << 1
                                       << "quorvel alarms: Threshold timediff01: 1 hour is not a duration: it needs "
                                          "the form H:MM:SS.\n";
    QTest::newRow("malformed alarm34") << QByteArray() << QByteArray("[alarms]\nalarm34=-0:10:00\n") << alarms << 1
                                       << "quorvel alarms: Threshold timediff34: -0:10:00 is not a duration: it "
                                          "needs the form H:MM:SS.\n";
    QTest::newRow("no such table") << QByteArray("quorvel_t_cmd_empty") << QByteArray() << alarms << 1
                                   << "quorvel alarms: Not completed: .*\n";
    QTest::newRow("unwritable file") << ALARM_DB << QByteArray() << QStringList{"alarms", "--out", "/nonexistent/a.csv"}
                                     << 1 << "quorvel alarms: can't write /nonexistent/a.csv \\(.*\\)\n";
    QTest::newRow("unknown option") << QByteArray() << QByteArray() << QStringList{"alarms", "--from", "01/01/2026"}
                                    << 2 << "quorvel: unknown option '--from'\nTry 'quorvel --help'.\n";
}

void TestCmdline::alarms_errors()
{
    QFETCH(QByteArray, database);
    QFETCH(QByteArray, settings);
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, err);
    QByteArray connection = "[wkvx]\nserver=127.0.0.1:1\ndbname=lab\nusername=reader\n";
    if (!database.isEmpty()) {
        if (!test_server_available())
            QSKIP("no test server");
        if (database != ALARM_DB)
            QVERIFY(fixture_exec("DROP DATABASE IF EXISTS " + database) && fixture_exec("CREATE DATABASE " + database));
        else
            QVERIFY(create_tat_database(database));
        connection = test_connection(database);
    }
    const program_run run = run_program(connection + settings, arguments);
    QCOMPARE(run.status, status);
    QCOMPARE(run.out, QByteArray());
    QVERIFY2(QRegularExpression(QStringLiteral("(^|\n)") + err + QStringLiteral("$")).match(run.err).hasMatch(),
             qPrintable(run.err));
}

QUORVEL_TEST_MAIN(TestCmdline)
#include "test_cmdline.moc"

// "quorvel report --by day --compare" writes what the window's day view shows
// with the comparison, and draws the chart without a display; --range today
// takes the workstation's day.
void TestCmdline::report_by_day_compared_as_the_window()
{
    if (!test_server_available())
        QSKIP("no test server");
    QVERIFY(create_tat_database(REPORT_DB));
    const QByteArray today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")).toLatin1();
    const auto record = [](int n, const QByteArray &stamp, const QByteArray &t01) -> QList<QByteArray> {
        return {QByteArray::number(n), "O" + QByteArray::number(n), "T" + QByteArray::number(n), "GLU", stamp, t01, stamp,
                "0:00:00", stamp, "0:00:00", stamp, "0:00:00", stamp, "1:00:00", "1:00:00", "1:00:00", "1:00:00"};
    };
    QVERIFY(insert_rows(REPORT_DB, "hreqtest_tat",
                        {record(1, "2014-06-08 08:00:00", "0:15:00"), record(2, "2014-06-08 23:59:00", "5:00:00"),
                         record(3, "2014-06-10 00:00:00", "0:10:00"), record(4, "2014-06-10 08:20:00", "0:20:00"),
                         record(5, "2014-06-11 12:00:00", "0:30:00"), record(6, today + " 07:00:00", "0:40:00")}));
    QTemporaryDir dir;
    const QString chart = dir.filePath(QStringLiteral("by-day.svg"));
    const program_run by_day = run_program(test_connection(REPORT_DB), {"report", "--from", "10/06/2014", "--to",
                                                                        "11/06/2014", "--by", "day", "--compare",
                                                                        "--chart", chart});
    const program_run today_run = run_program(test_connection(REPORT_DB), {"report", "--range", "today", "--by", "day"});

    // The window's run on the same records.
    QVERIFY(connect_session(REPORT_DB));
    CGridCtrl *grid = open_pane(REPORT_PANE_ID);
    QVERIFY(grid);
    report_from_text() = QStringLiteral("10/06/2014");
    report_to_text() = QStringLiteral("11/06/2014");
    set_report_compare(true);
    QCOMPARE(run_date_range_report(), 0);
    const QList<QStringList> window = report_rows(REPORT_BY_DAY);
    // For machines: the days in ISO 8601.
    const QList<QStringList> machine = report_machine_rows(REPORT_BY_DAY);
    set_report_compare(false);
    remove_pane(result_pane_element(REPORT_PANE_ID));
    db_close();
    QCOMPARE(window.size(), 4); // the header, the two days, "All tests"
    QCOMPARE(window[1], (QStringList{"10/06/2014", "0:15:00", "0:15:00", "0:00:00", "2", "2", "0:10:00", "0:20:00",
                                     "100.0 %", "0", "-0:05:00", "-4:40:00", "+50.0 pp"}));

    QVERIFY2(by_day.status == 0, qPrintable(by_day.err));
    QList<QStringList> listed = parse_csv(by_day.out);
    for (QStringList &row : listed)
        for (QString &cell : row)
            cell = read_back(cell);
    QCOMPARE(listed, machine);
    QCOMPARE(listed.size(), window.size());
    QCOMPARE(listed[1].front(), QStringLiteral("2014-06-10"));
    QCOMPARE(listed[1].mid(1), window[1].mid(1));
    QFile svg(chart);
    QVERIFY(svg.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&svg);
    QVERIFY(xml.readNextStartElement());
    QCOMPARE(xml.name().toString(), QStringLiteral("svg"));
    while (!xml.atEnd())
        xml.readNext();
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));

    QVERIFY2(today_run.status == 0, qPrintable(today_run.err));
    const QList<QStringList> today_rows = parse_csv(today_run.out);
    QCOMPARE(today_rows.size(), 3);
    QCOMPARE(today_rows[1].mid(0, 2), (QStringList{QDate::currentDate().toString(Qt::ISODate), "0:40:00"}));
}
