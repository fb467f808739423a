/*
 * Runs three database commands from the command line and turns their outcome into an exit code.
 * Arguments are checked before a connection is opened, so a wrong option ends with EXIT_USAGE and
 * a failed connection, query or file write with EXIT_FAILED. The report command fills its own
 * report object, while the other two load the stored alarm settings first, because the alarm query
 * and the back-test work from that shared state. Results go to the given output stream or a named
 * file, and messages go through the command's run object or the error stream.
 */
#include "shell/reportcmd.h"

#include <QSize>

#include "draw/surface.h"
#include "gridview/gridctrl.h"
#include "reports/alarms.h"
#include "kit/quickrange.h"
#include "reports/report.h"
#include "reports/reportchart.h"
#include "reports/resultgrid.h"
#include "reports/riskcheck.h"
#include "reports/thresholds.h"
#include "kit/text.h"
#include "shell/commandrun.h"

#include <QApplication>
#include <QChart>
#include <QDate>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRect>

#include <memory>

namespace {

// A date as the report reads it: dd/mm/yyyy of a real day.
bool report_date(const QString &text)
{
    // The parse checks the calendar as well as the shape: 29/02/2024 passes, while 29/02/2023 and
    // an empty text do not.
    return QDate::fromString(text, QStringLiteral("dd/MM/yyyy")).isValid();
}

void say_usage(std::FILE *err, const QString &text)
{
    command_error(err, QStringLiteral("report"), text);
}

} // namespace

// The checks run from the dates to the view, the chart name and the chart size, and the first one
// that fails ends the command. The connection comes after all of them, so a mistyped option costs
// no database work.
int run_report_command(const CommandValues &values, std::FILE *out, std::FILE *err)
{
    QString from = values.value(QStringLiteral("from"));
    QString to = values.value(QStringLiteral("to"));
    const QString by = values.value(QStringLiteral("by"), QStringLiteral("hour"));
    const QString chart = values.value(QStringLiteral("chart"));
    if (values.contains(QStringLiteral("range"))) {
        const QString range = values.value(QStringLiteral("range"));
        if (values.contains(QStringLiteral("from")) || values.contains(QStringLiteral("to"))) {
            say_usage(err, QCoreApplication::translate("reportcmd", "--range replaces --from and --to"));
            return EXIT_USAGE;
        }
        // Named ranges are resolved against today's date, so the same name gives other days when
        // the command runs on another day.
        QDate first, last;
        if (!quick_range(range, QDate::currentDate(), &first, &last)) {
            say_usage(err, QCoreApplication::translate("reportcmd", "--range takes %1, not '%2'").arg(quick_range_names(), range));
            return EXIT_USAGE;
        }
        // Written back as text in the typed form, so that a named range passes through the same
        // checks and into the same report fields as typed dates.
        from = first.toString(QStringLiteral("dd/MM/yyyy"));
        to = last.toString(QStringLiteral("dd/MM/yyyy"));
    }
    if (!values.contains(QStringLiteral("range")) && !values.contains(QStringLiteral("from")) &&
        !values.contains(QStringLiteral("to"))) {
        say_usage(err, QStringLiteral("the range is needed: --from DD/MM/YYYY and --to DD/MM/YYYY, or --range NAME"));
        return EXIT_USAGE;
    }
    // When just one of the two dates was given, the other is an empty text here and is refused by
    // its own message.
    if (!report_date(from)) {
        say_usage(err, QCoreApplication::translate("reportcmd", "--from needs a date DD/MM/YYYY, not '%1'").arg(from));
        return EXIT_USAGE;
    }
    if (!report_date(to)) {
        say_usage(err, QCoreApplication::translate("reportcmd", "--to needs a date DD/MM/YYYY, not '%1'").arg(to));
        return EXIT_USAGE;
    }
    // Compared as dates because the text order differs: 02/01/2025 sorts before 31/12/2024 as
    // text. Equal dates pass and give a report of one day.
    if (QDate::fromString(from, QStringLiteral("dd/MM/yyyy")) > QDate::fromString(to, QStringLiteral("dd/MM/yyyy"))) {
        say_usage(err, QCoreApplication::translate("reportcmd", "--from %1 is after --to %2: give the earlier date first").arg(from, to));
        return EXIT_USAGE;
    }
    report_view_id view = report_view_id::by_hour;
    if (!view_of_key(by, &view)) {
        say_usage(err, QCoreApplication::translate("reportcmd", "--by takes %1, not '%2'").arg(view_keys_text(), by));
        return EXIT_USAGE;
    }
    // The suffix is what follows the last dot, in lower case, so "week.1.PNG" counts as png. The
    // test needs the option to be present, since without it the suffix is empty and would be
    // refused.
    const QString suffix = QFileInfo(chart).suffix().toLower();
    if (values.contains(QStringLiteral("chart")) && suffix != QLatin1String("svg") && suffix != QLatin1String("png")) {
        say_usage(err, QCoreApplication::translate("reportcmd", "--chart needs a file name ending in .svg or .png, not '%1'").arg(chart));
        return EXIT_USAGE;
    }

    QSize chart_size(1200, 800);
    if (values.contains(QStringLiteral("chart-size"))) {
        const QString text = values.value(QStringLiteral("chart-size"));
        const QStringList parts = text.split(QLatin1Char('x'));
        bool w_ok = false, h_ok = false;
        // Both flags stay false unless the text splits into exactly two parts: "800x600" gives 800
        // and 600, while "800" and "800x600x2" are refused below, as is "800X600" because the
        // separator is a small x.
        const int w = parts.size() == 2 ? parts[0].toInt(&w_ok) : 0;
        const int h = parts.size() == 2 ? parts[1].toInt(&h_ok) : 0;
        if (!w_ok || !h_ok || w < 200 || h < 150 || w > 10000 || h > 10000) {
            say_usage(err, QCoreApplication::translate("reportcmd", "--chart-size needs WIDTHxHEIGHT in pixels, from 200x150 to 10000x10000, "
                                          "not '%1'")
                               .arg(text));
            return EXIT_USAGE;
        }
        if (!values.contains(QStringLiteral("chart"))) {
            say_usage(err, QCoreApplication::translate("reportcmd", "--chart-size goes with --chart FILE"));
            return EXIT_USAGE;
        }
        chart_size = QSize(w, h);
    }

    const command_run run(QStringLiteral("report"), err);
    if (!run.connect())
        return EXIT_FAILED;
    // The command's own report, beside the window's.
    date_range_report report;
    // Dates, comparison and view are all set before run(), which takes no arguments and works from
    // the object's state.
    report.from = from;
    report.to = to;
    report.set_compare(values.contains(QStringLiteral("compare")));
    report.set_view(view);
    // Any result but 0 is a failure. The status text may be empty then, so a general message
    // stands in and the user is not left with a blank line.
    if (report.run() != 0) {
        run.say(report.status_text().isEmpty() ? QCoreApplication::translate("reportcmd", "the report did not complete") : report.status_text());
        return EXIT_FAILED;
    }
    if (!chart.isEmpty()) {
        // Drawn without a display: the offscreen platform of a widget
        // application made for it (the charts are graphics widgets).
        std::unique_ptr<QApplication> application;
        // An application object is made only when the process has none, as Qt allows one at a
        // time. The platform variable has to be set before the constructor, which reads it. The
        // argument count and array are static because QApplication keeps referring to them for its
        // whole life.
        if (!QCoreApplication::instance()) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
            static int argc = 1;
            static char name[] = "quorvel";
            static char *argv[] = {name, nullptr};
            application = std::make_unique<QApplication>(argc, argv);
        }
        // Declared after the application, so it is destroyed before it; a chart is a graphics
        // widget and must not outlive the application object.
        const std::unique_ptr<QChart> drawn(report.make_chart());
        QString reason;
        // The chart is written before the rows, so a chart that can't be written ends the command
        // with no rows output.
        if (!write_chart_file(drawn.get(), chart, chart_size, &reason)) {
            run.say(QCoreApplication::translate("reportcmd", "can't write %1: %2").arg(chart, reason));
            return EXIT_FAILED;
        }
    }
    return run.write_rows(report.machine_rows(view), report.rows(view), QCoreApplication::translate("reportcmd", "Report"),
                          values.value(QStringLiteral("out")), out);
}

int run_alarms_command(const CommandValues &values, std::FILE *out, std::FILE *err)
{
    const command_run run(QStringLiteral("alarms"), err);
    // Loaded before the fault test and the query, which both depend on them. A faulty threshold
    // ends the command here, before a connection is made.
    load_alarm_thresholds();
    load_alarm_options();
    if (alarm_threshold_fault() != 0) {
        run.say(alarm_status_text());
        return EXIT_FAILED;
    }
    if (!run.connect())
        return EXIT_FAILED;
    // The alarm screen's grid, never shown: its run, its cells and its order.
    const std::unique_ptr<CGridCtrl> grid(create_result_grid(ALARM_PANE_ID, QRect(0, 0, 800, 500), nullptr));
    if (!grid) {
        run.say(QCoreApplication::translate("reportcmd", "no memory for the alarm list"));
        return EXIT_FAILED;
    }
    const int rc = run_alarm_query();
    // Cleared before the result is looked at, so that neither the failed nor the completed path
    // leaves this shared pointer set after the local grid is destroyed.
    panes().current_grid = nullptr;
    if (rc != 0) {
        run.say(alarm_status_text());
        return EXIT_FAILED;
    }
    // The stamps' sanity line, as the screen shows it (the list is written).
    if (!alarm_stamps_note().isEmpty())
        run.say(alarm_stamps_note());
    // A malformed risk setting, a history that could not be read.
    if (!alarm_risk_note().isEmpty())
        run.say(alarm_risk_note());
    const QString path = values.value(QStringLiteral("out"));
    // Without an output name the path is empty, the test fails and the list goes out as CSV. The
    // ending is matched in any case, so "late.XLSX" gives a workbook.
    if (path.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive)) {
        QString reason;
        if (!write_result_grid_workbook(*grid, path, &reason)) {
            run.say(QCoreApplication::translate("commandrun", "can't write %1 (%2)").arg(path, reason));
            return EXIT_FAILED;
        }
        return EXIT_OK;
    }
    return run.write_csv(result_grid_machine_rows(*grid), path, out);
}

int run_risk_check_command(const CommandValues &values, std::FILE *out, std::FILE *err)
{
    const QString name = QStringLiteral("risk-check");
    const QString from = values.value(QStringLiteral("from"));
    const QString to = values.value(QStringLiteral("to"));
    const QDate first = QDate::fromString(from, QStringLiteral("dd/MM/yyyy"));
    const QDate last = QDate::fromString(to, QStringLiteral("dd/MM/yyyy"));
    // A date option left out arrives as an empty text, which is no valid date, so this check also
    // makes both options compulsory.
    if (!first.isValid()) {
        command_error(err, name, QCoreApplication::translate("reportcmd", "--from needs a date DD/MM/YYYY, not '%1'").arg(from));
        return EXIT_USAGE;
    }
    if (!last.isValid()) {
        command_error(err, name, QCoreApplication::translate("reportcmd", "--to needs a date DD/MM/YYYY, not '%1'").arg(to));
        return EXIT_USAGE;
    }
    if (first > last) {
        command_error(err, name, QCoreApplication::translate("reportcmd", "--from %1 is after --to %2: give the earlier date first").arg(from, to));
        return EXIT_USAGE;
    }
    const command_run run(name, err);
    load_alarm_thresholds();
    load_alarm_options();
    if (alarm_threshold_fault() != 0) {
        run.say(alarm_status_text());
        return EXIT_FAILED;
    }
    // A note about the risk settings is a warning only: it is printed and the back-test goes on.
    if (!alarm_risk_note().isEmpty())
        run.say(alarm_risk_note());
    risk_check_input input;
    input.settings = alarm_risk_settings();
    input.own = alarm_own_thresholds();
    for (int k = 0; k < 4; ++k) {
        int64_t seconds = 0;
        duration_seconds(alarm_threshold(k), &seconds);
        input.screen[k] = seconds;
    }
    if (!run.connect())
        return EXIT_FAILED;
    QElapsedTimer timer;
    timer.start();
    QString reason;
    if (!read_risk_check_input(first, last, input.settings.days, &input, &reason)) {
        run.say(reason);
        return EXIT_FAILED;
    }
    const double read_s = timer.nsecsElapsed() / 1e9;
    // Restarted so that the replay is timed apart from the database read; both are reported in the
    // last line.
    timer.restart();
    const risk_check_figures f = run_risk_check(input);
    const double replay_s = timer.nsecsElapsed() / 1e9;
    const auto share = [](double v) { return QString::number(v, 'f', 3); };
    QString text;
    // The two dates fill %1 and %2 in one call, and each later call fills the lowest number left,
    // so the order of the calls must follow the numbers. The last percent sign has no digit after
    // it and is printed as it stands.
    text += QCoreApplication::translate("reportcmd", "Back-test of the tests at risk, %1 to %2 (risk_days %3, risk_min_tests %4, "
                                                     "risk_level %5 %)\n")
                .arg(from, to)
                .arg(input.settings.days)
                .arg(input.settings.min_tests)
                .arg(input.settings.level);
    text += QCoreApplication::translate("reportcmd", "Tests replayed: %1; missed their target: %2 (base rate %3)\n")
                .arg(f.replayed)
                .arg(f.missed)
                .arg(share(f.base_rate()));
    text += QCoreApplication::translate("reportcmd", "Flagged at risk: %1, of which missed their target: %2\n")
                .arg(f.flagged)
                .arg(f.flagged_missed);
    text += QCoreApplication::translate("reportcmd", "Precision: %1 (%2 times the base rate)\n")
                .arg(share(f.precision()))
                .arg(f.base_rate() > 0 ? QString::number(f.precision() / f.base_rate(), 'f', 1) : QStringLiteral("-"));
    text += QCoreApplication::translate("reportcmd", "Recall: %1 (tests that missed their target, flagged before their first "
                                                     "threshold)\n")
                .arg(share(f.recall()));
    // With no leads there is no median to show, so another sentence is chosen. The median is
    // divided by 60 as a double to keep the fraction: 5430 gives "90.5" minutes.
    text += f.leads > 0 ? QCoreApplication::translate("reportcmd", "Median lead time: %1 min (from the flag to the first threshold "
                                                                   "reached, over %2 flagged tests that reached one)\n")
                              .arg(QString::number(double(f.median_lead) / 60.0, 'f', 1))
                              .arg(f.leads)
                        : QCoreApplication::translate("reportcmd", "Median lead time: none (no flagged test reached a threshold)\n");
    text += QCoreApplication::translate("reportcmd", "Flagged before any threshold: %1 of the tests that reached a threshold (%2 of "
                                                     "%3); every flag comes before its test's first threshold\n")
                .arg(share(f.warned()))
                .arg(f.reached_flagged)
                .arg(f.reached);
    text += QCoreApplication::translate("reportcmd", "Models made: %1 (one per replayed hour); read %2 s, replayed %3 s\n")
                .arg(f.models)
                .arg(QString::number(read_s, 'f', 1))
                .arg(QString::number(replay_s, 'f', 1));
    // The figures are written in one piece at the end, so a run that fails earlier leaves the
    // output stream empty.
    std::fputs(text.toLocal8Bit().constData(), out);
    return EXIT_OK;
}
