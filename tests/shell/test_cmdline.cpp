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
#include "tests/support/outputtargets.h"
#include "tests/support/programrun.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <csignal>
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
    // Row 0 is the header and is kept as it is.
    for (qsizetype r = 1; r < rows.size(); ++r) {
        QStringList &row = rows[r];
        // A row that is too short goes through unchanged, so that it fails the caller's comparison
        // and is not indexed past its end.
        if (row.size() <= ALARM_TIME_COLUMN)
            continue;
        QString &time = row[ALARM_TIME_COLUMN];
        // The length is checked too: 19 characters are the full date and time with two digits for
        // every part after the year.
        const bool valid = machine ? time.size() == 19 && QDateTime::fromString(time, QStringLiteral("yyyy-MM-dd HH:mm:ss")).isValid()
                                   : QLocale::system().toDateTime(time, QLocale::ShortFormat).isValid();
        // A valid time is blanked, so two runs at different moments compare equal. An invalid one
        // stays in the cell behind a note, so the comparison fails and shows it.
        if (!valid)
            time = QStringLiteral("not a time: ") + time;
        else
            time.clear();
        // The waiting times are collected in row order, which lets the caller compare two lists
        // index by index with some tolerance.
        waiting->append(row[ALARM_WAITING_COLUMN]);
        row[ALARM_WAITING_COLUMN].clear();
    }
    return rows;
}

} // namespace

// Runs the built program with settings of its own and checks exit status, standard output and
// standard error. Where the window is the reference, its query runs inside this process on the
// same records. Tests that need the database, a tool or a privilege skip when it is not there.
class TestCmdline : public QObject {
    Q_OBJECT
private slots:
    void exit_status_and_output_data();
    void exit_status_and_output();
    void version_is_the_window_text();
    void report_without_a_server();
    void alarms_as_the_window();
    void alarms_at_risk();
    void report_by_day_compared_as_the_window();
    void alarms_stamp_zone_data();
    void alarms_stamp_zone();
    void alarms_errors_data();
    void alarms_errors();
    void out_written_in_place_data();
    void out_written_in_place();
    void full_disk_keeps_the_previous_file_data();
    void full_disk_keeps_the_previous_file();
    void full_standard_output_data();
    void full_standard_output();
    void nothing_looked_up_data();
    void nothing_looked_up();
    void no_display_data();
    void no_display();
    void board_on_a_display();
};

// The expected standard output is a regular expression, but the expected error text is compared
// literally, so its brackets, dots and question marks need no escaping.
void TestCmdline::exit_status_and_output_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");  // regular expression, whole output
    QTest::addColumn<QString>("err");

    const QString version = program_version_line() + QLatin1Char('\n');
    // A dot does not match a line break, so (.|\n)* is used to pass over the lines in between.
    const QString help = QStringLiteral("Usage: quorvel \\[OPTION\\]\n(.|\n)*--help +show this help and exit\n"
                                        "(.|\n)*--version +show the version and exit\n(.|\n)*");
    const QString try_help = QStringLiteral("\nTry 'quorvel --help'.\n");

    QTest::newRow("--version") << QStringList{"--version"} << 0 << QRegularExpression::escape(version) << "";
    QTest::newRow("--help") << QStringList{"--help"} << 0 << help << "";
    QTest::newRow("-h") << QStringList{"-h"} << 0 << help << "";
    // When two options each ask for an output, the first one decides.
    QTest::newRow("help before version") << QStringList{"--help", "--version"} << 0 << help << "";
    // Qt's own options may come before the program's. They are accepted, and the version is still
    // printed without opening a display.
    QTest::newRow("with Qt's options") << QStringList{"-platform", "xcb", "-reverse", "--version"} << 0
                                       << QRegularExpression::escape(version) << "";
    QTest::newRow("unknown long option") << QStringList{"--frobnicate"} << 2 << ""
                                         << "quorvel: unknown option '--frobnicate'" + try_help;
    // The unknown option wins over the valid one before it: status 2 and no version on the
    // standard output.
    QTest::newRow("unknown after version") << QStringList{"--version", "-x"} << 2 << ""
                                           << "quorvel: unknown option '-x'" + try_help;
    QTest::newRow("stray argument") << QStringList{"report.csv"} << 2 << ""
                                    << "quorvel: unexpected argument 'report.csv'" + try_help;
    QTest::newRow("value on a flag") << QStringList{"--version=2"} << 2 << ""
                                     << "quorvel: option '--version' takes no value" + try_help;
    // The text has the right form, but February has no 31st day, so the calendar is checked as
    // well as the pattern.
    QTest::newRow("report: no such day") << QStringList{"report", "--from", "31/02/2026", "--to", "28/02/2026"} << 2
                                         << "" << "quorvel report: --from needs a date DD/MM/YYYY, not '31/02/2026'\n";
    // A missing date is reported like a malformed one, with empty quotes where the text would be.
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
    // The error comes even though --to is missing as well: mixing a named range with any date is
    // refused first.
    QTest::newRow("report: range and dates") << QStringList{"report", "--range", "today", "--from", "01/02/2026"} << 2 << ""
                                             << "quorvel report: --range replaces --from and --to\n";
    QTest::newRow("report: unknown range") << QStringList{"report", "--range", "last-week"} << 2 << ""
                                           << "quorvel report: --range takes today|yesterday|last-7-days|last-30-days|"
                                              "this-month|last-month, not 'last-week'\n";
    QTest::newRow("report: no range") << QStringList{"report"} << 2 << ""
                                      << "quorvel report: the range is needed: --from DD/MM/YYYY and --to DD/MM/YYYY, "
                                         "or --range NAME\n";
    QTest::newRow("report: --range help") << QStringList{"report", "--help"} << 0
                                          << "(.|\n)*--range NAME +instead of --from and --to, a named range "
                                             "\\(workstation calendar\\): today, yesterday, last-7-days and "
                                             "last-30-days \\(ending today\\), this-month \\(from its first day to "
                                             "today\\), last-month \\(the whole month before\\)\n(.|\n)*" << "";
    QTest::newRow("alarms: help") << QStringList{"alarms", "--help"} << 0
                                  << "Usage: quorvel alarms \\[--out FILE.csv\\|FILE.xlsx\\]\n(.|\n)*Options:\n"
                                     " +--out FILE.csv\\|FILE.xlsx +\\(optional\\) write to FILE instead of the standard output[^\n]*\n"
                                  << "";
    QTest::newRow("risk-check: help") << QStringList{"risk-check", "--help"} << 0
                                      << "Usage: quorvel risk-check --from DD/MM/YYYY --to DD/MM/YYYY\n\nReplays the "
                                         "finished tests(.|\n)*--from DD/MM/YYYY +first day(.|\n)*"
                                      << "";
    QTest::newRow("risk-check: no date") << QStringList{"risk-check", "--from", "31/02/2026", "--to", "01/03/2026"} << 2
                                         << "" << "quorvel risk-check: --from needs a date DD/MM/YYYY, not '31/02/2026'\n";
    QTest::newRow("risk-check: dates reversed") << QStringList{"risk-check", "--from", "02/03/2026", "--to", "01/03/2026"}
                                                << 2 << ""
                                                << "quorvel risk-check: --from 02/03/2026 is after --to 01/03/2026: give "
                                                   "the earlier date first\n";
    QTest::newRow("board: help") << QStringList{"board", "--help"} << 0
                                 << "Usage: quorvel board\n\nShows the late tests[^\n]*\n" << "";
    // The chart's format follows from the file's ending, so an ending without a format is a usage
    // error with status 2.
    QTest::newRow("report: chart file") << QStringList{"report", "--range", "today", "--chart", "chart.jpg"} << 2 << ""
                                        << "quorvel report: --chart needs a file name ending in .svg or .png, not 'chart.jpg'\n";
    QTest::newRow("report: chart size") << QStringList{"report", "--range", "today", "--chart", "c.png", "--chart-size", "1200"}
                                        << 2 << ""
                                        << "quorvel report: --chart-size needs WIDTHxHEIGHT in pixels, from 200x150 to "
                                           "10000x10000, not '1200'\n";
    // Well formed but below the lower limit of 200x150. The message is the one for a malformed
    // size, as it states form and limits together.
    QTest::newRow("report: chart size too small") << QStringList{"report", "--range", "today", "--chart", "c.png",
                                                                 "--chart-size", "100x80"}
                                                  << 2 << ""
                                                  << "quorvel report: --chart-size needs WIDTHxHEIGHT in pixels, from "
                                                     "200x150 to 10000x10000, not '100x80'\n";
    QTest::newRow("report: chart size without chart") << QStringList{"report", "--range", "today", "--chart-size", "800x600"}
                                                      << 2 << ""
                                                      << "quorvel report: --chart-size goes with --chart FILE\n";
}

void TestCmdline::exit_status_and_output()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);

    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // With both display variables gone and the xcb platform forced, opening a window can't
    // succeed. A case that passes has therefore answered without one.
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(QUORVEL_BINARY), arguments);
    QVERIFY(process.waitForFinished(30000));
    const QString stdout_text = QString::fromLocal8Bit(process.readAllStandardOutput());
    const QString stderr_text = QString::fromLocal8Bit(process.readAllStandardError());
    // A process that crashed has no meaningful exit code, so the kind of exit is checked before
    // the code.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), status);
    // The pattern is anchored at both ends and has to cover the whole output. An empty pattern
    // therefore demands an empty output.
    QVERIFY2(QRegularExpression(QRegularExpression::anchoredPattern(out)).match(stdout_text).hasMatch(),
             qPrintable(stdout_text));
    QCOMPARE(stderr_text, err);
}

// Everything after the first space of the version line is the version, so the program's name in
// front is dropped before the two texts are compared.
void TestCmdline::version_is_the_window_text()
{
    // The main screen's designed text carries the same version as --version.
    QCOMPARE(QStringLiteral("Quorvel V ") + program_version_line().section(QLatin1Char(' '), 1), resource_text(STR_VERSION_TITLE));
}

// A refused connection is said on stderr with status 1; nothing on stdout.
void TestCmdline::report_without_a_server()
{
    // Nothing is expected to listen on port 1 of the loopback address, so the connection is
    // refused at once and no test server is needed.
    const program_run run = run_program("[wkvx]\nserver=127.0.0.1:1\ndbname=lab\nusername=reader\n",
                                        {"report", "--from", "01/11/2026", "--to", "30/11/2026"});
    QCOMPARE(run.status, 1);
    QCOMPARE(run.out, QByteArray());
    // Just the start is compared, because the reason in the brackets comes from the client library
    // or the system.
    QVERIFY2(run.err.startsWith(QStringLiteral("quorvel report: can't connect (")), qPrintable(run.err));
}

// "quorvel alarms" lists what the alarm screen's run lists on the same
// records, with the stored thresholds and the stored "own thresholds" choice.
void TestCmdline::alarms_as_the_window()
{
    if (!test_server_available())
        QSKIP("no test server");
    QVERIFY(create_tat_database(ALARM_DB));
    // Builds a finished test. The second and fourth stages are fixed at 0:10:00, and of the four
    // thresholds of its own only the third can be set.
    const auto record = [](const QByteArray &order, const QByteArray &code, const QByteArray &t01,
                           const QByteArray &t23, const QByteArray &own23) -> QList<QByteArray> {
        return {order, "S" + order, code, "2014-06-05 08:00:00", t01, "2014-06-05 08:10:00", "0:10:00",
                "2014-06-05 08:20:00", t23, "2014-06-05 08:30:00", "0:10:00", "2014-06-05 10:00:00",
                "", "", own23, ""};
    };
    // Four of the five are late. A4 took 0:10:00 in its third stage, under the stored 1:00:00 but
    // over its own 0:05:00, so it is listed only because ownthresholds is on. The code of A2 has a
    // comma, quotes and a leading equals sign, which the CSV must carry through unharmed.
    QVERIFY(insert_rows(ALARM_DB, "reqtest_tat",
                        {record("A1", "GLU", "2:00:00", "0:10:00", ""),           // over 1:30:00
                         record("A2", "=1+1,\"x\"", "1:45:00", "0:10:00", ""),    // over; a tricky code
                         record("A3", "NA", "1:15:00", "0:10:00", ""),            // under 1:30:00
                         record("A4", "K", "0:10:00", "0:10:00", "0:05:00"),      // over its own threshold
                         {"A5", "SA5", "CL", "2020-01-01 00:00:00", "", "", "", "", "", "", "", "", "", "", "",
                          ""}})); // waiting at its first stage since 2020
    const QStringList thresholds = {"1:30:00", "1:00:00", "1:00:00", "1:00:00"};
    // The same four thresholds are stored for the program and set in this process further down. If
    // one side changes, the other has to follow.
    const QByteArray stored = test_connection(ALARM_DB) + "[alarms]\nalarm01=1:30:00\nalarm12=1:00:00\n"
                              "alarm23=1:00:00\nalarm34=1:00:00\nownthresholds=1\n";

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("alarms.csv"));
    const program_run to_stdout = run_program(stored, {"alarms"});
    const program_run to_file = run_program(stored, {"alarms", "--out", path});

    // The alarm screen's run in this process, on the same records.
    for (int k = 0; k < 4; ++k)
        set_alarm_threshold(k, thresholds[k]);
    // This choice lives in the process and would reach later tests, so it is switched off again
    // after the window's rows have been taken.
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
    // With --out the list goes to the file and nothing of it to the standard output.
    QCOMPARE(to_file.out, QByteArray());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Both ways of writing go through the same checks: the text caught from the standard output
    // and the bytes of the file.
    for (const QByteArray &csv : {to_stdout.out, file.readAll()}) {
        QList<QStringList> listed = parse_csv(csv);
        for (QStringList &row : listed)
            for (QString &cell : row)
                cell = read_back(cell);
        QStringList listed_waiting;
        // The program writes its times for machines and the window in the system's short form.
        // Each is checked in its own form and blanked, and the remaining cells must be equal.
        QCOMPARE(without_moments(listed, &listed_waiting, true), window);
        // The waiting times, seconds apart.
        QCOMPARE(listed_waiting.size(), window_waiting.size());
        for (qsizetype i = 0; i < listed_waiting.size(); ++i) {
            int64_t listed_seconds = 0, window_seconds = 0;
            // A finished test waits for nothing: its cell is empty in the window and must be empty
            // in the CSV as well.
            if (window_waiting[i].isEmpty()) {
                QCOMPARE(listed_waiting[i], QString());
                continue;
            }
            QVERIFY(duration_seconds(listed_waiting[i], &listed_seconds));
            QVERIFY(duration_seconds(window_waiting[i], &window_seconds));
            // The runs happen one after the other, so a wait that is still going on may differ by
            // their distance. Up to 60 seconds are allowed.
            QVERIFY2(std::abs(window_seconds - listed_seconds) <= 60, qPrintable(listed_waiting[i]));
        }
    }
}

// "quorvel alarms" writes the tests at risk after the late ones, with the
// Risk column last (empty for a late test); "quorvel risk-check" replays the
// history with the stored settings (a malformed one said, its default used).
void TestCmdline::alarms_at_risk()
{
    if (!test_server_available())
        QSKIP("no test server");
    const QByteArray db = "quorvel_t_cmd_risk";
    QVERIFY(create_tat_database(db));
    // The stamps are worked out by the server from its own NOW(), so a difference between its
    // clock or time zone and this machine's does not shift the waits.
    const auto ago = [](int s) {
        return "DATE_FORMAT(NOW() - INTERVAL " + QByteArray::number(s) + " SECOND,'%Y-%m-%d %H:%i:%s')";
    };
    // A hundred finished tests in one statement. The first 15 end with a stage of 0:30:00 and take
    // 1:00:00 in all; the other 85 end with 5:00:00 and take 5:30:00. Against a target of four
    // times 1:00:00, those 85 miss it, which gives the 85 %.
    QByteArray history = "INSERT INTO `" + db + "`.hreqtest_tat VALUES ";
    for (int i = 1; i <= 100; ++i)
        history += (i > 1 ? "," : "") + QByteArray("(") + QByteArray::number(i) + ",'H','HS','GLU'," + ago(86400) +
                   ",'0:10:00'," + ago(86400) + ",'0:10:00'," + ago(86400) + ",'0:10:00'," + ago(86400) +
                   (i <= 15 ? ",'0:30:00'," : ",'5:00:00',") + ago(86400) + ",'1:00:00','1:00:00','1:00:00','1:00:00')";
    QVERIFY(fixture_exec(history));
    // R1 has spent three times 0:10:00 and waits 20 minutes in its last stage, less than any test
    // of the history took there, so the full 85 % applies. L1 has waited two hours in its second
    // stage against a threshold of 1:00:00 and is simply late.
    QVERIFY(fixture_exec("INSERT INTO `" + db + "`.reqtest_tat VALUES ('R1','SR1','GLU'," + ago(3000) + ",'0:10:00'," +
                         ago(2400) + ",'0:10:00'," + ago(1800) + ",'0:10:00'," + ago(1200) +
                         ",'','','1:00:00','1:00:00','1:00:00','1:00:00'),('L1','SL1','GLU'," + ago(7800) +
                         ",'0:10:00'," + ago(7200) + ",'','','','','','','1:00:00','1:00:00','1:00:00','1:00:00')"));
    // The level equals the computed risk, which shows that a test exactly at the level is listed.
    const program_run run = run_program(test_connection(db) + "[alarms]\nrisk_level=85\n", {"alarms"});
    QVERIFY2(run.status == 0, qPrintable(run.err));
    const QList<QStringList> rows = parse_csv(run.out);
    // The header, the late test and then the test at risk.
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows[0].size(), ALARM_COLUMNS);
    QCOMPARE(rows[0].mid(0, 7), (QStringList{"Order", "Tube", "Test", "Stage", "Duration or wait", "Threshold", "Alarm time"}));
    QCOMPARE(rows[0].last(), QStringLiteral("Risk"));
    QCOMPARE(rows[1].value(0), QStringLiteral("L1"));
    QCOMPARE(rows[1].last(), QString());
    QCOMPARE(rows[2].value(0), QStringLiteral("R1"));
    QCOMPARE(rows[2].value(ALARM_STAGE_COLUMN), QStringLiteral("At risk 85 %"));
    // For a test at risk the threshold is that of the whole path: the sum of its four thresholds
    // of 1:00:00.
    QCOMPARE(rows[2].value(ALARM_THRESHOLD_COLUMN), QStringLiteral("4:00:00"));
    QCOMPARE(rows[2].last(), QStringLiteral("85 %"));
    // Above the level: not listed.
    const program_run higher = run_program(test_connection(db) + "[alarms]\nrisk_level=86\n", {"alarms"});
    QCOMPARE(parse_csv(higher.out).size(), 2);
    // A malformed setting: said, and the default used.
    const program_run odd = run_program(test_connection(db) + "[alarms]\nrisk_level=eighty\n", {"alarms"});
    QCOMPARE(odd.status, 0);
    QVERIFY2(odd.err.contains(QStringLiteral("risk_level is a percentage from 1 to 100, not 'eighty'")), qPrintable(odd.err));
    // R1 is listed again, so the default level used here is not above 85.
    QCOMPARE(parse_csv(odd.out).size(), 3);

    // The back-test of yesterday's and today's finished tests: the 100 of
    // GLU, none flagged (no model before them).
    const QString today = QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"));
    // The range starts two days before today. Stamps made 86400 seconds ago fall inside it even if
    // midnight passes while the test runs.
    const QString yesterday = QDate::currentDate().addDays(-2).toString(QStringLiteral("dd/MM/yyyy"));
    const program_run check = run_program(test_connection(db), {"risk-check", "--from", yesterday, "--to", today});
    QVERIFY2(check.status == 0, qPrintable(check.err));
    // 85 of 100 tests over their target give the base rate of 0.850.
    QVERIFY2(check.out.contains("Tests replayed: 100; missed their target: 85 (base rate 0.850)\n"),
             check.out.constData());
    QVERIFY2(check.out.contains("Flagged at risk: 0, "), check.out.constData());
}

// The stored stamps' time zone counts the waits of "quorvel alarms" too; a
// zone that puts the stamps ahead of the server's clock is said.
void TestCmdline::alarms_stamp_zone_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QString>("waiting"); // of the test stamped two hours ago in UTC
    QTest::addColumn<QString>("err");
    QTest::newRow("UTC") << QByteArray("UTC") << "2:00:00" << "";
    // This zone is 14 hours ahead of UTC. The same clock reading was reached there 14 hours
    // earlier, so a stamp two hours old in UTC counts as 16 hours of waiting.
    QTest::newRow("fourteen hours east") << QByteArray("Pacific/Kiritimati") << "16:00:00" << "";
    // Names of the Etc/GMT family have their sign reversed: +8 lies eight hours behind UTC. The
    // stamp then means a moment eight hours later than in UTC, which is 6 hours in the future, so
    // no wait is listed.
    QTest::newRow("eight hours west")
        << QByteArray("Etc/GMT+8") << ""
        << "quorvel alarms: Stamps are 6 h ahead of the server's clock: check the stamps' time zone\n";
}

void TestCmdline::alarms_stamp_zone()
{
    QFETCH(QByteArray, zone);
    QFETCH(QString, waiting);
    QFETCH(QString, err);
    if (!test_server_available())
        QSKIP("no test server");
    QVERIFY(create_tat_database(ALARM_DB));
    // The stamp is written in UTC without a zone, so what it means depends on the zone in the
    // settings alone.
    const QByteArray stamp =
        QDateTime::currentDateTimeUtc().addSecs(-7200).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toLatin1();
    QVERIFY(insert_rows(ALARM_DB, "reqtest_tat",
                        {{"Z1", "SZ1", "GLU", stamp, "", "", "", "", "", "", "", "", "", "", "", ""}}));
    const program_run run = run_program(test_connection(ALARM_DB) + "[alarms]\nstamp_time_zone=" + zone + "\n",
                                        {"alarms"});
    // A doubtful zone is a warning: it goes to the standard error, and the list is still written
    // with status 0.
    QCOMPARE(run.status, 0);
    QCOMPARE(run.err, err);
    const QList<QStringList> rows = parse_csv(run.out);
    // An empty expected wait means that the header is the only row.
    QCOMPARE(rows.size(), waiting.isEmpty() ? 1 : 2);
    if (!waiting.isEmpty()) {
        int64_t seconds = 0, expected = 0;
        QVERIFY(duration_seconds(rows[1][4], &seconds));
        QVERIFY(duration_seconds(waiting, &expected));
        // The wait keeps growing between the making of the stamp and the query, so it may exceed
        // the expected value by less than a minute but never fall below it.
        QVERIFY2(seconds >= expected && seconds < expected + 60, qPrintable(rows[1][4]));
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
    // These rows use the server that refuses, yet expect the message about the threshold. The
    // settings have to be checked before the connection is tried.
    QTest::newRow("malformed alarm01") << QByteArray() << QByteArray("[alarms]\nalarm01=1 hour\n") << alarms << 1
                                       << "quorvel alarms: Threshold timdiff01: 1 hour is not a duration: it needs "
                                          "the form H:MM:SS.\n";
    QTest::newRow("malformed alarm34") << QByteArray() << QByteArray("[alarms]\nalarm34=-0:10:00\n") << alarms << 1
                                       << "quorvel alarms: Threshold timdiff34: -0:10:00 is not a duration: it "
                                          "needs the form H:MM:SS.\n";
    // The form H:MM:SS is right here and just the size is not, so the message differs from that of
    // a malformed duration.
    QTest::newRow("alarm12 beyond 100000 hours") << QByteArray() << QByteArray("[alarms]\nalarm12=99999999:00:00\n")
                                                 << alarms << 1
                                                 << "quorvel alarms: Threshold timdiff12: 99999999:00:00 is too long: "
                                                    "a duration is at most 100000 hours.\n";
    // A name other than ALARM_DB gives a database that exists but has no tables, so the connection
    // succeeds and the query fails.
    QTest::newRow("no such table") << QByteArray("quorvel_t_cmd_empty") << QByteArray() << alarms << 1
                                   << "quorvel alarms: Not completed: .*\n";
    QTest::newRow("unwritable file") << ALARM_DB << QByteArray() << QStringList{"alarms", "--out", "/nonexistent/a.csv"}
                                     << 1 << "quorvel alarms: can't write /nonexistent/a.csv \\(.*\\)\n";
    // The password has no section line of its own: it is appended directly to the connection's
    // settings and belongs to that section.
    QTest::newRow("undecryptable password") << ALARM_DB << "password=qv1:" + QByteArray(48, 'x').toBase64() + "\n"
                                            << alarms << 1
                                            << "quorvel alarms: can't connect \\(The stored password cannot be "
                                               "decrypted: enter it again in Connect\\)\n";
    // The word none is a sign to the test below and not a database: it leaves out the connection
    // settings altogether.
    QTest::newRow("placeholder server") << QByteArray("none") << QByteArray() << alarms << 1
                                        << "quorvel alarms: can't connect \\(the server \"hostname\" is a "
                                           "placeholder: enter the server's name or address\\)\n";
    // The report takes --from but the alarm list does not, so this is a usage error with status 2,
    // unlike the failures above with 1.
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
    // The default for rows without a database: an address that refuses, so they run without a test
    // server.
    QByteArray connection = "[wkvx]\nserver=127.0.0.1:1\ndbname=lab\nusername=reader\n";
    if (database == "none") {
        connection = "[alarms]\nalarm01=1:00:00\n"; // nothing of the connection: its placeholders
    } else if (!database.isEmpty()) {
        if (!test_server_available())
            QSKIP("no test server");
        // The name is dropped before it is created, so that a database left by an earlier run does
        // not get in the way.
        if (database != ALARM_DB)
            QVERIFY(fixture_exec("DROP DATABASE IF EXISTS " + database) && fixture_exec("CREATE DATABASE " + database));
        else
            QVERIFY(create_tat_database(database));
        connection = test_connection(database);
    }
    const program_run run = run_program(connection + settings, arguments);
    QCOMPARE(run.status, status);
    QCOMPARE(run.out, QByteArray());
    // The message must begin a line and end the output. Other lines may come before it, such as
    // warnings.
    QVERIFY2(QRegularExpression(QStringLiteral("(^|\n)") + err + QStringLiteral("$")).match(run.err).hasMatch(),
             qPrintable(run.err));
}

// --out on a FIFO (with its reader) or a device node writes into it and
// leaves it what it was; a device that refuses the write ends with status 1
// and the reason.
void TestCmdline::out_written_in_place_data()
{
    // For the two devices the value is also the name under /dev and the key to the minor number.
    QTest::addColumn<QString>("target"); // fifo, null, full
    QTest::newRow("FIFO with a reader") << "fifo";
    QTest::newRow("FIFO that nothing reads") << "lonely fifo";
    QTest::newRow("device node like /dev/null") << "null";
    QTest::newRow("device node like /dev/full") << "full";
}

void TestCmdline::out_written_in_place()
{
    QFETCH(QString, target);
    if (!test_server_available())
        QSKIP("no test server");
    QVERIFY(create_tat_database(ALARM_DB));
    QTemporaryDir dir;
    QString path, why;
    fifo_reader reader;
    // On Linux the null device is character device 1:3 and the full one 1:7. The same numbers
    // serve to create the node and to check afterwards that it is still there.
    const unsigned minor_number = target == QLatin1String("null") ? 3 : 7;
    if (target == QLatin1String("fifo")) {
        path = dir.filePath(QStringLiteral("alarms.fifo"));
        // The reader has to exist before the program starts, since a FIFO without one is refused.
        QVERIFY2(reader.make(path, &why), qPrintable(why));
    } else if (target == QLatin1String("lonely fifo")) {
        path = dir.filePath(QStringLiteral("alarms.fifo"));
        // This FIFO gets no reader. An ordinary open for writing would block on it, so the program
        // has to notice and end by itself.
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else {
        path = make_char_device(dir.path(), target, 1, minor_number, &why);
        // Making a device node needs a privilege that is often absent. The fallback is the
        // machine's own device, and only for a user who is not root.
        if (path.isEmpty()) {
            // Without one of our own, only a user who cannot replace the
            // machine's device may be given it.
            if (::geteuid() == 0)
                QSKIP(qPrintable(QStringLiteral("no device node of the test's own: ") + why));
            path = QStringLiteral("/dev/") + target;
        }
    }
    const program_run run = run_program(test_connection(ALARM_DB), {"alarms", "--out", path});
    if (target == QLatin1String("fifo")) {
        QVERIFY2(is_fifo(path), "the FIFO was replaced");
        QVERIFY2(run.status == 0, qPrintable(run.err));
        // The database was created afresh and holds no tests, so the header line is what proves
        // that the output went through the FIFO.
        QVERIFY2(reader.read_all().startsWith("Order,"), "the FIFO's reader got nothing");
    } else if (target == QLatin1String("lonely fifo")) {
        // Refused at once, not waited on for ever.
        QVERIFY2(is_fifo(path), "the FIFO was replaced");
        QCOMPARE(run.status, 1);
        QCOMPARE(run.err, QStringLiteral("quorvel alarms: can't write %1 (nothing reads from the FIFO)\n").arg(path));
    } else {
        // Kind and numbers are both checked. A program that writes a new file and renames it over
        // the target would leave a regular file here.
        QVERIFY2(is_char_device(path, 1, minor_number), "the device node was replaced");
        if (target == QLatin1String("null")) {
            QVERIFY2(run.status == 0, qPrintable(run.err));
        } else {
            // The device accepts the open and refuses the write, so the error has to be caught
            // when the data are written out.
            QCOMPARE(run.status, 1);
            QCOMPARE(run.err, QStringLiteral("quorvel alarms: can't write %1 (No space left on device)\n").arg(path));
        }
    }
    // Whatever the target, nothing of the list may end up on the standard output.
    QCOMPARE(run.out, QByteArray());
}

// A full disk: every output of the command line ends with status 1 and the
// reason, and the file that was there stays byte for byte.
void TestCmdline::full_disk_keeps_the_previous_file_data()
{
    QTest::addColumn<QStringList>("arguments"); // FILE: the file on the full disk
    QTest::addColumn<QString>("file");
    QTest::newRow("alarms --out") << QStringList{"alarms", "--out", "FILE"} << "a.csv";
    QTest::newRow("report --out") << QStringList{"report", "--from", "01/06/2014", "--to", "30/06/2014", "--out", "FILE"}
                                  << "r.csv";
    // The two chart rows differ in the file's ending, which selects the format, so both writers
    // meet the full disk.
    QTest::newRow("report --chart svg") << QStringList{"report", "--from", "01/06/2014", "--to", "30/06/2014",
                                                       "--chart", "FILE"}
                                        << "c.svg";
    QTest::newRow("report --chart png") << QStringList{"report", "--from", "01/06/2014", "--to", "30/06/2014",
                                                       "--chart", "FILE"}
                                        << "c.png";
}

void TestCmdline::full_disk_keeps_the_previous_file()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, file);
    if (!test_server_available())
        QSKIP("no test server");
    QVERIFY(create_tat_database(ALARM_DB));
    small_tmpfs disk;
    QString why;
    // Mounting a file system needs rights that the test may not have. It skips then, with the
    // reason.
    if (!disk.mount(&why))
        QSKIP(qPrintable(why + QStringLiteral(" (the standard output's case runs on /dev/full)")));
    const QString path = disk.path(file);
    const QByteArray previous = "last night's file\r\n";
    // The previous file has to be written before the disk is filled, or there would be no room for
    // it.
    QVERIFY(write_file_bytes(path, previous));
    QVERIFY(disk.fill());
    // The path is known only after the mount, so the word FILE in the row is replaced by it here.
    arguments.replaceInStrings(QStringLiteral("FILE"), path);
    const program_run run = run_program(test_connection(ALARM_DB), arguments);
    QCOMPARE(run.status, 1);
    QVERIFY2(run.err.contains(QStringLiteral("No space left on device")), qPrintable(run.err));
    QVERIFY2(run.err.contains(QStringLiteral("quorvel %1: can't write %2").arg(arguments.front(), path)),
             qPrintable(run.err));
    // A program that opened the old file for writing would have emptied it before meeting the full
    // disk. Equal bytes show that it did not.
    QCOMPARE(file_bytes(path), previous);
    // Nothing left behind beside it.
    QCOMPARE(QDir(disk.dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

// The standard output on a full device (/dev/full), with or without "--out -".
void TestCmdline::full_standard_output_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("alarms") << QStringList{"alarms"};
    QTest::newRow("alarms --out -") << QStringList{"alarms", "--out", "-"};
    QTest::newRow("report") << QStringList{"report", "--from", "01/06/2014", "--to", "30/06/2014"};
}

void TestCmdline::full_standard_output()
{
    QFETCH(QStringList, arguments);
    if (!test_server_available())
        QSKIP("no test server");
    // Checks that this is the real device: a regular file of that name would accept the output,
    // and the test would fail for the wrong reason.
    if (!is_char_device(QStringLiteral("/dev/full"), 1, 7))
        QSKIP("no /dev/full here");
    QVERIFY(create_tat_database(ALARM_DB));
    QTemporaryDir dir;
    // The third argument is where the program's standard output goes.
    const program_run run = run_program(test_connection(ALARM_DB), arguments, QStringLiteral("/dev/full"));
    QCOMPARE(run.status, 1);
    QCOMPARE(run.err, QStringLiteral("quorvel %1: can't write the standard output (No space left on device)\n")
                          .arg(arguments.front()));
    // A single dash means the standard output and must not create a file of that name.
    QVERIFY(!QFile::exists(QStringLiteral("-")));
}

// Placeholders and server texts that do not parse are refused before any
// lookup: run in a network namespace with loopback only, under strace, the
// program reads neither /etc/hosts nor /etc/resolv.conf and connects to no
// address (port 53 least of all). A reachable-looking address shows that the
// trace sees the program's connects.
void TestCmdline::nothing_looked_up_data()
{
    QTest::addColumn<QByteArray>("connection"); // the wkvx section's lines
    QTest::addColumn<QString>("refusal");       // empty: the control, which connects
    // With no connection lines the settings have no wkvx section at all, so the built-in
    // placeholders apply.
    QTest::newRow("placeholders (no settings)") << QByteArray() << "the server \"hostname\" is a placeholder";
    QTest::newRow("placeholder typed back") << QByteArray("server=hostname\ndbname=lab\nusername=reader\n")
                                            << "the server \"hostname\" is a placeholder";
    QTest::newRow("port outside 1-65535") << QByteArray("server=127.0.0.1:99999\ndbname=lab\nusername=reader\n")
                                          << "is outside 1-65535";
    QTest::newRow("unclosed bracket") << QByteArray("server=[::1\ndbname=lab\nusername=reader\n")
                                      << "opens a bracket it does not close";
    QTest::newRow("second port") << QByteArray("server=127.0.0.1:3306:7\ndbname=lab\nusername=reader\n")
                                 << "has more than one port";
    // Without this row the test would prove little: a trace that missed the connects altogether
    // would pass all the refusals.
    QTest::newRow("control: an address") << QByteArray("server=127.0.0.1:1\ndbname=lab\nusername=reader\n")
                                         << QString();
}

void TestCmdline::nothing_looked_up()
{
    QFETCH(QByteArray, connection);
    QFETCH(QString, refusal);
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    if (strace.isEmpty() || unshare.isEmpty())
        QSKIP("strace or unshare is not installed");
    // Root may make a network namespace directly. Another user needs -r as well, which makes a
    // user namespace in which it is root.
    const QStringList isolate = ::geteuid() == 0 ? QStringList{"-n"} : QStringList{"-r", "-n"};
    // A trial with the command true finds out whether the system permits the namespace, so that a
    // machine without it skips the test and does not fail it.
    if (QProcess::execute(unshare, isolate + QStringList{"true"}) != 0)
        QSKIP("no network namespace can be made here (unshare -n needs root, unshare -rn user namespaces)");
    QTemporaryDir home;
    QVERIFY(QDir().mkpath(home.filePath(QStringLiteral("wquorvel"))));
    QFile settings(home.filePath(QStringLiteral("wquorvel/quorvel.conf")));
    QVERIFY(settings.open(QIODevice::WriteOnly));
    // An alarm setting is written in each case, so the settings file exists even when the
    // connection part is left out.
    settings.write("[alarms]\nalarm01=1:00:00\n" + (connection.isEmpty() ? QByteArray() : "[wkvx]\n" + connection));
    settings.close();
    const QString trace = home.filePath(QStringLiteral("trace"));
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
    // LeakSanitizer cannot run under a tracer (a sanitizer build): the trace
    // is what this test reads.
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       environment.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
    process.setProcessEnvironment(environment);
    // The namespace is made first and strace runs inside it. -f follows threads and child
    // processes, and -o sends the trace to a file, so that the standard error holds just the
    // program's own messages.
    process.start(unshare, isolate + QStringList{strace, "-f", "-qq", "-o", trace, "-e",
                                                 "trace=connect,sendto,sendmsg,open,openat", QStringLiteral(QUORVEL_BINARY),
                                                 "alarms"});
    QVERIFY(process.waitForFinished(60000));
    const QString err = QString::fromLocal8Bit(process.readAllStandardError());
    QCOMPARE(process.exitCode(), 1);
    const QByteArray seen = file_bytes(trace);
    // An empty trace would satisfy all the checks for absence below, so at least one opened file
    // must be in it.
    QVERIFY2(seen.contains("openat(") || seen.contains("open("), "nothing traced");
    if (refusal.isEmpty()) {
        // The control's server has port 1, and strace prints the port of a connect in this form.
        QVERIFY2(seen.contains("sin_port=htons(1)"), seen.constData());
        return;
    }
    QVERIFY2(err.startsWith(QStringLiteral("quorvel alarms: can't connect (")) && err.contains(refusal), qPrintable(err));
    // The quote after a path and the comma after a family mark the end of the name, so that
    // "AF_INET," does not also match AF_INET6 and a longer file name is not taken for /etc/hosts.
    for (const char *never : {"/etc/hosts\"", "/etc/resolv.conf\"", "htons(53)", "AF_INET,", "AF_INET6,"})
        QVERIFY2(!seen.contains(never), qPrintable(QStringLiteral("%1 in the trace:\n%2").arg(never, seen)));
}

// A window command without a usable display ends with status 1 saying so,
// before Qt's platform aborts the process.
void TestCmdline::no_display_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("display"); // DISPLAY; empty: unset
    QTest::addColumn<QString>("platform"); // QT_QPA_PLATFORM; empty: unset
    QTest::addColumn<QString>("err");
    const QString unset = QStringLiteral("neither DISPLAY nor WAYLAND_DISPLAY is set");
    QTest::newRow("board, nothing set") << QStringList{"board"} << QString() << QString()
                                        << "quorvel board: the board needs a display: " + unset + "\n";
    QTest::newRow("window, nothing set") << QStringList() << QString() << QString()
                                         << "quorvel: the window needs a display: " + unset + "\n";
    // Asking for the platform by name does not replace a display: the message is the same as with
    // nothing set.
    QTest::newRow("window, xcb asked") << QStringList() << QString() << "xcb"
                                       << "quorvel: the window needs a display: " + unset + "\n";
    // The variable is set here but no server is expected to answer on that number, so the display
    // has to be tried and not merely looked up in the environment.
    QTest::newRow("board, a display nobody serves")
        << QStringList{"board"} << ":987" << QString()
        << "quorvel board: the board needs a display: no display answers (DISPLAY \":987\", WAYLAND_DISPLAY \"\")\n";
}

void TestCmdline::no_display()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, display);
    QFETCH(QString, platform);
    QFETCH(QString, err);
    QTemporaryDir home;
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // All three are removed first, so that the desktop session running the tests does not leak
    // into a case. Those that the row names are then set.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    if (!display.isEmpty())
        environment.insert(QStringLiteral("DISPLAY"), display);
    if (!platform.isEmpty())
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(QUORVEL_BINARY), arguments);
    QVERIFY(process.waitForFinished(30000));
    // An abort by Qt's platform plugin would count as a crash here, so this line shows that the
    // program ended by its own decision.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(QString::fromLocal8Bit(process.readAllStandardError()), err);
    QCOMPARE(process.exitCode(), 1);
    QCOMPARE(process.readAllStandardOutput(), QByteArray());
}

// On a display that answers (a virtual X server, no window manager) the board
// starts and stays: the display check lets a real display through.
void TestCmdline::board_on_a_display()
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    if (xvfb.isEmpty())
        QSKIP("xvfb-run is not installed");
    QTemporaryDir home;
    // The settings folder is there but empty, so the board runs with placeholder connection
    // settings and reaches no server.
    QVERIFY(QDir().mkpath(home.filePath(QStringLiteral("wquorvel"))));
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The test's own display is hidden from the program. xvfb-run sets DISPLAY to its virtual
    // server for the command it starts.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
    process.setProcessEnvironment(environment);
    // Its own process group: the X server and the board end with it.
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
    // Displays from 160 on: the other X scenarios start theirs elsewhere, so that
    // two picking a free number at once do not meet.
    process.start(xvfb, {"-a", "-n", "160", "-s", "-screen 0 800x600x24 -nolisten tcp", QStringLiteral(QUORVEL_BINARY), "board"});
    QVERIFY(process.waitForStarted());
    // Running into the timeout is the good outcome here: the board is expected to be still running
    // after four seconds.
    const bool ended = process.waitForFinished(4000);
    // Read before the group is ended, so that messages caused by the shutdown do not mix with
    // those of the running board.
    const QString err = QString::fromLocal8Bit(process.readAllStandardError());
    // A negative process number addresses the whole group set up above. Ending xvfb-run alone
    // could leave the X server and the board behind.
    if (!ended) {
        ::kill(-pid_t(process.processId()), SIGTERM);
        process.waitForFinished(10000);
    }
    QVERIFY2(!ended, qPrintable(QStringLiteral("the board ended: ") + err));
    QVERIFY2(!err.contains(QStringLiteral("needs a display")), qPrintable(err));
    // The refusal of the placeholder server shows that the board got past the display check and
    // went on to its connection.
    QVERIFY2(err.contains(QStringLiteral("the server \"hostname\" is a placeholder")), qPrintable(err));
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
    // All the time is put into the first stage and the others are 0:00:00, so the total of a test
    // equals the duration given here.
    const auto record = [](int n, const QByteArray &stamp, const QByteArray &t01) -> QList<QByteArray> {
        return {QByteArray::number(n), "O" + QByteArray::number(n), "T" + QByteArray::number(n), "GLU", stamp, t01, stamp,
                "0:00:00", stamp, "0:00:00", stamp, "0:00:00", stamp, "1:00:00", "1:00:00", "1:00:00", "1:00:00"};
    };
    // The first two belong to 8 June, the comparison for 10 June. Record 2 at 23:59:00 and record
    // 3 at 00:00:00 sit on the edges of their days, so a day cut off wrongly would change the
    // counts. Record 6 is for the run with --range today.
    QVERIFY(insert_rows(REPORT_DB, "hreqtest_tat",
                        {record(1, "2014-06-08 08:00:00", "0:15:00"), record(2, "2014-06-08 23:59:00", "5:00:00"),
                         record(3, "2014-06-10 00:00:00", "0:10:00"), record(4, "2014-06-10 08:20:00", "0:20:00"),
                         record(5, "2014-06-11 12:00:00", "0:30:00"), record(6, today + " 07:00:00", "0:40:00")}));
    QTemporaryDir dir;
    const QString chart = dir.filePath(QStringLiteral("by-day.svg"));
    const program_run by_day = run_program(test_connection(REPORT_DB), {"report", "--from", "10/06/2014", "--to",
                                                                        "11/06/2014", "--by", "day", "--compare",
                                                                        "--chart", chart});
    const QString png = dir.filePath(QStringLiteral("by-day.png"));
    const program_run sized = run_program(test_connection(REPORT_DB), {"report", "--from", "10/06/2014", "--to",
                                                                       "11/06/2014", "--by", "day", "--chart", png,
                                                                       "--chart-size", "640x360"});
    // Takes its dates from the calendar of the machine, as the record stamped with today's date
    // does.
    const program_run today_run = run_program(test_connection(REPORT_DB), {"report", "--range", "today", "--by", "day"});

    // The window's run on the same records.
    QVERIFY(connect_session(REPORT_DB));
    CGridCtrl *grid = open_pane(REPORT_PANE_ID);
    QVERIFY(grid);
    report_from_text() = QStringLiteral("10/06/2014");
    report_to_text() = QStringLiteral("11/06/2014");
    // The comparison is a choice of the whole process, so it is switched off again once the rows
    // have been taken.
    set_report_compare(true);
    QCOMPARE(run_date_range_report(), 0);
    const QList<QStringList> window = report_rows(REPORT_BY_DAY);
    // For machines: the days in ISO 8601.
    const QList<QStringList> machine = report_machine_rows(REPORT_BY_DAY);
    set_report_compare(false);
    remove_pane(result_pane_element(REPORT_PANE_ID));
    db_close();
    QCOMPARE(window.size(), 4); // the header, the two days, "All tests"
    // The 10th has 0:10:00 and 0:20:00, so the mean is 0:15:00. The last three cells compare with
    // the 8th, which has 0:15:00 and 5:00:00: 0:10 less 0:15 is -0:05:00, 0:20 less 5:00 is
    // -4:40:00, and 100 % within target against 50 % gives +50.0 pp.
    QCOMPARE(window[1], (QStringList{"10/06/2014", "0:15:00", "0:15:00", "0:00:00", "2", "2", "0:10:00", "0:20:00",
                                     "100.0 %", "0", "-0:05:00", "-4:40:00", "+50.0 pp"}));

    QVERIFY2(by_day.status == 0, qPrintable(by_day.err));
    QList<QStringList> listed = parse_csv(by_day.out);
    for (QStringList &row : listed)
        for (QString &cell : row)
            cell = read_back(cell);
    QCOMPARE(listed, machine);
    QCOMPARE(listed.size(), window.size());
    // Only the first column differs between the two forms: ISO dates for machines and DD/MM/YYYY
    // in the window. The remaining cells of the row must be equal.
    QCOMPARE(listed[1].front(), QStringLiteral("2014-06-10"));
    QCOMPARE(listed[1].mid(1), window[1].mid(1));
    QFile svg(chart);
    QVERIFY(svg.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&svg);
    QVERIFY(xml.readNextStartElement());
    QCOMPARE(xml.name().toString(), QStringLiteral("svg"));
    // The reader stops at the end of the document or at the first error, so the error has to be
    // asked for after the loop. Reading to the end shows that the whole file is well formed.
    while (!xml.atEnd())
        xml.readNext();
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));

    QVERIFY2(sized.status == 0, qPrintable(sized.err));
    // An image that can't be loaded has the size 0x0, so this checks that the file is readable as
    // well as its dimensions.
    QCOMPARE(QImage(png).size(), QSize(640, 360));

    QVERIFY2(today_run.status == 0, qPrintable(today_run.err));
    const QList<QStringList> today_rows = parse_csv(today_run.out);
    // The header, today's row and the closing row over all tests.
    QCOMPARE(today_rows.size(), 3);
    QCOMPARE(today_rows[1].mid(0, 2), (QStringList{QDate::currentDate().toString(Qt::ISODate), "0:40:00"}));
}
